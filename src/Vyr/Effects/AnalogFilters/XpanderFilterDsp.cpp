/*
 * Filters a bus in place through a four-stage ladder, channel by channel. Prepare sizes one record
 * and two oversamplers per channel; Process then refreshes marked coefficients, picks a
 * ProcessBlock instantiation from the distortion type and mode, and that block applies drive,
 * optional upsampling, one of the two ladders, downsampling and makeup. The records carry the
 * ladder's memories from block to block, and the two ladders use their slots differently. Without
 * prepared channels the audio passes unchanged.
 */
#include "Vyr/Effects/AnalogFilters/XpanderFilterDsp.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Effects/AnalogFilters/XpanderModes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vyr
{
namespace
{
constexpr float kXpPi = 3.1415927f;
constexpr float kXpTwoPi = 6.2831855f;
/** The oversamplers' pass-band edge and stop-band attenuation. */
constexpr double kXpPassbandHz = 20000.0;
constexpr double kXpStopbandDb = 80.0;
/** "Freq"'s range; modulation may carry the stored value anywhere. */
constexpr float kXpLowestFreq = 20.0f;
constexpr float kXpHighestFreq = 20000.0f;
/** Drive gains of -20 and +20 dB. */
constexpr float kXpLowestDrive = 0.1f;
constexpr float kXpHighestDrive = 10.0f;
/** Drive changes below this count as settled. */
constexpr float kXpDriveSettled = 0.000001f;
constexpr std::int32_t kXpAlgorithmII = 1;
constexpr std::int32_t kXpLinear = 2;

// Pairs a curve with its makeup as a template argument, so the ladder loop calls the curve
// directly, with no branch on the distortion type per sample.
struct XpSoftCurve
{
    static float Curve(float x) noexcept { return XpanderFilterDsp::SoftCurve(x); }
    static float Makeup(float d) noexcept { return XpanderFilterDsp::SoftMakeup(d); }
};
struct XpHardCurve
{
    static float Curve(float x) noexcept { return XpanderFilterDsp::HardCurve(x); }
    static float Makeup(float d) noexcept { return XpanderFilterDsp::HardMakeup(d); }
};
struct XpLinearCurve
{
    static float Curve(float x) noexcept { return XpanderFilterDsp::LinearCurve(x); }
    static float Makeup(float d) noexcept { return XpanderFilterDsp::LinearMakeup(d); }
};

float XpClamp01(float value) noexcept
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

/** The per-block constants of both ladders. */
struct XpLadderBlock
{
    float k4;   // 4 x effective resonance
    float gain; // 1 + 4k fat
    float coefficient;
    std::array<float, 5> taps;
};

template <bool FiveTap>
float XpTap(const XpLadderBlock& b, float u, float y1, float y2, float y3, float y4) noexcept
{
    if constexpr (FiveTap)
        return b.taps[0] * u + b.taps[1] * y1 + b.taps[2] * y2 + b.taps[3] * y3 + b.taps[4] * y4;
    else
        return y4;
}

// Each stage computes y = h in + g in' + q y', the primes marking the previous sample. Since h + g
// = p and q = 1 - p, a stage passes a constant input at unity gain whatever the cutoff; g / h =
// 0.3 places the zero.
template <class Curve, bool FiveTap>
void XpLadderI(float* x, std::uint32_t n, XpanderFilterDsp::ChannelState& r, const XpLadderBlock& b) noexcept
{
    const float p = b.coefficient;
    const float h = 0.7692308f * p;
    const float g = 0.23076925f * p;
    const float q = 1.0f - p;
    const float h2 = h * h;
    const float h3 = h2 * h;
    const float h4 = h3 * h;
    float s0 = r[0], s1 = r[1], s2 = r[2], s3 = r[3], y4prev = r[4];
    float y1 = r[5], y2 = r[6], y3 = r[7], y4 = r[8];
    for (std::uint32_t i = 0; i < n; ++i)
    {
        // Each stage's output is its memories' part plus h^k u: the memories' parts do not wait on the curve,
        // so the feedback loop holds one stage's step instead of four.
        const float m2 = s1 + h * s0;
        const float m3 = s2 + h * m2;
        const float m4 = s3 + h * m3;
        const float u = Curve::Curve(b.gain * x[i] - b.k4 * y4prev);
        y1 = s0 + h * u;
        y2 = m2 + h2 * u;
        y3 = m3 + h3 * u;
        y4 = m4 + h4 * u;
        // Folds what each stage needs from this sample into one number: its next output is this
        // plus h times its next input.
        s0 = g * u + q * y1;
        s1 = g * y1 + q * y2;
        s2 = g * y2 + q * y3;
        s3 = g * y3 + q * y4;
        x[i] = XpTap<FiveTap>(b, u, y1, y2, y3, y4);
        y4prev = y4;
    }
    // The outputs are kept too, because UpdateCoefficients rescales s0..s3 around them when the
    // cutoff changes.
    r = {s0, s1, s2, s3, y4prev, y1, y2, y3, y4};
}

// With y4 = sum + h^4 u, the loop u = gain x - k4 y4 solves to d (gain x - k4 sum), where d = 1 /
// (1 + k4 h^4). The curve acts on the bracket before d scales it. For fc = 0.25 and k = 1: a = 1,
// h = 0.5, w = 0, k4 = 4 and d = 1 / 1.25 = 0.8.
template <class Curve, bool FiveTap>
void XpLadderII(float* x, std::uint32_t n, XpanderFilterDsp::ChannelState& r, const XpLadderBlock& b) noexcept
{
    const float a = 0.5f * b.coefficient;
    const float h = a / (1.0f + a);
    const float w = (1.0f - a) / (1.0f + a);
    const double h4 = static_cast<double>(h) * h * h * h;
    const auto d = static_cast<float>(1.0 / (1.0 + static_cast<double>(b.k4) * h4));
    float s0 = r[5], s1 = r[6], s2 = r[7], s3 = r[8];
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float sum = ((s0 * h + s1) * h + s2) * h + s3;
        const float u = d * Curve::Curve(b.gain * x[i] - b.k4 * sum);
        const float y1 = s0 + h * u;
        const float y2 = s1 + h * y1;
        const float y3 = s2 + h * y2;
        const float y4 = s3 + h * y3;
        s0 = w * y1 + h * u;
        s1 = w * y2 + h * y1;
        s2 = w * y3 + h * y2;
        s3 = w * y4 + h * y3;
        x[i] = XpTap<FiveTap>(b, u, y1, y2, y3, y4);
    }
    r[5] = s0;
    r[6] = s1;
    r[7] = s2;
    r[8] = s3;
}
} // namespace

