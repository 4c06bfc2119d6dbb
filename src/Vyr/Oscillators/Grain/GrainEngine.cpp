#include "Vyr/Oscillators/Grain/GrainEngine.h"

#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Oscillators/Grain/GrainConstants.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
using namespace grain;

std::array<GrainEngine::Weights, GrainEngine::kInterpolationEntries> BuildStreamInterpolation() noexcept
{
    std::array<GrainEngine::Weights, GrainEngine::kInterpolationEntries> table{};
    for (int i = 0; i < GrainEngine::kInterpolationEntries; ++i)
    {
        const float x = static_cast<float>(i) / 256.0f;
        const auto xd = static_cast<double>(x);
        const auto oneMinus = static_cast<double>(1.0f - x);
        const auto twoMinus = static_cast<double>(2.0f - x);
        const auto plusOne = static_cast<double>(x + 1.0f);
        auto& w = table[static_cast<std::size_t>(i)];
        w[0] = static_cast<float>(-0.1666667 * xd * oneMinus * twoMinus);
        w[1] = static_cast<float>(0.5 * plusOne * oneMinus * twoMinus);
        w[2] = static_cast<float>(0.5 * plusOne * xd * twoMinus);
        w[3] = static_cast<float>(-0.1666667 * xd * oneMinus * plusOne);
    }
    return table;
}

/** Copies count source frames from frame `from` (first channels channels) into grain frames from `to`. */
void CopyGrainFrames(const float* source, int sourceChannels, long long from, float* grain, int channels, int to,
                int count) noexcept
{
    const float* in = source + from * sourceChannels;
    float* out = grain + static_cast<long long>(to) * channels;
    if (channels == sourceChannels)
    {
        VecCopy(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels), in, out);
        return;
    }
    for (int k = 0; k < count; ++k, in += sourceChannels, out += channels)
        for (int c = 0; c < channels; ++c)
            out[c] = in[c];
}
} // namespace

const std::array<GrainEngine::Weights, GrainEngine::kInterpolationEntries>& GrainEngine::InterpolationTable() noexcept
{
    static const std::array<Weights, kInterpolationEntries> table = BuildStreamInterpolation();
    return table;
}

std::size_t GrainEngine::GrainBufferFloats(int maxGrainFrames, int channels) noexcept
{
    return static_cast<std::size_t>(std::max(channels, 0)) * (static_cast<std::size_t>(std::max(maxGrainFrames, 0)) + kGuardFrames + 1);
}

int GrainEngine::RingLength(int maxGrainFrames, double maxRatio, int ringExtra, int maxBlock) noexcept
{
    const double ratio = maxRatio > 1.0 ? maxRatio : 1.0;
    return static_cast<int>(std::ceil(static_cast<double>(ringExtra) + static_cast<double>(maxGrainFrames) * ratio
                                      + static_cast<double>(maxBlock)));
}

void GrainEngine::Init(float* grainBuffer, float* ringBuffer, int maxGrain, int grainChannels, int outputs,
                       double ratioLimit, double rate, int ringExtra, int maxBlock, std::uint32_t seed) noexcept
{
    *this = GrainEngine();
    maxGrainFrames = std::max(maxGrain, 0);
    grainCapacityChannels = std::max(grainChannels, 0);
    outputChannels = std::max(outputs, 0);
    maxRatio = ratioLimit > 1.0 ? ratioLimit : 1.0;
    maxCents = std::log(maxRatio) * kLogToCents;
    sampleRate = rate;
    if (grainBuffer != nullptr)
    {
        grain = grainBuffer + grainCapacityChannels;
        VecZero(static_cast<std::size_t>(grainCapacityChannels), grainBuffer);
        VecZero(static_cast<std::size_t>(grainCapacityChannels) * kGuardFrames,
                grain + static_cast<std::size_t>(maxGrainFrames) * static_cast<std::size_t>(grainCapacityChannels));
    }
    ring = ringBuffer;
    ringLength = ring != nullptr ? std::max(RingLength(maxGrainFrames, maxRatio, ringExtra, maxBlock), 1) : 0;
    random.Seed(seed);
}

void GrainEngine::SetSource(int index, const float* frames, int frameCount, int channelCount) noexcept
{
    if (index != 0)
        return;
    source = frames;
    sourceFrames = std::max(frameCount, 0);
    sourceChannels = std::max(channelCount, 0);
}

