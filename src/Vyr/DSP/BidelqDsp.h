#pragma once

// The dual delay with colour stages in each channel's loop: a rate and bit crusher, the cut and peak
// filters with a compensation of peak boosts, a dispersion of 32 allpass sections, a nested allpass
// diffusion and a tape stage (pre-emphasis, saturation, de-emphasis on the read). The feedback may reflect
// instead of rotate (at 0 degrees a ping-pong), and the echoes duck under the dry input.

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/DualDelayDsp.h"
#include "Vyr/DSP/DuckerDsp.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/NestedAllpassLine.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>

namespace vyr
{
/** The values beyond the dual delay's that the owner writes between blocks. */
struct BidelqSettings
{
    bool modulation = true;
    float peakCompensation = 1.0f;
    bool tapeSaturation = false;
    float tapeWarmth = 0.5f;
    float tapeDrive = 0.0f;
    bool reflection = false;
    bool dispersion = false;
    float dispersionSpread = 20.0f;
    float dispersionFreq = 200.0f;
    bool diffusion = false;
    /** A new element starts here; its registered default is 0.2. */
    float diffusionAmount = 0.3f;
    float diffusionSpread = 20.0f;
    bool crusher = false;
    std::int32_t crusherFreq = 9;
    std::int32_t crusherBits = 16;
    bool filtering = true;
    float duckerThreshold = -10.0f;
    float duckerAttack = 1.0f;
    float duckerHold = 1.0f;
    float duckerDecay = 200.0f;
    float duckerAttenuation = 20.0f;
    /** Saved and restored only: the ducking acts on every block. */
    bool duckerBypass = true;
};

/*  Prepare lays the lines, the diffusers, the crusher's averages and the ducker over memory the owner gives
    (FloatsFor floats; a voice's arena), so that nothing allocates. Audio thread only; the owner writes the
    values between blocks and calls MarkDiffusionDirty after a diffusion value changed. Values are held to
    their ranges where used. */
class BidelqDsp : public DualDelayDsp, public BidelqSettings
{
  public:
    static constexpr std::size_t kDispersionSections = 32;
    static constexpr std::size_t kCrusherRates = 10;
    static constexpr std::int32_t kCrusherRateTable[kCrusherRates] = {4000,  8000,  10000, 12000, 16000,
                                                                      20000, 24000, 32000, 44100, 48000};

    BidelqDsp() = default;
    /** The values only; the copy is prepared anew. */
    BidelqDsp(const BidelqDsp&) = delete;
    BidelqDsp& operator=(const BidelqDsp&) = delete;

    static std::size_t FloatsFor(float sampleRate) noexcept;
    /** Samples of each diffuser: the power of two not below 0.1 s. */
    static std::uint32_t DiffuserLength(float sampleRate) noexcept;
    /** Null memory leaves the kernel inactive. */
    void Prepare(float sampleRate, float* memory) noexcept;
    /** Every stage silenced; glides, modulators and the diffusers' junctions carry on. */
    void Reset() noexcept;
    void MarkDiffusionDirty() noexcept { diffusionDirty = true; }
    /** Glides, modulators and lines move on without audio; the ducker's envelopes keep running. */
    void ProcessIdle(std::uint32_t frames) noexcept;
    /** Samples until the echoes have fallen by 90 dB, with the diffusion's own tail; -1 endless. */
    std::int32_t GetTailLength() const noexcept;
    /** The crusher's moving-average length and hold period at the current rate. */
    std::uint32_t CrusherAverageLength() const noexcept;
    float CrusherHoldPeriod() const noexcept;
    /** The level compensation of the tape saturation at the output. */
    float TapeOutputFactor() const noexcept;
    const NestedAllpassLine& GetDiffuser(std::size_t channel) const noexcept { return diffusers[channel]; }

  protected:
    void BeginCall() noexcept override;
    float TargetReduction() const noexcept override;
    float ModulationScale() const noexcept override { return modulation ? 1.0f : 0.0f; }
    StereoMatrix FeedbackMatrix() const noexcept override;
    float InputGain() const noexcept override;
    void ShapeWet(std::size_t c, float* x, std::size_t n) noexcept override;
    void LoopChannel(std::size_t c, float* x, std::size_t n, float gain) noexcept override;
    void ShapeWetPair(float* wet0, float* wet1, const float* dry0, const float* dry1,
                      std::size_t n) noexcept override;
    float WetScale() const noexcept override;

  private:
    struct Hold
    {
        float period = 1.0f;
        float counter = 0.0f;
        float held = 0.0f;
    };
    struct Average
    {
        float* ring = nullptr;
        std::uint32_t length = 0;
        std::uint32_t index = 0;
        double sum = 0.0;
    };

    void RebuildDiffusion() noexcept;
    void SetUpDucker() noexcept;
    void Crush(std::size_t c, float* x, std::size_t n) noexcept;
    void ResizeAverage(Average& average, std::uint32_t length) noexcept;
    float CrusherRatio() const noexcept;

    FirstOrderSection preEmphasis[2];
    FirstOrderSection deEmphasis[2];
    Hold holds[2];
    Average averages[2];
    std::uint32_t averageCapacity = 0;
    BiquadState crusherPre[2][2];
    BiquadState crusherPost[2][2];
    std::array<SecondOrderAllpass, kDispersionSections> dispersers[2];
    NestedAllpassLine diffusers[2];
    DuckerDsp ducker;
    /** The ducker's values as last handed on (none yet: not a number). */
    std::array<float, 5> duckerGiven = {std::nanf(""), 0.0f, 0.0f, 0.0f, 0.0f};
    /** The diffusion taps' own generator, seeded per channel at each rebuild. */
    std::mt19937 diffusionGenerator;
    bool diffusionDirty = true;
    bool active = false;
};
} // namespace vyr