XpanderFilterDsp::XpanderFilterDsp(MemoryPool* pool) noexcept
    : records(PoolAllocator<ChannelState>(pool)), upsamplers(PoolAllocator<OversamplerStage>(pool)),
      downsamplers(PoolAllocator<OversamplerStage>(pool))
{
}

// Drive smoothing heads from the default currentDrive towards the other core's driveGain, not its
// driveTarget. The sample rate is not taken over, and there are no channels until Prepare; the
// mark makes the first Process compute the coefficients.
XpanderFilterDsp::XpanderFilterDsp(const XpanderFilterDsp& other, MemoryPool* pool) noexcept
    : XpanderFilterDsp(pool)
{
    distortionType = other.distortionType;
    oversampling = other.oversampling;
    cutoff = other.cutoff;
    resonance = other.resonance;
    mode = other.mode;
    driveGain = other.driveGain;
    driveTarget = other.driveGain;
    keyTracking = other.keyTracking;
    fat = other.fat;
    algorithm = other.algorithm;
    note = other.note;
    coefficientsChanged = true;
}

void XpanderFilterDsp::Prepare(float rate, std::int32_t channels)
{
    sampleRate = rate;
    const auto count = static_cast<std::size_t>(std::clamp(channels, 0, kMaxChannels));
    try
    {
        // assign also overwrites records already there, where resize would keep their old
        // memories.
        records.assign(count, ChannelState{});
        upsamplers.resize(count);
        downsamplers.resize(count);
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot grow: the voice passes its sound unfiltered.
        records.clear();
        upsamplers.clear();
        downsamplers.clear();
    }
    if (!upsamplers.empty() && rate > 0.0f)
    {
        // The design runs once and is copied to the other stages, so the channels share one
        // response. The check above keeps index 0 valid.
        upsamplers[0].Design(OversamplerStage::GuardedEdge(kXpPassbandHz, rate), kXpStopbandDb);
        std::fill(upsamplers.begin() + 1, upsamplers.end(), upsamplers[0]);
        std::fill(downsamplers.begin(), downsamplers.end(), upsamplers[0]);
    }
}