void GrainEngine::SetTransposition(double cents) noexcept
{
    if (cents > maxCents)
        ratio = maxRatio;
    else if (cents < -maxCents)
        ratio = 1.0 / maxRatio;
    else
        ratio = std::exp(cents * kCentsToLog);
}

void GrainEngine::SetGain(double decibels) noexcept
{
    gain = std::exp(decibels * kDecibelsToLog);
}

void GrainEngine::SetTranspositionJitter(double cents) noexcept
{
    transpositionJitter = std::clamp(cents, -maxCents, maxCents);
}

void GrainEngine::SetWindow(const float* attack, const float* release, int bits) noexcept
{
    if (attack == nullptr || release == nullptr)
    {
        attackTable = releaseTable = nullptr;
        tableBits = 0;
        return;
    }
    attackTable = attack;
    releaseTable = release;
    tableBits = std::clamp(bits, 1, 24);
}

// ---- Block ------------------------------------------------------------------------------------------------------

void GrainEngine::Process(float* const* outputs, int outputCount, int frames) noexcept
{
    if (frames <= 0)
        return;
    if (positionPending)
    {
        position = pendingPosition;
        positionPending = false;
    }
    if (speedPending)
    {
        speed = pendingSpeed;
        speedPending = false;
    }
    const double t0 = elapsed;
    const double t1 = t0 + frames;
    const double p = period;
    const double grainFrameLength = lengthSet ? length : p;
    double at = position;
    double velocity = speed;
    double previous = t0;
    constexpr double kNone = std::numeric_limits<double>::max();
    if (source != nullptr && sourceFrames > 0 && p > 0.0)
    {
        double f = nextOnset;
        if (f == kNone)
            f = t0;
        else if (f - t0 > 2.0 * p)
            f = t0 + p;
        while (f < t1)
        {
            Advance(at, velocity, f - previous);
            previous = f;
            StartGrain(f - t0, at, grainFrameLength);
            double d = p;
            if (periodJitter > 0.0)
                d = p + random.NextBipolar() * periodJitter * p;
            d = std::clamp(d, 2.0, std::max(2.0, 2.0 * sampleRate));
            f += d;
        }
        nextOnset = f;
    }
    else
        nextOnset = kNone;
    Advance(at, velocity, t1 - previous);
    elapsed = t1;
    position = at;
    speed = velocity;
    Drain(outputs, outputCount, frames);
}

void GrainEngine::Advance(double& at, double& velocity, double frames) noexcept
{
    if (velocity == 0.0)
        return;
    const double a = rangeStart;
    const double b = rangeEnd;
    if (!(a < b))
    {
        at = a;
        velocity = 0.0;
        return;
    }
    const double p = at + frames * velocity;
    const bool crossed = (velocity < 0.0 && p < a) || (velocity > 0.0 && p >= b);
    if (!crossed)
    {
        at = p;
        return;
    }
    switch (loopMode)
    {
    case 0:
        at = velocity < 0.0 ? a : b;
        directionSign = 1.0;
        break;
    case 1:
    {
        // Whole turns of the range at once: a fast speed over a short range must not loop for long.
        const double span = b - a;
        double wrapped = velocity < 0.0 ? b - std::fmod(b - p, span) : a + std::fmod(p - a, span);
        if (wrapped >= b || wrapped < a)
            wrapped = a;
        at = wrapped;
        directionSign = 1.0;
        break;
    }
    case 2:
        at = velocity < 0.0 ? 2.0 * a - p : 2.0 * b - p;
        velocity = -velocity;
        directionSign = -directionSign;
        break;
    default:
        at = p;
        break;
    }
}

// ---- One grain --------------------------------------------------------------------------------------------------

void GrainEngine::StartGrain(double offset, double at, double grainFrameLength) noexcept
{
    ++grainsStarted;
    double x = at;
    double r = ratio;
    if (positionJitter != 0.0)
        x += random.NextBipolar() * positionJitter;
    if (transpositionJitter > 0.0)
    {
        r *= std::exp(transpositionJitter * kCentsToLog * random.NextBipolar());
        r = std::clamp(r, 1.0 / maxRatio, maxRatio);
    }
    double frames = grainFrameLength;
    if (frames < 0.0)
        return;
    if (frames > maxGrainFrames)
        frames = maxGrainFrames;
    if (gain <= 0.000001 || !(frames > 0.0) || grain == nullptr || ring == nullptr)
        return;
    const double inFrames = fadeIn > 0.0 ? fadeIn * frames : 0.0;
    const double outFrames = fadeOut > 0.0 ? fadeOut * frames : 0.0;
    ReadGrain(x, frames);
    ShapeGrain(inFrames, outFrames);
    MixGrain(offset, gain, r);
}

