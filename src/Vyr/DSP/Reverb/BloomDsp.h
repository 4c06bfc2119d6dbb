#pragma once

// The Vadav reverb network: two sets of a left and a right tank, each tank a loop of seven modulated lattice
// all-passes with a three-band decay filter inside, closed by a long modulated delay. "Single" runs set A,
// "Parallel" the difference of two sets that decay at different rates (a tail that swells before it decays),
// "Serial" set A into set B. The owning effect's state holds one by value; setters store the value and mark
// what the next chunk recomputes.

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/DSP/Reverb/KernelState.h"
#include "Vyr/DSP/Reverb/LumenverbDsp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

namespace vyr
{
class MemoryPool;

/*  Threads: Prepare off the audio thread, or on it for a voice's copy with memory from the voice's pool (then it
    allocates nothing); setters, Process, Reset on the audio thread (or while it does not run). Every line is
    sized at Prepare for the longest it can get (a 50 m room in any shape and structure), so a structure change
    only sets lengths and clears. */
class BloomDsp
{
  public:
    using Glide = LumenverbGlide;
    static constexpr std::size_t kChunk = 64;
    static constexpr std::size_t kLines = 7;
    static constexpr std::size_t kTaps = kLines + 1;
    static constexpr float kMaxPreDelayMs = 250.0f;

    enum Dirty : std::uint8_t
    {
        kStructure = 0x01,
        kDecay = 0x02,
        kModulation = 0x04,
        kRolloff = 0x08,
        kPreDelay = 0x10,
    };
    enum Structure : std::int32_t
    {
        kSingle = 0,
        kParallel = 1,
        kSerial = 2,
    };

    BloomDsp() = default;
    /** Every setting and glide target; no memory, unprepared (prepare it). */
    BloomDsp(const BloomDsp& other) noexcept;
    BloomDsp& operator=(const BloomDsp&) = delete;

    /** Builds the network for the rate. Memory comes from pool when given (nothing from the heap then), else
        from the heap. Without memory the kernel stays unprepared and leaves the audio as it is. */
    void Prepare(std::uint32_t maxBlockSize, std::size_t numChannels, float sampleRate, MemoryPool* pool = nullptr);
    /** Floats of memory one kernel needs at this rate. */
    static std::size_t MemoryFloats(float sampleRate);
    void Reset() noexcept;
    /** Samples until the tail has died away; -1 while frozen or unprepared. */
    std::int32_t GetTailLength() const noexcept;
    /** In place over the first min(channels, 2) channels; further channels are left as they are. */
    void Process(float* const* channels, std::size_t channelCount, std::size_t n) noexcept;

    // Settings (the owner's parameters). Setters do not clamp: values are held in range where they are used.
    void SetModDepth(float v) noexcept { Store(modDepth, v, kModulation); }
    void SetModRate(float v) noexcept { Store(modRate, v, kModulation); }
    void SetRoomSize(float v) noexcept { Store(roomSize, v, kStructure); }
    void SetDecayTime(float v) noexcept { StoreGliding(decayTime, v, decayTimeGlide); }
    void SetDecayLow(float v) noexcept { Store(decayLow, v, kDecay); }
    void SetDecayHigh(float v) noexcept { Store(decayHigh, v, kDecay); }
    void SetFreqLow(float v) noexcept { Store(freqLow, v, kDecay); }
    void SetFreqHigh(float v) noexcept { Store(freqHigh, v, kDecay); }
    void SetRise(float v) noexcept { StoreGliding(rise, v, riseGlide); }
    void SetDiffusion(float v) noexcept { StoreGliding(diffusion, v, diffusionGlide); }
    void SetMix(float v) noexcept { mix = v; }
    void SetShape(float v) noexcept { Store(shape, v, kStructure); }
    void SetFreeze(bool v) noexcept { Store(freeze, v, kDecay); }
    void SetWidth(float v) noexcept { width = v; }
    void SetRolloff(float v) noexcept { Store(rolloff, v, kRolloff); }
    /** Milliseconds. */
    void SetPreDelay(float v) noexcept { Store(preDelay, v, kPreDelay); }
    void SetTapAmount(float v) noexcept { Store(tapAmount, v, kDecay); }
    void SetReverbGain(float v) noexcept { reverbGain = v; }
    void SetTapoutMode(std::int32_t v) noexcept { Store(tapoutMode, v, kDecay); }
    void SetStructuralMode(std::int32_t v) noexcept { Store(structuralMode, v, kStructure); }

    float modDepth = 4.0f;
    float modRate = 1.0f;
    float roomSize = 20.0f;
    float decayTime = 1.0f;
    float decayLow = 1.0f;
    float decayMid = 1.0f;
    float decayHigh = 1.0f;
    float freqLow = 250.0f;
    float freqHigh = 12000.0f;
    float rise = 0.5f;
    float mix = 0.5f;
    float shape = 0.3f;
    bool freeze = false;
    float diffusion = 1.0f;
    float width = 1.0f;
    float rolloff = 20000.0f;
    float preDelay = 0.0f;
    float tapAmount = 1.0f;
    float reverbGain = 0.0f;
    std::int32_t tapoutMode = 1;
    std::int32_t structuralMode = kSingle;