void XpanderFilterDsp::Reset() noexcept
{
    std::fill(records.begin(), records.end(), ChannelState{});
    for (OversamplerStage& stage : upsamplers)
        stage.Reset();
    for (OversamplerStage& stage : downsamplers)
        stage.Reset();
}

// The limits come before key tracking and do not bound the result, so UpdateCoefficients limits it
// again against the effective rate. A NaN cutoff fails the comparison and gives 20 Hz.
float XpanderFilterDsp::TrackedCutoff() const noexcept
{
    const float freq = cutoff > kXpLowestFreq ? std::min(cutoff, kXpHighestFreq) : kXpLowestFreq;
    return KeyTrackedCutoff(freq, XpClamp01(keyTracking), note);
}

void XpanderFilterDsp::UpdateCoefficients() noexcept
{
    if (!coefficientsChanged)
        return;
    // "I" is doubled at rates up to 48000 whatever the setting: 44100 runs at 88200. At 96000, and
    // for "II" at any rate, the setting alone decides.
    oversamplingActive = (algorithm != kXpAlgorithmII && sampleRate <= 48000.0f) || oversampling == 1;
    effectiveRate = oversamplingActive ? 2.0f * sampleRate : sampleRate;
    const float fHz = TrackedCutoff();
    const float q = XpClamp01(resonance);
    float k = q;
    float coefficient = 0.0f;
    if (effectiveRate > 0.0f)
    {
        if (algorithm == kXpAlgorithmII)
        {
            // Held below 0.5, where the tangent has its pole.
            const float fc = std::min(fHz / effectiveRate, 0.499f);
            coefficient = 2.0f * std::tan(kXpPi * fc);
        }
        else
        {
            const float fc = std::min(fHz / effectiveRate, 0.5f);
            const float x = kXpTwoPi * fc;
            const float x2 = x * x;
            coefficient = 6.2153273f * fc - 0.4242f * x2 + 0.1381f * x2 * x - 0.0202f * x2 * x2;
            k = q * (1.0029f + 0.33049557f * fc - 0.0926f * x2 + 0.0218f * x2 * x);
        }
        if (distortionType == kXpLinear && fHz > 20000.0f)
        {
            const float half = 0.5f * effectiveRate;
            // Scales the resonance by the cutoff's distance past 20 kHz: 30 kHz at an effective
            // 88200 gives 1 - 10000 / 44100, about 0.77.
            k *= 1.0f + (20000.0f - std::min(fHz, half)) / half;
        }
    }
    effectiveResonance = k;
    if (algorithm != kXpAlgorithmII)
    {
        // Keeps each stage's output continuous while the cutoff moves under a sounding note.
        const float ratio = cutoffCoefficient > 0.0f ? coefficient / cutoffCoefficient : 1.0f;
        // A memory is s = g in + q y, so s - y is proportional to p and scales by new p over old
        // p. With y = 0.5, s = 0.4 and p doubled, s becomes 0.5 + 2 (0.4 - 0.5) = 0.3. This must
        // run before cutoffCoefficient is overwritten, as the ratio needs the old value.
        for (ChannelState& r : records)
            for (std::size_t i = 0; i < 4; ++i)
                r[i] = r[i + 5] + ratio * (r[i] - r[i + 5]);
    }
    cutoffCoefficient = coefficient;
    modeGains = XpanderModes()[static_cast<std::size_t>(std::clamp(mode, 0, kXpanderModeCount - 1))].gains;
    coefficientsChanged = false;
}

