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

// Third-degree Lagrange weights for taps at -1, 0, 1 and 2 around the fraction. At i = 512, x =
// 0.5 gives (-0.0625, 0.5625, 0.5625, -0.0625), which sums to 1, so a constant signal keeps its
// level.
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

// Varies the grain, then reads it, fades it in the grain buffer and resamples it into the ring.
// The generator is drawn in a fixed order (position, length, transposition), and a jitter that
// isn't positive draws nothing, so reordering these steps changes later variations.
double MultiGrainEngine::RenderGrain(Stream& s, const MultiGrainSource& source, double x, double length) noexcept
{
    if (grain == nullptr || !ring.IsAttached())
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
        // Bounds the base ratio and its jitter together; a limit of 2 allows 0.5 to 2.
        const double limit = std::exp(s.maxCents * kCentsToLog);
        r = std::clamp(r, 1.0 / limit, limit);
    }
    if (s.centered)
        x -= 0.5 * length;
    length = std::min(length, static_cast<double>(s.maxGrainFrames));
    // Tested after the draws, so a silent stream still advances the generator. The negated
    // comparison also stops a NaN length.
    if (s.gain <= 0.000001 || !(length > 0.0))
        return length;
    const double a = std::max(0.0, s.fadeInRelative * length + s.fadeInAbsolute);
    const double b = std::max(0.0, s.fadeOutRelative * length + s.fadeOutAbsolute);
    // Sets the frame count, origin and inside range that the fades and WriteGrain depend on.
    ReadGrain(source, x, length, s.reverse, s.maxGrainFrames);
    double fadeIn = a;
    double fadeOut = b;
    ApplyGrainFades(grain, grainFrames, grainChannels, grainLength, grainOrigin, fadeIn, fadeOut, s.attackTable,
                    s.releaseTable, s.tableBits, 31, static_cast<int>(grainInside), static_cast<int>(grainInsideEnd));
    lastFadeIn = fadeIn;
    lastFadeOut = fadeOut;
    WriteGrain(s, r);
    return length;
}