void GrainEngine::ReadGrain(double start, double grainFrameLength) noexcept
{
    const double whole = std::floor(grainFrameLength);
    if (whole > maxGrainFrames)
    {
        grainFrames = maxGrainFrames;
        grainLength = maxGrainFrames;
    }
    else
    {
        grainFrames = whole < 1.0 ? 0 : static_cast<int>(whole);
        grainLength = grainFrameLength;
    }
    const int channels = std::min(sourceChannels, grainCapacityChannels);
    grainChannelCount = channels;
    if (channels <= 0)
    {
        grainFrames = 0;
        return;
    }
    const double clampedStart = std::clamp(start, -kFarPosition, kFarPosition);
    const double origin = std::ceil(clampedStart);
    grainOrigin = std::isfinite(start) ? origin - clampedStart : 0.0;
    const auto h = static_cast<long long>(std::isfinite(start) ? origin : kFarPosition);
    const int total = grainFrames;
    int k = 0;
    const auto silence = [&](int count)
    {
        VecZero(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels),
                grain + static_cast<std::size_t>(k) * static_cast<std::size_t>(channels));
        k += count;
    };
    if (h < 0)
        silence(static_cast<int>(std::min<long long>(-h, total)));
    long long frame = std::max<long long>(h, 0);
    if (k < total && frame < sourceFrames)
    {
        const int count = static_cast<int>(std::min<long long>(total - k, sourceFrames - frame));
        CopyGrainFrames(source, sourceChannels, frame, grain, channels, k, count);
        k += count;
        frame += count;
    }
    if (k < total && wrapStart >= 0 && wrapStart < sourceFrames)
    {
        // Past the end the read goes on at the wrap start, once.
        const long long wrapped = wrapStart + std::max<long long>(frame - sourceFrames, 0);
        if (wrapped < sourceFrames)
        {
            const int count = static_cast<int>(std::min<long long>(total - k, sourceFrames - wrapped));
            CopyGrainFrames(source, sourceChannels, wrapped, grain, channels, k, count);
            k += count;
        }
    }
    if (k < total)
        silence(total - k);
    // The interpolator reads up to three frames past the grain's length, which may end inside the last frame.
    VecZero(static_cast<std::size_t>(channels) * kGuardFrames,
            grain + static_cast<std::size_t>(total) * static_cast<std::size_t>(channels));
}

void GrainEngine::ShapeGrain(double a, double b) noexcept
{
    const double lg = grainLength;
    const double phi = grainOrigin;
    const int frames = grainFrames;
    const int channels = grainChannelCount;
    if (frames <= 0 || channels <= 0)
        return;
    if (a + b > lg && a + b > 0.0)
    {
        a = a * lg / (a + b);
        b = lg - a;
    }
    const bool tables = attackTable != nullptr && releaseTable != nullptr;
    const int shift = 32 - tableBits;
    constexpr long long kTop = 0xFFFFFFFFll;
    const auto scale = [&](int k, float g)
    {
        float* f = grain + static_cast<std::size_t>(k) * static_cast<std::size_t>(channels);
        for (int c = 0; c < channels; ++c)
            f[c] *= g;
    };
    if (a > 0.0)
    {
        const int count = std::min(frames, static_cast<int>(std::max(0.0, std::ceil(a - phi))));
        if (tables)
        {
            long long phase = static_cast<long long>(phi * kTwoTo32 / a);
            const auto step = static_cast<long long>(kTwoTo32 / a);
            for (int i = 0; i < count; ++i, phase += step)
                scale(i, attackTable[std::min(phase, kTop) >> shift]);
        }
        else
        {
            double g = phi / a;
            for (int i = 0; i < count; ++i, g += 1.0 / a)
                scale(i, static_cast<float>(std::min(g, 1.0)));
        }
    }
    if (b > 0.0)
    {
        const double edge = lg - b - phi;
        const double first = std::ceil(edge);
        const double delta = first - edge;
        const int from = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(frames)));
        if (tables)
        {
            // Just below the top: a fade-out starting on a frame takes the table's last entry there.
            long long phase = static_cast<long long>(kTwoTo32) - static_cast<long long>(delta * kTwoTo32 / b);
            const auto step = static_cast<long long>(kTwoTo32 / b);
            phase -= step * (from - static_cast<long long>(first));
            for (int k = from; k < frames; ++k, phase -= step)
                scale(k, releaseTable[std::clamp(phase, 0ll, kTop) >> shift]);
        }
        else
        {
            double g = 1.0 - delta / b - (from - first) / b;
            for (int k = from; k < frames; ++k, g -= 1.0 / b)
                scale(k, static_cast<float>(std::max(g, 0.0)));
        }
    }
}

