#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/ModalFilterBank.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <vector>

namespace vyr
{
class MemoryPool;

/** One channel of the reducer: the input (anti-aliasing) and output (band-limiting) filters in modal form,
    the resonant filter, the held value and the previous input. */
struct Redux2Channel
{
    ModalFilterBank input;
    ModalFilterBank output;
    BiquadState resonant;
    float held = 0.0f;
    float previous = 0.0f;
};

/*  The newer reducer's core: a converter that takes a new sample at irregular, jittered instants between the
    host's samples, quantises it (linear or mu-law, optional triangular dither) and reconstructs the output
    through an eighth-order analogue-model Butterworth low-pass run exactly in continuous time, so that a new
    sample can enter at any fraction of a host sample. An optional resonant biquad sits before or after, and a
    dry/wet mix closes the path.

    Parameter values are stored as set and held within their ranges where they are used. The per-channel
    records come from the pool the core was made with (a voice's arena), else the heap.
    Threads: the thread that renders its owner; Prepare off the audio thread for heap cores. */
class Redux2Dsp
{
  public:
    /** The most channels a core serves (the widest bus). */
    static constexpr std::int32_t kMaxChannels = 12;
    static constexpr float kMinFrequency = 200.0f;
    static constexpr float kMaxFrequency = 44100.0f;

    /** `channels` records at rest (storage from `pool`; null: the heap), generators seeded as given. */
    Redux2Dsp(std::int32_t channels, MemoryPool* pool, std::uint64_t jitterSeed, std::uint64_t ditherSeed);
    /** The thirteen parameter values of `values`, no channels (storage from `pool`); filters designed by
        the next Prepare. */
    Redux2Dsp(const Redux2Dsp& values, MemoryPool* pool, std::uint64_t jitterSeed, std::uint64_t ditherSeed);

    /** Channel records for the bus (new ones at rest), then SetSampleRate. False when the memory is refused
        (the core then has no channels and leaves buffers unchanged). */
    bool Prepare(std::int32_t channels, float sampleRate);
    /** Stores the rate; designs both filters at 16 kHz (states cleared, held values 0), then the band limit.
     */
    void SetSampleRate(float sampleRate) noexcept;
    /** The output filter at "BandLimitFreq", at most 16 kHz and half the rate; states kept. Nothing before a
        sample rate is known. */
    void UpdateBandLimit() noexcept;
    /** Filters, held values, previous inputs and the hold counter back to rest. */
    void Reset() noexcept;
    /** The frames of the first channels in place; the dry copies come from `scratch` (its position is the
        caller's to restore). A "Type" or "QuantizeLaw" other than 0 or 1 leaves the buffers unchanged. */
    void Process(float* const* buffers, std::uint32_t frames, MemoryPool& scratch) noexcept;

    /** Samples until a silent input has left the path: the longest hold period and both filters' decay to
        -100 dB at their lowest cutoffs, at this rate. */
    static std::int32_t TailSamples(float sampleRate) noexcept;
    std::int32_t GetNumChannels() const noexcept { return static_cast<std::int32_t>(channels.size()); }
    const Redux2Channel& GetChannel(std::int32_t c) const noexcept
    {
        return channels[static_cast<std::size_t>(c)];
    }
    float GetSampleRate() const noexcept { return sampleRate; }
    float GetHoldCounter() const noexcept { return holdCounter; }
    void SetSeeds(std::uint64_t jitterSeed, std::uint64_t ditherSeed) noexcept
    {
        jitterState = jitterSeed;
        ditherState = ditherSeed;
    }

    float frequency = kMaxFrequency;
    float jitter = 0.0f;
    float dither = 0.0f;
    float bits = 32.0f;
    std::int32_t quantizeLaw = 0;
    std::int32_t type = 1;
    float mix = 1.0f;
    bool antialiasing = true;
    std::int32_t filterPosition = 0;
    std::int32_t filterMode = 0;
    float filterFreq = 10000.0f;
    float filterRes = 0.0f;
    float bandLimitFreq = 20000.0f;

  private:
    template <bool kDecimate, bool kMuLaw, bool kAntialiasing>
    void ProcessBlock(float* const* buffers, std::uint32_t count, std::uint32_t frames) noexcept;
    /** A uniform draw of 0 .. 1 and the state read twice as large (0 .. 2). */
    static void Draw(std::uint64_t& state, float& u, float& v) noexcept;
    BiquadCoefficients ResonantCoefficients() const noexcept;

    float sampleRate = 0.0f;
    float holdCounter = 0.0f;
    std::uint64_t jitterState = 0;
    std::uint64_t ditherState = 0;
    std::vector<Redux2Channel, PoolAllocator<Redux2Channel>> channels;
};
} // namespace vyr