    // Views for tests and the element.
    bool IsPrepared() const noexcept { return prepared; }
    /** The sorted lengths of the structure: 16 ("Single", "Parallel") or 32 ("Serial") primes. */
    static std::size_t ComputeDelayLengths(bool serial, double roomSize, double shape, double sampleRate,
                                           std::uint32_t* out);
    std::uint64_t GetLineLength(std::size_t set, std::size_t tank, std::size_t line) const noexcept
    {
        return Sets()[set][tank].lines[line].length;
    }
    float GetLineDepth(std::size_t set, std::size_t tank, std::size_t line) const noexcept
    {
        return Sets()[set][tank].lines[line].depth;
    }
    float GetMainLength(std::size_t set, std::size_t tank) const noexcept { return Sets()[set][tank].baseLength; }
    float GetModAmplitude(std::size_t set, std::size_t tank) const noexcept
    {
        return Sets()[set][tank].modAmplitude;
    }
    float GetTap(std::size_t set, std::size_t tank, std::size_t tap) const noexcept
    {
        return Sets()[set][tank].taps[tap];
    }
    float GetCurrentPreDelaySamples() const noexcept { return preDelayGlide.current; }

  private:
    /** A line's delay moving linearly from one value to the next over a period; positions come from whole
        sample counts, so they do not depend on how the block is cut. */
    struct DelayMove
    {
        double from = 2.0;
        double to = 2.0;
        std::uint64_t period = 0;
        std::uint64_t elapsed = 0;

        bool IsResting() const noexcept { return elapsed >= period; }
        double At(std::uint64_t e) const noexcept
        {
            return e >= period ? to : from + (to - from) * static_cast<double>(e) / static_cast<double>(period);
        }
        double Current() const noexcept { return At(elapsed); }
        void Rest(double value) noexcept
        {
            from = to = value;
            period = elapsed = 0;
        }
    };

    struct Line
    {
        float coefficient = 0.618f;
        BiquadState filter;
        /** The filter's gain when all three bands decay alike: a plain gain then, without the recursion. */
        float flatGain = 1.0f;
        bool flat = false;
        dsp::PhantomDelay delay;
        std::uint64_t length = 2;
        float depth = 0.0f;
        /** The standard 32-bit Mersenne Twister (std::mt19937's sequence) in 32-bit words: half the state of
            std::mt19937, whose words are 64-bit here, in every voice's copy of 28 lines. */
        std::mersenne_twister_engine<std::uint32_t, 32, 624, 397, 31, 0x9908b0dfu, 11, 0xffffffffu, 7, 0x9d2c5680u,
                                     15, 0xefc60000u, 18, 1812433253u>
            random;
        float lastRandom = 0.0f;
        DelayMove move;
        /** The memory the delay may use, sized at Prepare. */
        float* memory = nullptr;
        std::uint64_t capacity = 0;

        void Process(float* x, std::size_t n) noexcept;
        void Clear() noexcept;
    };
    struct Tank
    {
        std::array<Line, kLines> lines;
        std::array<float, kTaps> taps{};
        OnePoleFilter rolloff;
        OnePoleFilter dcBlock;
        dsp::PhantomDelay mainDelay;
        dsp::PhantomDelay preDelayLine;
        dsp::LFOHelper lfo;
        BiquadState mainFilter;
        float mainFlatGain = 1.0f;
        bool mainFlat = false;
        float baseLength = 0.0f;
        /** Double precision: a read must pick the same samples however a block is cut. */
        double currentLength = 0.0;
        float modAmplitude = 0.0f;
        double stepStart = 0.0;
        double stepDelta = 0.0;
        float* mainMemory = nullptr;
        std::uint64_t mainCapacity = 0;
    };
    using TankSet = std::array<Tank, 2>;

    template <typename T> void Store(T& field, T value, std::uint8_t bits) noexcept
    {
        StoreChanged(field, value, dirty, bits);
    }
    void StoreGliding(float& field, float value, Glide& glide) noexcept;
    const std::array<TankSet, 2>& Sets() const noexcept { return sets; }

    void ApplyPendingChanges() noexcept;
    void UpdateStructure() noexcept;
    void AssignDelayLengths(const std::uint32_t* lengths, bool serial) noexcept;
    void UpdateDecay() noexcept;
    void UpdateModulation() noexcept;
    void UpdateRolloff() noexcept;
    void ClearNetwork() noexcept;
    void ProcessChunk(float* const* channels, std::size_t channelCount, std::size_t offset, std::size_t m) noexcept;
    /** On the grid's step boundaries: where the main delay's read moves over the next step. */
    void PlanMainStep(Tank& tank) noexcept;
    double MainDelayAt(const Tank& tank, std::size_t position) const noexcept;
    void PrefetchChunk(std::size_t passes, std::size_t m, double preDelayStart, double preDelayEnd) const noexcept;
    void RunTank(Tank& tank, std::size_t m, float* fb) noexcept;

    bool prepared = false;
    /** A voice's copy (memory from its pool) asks the caches ahead for its lines: many voices' networks lie far
        beyond them, while one insert's stays in them and would only pay for the hints. */
    bool prefetchLines = false;
    float sampleRate = 0.0f;
    std::size_t numChannels = 0;
    std::uint8_t dirty = 0;
    Glide decayTimeGlide{1.0f, 1.0f, 0.0f, 0};
    Glide riseGlide{0.5f, 0.5f, 0.0f, 0};
    Glide diffusionGlide{1.0f, 1.0f, 0.0f, 0};
    Glide inputGainGlide{1.0f, 1.0f, 0.0f, 0};
    Glide stageGainGlide{1.0f, 1.0f, 0.0f, 0};
    Glide interStageGlide{};
    Glide preDelayGlide{};
    std::array<TankSet, 2> sets;
    /** Samples into the current 64-sample step: steps run on a fixed grid of the stream, so the output does not
        depend on how the host cuts its blocks. */
    std::size_t stepPosition = 0;
    KernelMemory kernelMemory;
};
} // namespace vyr
