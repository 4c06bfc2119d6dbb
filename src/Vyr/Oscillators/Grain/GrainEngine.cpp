/*
 * Turns a moving play position into overlapping grains, one block at a time. Process walks the
 * onsets that fall in the block, moves the position up to each with Advance and calls StartGrain,
 * which runs ReadGrain, ShapeGrain and MixGrain in that order. These three pass the grain on
 * through the one grain buffer and the fields describing it, so a grain must be mixed into the
 * ring before the next is read. Init has to come before the setters, as it resets the source and
 * every control.
 */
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

// Tabulates the four-point cubic through neighbouring frames. Fraction 0 gives weights 0, 1, 0, 0,
// so a frame is passed through unchanged; entry 128, halfway, gives about -0.0625, 0.5625, 0.5625,
// -0.0625.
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
    // With equal channel counts the interleaved data goes over in one copy. Otherwise the source's
    // extra channels are skipped; channels must not exceed sourceChannels, which ReadGrain ensures
    // by taking the smaller count.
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

// A grain transposed down by maxRatio lasts maxRatio times as long, hence the product: 4800 grain
// frames, a ratio of 4, no extra and a block of 512 need 19712 frames.
int GrainEngine::RingLength(int maxGrainFrames, double maxRatio, int ringExtra, int maxBlock) noexcept
{
    const double ratio = maxRatio > 1.0 ? maxRatio : 1.0;
    return static_cast<int>(std::ceil(static_cast<double>(ringExtra) + static_cast<double>(maxGrainFrames) * ratio
                                      + static_cast<double>(maxBlock)));
}

// The buffers must have the sizes given by GrainBufferFloats and RingLength for the same limits,
// and must outlive their use here. The period is 0 afterwards, so no grain starts until both
// SetGrainPeriod and SetSource have been called.
void GrainEngine::Init(float* grainBuffer, float* ringBuffer, int maxGrain, int grainChannels, int outputs,
                       double ratioLimit, double rate, int ringExtra, int maxBlock, std::uint32_t seed) noexcept
{
    *this = GrainEngine();
    maxGrainFrames = std::max(maxGrain, 0);
    grainCapacityChannels = std::max(grainChannels, 0);
    maxRatio = ratioLimit > 1.0 ? ratioLimit : 1.0;
    // The limit in cents matches the limit as a ratio: 16 gives 4800.
    maxCents = std::log(maxRatio) * kLogToCents;
    sampleRate = rate;
    if (grainBuffer != nullptr)
    {
        // Starting one frame in gives the interpolator a silent frame to read before the grain's
        // first.
        grain = grainBuffer + grainCapacityChannels;
        VecZero(static_cast<std::size_t>(grainCapacityChannels), grainBuffer);
        VecZero(static_cast<std::size_t>(grainCapacityChannels) * kGuardFrames,
                grain + static_cast<std::size_t>(maxGrainFrames) * static_cast<std::size_t>(grainCapacityChannels));
    }
    ring.Attach(ringBuffer, std::max(RingLength(maxGrainFrames, maxRatio, ringExtra, maxBlock), 1), std::max(outputs, 0));
    random.Seed(seed);
}

void GrainEngine::SetSource(int index, const float* frames, int frameCount, int channelCount) noexcept
{
    if (index != 0)
        return;
    // The pointer is kept and the samples are not copied, so they must stay valid while Process
    // may read them.
    source = frames;
    sourceFrames = std::max(frameCount, 0);
    sourceChannels = std::max(channelCount, 0);
}

