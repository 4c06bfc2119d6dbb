#pragma once

#include "Vyr/DSP/OversamplerStage.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
class MemoryPool;

/*  The multimode filter's core: a four-stage one-pole ladder with feedback from the fourth stage, in two
    discretisations ("I": a one-pole with a zero at -0.3 and a fitted cutoff polynomial, the feedback a sample
    late; "II": trapezoidal stages with the feedback solved within the sample), a curve at the ladder input,
    drive before it with a makeup after, optional twofold oversampling, and an output that mixes the ladder
    input and the four stage outputs by one of the 37 responses. A plain value held by the element's state;
    the setters only store values and mark the coefficients, which are recomputed on the audio thread at the
    start of the next block. */
class XpanderFilterDsp
{
  public:
    /** Channels the core filters; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    /** s0..s3 of "I", its last y4, then y1..y4 of "I" or s0..s3 of "II". Zeros are a silent filter. */
    using ChannelState = std::array<float, 9>;

    /** Empty vectors drawing on `pool` (null: the heap). */
    explicit XpanderFilterDsp(MemoryPool* pool = nullptr) noexcept;
    /** The parameter values of another core; its memories, coefficients and drive smoothing start afresh. */
    XpanderFilterDsp(const XpanderFilterDsp& other, MemoryPool* pool) noexcept;

    /** Zeroed records and designed oversamplers for `channels` channels (at most kMaxChannels) at the rate.
        A pool that cannot grow leaves the core without channels: it then passes its input. */
    void Prepare(float rate, std::int32_t channels);
    /** Zeroes every record and oversampler history; coefficients and the mark stay. */
    void Reset() noexcept;
    /** Recomputes the coefficients when marked: the oversampling decision, the cutoff coefficient, the
        effective resonance, the rescale of "I"'s memories, the mode gains. */
    void UpdateCoefficients() noexcept;
    /** Filters the first min(channels, prepared) buffers in place; scratch comes from `scratch` and is given
        back. A distortion type outside 0..2 leaves the buffers as they are. Threads: audio; no allocation. */
    void Process(float* const* buffers, std::uint32_t channels, std::uint32_t frames,
                 MemoryPool& scratch) noexcept;

    /** The key-tracked cutoff in Hz, before the limit at the effective rate. */
    float TrackedCutoff() const noexcept;
    std::size_t ChannelCount() const noexcept { return records.size(); }
    const ChannelState& Record(std::size_t c) const noexcept { return records[c]; }

    // The curves and their makeup gains (1 / f(drive)), for distortion types 0 ("Soft Sat"), 1 ("Hard Clip")
    // and 2 ("Linear", the soft curve scaled by 1000).
    static float SoftCurve(float x) noexcept { return x * (27.0f + x * x) / (27.0f + 9.0f * x * x); }
    static float HardCurve(float x) noexcept { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }
    static float LinearCurve(float x) noexcept
    {
        const float s = 0.001f * x;
        return x * (27.0f + s * s) / (27.0f + 9.0f * s * s);
    }
    static float SoftMakeup(float d) noexcept { return (27.0f + 9.0f * d * d) / (d * (27.0f + d * d)); }
    static float HardMakeup(float d) noexcept { return 1.0f / HardCurve(d); }
    static float LinearMakeup(float d) noexcept
    {
        const float s = 0.001f * d;
        return (27.0f + 9.0f * s * s) / (d * (27.0f + s * s));
    }

    // Parameter values, written by the element's setters (clamped where they are used).
    float sampleRate = 44100.0f;
    std::int32_t distortionType = 0;
    std::int32_t oversampling = 1;
    float cutoff = 1000.0f;
    float resonance = 0.0f;
    std::int32_t mode = 3;
    float driveGain = 1.0f;
    float driveTarget = 1.0f;
    float keyTracking = 0.0f;
    float fat = 1.0f;
    std::int32_t algorithm = 0;
    /** The voice's note; 60 outside voices. */
    float note = 60.0f;
    bool coefficientsChanged = false;

    // Derived by UpdateCoefficients and the kernel.
    float effectiveResonance = 0.0f;
    float effectiveRate = 44100.0f;
    float currentDrive = 1.0f;
    float driveDivisor = 1.0f;
    /** "I": the one-pole coefficient p; "II": 2 tan(pi fc). */
    float cutoffCoefficient = 0.0f;
    std::array<float, 5> modeGains{0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    bool oversamplingActive = false;

  private:
    template <class Curve, bool FiveTap>
    void ProcessBlock(float* const* buffers, std::uint32_t channels, std::uint32_t frames,
                      MemoryPool& scratch) noexcept;

    std::vector<ChannelState, PoolAllocator<ChannelState>> records;
    std::vector<OversamplerStage, PoolAllocator<OversamplerStage>> upsamplers;
    std::vector<OversamplerStage, PoolAllocator<OversamplerStage>> downsamplers;
};
} // namespace vyr