// Copies whole source frames without interpolating. The offset of x from the frame grid is kept in
// grainOrigin, which WriteGrain turns into a later onset.
void MultiGrainEngine::ReadGrain(const MultiGrainSource& source, double x, double length, bool reverse,
                                 int maxFrames) noexcept
{
    const int channels = std::min(source.channels, channelCount);
    grainChannels = std::max(channels, 0);
    // Casting NaN or infinity to an integer is undefined, and std::clamp passes NaN through, so
    // this test comes first.
    if (!std::isfinite(x))
        x = kFarPosition;
    x = std::clamp(x, -kFarPosition, kFarPosition);
    long long h = 0;
    long long n = 0;
    if (reverse)
    {
        // For x = 10.25 and length 4, h is 10, n is 4 and the origin 0.25; the grain holds source
        // frames 13 down to 10.
        h = static_cast<long long>(std::floor(x));
        n = static_cast<long long>(std::floor(x + length)) - h;
        grainOrigin = (x + length) - std::floor(x + length);
    }
    else
    {
        // For the same x and length, h is 11, n is 4 and the origin 0.75; the grain holds frames
        // 11 to 14.
        h = static_cast<long long>(std::ceil(x));
        n = static_cast<long long>(std::ceil(x + length)) - h;
        grainOrigin = static_cast<double>(h) - x;
    }
    if (n <= 0 || channels <= 0)
    {
        grainInside = grainInsideEnd = 0;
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
    // The live count is read once, so the bounds of this grain agree even if the count grows
    // meanwhile. A null pointer or negative count leaves the grain silent.
    const long long available = source.frames != nullptr && source.liveFrames != nullptr
                                    ? std::max<std::int32_t>(*source.liveFrames, 0)
                                    : 0;
    const int stride = source.channels;
    // Grain frames k in [inside, insideEnd) read source frames within [0, available); the rest is silence.
    const long long firstFrame = reverse ? h + n - 1 : h;
    const auto sourceOf = [&](long long k) { return reverse ? firstFrame - k : firstFrame + k; };
    // Forwards from h = -3, three silent frames come first and k = 3 reads source frame 0.
    // Backwards from frame 102 with 100 available, k = 3 reads frame 99.
    long long inside = reverse ? std::max(0ll, firstFrame - (available - 1)) : std::max(0ll, -h);
    long long insideEnd = reverse ? std::min<long long>(grainFrames, firstFrame + 1)
                                  : std::min<long long>(grainFrames, available - h);
    // A grain wholly outside the source gets an empty range: h = 200 with 100 frames available
    // gives insideEnd = -100, raised to 0. The copy and zero counts below therefore stay
    // non-negative.
    inside = std::min<long long>(inside, grainFrames);
    insideEnd = std::max(insideEnd, inside);
    grainInside = inside;
    grainInsideEnd = insideEnd;
    const auto frameAt = [&](long long k) { return grain + k * channels; };
    VecZero(static_cast<std::size_t>(inside * channels), frameAt(0));
    if (!reverse && channels == stride)
        VecCopy(static_cast<std::size_t>((insideEnd - inside) * channels), source.frames + sourceOf(inside) * stride,
                frameAt(inside));
    else
    {
        for (long long k = inside; k < insideEnd; ++k)
        {
            const float* in = source.frames + sourceOf(k) * stride;
            float* out = frameAt(k);
            for (int c = 0; c < channels; ++c)
                out[c] = in[c];
        }
    }
    VecZero(static_cast<std::size_t>((grainFrames - insideEnd) * channels), frameAt(insideEnd));
    // The interpolating unity-ratio path in WriteGrain reads three frames past the last one, so
    // they must be silent.
    VecZero(static_cast<std::size_t>(kGuardFrames) * static_cast<std::size_t>(channels),
            grain + static_cast<std::size_t>(grainFrames) * static_cast<std::size_t>(channels));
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
    // An onset already past moves to the read position: the grain plays late but keeps its head.
    const double from = std::max(onset, 0.0);
    // Mixing adds to what the ring holds, so the span is cleared first. With from = 10.25 and span
    // = 4, output starts at 11 and has 4 frames; three tail frames then end at 18, exactly the
    // cleared limit.
    ring.ClearTo(ring.readIndex + static_cast<long long>(std::ceil(from + span)) + 3);
    const double s0 = std::ceil(from);
    const double phi0 = s0 - from;
    const int start = ring.FrameAfterRead(static_cast<long long>(s0));
    const auto outputFrames = static_cast<long long>(std::ceil(span - phi0));
    const double gain = s.gain;
    ++grainsWritten;
    if (r != 1.0)
    {
        const double whole = std::floor(r);
        // Fixed point with grain frames in the high 32 bits and the fraction in the low 32, so
        // repeated steps add no rounding error.
        const auto step = (static_cast<std::uint64_t>(whole) << 32)
                          + static_cast<std::uint64_t>((r - whole) * kTwoTo32);
        auto phase = static_cast<std::uint64_t>(phi0 * kTwoTo32);
        // Output frames whose four taps all lie in the silence before or after the source add exactly 0: a
        // grain cut around the sample's start is half silence.
        long long head = 0;
        long long kept = outputFrames;
        if (step > 0)
        {
            // Rounds up to the first output whose phase reaches a grain frame: phase 0, step 1.5
            // and frame 3 give 2. Comparing first keeps the unsigned subtraction from wrapping.
            const auto firstAt = [&](long long frame)
            {
                const auto target = static_cast<std::uint64_t>(frame) << 32;
                return target > phase ? static_cast<long long>((target - phase + step - 1) / step) : 0ll;
            };
            // With grainInside = 10, position 8 is the first whose furthest tap, two frames ahead,
            // touches sound. The test also keeps a negative frame out of the unsigned shift.
            if (grainInside > 2)
                head = std::min(outputFrames, firstAt(grainInside - 2));
            kept = std::min(outputFrames, firstAt(grainInsideEnd + 1));
        }
        if (kept <= head)
            return;
        // Phase and ring start skip the same head, so the remaining frames land unchanged. This
        // must follow both firstAt calls, which read phase by reference.
        phase += static_cast<std::uint64_t>(head) * step;
        const int first = ring.FrameAfterRead(static_cast<long long>(s0) + head);
        if (channels == 2 && channelCount >= 2)
        {
            ring.MixResampledPair<10>(ring.Row(0), ring.Row(1), first, grain, kept - head, phase, step, gain,
                                      InterpolationTable().data());
            return;
        }
        for (int c = 0; c < channels; ++c)
            ring.MixResampled<10>(ring.Row(c % channelCount), first, grain + c, channels, kept - head, phase, step,
                                  gain, InterpolationTable().data());
        return;
    }
    for (int c = 0; c < channels; ++c)
    {
        float* row = ring.Row(c % channelCount);
        const float* x = grain + c;
        if (r == 1.0 && phi0 == 0.0)
            AddFrames(row, start, outputFrames, gain, [x, channels](long long k) { return x[k * channels]; });
        else
        {
            // One set of weights for every frame; the grain lies two frames later, with the interpolator's
            // head and tail.
            const Weights& k = InterpolationTable()[static_cast<std::size_t>(std::min(phi0 * 1024.0, 1023.0))];
            // Four taps over n frames give n + 3 outputs. The first output reads back three
            // frames, so that much readable memory must lie before grain.
            AddFrames(row, start, outputFrames + 3, gain,
                      [x, channels, &k](long long m)
                      {
                          const float* at = x + m * channels;
                          return (k[0] * at[-3 * channels] + k[1] * at[-2 * channels])
                                 + (k[2] * at[-channels] + k[3] * at[0]);
                      });
        }
    }
}

} // namespace vyr