void XpanderFilterDsp::Process(float* const* buffers, std::uint32_t channels, std::uint32_t frames,
                               MemoryPool& scratch) noexcept
{
    UpdateCoefficients();
    const bool lp4 = std::clamp(mode, 0, kXpanderModeCount - 1) == kXpanderLp4;
    switch (distortionType)
    {
    case 0:
        lp4 ? ProcessBlock<XpSoftCurve, false>(buffers, channels, frames, scratch)
            : ProcessBlock<XpSoftCurve, true>(buffers, channels, frames, scratch);
        break;
    case 1:
        lp4 ? ProcessBlock<XpHardCurve, false>(buffers, channels, frames, scratch)
            : ProcessBlock<XpHardCurve, true>(buffers, channels, frames, scratch);
        break;
    case kXpLinear:
        lp4 ? ProcessBlock<XpLinearCurve, false>(buffers, channels, frames, scratch)
            : ProcessBlock<XpLinearCurve, true>(buffers, channels, frames, scratch);
        break;
    default:
        break;
    }
}

template <class Curve, bool FiveTap>
void XpanderFilterDsp::ProcessBlock(float* const* buffers, std::uint32_t channels, std::uint32_t frames,
                                    MemoryPool& scratch) noexcept
{
    // Buffers past the prepared channels are not touched; after a failed Prepare the count is 0.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(
        {records.size(), upsamplers.size(), downsamplers.size(), static_cast<std::size_t>(channels)}));
    if (count == 0 || frames == 0)
        return;
    MemoryPool::ScopedPosition position(scratch);

    const float target =
        driveTarget > kXpLowestDrive ? std::min(driveTarget, kXpHighestDrive) : kXpLowestDrive;
    float* gains = nullptr;
    float* makeups = nullptr;
    if (std::abs((target - currentDrive) / driveDivisor) >= kXpDriveSettled)
    {
        gains = scratch.AllocateArray<float>(frames);
        makeups = scratch.AllocateArray<float>(frames);
        if (gains == nullptr || makeups == nullptr)
            return;
        // One ramp serves the channels, so the drive advances once per block rather than once per
        // channel. From 1 to 2 with a divisor of 4 it runs 1, 1.25, 1.4375.
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            gains[i] = currentDrive;
            makeups[i] = Curve::Makeup(currentDrive);
            currentDrive += (target - currentDrive) / driveDivisor;
        }
    }
    else
        currentDrive = target;
    // The inverse of the curve at the drive: the hard clip gets 10 at drive 0.1 and 1 at drive 10,
    // the soft curve 36 / 28 at drive 1.
    const float makeup = Curve::Makeup(target);

    const std::uint32_t n = oversamplingActive ? 2 * frames : frames;
    float* work = nullptr;
    if (oversamplingActive)
    {
        work = scratch.AllocateArray<float>(n);
        if (work == nullptr)
            return;
    }
    // For small signals, feedback brings a constant input down to gain / (1 + k4) at the fourth
    // stage. Full fat makes gain equal 1 + k4 and cancels that loss; fat 0 at k = 1 leaves a
    // fifth.
    const XpLadderBlock block{4.0f * effectiveResonance, 1.0f + 4.0f * effectiveResonance * XpClamp01(fat),
                              cutoffCoefficient, modeGains};
    for (std::uint32_t c = 0; c < count; ++c)
    {
        // Drive and makeup both work at the original rate, outside the oversampled part, so their
        // ramps need `frames` values, not n.
        float* x = buffers[c];
        if (gains != nullptr)
            VecMulInPlace(frames, gains, x);
        else if (target != 1.0f)
            VecScaleInPlace(frames, x, target);
        float* ladder = x;
        if (oversamplingActive)
        {
            upsamplers[c].Upsample(work, x, static_cast<std::int32_t>(frames), 1);
            ladder = work;
        }
        if (algorithm == kXpAlgorithmII)
            XpLadderII<Curve, FiveTap>(ladder, n, records[c], block);
        else
            XpLadderI<Curve, FiveTap>(ladder, n, records[c], block);
        if (oversamplingActive)
            downsamplers[c].Downsample(x, work, static_cast<std::int32_t>(frames), 1);
        if (makeups != nullptr)
            VecMulInPlace(frames, makeups, x);
        else if (makeup != 1.0f)
            VecScaleInPlace(frames, x, makeup);
    }
}
} // namespace vyr
