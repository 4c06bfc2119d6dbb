// One grain of a multi-grain stream: its variations, the read (forwards or backwards), the window and the
// resampling into the ring.
#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Oscillators/Grain/GrainConstants.h"
#include "Vyr/Oscillators/Grain/MultiGrainEngine.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
using namespace grain;

std::array<MultiGrainEngine::Weights, MultiGrainEngine::kInterpolationEntries> BuildMultiInterpolation() noexcept
{
    std::array<MultiGrainEngine::Weights, MultiGrainEngine::kInterpolationEntries> table{};
    constexpr double k = -0.166666667;
    for (int i = 0; i < MultiGrainEngine::kInterpolationEntries; ++i)
    {
        const double x = static_cast<double>(i) / 1024.0;
        auto& w = table[static_cast<std::size_t>(i)];
        w[0] = static_cast<float>(x * k * (1.0 - x) * (2.0 - x));
        w[1] = static_cast<float>(0.5 * (x + 1.0) * (1.0 - x) * (2.0 - x));
        w[2] = static_cast<float>(0.5 * (x + 1.0) * x * (2.0 - x));
        w[3] = static_cast<float>(x * k * (x + 1.0) * (1.0 - x));
    }
    return table;
}
} // namespace

const std::array<MultiGrainEngine::Weights, MultiGrainEngine::kInterpolationEntries>&
MultiGrainEngine::InterpolationTable() noexcept
{
    static const std::array<Weights, kInterpolationEntries> table = BuildMultiInterpolation();
    return table;
}

double MultiGrainEngine::RenderGrain(Stream& s, const MultiGrainSource& source, double x, double length) noexcept
{
    if (grain == nullptr || ring == nullptr)
        return length;
    double r = s.ratio;
    if (s.positionJitter > 0.0)
        x += random.NextBipolar() * s.positionJitter;
    const double lengthJitter = s.lengthJitterRelative * length + s.lengthJitterAbsolute;
    if (lengthJitter > 0.0)
        length += random.NextBipolar() * lengthJitter;
    if (s.transpositionJitter > 0.0)
    {
        r *= std::exp(s.transpositionJitter * kCentsToLog * random.NextBipolar());
        const double limit = std::exp(s.maxCents * kCentsToLog);
        r = std::clamp(r, 1.0 / limit, limit);
    }
    if (s.centered)
        x -= 0.5 * length;
    length = std::min(length, static_cast<double>(s.maxGrainFrames));
    if (s.gain <= 0.000001 || !(length > 0.0))
        return length;
    const double a = std::max(0.0, s.fadeInRelative * length + s.fadeInAbsolute);
    const double b = std::max(0.0, s.fadeOutRelative * length + s.fadeOutAbsolute);
    ReadGrain(source, x, length, s.reverse, s.maxGrainFrames);
    ShapeGrain(s, a, b);
    WriteGrain(s, r);
    return length;
}

void MultiGrainEngine::ReadGrain(const MultiGrainSource& source, double x, double length, bool reverse,
                                 int maxFrames) noexcept
{
    const int channels = std::min(source.channels, channelCount);
    grainChannels = std::max(channels, 0);
    if (!std::isfinite(x))
        x = kFarPosition;
    x = std::clamp(x, -kFarPosition, kFarPosition);
    long long h = 0;
    long long n = 0;
    if (reverse)
    {
        h = static_cast<long long>(std::floor(x));
        n = static_cast<long long>(std::floor(x + length)) - h;
        grainOrigin = (x + length) - std::floor(x + length);
    }
    else
    {
        h = static_cast<long long>(std::ceil(x));
        n = static_cast<long long>(std::ceil(x + length)) - h;
        grainOrigin = static_cast<double>(h) - x;
    }
    if (n <= 0 || channels <= 0)
    {
        grainFrames = 0;
        grainLength = 0.0;
        return;
    }
    if (n > maxFrames)
    {
        n = maxFrames;
        grainLength = maxFrames + grainOrigin;
    }
    else
        grainLength = length;
    grainFrames = static_cast<int>(n);
    const long long available = source.frames != nullptr && source.liveFrames != nullptr
                                    ? std::max<std::int32_t>(*source.liveFrames, 0)
                                    : 0;
    const int stride = source.channels;
    for (int k = 0; k < grainFrames; ++k)
    {
        const long long frame = reverse ? h + n - 1 - k : h + k;
        float* out = grain + static_cast<std::size_t>(k) * static_cast<std::size_t>(channels);
        if (frame < 0 || frame >= available)
            for (int c = 0; c < channels; ++c)
                out[c] = 0.0f;
        else
        {
            const float* in = source.frames + frame * stride;
            for (int c = 0; c < channels; ++c)
                out[c] = in[c];
        }
    }
    VecZero(static_cast<std::size_t>(kGuardFrames) * static_cast<std::size_t>(channels),
            grain + static_cast<std::size_t>(grainFrames) * static_cast<std::size_t>(channels));
}