void GrainEngine::SetTransposition(double cents) noexcept
{
    // Comparing in cents first keeps huge values away from exp and makes the ends exactly maxRatio
    // and its inverse. In between, 1200 cents give 2 and -1200 give 0.5.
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
    // The two tables work as a pair: if either is missing, both are dropped.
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
    // A new position or speed waits for the start of the next block, and the last value set before
    // then wins. Written directly, it could be mistaken for a position already advanced.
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
    // Until a length is set a grain lasts one period, so without jitter each ends as the next
    // begins.
    const double grainFrameLength = lengthSet ? length : p;
    double at = position;
    double velocity = speed;
    double previous = t0;
    constexpr double kNone = std::numeric_limits<double>::max();
    if (source != nullptr && sourceFrames > 0 && p > 0.0)
    {
        // kNone marks a block that had nothing to play, after which the first grain starts at
        // once. An onset more than two periods off, left by a longer earlier period, is pulled in:
        // with a period now of 100 and the onset 5000 frames away, it moves to 100 frames from
        // here.
        double f = nextOnset;
        if (f == kNone)
            f = t0;
        else if (f - t0 > 2.0 * p)
            f = t0 + p;
        while (f < t1)
        {
            // The position is brought up to the onset first, so that the grain reads from where
            // play stands at that moment.
            Advance(at, velocity, f - previous);
            previous = f;
            StartGrain(f - t0, at, grainFrameLength);
            double d = p;
            if (periodJitter > 0.0)
                d = p + random.NextBipolar() * periodJitter * p;
            // The lower bound keeps the loop moving however strong the jitter, so a block of 512
            // frames starts at most 256 grains. The inner max keeps the bounds in order when the
            // sample rate is 0.
            d = std::clamp(d, 2.0, std::max(2.0, 2.0 * sampleRate));
            f += d;
        }
        nextOnset = f;
    }
    else
        nextOnset = kNone;
    // Covers the rest of the block after the last onset, or the whole block if no grain began, so
    // the position moves on even without a source.
    Advance(at, velocity, t1 - previous);
    elapsed = t1;
    position = at;
    speed = velocity;
    // The ring is drained even when no grain started, because earlier grains may still be sounding
    // in it.
    if (ring.IsAttached())
        ring.Drain(outputs, outputCount, frames);
    else
        for (int c = 0; c < outputCount; ++c)
            VecZero(static_cast<std::size_t>(frames), outputs[c]);
}

