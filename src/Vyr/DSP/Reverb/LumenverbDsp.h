#pragma once

// The Lumenverb feedback delay network: 4, 8 or 16 modulated delay lines of prime lengths mixed by an
// unnormalised Hadamard transform, a three-band decay filter and a 1 Hz high-pass per line, optional input
// diffusion, a pre-delay and a dry/wet stage. The owning effect's state holds one by value; setters store the
// value and mark what the next block recomputes.

#include "Vyr/DSP/DiffusionDsp.h"
#include "Vyr/DSP/FilterBanks.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/DSP/Reverb/KernelState.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vyr
{
class MemoryPool;

/** A value gliding linearly to a target over a number of samples. */
struct LumenverbGlide
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    std::uint64_t remaining = 0;

    void SetTarget(float value, std::uint64_t samples) noexcept;
    void Advance(std::uint64_t n) noexcept;
    /** out[i] = the glide's value at sample i of the next n (then the glide advances by n). */
    void Render(float* out, std::size_t n) noexcept;
    bool IsResting() const noexcept { return remaining == 0; }
};

/*  Threads: Prepare off the audio thread, or on it for a voice's copy with memory from the voice's pool (then it
    allocates nothing); setters, Process, Reset on the audio thread (or while it does not run). At most 16
    channels and 16 lines. */
class LumenverbDsp
{
  public:
    static constexpr std::size_t kMaxLines = 16;
    static constexpr std::size_t kMaxChannels = 16;
    static constexpr std::size_t kChunk = 64;
    /** The pre-delay line holds 0.1 s (plus room for a block): longer requests are clamped to it. */
    static constexpr float kMaxPreDelaySeconds = 0.1f;

    enum Dirty : std::uint16_t
    {
        kLengths = 0x01,
        kDecay = 0x02,
        kModulation = 0x04,
        kOutputGains = 0x08,
        kDiffusion = 0x20,
        kInterpolation = 0x40,
        kQuality = 0x80,
        kInputGains = 0x100,
    };

    explicit LumenverbDsp(std::size_t numChannels = 2);
    /** A copy of every setting, with everything marked for recomputation; no memory (prepare it). */
    LumenverbDsp(const LumenverbDsp& other);
    LumenverbDsp& operator=(const LumenverbDsp&) = delete;

    /** Builds the network for the channels and rate. Memory comes from pool when given (nothing is allocated
        from the heap then), else from the heap. Without memory the kernel stays unprepared and passes audio. */
    void Prepare(std::uint32_t maxBlockSize, std::size_t numChannels, float sampleRate, MemoryPool* pool = nullptr);
    /** Floats of memory a kernel of these channels needs at this rate. */
    static std::size_t MemoryFloats(std::size_t numChannels, float sampleRate) noexcept;
    void Reset() noexcept;
    /** Samples until the tail has died away; -1 while frozen. */
    std::int32_t GetTailLength() const noexcept;
    void Process(float* const* channels, std::size_t n) noexcept;

    // Settings (the owner's parameters). Setters do not clamp: values are clamped where they are used.
    void SetModDepth(float v) noexcept { Store(modDepth, v, kModulation); }
    void SetModRate(float v) noexcept { Store(modRate, v, kModulation); }
    void SetRoomSize(float v) noexcept { Store(roomSize, v, kLengths); }
    void SetShape(float v) noexcept { Store(shape, v, kLengths); }
    void SetDecayTime(float v) noexcept { Store(decayTime, v, kDecay); }
    void SetDecayLow(float v) noexcept { Store(decayLow, v, kDecay); }
    void SetDecayHigh(float v) noexcept { Store(decayHigh, v, kDecay); }
    void SetFreqLow(float v) noexcept { Store(freqLow, v, kDecay); }
    void SetFreqHigh(float v) noexcept { Store(freqHigh, v, kDecay); }
    void SetFreeze(bool v) noexcept { Store(freeze, v, kDecay); }
    void SetLowCut(bool v) noexcept { Store(lowCut, v, kDecay); }
    void SetHiCut(bool v) noexcept { Store(hiCut, v, kDecay); }
    void SetQuality(std::int32_t v) noexcept { Store(quality, v, kQuality); }
    void SetMode(std::int32_t v) noexcept { Store(mode, v, kInterpolation); }
    void SetDiffusion(float v) noexcept { Store(diffusion, v, kDiffusion); }
    void SetDiffusionStart(float v) noexcept;
    void SetDiffusionOn(bool v) noexcept;
    void SetWidth(float v) noexcept { Store(width, v, kOutputGains); }
    void SetRolloff(float hz) noexcept;
    void SetMix(float v) noexcept { mix = v; }
    void SetClearOnChange(bool v) noexcept { clearOnChange = v; }
    /** Seconds. */
    void SetPreDelay(float seconds) noexcept { preDelay = seconds; }
    void SetMixMode(std::int32_t v) noexcept { mixMode = v; }

