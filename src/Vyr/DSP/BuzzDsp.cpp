#include "Vyr/DSP/BuzzDsp.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr float kHalfPi = 1.5707964f;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kSecondsPerMinute = 59.999996f;

struct ModeTone
{
    float periodMs;
    double cutoff;
    double q;
};
// Wow period and loop low-pass of "Tape", "Tape/Tube" and "Analog".
constexpr ModeTone kModes[3] = {{500.0f, 5500.0, 0.38}, {333.0f, 4000.0, 0.59}, {750.0f, 1500.0, 0.9}};

/** A mode outside the three (an older document's) plays as the nearest: unshaped and unfiltered, the loop
    gain could pass 1 with nothing to bound it. */
std::int32_t HeldMode(std::int32_t mode) noexcept
{
    return std::clamp(mode, 0, 2);
}
} // namespace

BuzzDsp::BuzzDsp(std::size_t channels) noexcept : channelCount(std::min(channels, kMaxChannels))
{
    SetTrash(0.25f);
    SetDistortionMode(0);
}

BuzzDsp::BuzzDsp(const BuzzDsp& other) noexcept
    : dry(other.dry), wet(other.wet), feedback(other.feedback), spread(other.spread),
      sampleRate(other.sampleRate), blockSize(other.blockSize), channelCount(other.channelCount),
      delayTime(other.delayTime), trash(other.trash), interpolationTime(other.interpolationTime),
      distortionMode(other.distortionMode), sync(other.sync), tempo(other.tempo), drive(other.drive),
      compensation(other.compensation), k1(other.k1), s1(other.s1), k2(other.k2), g(other.g), p(other.p),
      wowPeriodMs(other.wowPeriodMs), wowDepthMs(other.wowDepthMs), wowIncrement(other.wowIncrement),
      wowDepthSamples(other.wowDepthSamples), glide(other.glide)
{
    // No lines: a copy is prepared with memory of its own before it plays.
}

std::size_t BuzzDsp::LineLength(float rate) noexcept
{
    return static_cast<std::size_t>(rate * 4.0f) + 1;
}

void BuzzDsp::Prepare(std::uint64_t block, std::size_t channels, float rate, float* lines) noexcept
{
    blockSize = block;
    channelCount = std::min(channels, kMaxChannels);
    sampleRate = rate;
    prepared = false;
    if (lines == nullptr || !(rate > 0.0f))
        return;
    lineLength = LineLength(rate);
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        lanes[c] = Lane{};
        lanes[c].line = lines + c * lineLength;
    }
    prepared = true;
    UpdateGlide();
    SetTrash(trash);
    SetDistortionMode(distortionMode);
    UpdateWow();
    Reset();
}

void BuzzDsp::Reset() noexcept
{
    if (!prepared)
        return;
    const float target = TargetSamples();
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        Lane& lane = lanes[c];
        VecZero(lineLength, lane.line);
        lane.counter = 0;
        lane.current = target;
        lane.target = target;
        lane.write = static_cast<std::uint64_t>(target);
        lane.filter.ResetState();
    }
}

void BuzzDsp::SetTrash(float t) noexcept
{
    trash = t;
    k1 = 1.14f * t + 0.1f;
    s1 = std::sin(k1 * kHalfPi);
    k2 = 0.61f * t + 0.01f;
    g = std::pow(10.0f, 0.09f * t);
    p = 6.5f * t + 1.0f;
    UpdateDrive();
}

void BuzzDsp::UpdateDrive() noexcept
{
    if (distortionMode == 2)
    {
        drive = std::pow(10.0f, trash);
        compensation = 1.0f - 0.5f * trash;
    }
    else
    {
        drive = 1.0f;
        compensation = 1.0f;
    }
}

void BuzzDsp::SetDistortionMode(std::int32_t mode) noexcept
{
    distortionMode = mode;
    wowPeriodMs = kModes[HeldMode(mode)].periodMs;
    wowDepthMs = 0.1f;
    if (prepared)
    {
        UpdateWow();
        DesignFilters();
    }
    UpdateDrive();
}

void BuzzDsp::SetDelayTime(float time) noexcept
{
    delayTime = time;
    if (prepared)
    {
        UpdateWow();
        SetTargets();
    }
}

void BuzzDsp::SetTempo(float bpm) noexcept
{
    if (bpm == tempo)
        return;
    tempo = bpm;
    if (prepared)
    {
        UpdateWow();
        SetTargets();
    }
}

void BuzzDsp::SetInterpolationTime(float seconds) noexcept
{
    interpolationTime = seconds;
    if (prepared)
        UpdateGlide();
}

float BuzzDsp::ClampedSeconds() const noexcept
{
    const float seconds = sync ? delayTime * kSecondsPerMinute / tempo : delayTime;
    if (!(seconds >= kMinSeconds))
        return kMinSeconds;
    return std::min(seconds, kMaxSeconds);
}

float BuzzDsp::TargetSamples() const noexcept
{
    return ClampedSeconds() * sampleRate + 1.0f;
}

void BuzzDsp::SetTargets() noexcept
{
    const float target = TargetSamples();
    for (std::size_t c = 0; c < channelCount; ++c)
        lanes[c].target = target;
}

