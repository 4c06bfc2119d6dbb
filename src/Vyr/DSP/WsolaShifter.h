#pragma once

#include "Vyr/DSP/Fft/RealFft.h"
#include "Vyr/DSP/PhantomDelay.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr::dsp
{
/*  Pitch shifting without a change of duration by waveform-similarity overlap-add: the input runs through a
    delay line per channel; Hann grains, one started every half grain, read the lines at the pitch ratio, each
    new one where the signal best matches what the oldest running grain reads (FFT cross-correlation). All
    memory is the caller's (a voice's arena or the heap), sized once for the largest grain, so that Prepare on
    the audio thread allocates nothing. A plain value; a copy shares nothing once it is prepared over memory of
    its own. Threads: LoadPlans off the audio thread; the rest on its owner's. */
class WSOLAShifter
{
  public:
    static constexpr std::size_t kMaxChannels = 12;
    static constexpr std::size_t kMaxGrains = 8;
    static constexpr std::size_t kChunk = 2048;
    static constexpr double kShortestGrain = 16.0;

    /** The FFT plans of every order a correlation can use; copies keep them. */
    void LoadPlans();
    /** Floats of memory Prepare needs (with room for alignment). */
    static std::size_t FloatsFor(std::size_t channels, std::size_t blockSize, std::size_t maxGrain) noexcept;
    /** Over `memory` (FloatsFor floats, or null: unprepared, Process passes its input), then Reset. */
    void Prepare(std::size_t channels, std::size_t blockSize, std::size_t maxGrain, float* memory) noexcept;
    bool IsPrepared() const noexcept { return prepared; }
    void Reset() noexcept;
    /** Applied from the next grain on. */
    void SetRatio(float value) noexcept { ratio = value; }
    /** Samples; held within kShortestGrain and the prepared maximum when a grain starts. */
    void SetGrainLength(float samples) noexcept { grainLength = samples; }
    std::size_t GetChannelCount() const noexcept { return channelCount; }
    /** n samples of the first GetChannelCount() buffers, in place, in chunks of at most kChunk. */
    void Process(float* const* buffers, std::size_t n) noexcept;

    /** The lag (sub-sample) at which the templates best match the regions, summed over channels: r[lag] =
        sum template[i] region[i + lag] for lags 0 .. regionLength - templateLength - 1. */
    float BestLag(const float* const* templates, std::size_t templateLength, const float* const* regions,
                  std::size_t regionLength, std::size_t channels) noexcept;

    struct Grain
    {
        double position = 0.0;
        double length = 0.0;
        double delayStart = 0.0;
        double delayEnd = 0.0;
        double DelayAt(double at) const noexcept
        {
            return delayStart + (delayEnd - delayStart) * static_cast<double>(static_cast<float>(at / length));
        }
    };
    std::size_t GetGrainCount() const noexcept { return grainCount; }
    const Grain& GetGrain(std::size_t k) const noexcept { return grains[k]; }

  private:
    void ProcessChunk(float* const* buffers, std::size_t offset, std::size_t n) noexcept;
    void Render(float* const* buffers, std::size_t offset, std::size_t k) noexcept;
    void DropFinished() noexcept;
    void FillWindow(const Grain& grain, std::size_t m) noexcept;
    /** The template's window: a Hann window of x samples. */
    void FillHann(std::size_t x) noexcept;
    double FindStart(double c) noexcept;
    double HeldDelay(double delay) const noexcept;

    std::array<RealFftPlan, 16> plans{};
    std::array<PhantomDelay, kMaxChannels> lines;
    std::array<float*, kMaxChannels> grainBuffers{};
    std::array<float*, kMaxChannels> templateBuffers{};
    std::array<float*, kMaxChannels> regionBuffers{};
    float* padTemplate = nullptr;
    float* padRegion = nullptr;
    float* spectrumTemplate = nullptr;
    float* spectrumRegion = nullptr;
    float* spectrumSum = nullptr;
    float* correlation = nullptr;
    float* accumulated = nullptr;
    float* window = nullptr;
    std::array<Grain, kMaxGrains> grains{};
    std::size_t grainCount = 0;
    std::size_t channelCount = 0;
    std::size_t chunkLimit = 0;
    std::size_t maxGrainLength = 0;
    double maxDelay = 0.0;
    double countdown = 0.0;
    float ratio = 1.0f;
    float grainLength = 0.0f;
    bool prepared = false;
};
} // namespace vyr::dsp