void GrainEngine::ClearRingTo(long long end) noexcept
{
    const int to = static_cast<int>(std::min<long long>(end, ringLength));
    if (to <= clearedMark)
        return;
    for (int c = 0; c < outputChannels; ++c)
        VecZero(static_cast<std::size_t>(to - clearedMark),
                ring + static_cast<std::size_t>(c) * static_cast<std::size_t>(ringLength) + clearedMark);
    clearedMark = to;
}

void GrainEngine::MixGrain(double offset, double grainGain, double grainRatio) noexcept
{
    const int channels = grainChannelCount;
    if (grainFrames <= 0 || channels <= 0 || outputChannels <= 0 || !(grainRatio > 0.0))
        return;
    double s0 = 0.0;
    double phi0 = 0.0;
    if (offset > 0.0)
    {
        s0 = std::ceil(offset);
        phi0 = s0 - offset;
    }
    const double span = grainLength / grainRatio;
    if (span <= phi0)
        return;
    const auto outputFrames = static_cast<long long>(std::ceil(span - phi0));
    const auto first = static_cast<long long>(s0);
    ClearRingTo(readIndex + first + outputFrames + 4);
    long long start = readIndex + first;
    if (start >= ringLength)
        start -= ringLength;
    const auto& table = InterpolationTable();
    const double whole = std::floor(grainRatio);
    const auto step = (static_cast<std::uint64_t>(whole) << 32)
                      + static_cast<std::uint64_t>((grainRatio - whole) * kTwoTo32);
    const auto phaseStart = static_cast<std::uint64_t>(phi0 * kTwoTo32);
    for (int c = 0; c < channels; ++c)
    {
        float* row = ring + static_cast<std::size_t>(c % outputChannels) * static_cast<std::size_t>(ringLength);
        const float* x = grain + c;
        std::uint64_t phase = phaseStart;
        long long w = start;
        for (long long m = 0; m < outputFrames; ++m, phase += step)
        {
            const auto n = static_cast<long long>(phase >> 32);
            const Weights& k = table[(phase >> 24) & 0xFF];
            const float* at = x + n * channels;
            const float sample = (k[1] * at[0] + k[0] * at[-channels]) + (k[3] * at[2 * channels] + k[2] * at[channels]);
            row[w] = static_cast<float>(static_cast<double>(row[w]) + static_cast<double>(sample) * grainGain);
            if (++w == ringLength)
                w = 0;
        }
    }
}

void GrainEngine::Drain(float* const* outputs, int outputCount, int frames) noexcept
{
    if (ring == nullptr || ringLength <= 0)
    {
        for (int c = 0; c < outputCount; ++c)
            VecZero(static_cast<std::size_t>(frames), outputs[c]);
        return;
    }
    ClearRingTo(static_cast<long long>(readIndex) + frames);
    const int head = std::min(frames, ringLength - readIndex);
    const int tail = frames - head;
    for (int c = 0; c < outputChannels; ++c)
    {
        float* row = ring + static_cast<std::size_t>(c) * static_cast<std::size_t>(ringLength);
        if (c < outputCount)
        {
            VecCopy(static_cast<std::size_t>(head), row + readIndex, outputs[c]);
            if (tail > 0)
                VecCopy(static_cast<std::size_t>(tail), row, outputs[c] + head);
        }
        VecZero(static_cast<std::size_t>(head), row + readIndex);
        if (tail > 0)
            VecZero(static_cast<std::size_t>(tail), row);
    }
    for (int c = outputChannels; c < outputCount; ++c)
        VecZero(static_cast<std::size_t>(frames), outputs[c]);
    readIndex += frames;
    if (readIndex >= ringLength)
        readIndex -= ringLength;
}
} // namespace vyr
