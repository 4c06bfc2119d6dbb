#pragma once

#include "Vyr/DSP/CarvedFloats.h"
#include "Vyr/DSP/Fft/RealFft.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

namespace vyr::dsp
{
/** How the shifted frames' phases are rebuilt. */
enum class PVPhaseMode : std::int32_t
{
    /** Each bin advanced by its own instantaneous frequency. */
    Classic = 0,
    /** Strong bins as Classic, their neighbours locked to them in the order of magnitude; weak ones random.
     */
    Accurate = 1,
    /** A fresh random phase for every bin. */
    Random = 2,
};

/*  One analysis frame of a phase vocoder: a periodic Hann analysis window in zero-phase order, the forward
   real FFT (the project's plans), the phase update of the mode at pitch ratio r with the magnitudes of the
   frame before, an anti-alias weighting when r > 1, the inverse FFT and a synthesis window normalised for the
    overlap at the synthesis hop hop × r. Bypassed it only windows. Every buffer is sized at Prepare for the
    largest frame over the owner's memory, so that Configure and ProcessFrame never allocate. A plain value
    (its generator and heap travel with it); a copy is re-pointed by its owner's Prepare. Threads: LoadPlans
    off the audio thread; the rest on the owner's. */
class PVFrameProcessor
{
  public:
    static constexpr std::size_t kMaxChannels = 12;
    /** Largest FFT order the plans are loaded for (frames of up to 65,536 samples). */
    static constexpr std::uint32_t kMaxOrder = 16;

    /** Eight bytes, so that the heap's moves stay cheap. */
    struct HeapEntry
    {
        float magnitude = 0.0f;
        std::uint32_t bin : 31 = 0;
        /** 1 once the bin's own phase is set: the entry then sets its neighbours'. */
        std::uint32_t neighbours : 1 = 0;
    };

    void LoadPlans();
    /** Floats Prepare takes for `channels` and frames of up to maxFrame samples, before alignment slack. */
    static std::size_t FloatsFor(std::size_t channels, std::size_t maxFrame, bool bypassed) noexcept;
    /** Over memory from the carver (FloatsFor with the bypass flag as it is now). */
    void Prepare(std::size_t channels, std::size_t maxFrame, FloatCarver& carver) noexcept;
    /** frameLength even, at most the prepared maximum (held there). Windows and weights anew; the stores, the
        first-frame flag, the generator and the heap carry over. */
    void Configure(std::uint32_t frameLength, std::uint32_t hop, PVPhaseMode mode, float ratio) noexcept;
    /** One frame of frameLength samples per prepared channel; the result in GetOutput. */
    void ProcessFrame(const float* const* input) noexcept;

    const float* GetOutput(std::size_t channel) const noexcept { return output + channel * outputStride; }
    /** The output rows, for handing on as a grain. */
    const float* const* GetOutputRows() const noexcept { return outputRows.data(); }
    std::uint32_t GetFrameLength() const noexcept { return frameLength; }
    std::uint32_t GetFftSize() const noexcept { return fftSize; }
    std::size_t GetChannelCount() const noexcept { return channelCount; }
    const float* GetSynthesisPhases(std::size_t channel) const noexcept
    {
        return synthesisPhase + channel * binStride;
    }
    const float* GetSynthesisWindow() const noexcept { return synthesisWindow; }
    const float* GetWeights() const noexcept { return weights; }
    /** The next random phase in [-pi, pi): two outputs of the generator, low then high. */
    float DrawPhase() noexcept;

    float gain = 1.0f;
    bool firstFrame = true;
    bool bypass = false;
    /** Relative threshold of Accurate (linear). */
    float magnitudeThreshold = 0.001f;

  private:
    void FillSynthesisWindow(float synthesisHop) noexcept;
    void Analyse() noexcept;
    void AdvanceClassic(std::size_t c, std::uint32_t k) noexcept;
    void UpdateAccurate() noexcept;
    void Push(HeapEntry entry) noexcept;
    HeapEntry Pop() noexcept;
    void Unmark(std::uint32_t k) noexcept;

    std::array<RealFftPlan, kMaxOrder + 1> plans{};
    std::mt19937 random{5489u};
    float* window = nullptr;
    float* synthesisWindow = nullptr;
    float* weights = nullptr;
    float* transform = nullptr;
    float* spectrum = nullptr;
    float* output = nullptr;
    float* previousMagnitude = nullptr;
    float* currentMagnitude = nullptr;
    float* previousPhase = nullptr;
    float* currentPhase = nullptr;
    float* synthesisPhase = nullptr;
    std::uint8_t* pending = nullptr;
    HeapEntry* heap = nullptr;
    std::array<const float*, kMaxChannels> outputRows{};
    std::size_t transformStride = 0;
    std::size_t spectrumStride = 0;
    std::size_t outputStride = 0;
    std::size_t binStride = 0;
    std::size_t heapSize = 0;
    std::size_t heapCapacity = 0;
    std::size_t pendingCount = 0;
    std::size_t channelCount = 0;
    std::size_t maxFrameLength = 0;
    std::uint32_t frameLength = 0;
    std::uint32_t fftSize = 0;
    std::uint32_t fftOrder = 0;
    std::uint32_t hop = 0;
    float ratio = 1.0f;
    /** What the windows were last computed for. */
    std::uint32_t windowedLength = 0;
    float windowedHop = -1.0f;
    PVPhaseMode mode = PVPhaseMode::Accurate;
};
} // namespace vyr::dsp