    float modDepth = 4.0f;
    float modRate = 1.0f;
    float roomSize = 20.0f;
    float decayTime = 1.0f;
    float decayLow = 1.0f;
    float decayMid = 1.0f;
    float decayHigh = 1.0f;
    float freqLow = 250.0f;
    float freqHigh = 12000.0f;
    float mix = 0.5f;
    float shape = 0.0f;
    std::int32_t quality = 3;
    std::int32_t mode = 1;
    bool freeze = false;
    float diffusion = 0.618f;
    float width = 1.0f;
    bool lowCut = false;
    bool hiCut = false;
    float rolloff = 20000.0f;
    bool diffusionOn = false;
    float diffusionStart = 5.0f;
    bool clearOnChange = false;
    float preDelay = 0.0f;
    std::int32_t mixMode = 1;

    bool IsPrepared() const noexcept { return prepared; }
    std::size_t GetLineCount() const noexcept { return std::size_t{1} << builtQuality; }
    /** The current base length of line k, in samples. */
    float GetLineLength(std::size_t k) const noexcept { return lines[k].baseLength; }
    /** The line lengths for n lines at this room, shape and rate, ascending. */
    static void ComputeLengths(std::size_t n, double sampleRate, double roomSize, double shape, float* out) noexcept;

  private:
    template <typename T> void Store(T& field, T value, std::uint16_t bits) noexcept
    {
        StoreChanged(field, value, dirty, bits);
    }

    struct Line
    {
        dsp::LFOHelper lfo;
        dsp::PhantomDelay delay;
        float baseLength = 0.0f;
        /** Double precision: a truncating read must pick the same sample however a block is cut. */
        double currentLength = 0.0;
        LumenverbGlide gain;
        float modAmplitude = 0.0f;
        /** Length at the start of the current 64-sample modulation step and its change over the step. */
        double stepStartLength = 0.0;
        double stepDelta = 0.0;
        std::array<float, kMaxChannels> inGain{};
        std::array<float, kMaxChannels> outGain{};
    };

    std::int32_t UsedQuality() const noexcept;
    std::int32_t InterpolationType() const noexcept;
    void BuildDiffusers() noexcept;
    void UpdateLengths() noexcept;
    void UpdateModulation() noexcept;
    void UpdateDecay() noexcept;
    void UpdateOutputGains() noexcept;
    void UpdateInputGains() noexcept;
    void ChangeQuality() noexcept;
    void ApplyPending() noexcept;
    void ProcessChunk(float* const* channels, std::size_t offset, std::size_t m) noexcept;

    bool prepared = false;
    float sampleRate = 0.0f;
    std::size_t numChannels;
    std::uint16_t dirty = 0;
    /** The quality the network was last built for. */
    std::int32_t builtQuality = 3;
    BiquadBank decayFilters;
    OnePoleHighPassBank dcFilters;
    std::array<Line, kMaxLines> lines;
    std::array<OnePoleFilter, kMaxChannels> rolloffFilters{};
    std::array<std::array<DiffusionDsp, 4>, 4> diffusers;
    std::array<dsp::PhantomDelay, kMaxChannels> preDelayLines;
    LumenverbGlide inputGain;
    /** Samples into the current modulation step: steps run on a fixed grid of the stream, so the output does
        not depend on how the host cuts its blocks. */
    std::size_t stepPosition = 0;
    KernelMemory kernelMemory;
};
} // namespace vyr