void BuzzDsp::UpdateWow() noexcept
{
    wowIncrement = kTwoPi / (static_cast<double>(wowPeriodMs) * sampleRate * 0.001);
    wowDepthSamples = sampleRate * 0.001f * std::min(1000.0f * ClampedSeconds(), wowDepthMs);
}

void BuzzDsp::UpdateGlide() noexcept
{
    // A time past its range would stop the glide (0) or make it jump: held within 0.01..1 s.
    const double seconds = std::clamp(interpolationTime, 0.01f, 1.0f);
    glide = static_cast<float>(std::pow(2.0, -1.5849625007211561 / (seconds * sampleRate)));
}

void BuzzDsp::DesignFilters() noexcept
{
    const ModeTone& tone = kModes[HeldMode(distortionMode)];
    BiquadDesign design;
    DesignLowPass(design, sampleRate, tone.cutoff, tone.q);
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        lanes[c].filter.SetCoefficients(design.ToCoefficients());
        lanes[c].filter.ResetState();
    }
}

float BuzzDsp::Saturate(float x) const noexcept
{
    switch (HeldMode(distortionMode))
    {
    case 0:
        return std::sin(x * kHalfPi * k1) / s1;
    case 1:
    {
        float v = std::sin(x * kHalfPi * k2) / s1;
        if (g != 1.0f)
        {
            const float u = v * g;
            v = u > 0.0f ? 1.0f - 1.0f / (1.0f + u) : 1.0f / (1.0f - u) - 1.0f;
        }
        return v;
    }
    default:
    {
        // The sign opposite to the input's: "Analog" echoes alternate in sign.
        const float r = std::pow(std::atan(std::pow(std::fabs(x), p)), 1.0f / p);
        return x >= 0.0f ? -r : r;
    }
    }
}

std::int32_t BuzzDsp::GetTailLength() const noexcept
{
    if (!prepared)
        return 0;
    const float d = ClampedSeconds();
    if (feedback == 1.0f)
        return -1;
    if (feedback == 0.0f)
        return static_cast<std::int32_t>(d * sampleRate);
    const float loop = feedback + trash;
    if (loop >= 1.0f)
        return -1;
    const double tail = static_cast<double>(d) * -4.5 * sampleRate / std::log10(static_cast<double>(loop));
    if (!(tail < 2147483648.0))
        return -1;
    return static_cast<std::int32_t>(tail);
}

void BuzzDsp::Process(float* const* channels, std::size_t count, std::uint32_t frames,
                      MemoryPool& pool) noexcept
{
    if (frames == 0 || !prepared)
        return;
    count = std::min(count, channelCount);
    float* wetBuffer = pool.AllocateArray<float>(count * frames);
    if (wetBuffer == nullptr)
        return;
    // Past 1 the loop gain could outgrow what the curves bound.
    const float loopGain = std::clamp(feedback, 0.0f, 1.0f);
    const auto length = static_cast<std::int64_t>(lineLength);
    const float lengthF = static_cast<float>(lineLength);
    const float oneMinusGlide = 1.0f - glide;
    for (std::size_t c = 0; c < count; ++c)
    {
        Lane& lane = lanes[c];
        float* in = channels[c];
        float* echoes = wetBuffer + c * frames;
        const float inverseTarget = 1.0f / lane.target;
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            const auto w = static_cast<float>(lane.write);
            const std::uint64_t n = lane.counter++;
            float r = static_cast<float>(std::sin(static_cast<double>(n) * wowIncrement)) * wowDepthSamples +
                      (w - lane.current);
            if (r < 0.0f)
                r += lengthF;
            r = std::max(r, 0.0f);
            const auto k = static_cast<std::int64_t>(r);
            const float f = r - static_cast<float>(k);
            auto tap = [&](std::int64_t index) noexcept
            {
                if (index >= length)
                {
                    index -= length;
                    if (index >= length)
                        index = 0;
                }
                else if (index < 0)
                    index = std::max<std::int64_t>(index + length, 0);
                return lane.line[index];
            };
            const float ym1 = tap(k - 1);
            const float y0 = tap(k);
            const float y1 = tap(k + 1);
            const float y2 = tap(k + 2);
            const float inverseCurrent = 1.0f / lane.current;
            lane.current = 1.0f / ((inverseTarget - inverseCurrent) * oneMinusGlide + inverseCurrent);
            const float a0 = y2 - y1 - ym1 + y0;
            const float a1 = ym1 - y0 - a0;
            const float a2 = y1 - ym1;
            const float d = ((a0 * f + a1) * f + a2) * f + y0;
            float v = Saturate(loopGain * d + in[i] * drive);
            lane.filter.Process(&v, 1);
            lane.line[lane.write] = v;
            if (++lane.write >= lineLength)
                lane.write = 0;
            echoes[i] = d;
        }
    }
    if (count == 2)
    {
        float* left = wetBuffer;
        float* right = wetBuffer + frames;
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            const float s = left[i] + right[i];
            const float m = (left[i] - right[i]) * spread;
            left[i] = (s + m) * 0.5f;
            right[i] = (s - m) * 0.5f;
        }
    }
    const float wetGain = compensation * wet;
    for (std::size_t c = 0; c < count; ++c)
    {
        float* out = channels[c];
        const float* echoes = wetBuffer + c * frames;
        for (std::uint32_t i = 0; i < frames; ++i)
            out[i] = out[i] * dry + wetGain * echoes[i];
    }
}
} // namespace vyr