// Moves the position by frames x velocity and applies the loop mode when it leaves the range. The
// start belongs to the range and the end does not.
void GrainEngine::Advance(double& at, double& velocity, double frames) noexcept
{
    if (velocity == 0.0)
        return;
    const double a = rangeStart;
    const double b = rangeEnd;
    // An empty or reversed range pins the position to its start and stops it.
    if (!(a < b))
    {
        at = a;
        velocity = 0.0;
        return;
    }
    const double p = at + frames * velocity;
    // Only leaving in the direction of travel counts, so a position outside the range can still
    // move into it.
    const bool crossed = (velocity < 0.0 && p < a) || (velocity > 0.0 && p >= b);
    if (!crossed)
    {
        at = p;
        return;
    }
    switch (loopMode)
    {
    case 0:
        // The velocity is kept, so every later call lands on the same edge again, and play goes on
        // if that edge is moved outwards.
        at = velocity < 0.0 ? a : b;
        directionSign = 1.0;
        break;
    case 1:
    {
        // Whole turns of the range at once: a fast speed over a short range must not loop for long.
        const double span = b - a;
        // For a range of 100 to 200, 350 wraps to 150, and -30 going backwards wraps to 170. Going
        // backwards to exactly 0 gives 200, which is outside the range; the test below turns it
        // into 100.
        double wrapped = velocity < 0.0 ? b - std::fmod(b - p, span) : a + std::fmod(p - a, span);
        if (wrapped >= b || wrapped < a)
            wrapped = a;
        at = wrapped;
        directionSign = 1.0;
        break;
    }
    case 2:
        // In a range of 100 to 200, 230 reflects to 170. The sign flips along with the velocity
        // because SetSpeed multiplies by it; otherwise the next speed set would undo the turn.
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
    // Counted before the early returns, so silent grains are included. The jitter draws also come
    // before the gain test, so muting does not shift the random sequence.
    ++grainsStarted;
    double x = at;
    double r = ratio;
    if (positionJitter != 0.0)
        x += random.NextBipolar() * positionJitter;
    if (transpositionJitter > 0.0)
    {
        r *= std::exp(transpositionJitter * kCentsToLog * random.NextBipolar());
        // Jitter may not take the ratio past the limits, since the ring is sized for a grain
        // slowed down by maxRatio at most.
        r = std::clamp(r, 1.0 / maxRatio, maxRatio);
    }
    double frames = grainFrameLength;
    if (frames < 0.0)
        return;
    if (frames > maxGrainFrames)
        frames = maxGrainFrames;
    // A gain of 0.000001 is -120 dB, below which the work is skipped. The negated comparison also
    // rejects a length that is not a number.
    if (gain <= 0.000001 || !(frames > 0.0) || grain == nullptr || !ring.IsAttached())
        return;
    // Fades are fractions of the length after capping, so a shortened grain keeps its proportions:
    // 0.5 of 1000 frames is 500.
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
        // The buffer holds whole frames while grainLength keeps the fraction: 100.5 gives 100
        // frames and a length of 100.5. Below one frame nothing is read and MixGrain returns
        // early.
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
    // Reading begins at the next whole frame and the remainder is kept for the fades: a start of
    // 10.25 reads from frame 11 with an origin of 0.75. A start that is not finite is sent to the
    // far position and so reads silence.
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
    // Frames before the source's start are silent: a start at -30 puts 30 zero frames ahead of
    // frame 0.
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
    // With 1000 source frames and a wrap start of 200, a 100-frame read from 950 takes 50 frames
    // up to the end, then 50 from 200. A start already past the end keeps its distance: 1100 reads
    // from 300. The default of -1 turns wrapping off.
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

// Fades the samples in place, so it must run once per ReadGrain; a second call would fade them
// again.
void GrainEngine::ShapeGrain(double a, double b) noexcept
{
    ApplyGrainFades(grain, grainFrames, grainChannelCount, grainLength, grainOrigin, a, b, attackTable, releaseTable,
                    tableBits, 32);
}

void GrainEngine::MixGrain(double offset, double grainGain, double grainRatio) noexcept
{
    const int channels = grainChannelCount;
    if (grainFrames <= 0 || channels <= 0 || ring.rows <= 0 || !(grainRatio > 0.0))
        return;
    double s0 = 0.0;
    double phi0 = 0.0;
    if (offset > 0.0)
    {
        s0 = std::ceil(offset);
        phi0 = s0 - offset;
    }
    // The ratio is the reading speed, so 1000 grain frames last 500 output frames at 2 and 2000 at
    // 0.5.
    const double span = grainLength / grainRatio;
    if (span <= phi0)
        return;
    const auto outputFrames = static_cast<long long>(std::ceil(span - phi0));
    const auto first = static_cast<long long>(s0);
    // Mixing adds to what the ring holds, so the frames this grain reaches must be cleared of old
    // audio beforehand.
    ring.ClearTo(ring.readIndex + first + outputFrames + 4);
    const int start = ring.FrameAfterRead(first);
    const double whole = std::floor(grainRatio);
    // The step is fixed point with 32 fraction bits: a ratio of 1.5 is 1 in the upper half and
    // 2147483648 in the lower.
    const auto step = (static_cast<std::uint64_t>(whole) << 32)
                      + static_cast<std::uint64_t>((grainRatio - whole) * kTwoTo32);
    const auto phase = static_cast<std::uint64_t>(phi0 * kTwoTo32);
    if (channels == 2 && ring.rows >= 2)
    {
        ring.MixResampledPair<8>(ring.Row(0), ring.Row(1), start, grain, outputFrames, phase, step, grainGain,
                                 InterpolationTable().data());
        return;
    }
    // Grain channels beyond the ring's rows fold back onto them: a stereo grain with one row is
    // summed into row 0. A mono grain goes to row 0 alone.
    for (int c = 0; c < channels; ++c)
        ring.MixResampled<8>(ring.Row(c % ring.rows), start, grain + c, channels, outputFrames, phase, step, grainGain,
                             InterpolationTable().data());
}
} // namespace vyr
