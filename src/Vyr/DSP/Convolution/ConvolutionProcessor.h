#pragma once

// Runs the convolution engine an effect currently uses and mixes its output with the input. A rebuilt engine,
// made off the audio thread, is offered without a lock; the audio thread takes it in at the start of a
// block, fades the engine it replaces out over 10 ms and then plays the new one from empty histories. An
// engine offered during a fade replaces the waiting one and the fade goes on. Replaced engines go back to the
// builder, which frees them at its next offer (or the processor at its end): the audio thread never frees
// an engine nor joins a worker.

#include "Vyr/DSP/Convolution/ConvolutionEngine.h"
#include "Vyr/DSP/Convolution/ConvolutionFade.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
/** Mono or per-channel responses for CreateConvolutionEngine: channel c of the engine takes
    channels[c mod count]. */
struct ImpulseSet
{
    const float* const* channels = nullptr;
    std::uint32_t count = 0;
    std::uint32_t length = 0;
};

/** Head exponent of the uniform plan: 6 below 2048 samples, 7 below 8192, else 8. */
std::uint32_t ConvolutionHeadOrder(std::uint32_t length) noexcept;
/** The engine for a response: below 32768 samples the uniform plan (head 2^ConvolutionHeadOrder, then
    partitions of the head's size up to 2048 and of 2048 beyond); from there the growing plan of 256 to 32768
    with the tail past 65536 on a worker thread, doubling to 4096 for blocks of 2897 samples and more (log2
    rounded), else to 2048. Threads: not the audio thread. */
std::unique_ptr<ConvolutionEngine> CreateConvolutionEngine(const ImpulseSet& set, std::uint32_t channels,
                                                           std::uint32_t blockSize);

/*  Threads: SetSampleRate, Offer and Collect on builders (one at a time; not the audio thread); Process,
    SetMix, SetGains on the audio thread; RequestReset from any thread. Process allocates nothing. */
class ConvolutionProcessor
{
  public:
    explicit ConvolutionProcessor(std::uint32_t channels = 1);
    ~ConvolutionProcessor();
    ConvolutionProcessor(const ConvolutionProcessor&) = delete;
    ConvolutionProcessor& operator=(const ConvolutionProcessor&) = delete;

    /** The rate (for the fade's length) and the largest block; sizes the wet buffers. */
    void SetSampleRate(float sampleRate, std::uint32_t blockSize);
    /** Hands a finished engine over for the next block; frees what the audio thread let go of and an earlier
        offer it never took. The engine's channel count must be the processor's. */
    void Offer(std::unique_ptr<ConvolutionEngine> engine);
    /** Frees the engines the audio thread let go of. */
    void Collect();
    /** The engines in use and waiting are silenced before the next block. */
    void RequestReset() noexcept { resetRequested.store(true, std::memory_order_release); }

    /** Equal power: dry sqrt(1 - mix), wet sqrt(mix). */
    void SetMix(float wetShare) noexcept;
    /** Linear: the two gains as given. */
    void SetGains(float dry, float wet) noexcept;

    /** While nothing sounds (the owner sleeps): an offered engine replaces the current one at once, without a
        fade, and the replaced ones go back to the builder. Threads: the audio thread. */
    void TakeOfferNow() noexcept;
    /** io x dry + convolved x wet, in place; unchanged without an engine or with a wet gain of 0 or below. */
    void Process(float* const* io, std::uint32_t n) noexcept;

    std::uint32_t GetNumChannels() const noexcept { return channels; }
    /** Audio thread (or while it does not run): the engine heard, and the one waiting for the fade's end. */
    const ConvolutionEngine* GetCurrent() const noexcept { return current; }
    const ConvolutionEngine* GetPending() const noexcept { return pending; }
    std::uint64_t GetFadeRemaining() const noexcept { return fade.GetRemaining(); }
    /** True while an offer waits for the audio thread. Threads: any. */
    bool HasOffer() const noexcept { return incoming.load(std::memory_order_acquire) != nullptr; }

  private:
    static constexpr std::size_t kRetiredSlots = 4;

    void TakeOffer() noexcept;
    /** The offered engine when `slotsNeeded` slots are free for what it will replace; an engine of another
        channel count goes straight back. */
    ConvolutionEngine* TakeIncoming(std::size_t slotsNeeded) noexcept;
    /** Puts an engine the audio thread no longer runs where the builder frees it; false when every slot is
        full (cannot happen while TakeOffer keeps two free). */
    bool Retire(ConvolutionEngine* engine) noexcept;
    std::size_t FreeSlots() const noexcept;

    std::uint32_t channels;
    float sampleRate = 0.0f;
    std::uint32_t blockSize = 0;
    /** Owned by the audio thread between blocks. */
    ConvolutionEngine* current = nullptr;
    ConvolutionEngine* pending = nullptr;
    ConvolutionFade fade;
    bool linearGains = false;
    float mix = 0.5f;
    float dryGain = 0.0f;
    float wetGain = 1.0f;
    std::atomic<ConvolutionEngine*> incoming{nullptr};
    std::array<std::atomic<ConvolutionEngine*>, kRetiredSlots> retired{};
    std::atomic<bool> resetRequested{false};
    std::vector<std::vector<float>> wetBuffers;
    std::vector<float*> wetPointers;
    std::uint32_t capacity = 0;
};
} // namespace vyr