void MultiGrainEngine::ShapeGrain(const Stream& s, double a, double b) noexcept
{
    const double lg = grainLength;
    const double phi = grainOrigin;
    const int frames = grainFrames;
    const int channels = grainChannels;
    if (a + b > lg && a + b > 0.0)
    {
        a = a * lg / (a + b);
        b = lg - a;
    }
    lastFadeIn = a;
    lastFadeOut = b;
    if (frames <= 0 || channels <= 0)
        return;
    const bool tables = s.attackTable != nullptr && s.releaseTable != nullptr;
    const int shift = 31 - s.tableBits;
    const long long last = (1ll << s.tableBits) - 1;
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
            long long phase = static_cast<long long>(phi * kTwoTo31 / a);
            const auto step = static_cast<long long>(kTwoTo31 / a);
            for (int i = 0; i < count; ++i, phase += step)
                scale(i, s.attackTable[std::clamp(phase >> shift, 0ll, last)]);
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
            const auto step = static_cast<long long>(kTwoTo31 / b);
            long long phase = static_cast<long long>(kTwoTo31) - static_cast<long long>(delta * kTwoTo31 / b)
                              - step * (from - static_cast<long long>(first));
            for (int k = from; k < frames; ++k, phase -= step)
                scale(k, s.releaseTable[std::clamp(phase >> shift, 0ll, last)]);
        }
        else
        {
            double g = 1.0 - delta / b - (from - first) / b;
            for (int k = from; k < frames; ++k, g -= 1.0 / b)
                scale(k, static_cast<float>(std::max(g, 0.0)));
        }
    }
}

void MultiGrainEngine::WriteGrain(const Stream& s, double r) noexcept
{
    const int channels = grainChannels;
    const int frames = grainFrames;
    if (frames <= 0 || channels <= 0 || channelCount <= 0 || !(r > 0.0))
        return;
    const double span = frames / r;
    if (span <= 1.0)
        return;
    const double onset = (onsetTime - elapsed) + s.timeOffset + grainOrigin / r;
    const double from = std::max(onset, 0.0);
    ClearRingTo(readIndex + static_cast<long long>(std::ceil(from + span)) + 3);
    const double s0 = std::ceil(from);
    const double phi0 = s0 - from;
    long long start = readIndex + static_cast<long long>(s0);
    if (start >= ringLength)
        start %= ringLength;
    const auto outputFrames = static_cast<long long>(std::ceil(span - phi0));
    const double gain = s.gain;
    const auto& table = InterpolationTable();
    ++grainsWritten;
    for (int c = 0; c < channels; ++c)
    {
        float* row = ring + static_cast<std::size_t>(c % channelCount) * static_cast<std::size_t>(ringLength);
        const float* x = grain + c;
        long long w = start;
        const auto add = [&](float sample)
        {
            row[w] = static_cast<float>(static_cast<double>(row[w]) + static_cast<double>(sample) * gain);
            if (++w == ringLength)
                w = 0;
        };
        if (r == 1.0 && phi0 == 0.0)
        {
            for (long long k = 0; k < outputFrames; ++k)
                add(x[k * channels]);
        }
        else if (r == 1.0)
        {
            // One set of weights for every frame; the grain lies two frames later, with the interpolator's
            // head and tail.
            const Weights& k = table[static_cast<std::size_t>(std::min(phi0 * 1024.0, 1023.0))];
            for (long long m = 0; m < outputFrames + 3; ++m)
            {
                const float* at = x + m * channels;
                add((k[0] * at[-3 * channels] + k[1] * at[-2 * channels]) + (k[2] * at[-channels] + k[3] * at[0]));
            }
        }
        else
        {
            const double whole = std::floor(r);
            const auto step = (static_cast<std::uint64_t>(whole) << 32)
                              + static_cast<std::uint64_t>((r - whole) * kTwoTo32);
            std::uint64_t phase = static_cast<std::uint64_t>(phi0 * kTwoTo32);
            for (long long m = 0; m < outputFrames; ++m, phase += step)
            {
                const auto n = static_cast<long long>(phase >> 32);
                const Weights& k = table[(phase >> 22) & 0x3FF];
                const float* at = x + n * channels;
                add((k[1] * at[0] + k[0] * at[-channels]) + (k[3] * at[2 * channels] + k[2] * at[channels]));
            }
        }
    }
}
} // namespace vyr
