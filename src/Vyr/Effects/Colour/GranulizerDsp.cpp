/*
 * Renders granular pitch and delay effects: a channel reads its own recorded past through short
 * windowed grains, sums them, then records its input plus inverted feedback. Prepare sizes the
 * lines and must succeed before Process does anything; the setters reach the channels through
 * PushDerivedValues, which turns cents and seconds into ratios and samples. The public Process
 * lends two scratch arrays to one channel after another, and the channel version cuts the block at
 * grain starts, grain ends and the end of a delay glide. Each chunk is read before it is written,
 * hence the nearest read distance.
 */
#include "Vyr/Effects/Colour/GranulizerDsp.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace vyr
{
namespace
{
// 2 to the power -32: scales a 32-bit draw to 0 up to just below 1.
constexpr double kGrainTwoToMinus32 = 2.3283064365386963e-10;
/** Samples the line keeps beyond the farthest read: the interpolation's neighbour and a chunk. */
constexpr std::uint64_t kGrainLineMargin = 2 * GranulizerDsp::kChunk;
/** Grain starts at one sample before the countdown is pushed on by a sample: a jitter near 1 could
    otherwise start grain after grain there. */
constexpr int kGrainStartsPerSample = 4;
/*  n samples read with the delay moving linearly from `from` to `to` but held within low..high sample by
    sample: the segments are read apart, so the result does not depend on where a block was cut. */
void ReadHeldDelay(const dsp::PhantomDelay& line, float* dst, std::uint32_t n, double from, double to,
                   double low, double high) noexcept
{
    std::uint32_t i = 0;
    const double slope = (to - from) / static_cast<double>(n);
    while (i < n)
    {
        const double at = from + slope * static_cast<double>(i);
        const double held = std::clamp(at, low, high);
        // The run of samples on the same side: held at a bound, or free between them.
        std::uint32_t j = i + 1;
        while (j < n)
        {
            // With from 30, to 38, n 8 and low 33, samples 0 to 2 lie below the bound and are read
            // at a constant 33; samples 3 to 7 form a second run, read from 33 - 3 = 30 to 38 - 3
            // = 35.
            const double next = from + slope * static_cast<double>(j);
            const bool sameSide = (at < low) == (next < low) && (at > high) == (next > high);
            if (!sameSide)
                break;
            ++j;
        }
        const std::uint32_t count = j - i;
        // A read's first output stands at the write position: a run starting i samples in reads i less.
        const auto shift = static_cast<double>(i);
        if (held != at)
            line.Read(dst + i, count, held - shift, held - shift);
        else
            line.Read(dst + i, count, at - shift, from + slope * static_cast<double>(j) - shift);
        i = j;
    }
}
} // namespace

// Copies the settings only. The sample rate stays 0 and there are no channels, so the new engine
// needs its own Prepare.
GranulizerDsp::GranulizerDsp(const GranulizerDsp& values, MemoryPool* pool) noexcept
    : pitch(values.pitch), detuneSpread(values.detuneSpread), delay(values.delay),
      delaySpread(values.delaySpread), period(values.period), mix(values.mix), jitter(values.jitter),
      density(values.density), densityCompensation(values.densityCompensation), feedback(values.feedback),
      direction(values.direction), channels(PoolAllocator<Channel>(pool))
{
}

std::uint64_t GranulizerDsp::LineSamplesFor(const Limits& limits, float rate) noexcept
{
    const auto d = static_cast<std::uint64_t>(limits.maxDelay * rate);
    const auto s = static_cast<std::uint64_t>(limits.maxDelaySpread * rate);
    const float p = limits.maxPeriod * rate;
    const double excursion =
        std::max({std::abs(1.0 - limits.lowestRatio), std::abs(1.0 - limits.highestRatio),
                  std::abs(1.0 + limits.lowestRatio), std::abs(1.0 + limits.highestRatio)});
    // The factor 4 is twice the grain length SpawnGrain uses, so this covers a whole sweep rather
    // than half: at a short delay the grain is pushed outwards until its near end is legal, which
    // puts the far end a full sweep away. Reversed grains set the worst case, 1 + ratio. The
    // default limits at 48 kHz give about 6.08 million samples.
    const double span = static_cast<double>(p * 4.0f * limits.maxDensity) * 0.5 * excursion;
    return static_cast<std::uint64_t>(static_cast<float>(d) + static_cast<float>(s) +
                                      static_cast<float>(span));
}

std::uint64_t GranulizerDsp::LineFloats(std::uint64_t capacity) noexcept
{
    // Chunk and margin must match those Prepare passes to Attach, or the pool array would not fit
    // the line.
    return dsp::PhantomDelay::FloatsFor(kChunk, capacity + kGrainLineMargin);
}

bool GranulizerDsp::Prepare(const Limits& limits, std::int32_t channelCount, std::uint32_t seed, float rate,
                            MemoryPool* pool)
{
    prepared = true;
    sampleRate = rate;
    blockSize = limits.blockSize;
    std::uint64_t capacity = LineSamplesFor(limits, rate);
    if (limits.lineCapacity > 0)
        capacity = std::min(capacity, limits.lineCapacity);
    try
    {
        channels.resize(static_cast<std::size_t>(std::max(channelCount, 0)));
    }
    catch (const std::bad_alloc&)
    {
        channels.clear();
        return false;
    }
    for (Channel& channel : channels)
    {
        channel.random.seed(seed);
        if (pool != nullptr)
        {
            float* memory = pool->AllocateArray<float>(LineFloats(capacity));
            if (memory == nullptr)
            {
                channels.clear();
                return false;
            }
            channel.line.Attach(memory, kChunk, capacity + kGrainLineMargin);
        }
        else
            channel.line.Resize(kChunk, capacity + kGrainLineMargin);
        channel.line.interpolation = 1;
        // The margin is left out, so a read at this distance still has its interpolation neighbour
        // in the line.
        channel.farthestRead = static_cast<float>(capacity);
        // A corner of 1 Hz, given as a fraction of the sample rate.
        channel.dcBlocker.c =
            static_cast<float>(OnePoleFilter::CoefficientFromFrequency(1.0 / static_cast<double>(rate)));
    }
    // Setters called before this point found no channels to update. It has to follow the loop
    // above, because the delay target is limited by farthestRead.
    PushDerivedValues();
    return true;
}

void GranulizerDsp::Reset() noexcept
{
    for (Channel& channel : channels)
    {
        // A countdown of 0 makes the next Process start a grain on its first sample. The random
        // generator and the delay glide carry on from where they are.
        channel.countdown = 0.0;
        channel.line.Clear();
        channel.grainCount = 0;
    }
}

void GranulizerDsp::PushDerivedValues() noexcept
{
    // The element's ranges, held where used: a period or density of 0 would make grains of no length.
    const float heldPitch = HeldInRange(pitch, -1300.0f, 1300.0f);
    // The factor is 1/1200, cents to octaves: 1200 gives a ratio of 2, and the bounds of -1300 and
    // 1300 give about 0.472 and 2.119, the default ratio limits the line is sized for.
    const float ratio = std::exp2(heldPitch * 0.00083333335f);
    for (Channel& channel : channels)
    {
        channel.ratio = ratio;
        channel.detuneSpread = HeldInRange(detuneSpread, 0.0f, 100.0f);
        channel.mix = HeldInRange(mix, 0.0f, 1.0f);
        channel.jitter = HeldInRange(jitter, 0.0f, 1.0f);
        channel.density = HeldInRange(density, 1.0f, 10.0f);
        channel.densityCompensation = HeldInRange(densityCompensation, 0.0f, 1.0f);
        channel.feedback = HeldInRange(feedback, 0.0f, 1.0f);
        // Not held in range: SpawnGrain plays any value other than 1, 2 or 3 forward.
        channel.direction = direction;
        channel.delaySpread = sampleRate * HeldInRange(delaySpread, 0.0f, 0.005f);
        channel.period = sampleRate * HeldInRange(period, 0.01f, 2.0f);
        const float target = std::min(sampleRate * HeldInRange(delay, 0.0f, 2.0f), channel.farthestRead);
        const float distance = std::abs(target - channel.delayRamp.GetValue());
        // The glide takes one sample per sample of distance, so the dry read runs between
        // standstill and double speed; small moves are spread over 1000 samples. The cap keeps the
        // conversion to int from overflowing. Any setter restarts the glide from its current
        // value.
        const int length = std::max(static_cast<int>(std::min(distance, 2.0e9f)), 1000);
        channel.delayRamp.SetTarget(length, target);
    }
}

double GranulizerDsp::Channel::Triangular(double h) noexcept
{
    double u = 1.0;
    while (u >= 1.0)
        u = static_cast<double>(random()) * kGrainTwoToMinus32;
    // Tested after the draw, so a spread of 0 still uses up one random number and the later draws
    // of the sequence do not shift.
    if (h == 0.0)
        return 0.0;
    // Inverts the triangular distribution: u = 0 gives -h, 0.125 gives -h/2 and 0.5 gives 0.
    if (u <= 0.5)
        return -h + std::sqrt(2.0 * h * h * u);
    // This half runs backwards, from h just above u = 0.5 down to 0 near 1 (0.625 gives h/2). The
    // distribution is the same as with the mirrored form, but the result does not rise steadily
    // with u.
    return h - std::sqrt(h * (2.0 * h * u - h));
}

void GranulizerDsp::Channel::SpawnGrain() noexcept
{
    // The draws come in a fixed order: delay, direction (mode 3 only), detune, jitter. Reordering
    // them changes what a given seed sounds like.
    const double offset = Triangular(static_cast<double>(delaySpread));
    // At density 1 a grain lasts two periods, so neighbouring windows overlap by half and add up
    // to 1; in general about 2 x density grains sound together.
    const auto length = static_cast<std::uint32_t>((period * 2.0f) * density);
    const float d0 = std::min(2.0f / std::sqrt(density), 1.0f);
    const float d1 = std::min(1.0f / density, 1.0f);
    // Compensation blends geometrically between 1/density, which keeps the sum of the windows near
    // 1, and the louder d0. At density 10 that is 0.1 with no compensation and about 0.63 with
    // full compensation.
    float gain = d1 * std::pow(d0 / d1, densityCompensation);
    // The grains' sum returns to the line, so feedback draws the gain back to 1/density: halfway
    // at 0.05, fully from 0.1 on.
    if (feedback > 0.0f)
        gain += (d1 - gain) * std::min(10.0f * feedback, 1.0f);
    bool forward = true;
    if (direction == 3)
        forward = (random() & 0x80000000u) == 0;
    else if (direction == 2)
    {
        forward = !alternate;
        alternate = !alternate;
    }
    else if (direction == 1)
        forward = false;
    const double detune = Triangular(static_cast<double>(detuneSpread));
    const auto n = static_cast<float>(std::exp2(detune / 1200.0));
    const float r = forward ? ratio * n : -ratio * n;
    // The delay must change by 1 - r per sample to read at speed r. With length 9600 and r = 2,
    // half is -4800: the delay shrinks by 9600 while the grain crosses 19200 recorded samples.
    // With r = -1 it grows by 19200 and the read runs backwards.
    const float half = static_cast<float>(length) * 0.5f * (1.0f - r);
    const auto centre = static_cast<float>(offset + static_cast<double>(delayRamp.GetValue()));
    float start = centre - half;
    float end = centre + half;
    const float nearest = std::min(start, end);
    // Both ends move by the same amount, which keeps the slope and so the pitch. Centre 1000 with
    // half -4800 gives 5800 to -3800, moved to 9632 to 32.
    if (nearest < kNearestGrainRead)
    {
        start += kNearestGrainRead - nearest;
        end += kNearestGrainRead - nearest;
    }
    // The random detune can carry the sweep past the line: every read stays inside it.
    start = std::clamp(start, kNearestGrainRead, std::max(farthestRead, kNearestGrainRead));
    // The max keeps the clamp's bounds in order when a capped line is shorter than the nearest
    // read.
    end = std::clamp(end, kNearestGrainRead, std::max(farthestRead, kNearestGrainRead));
    // A length of 0 would divide by zero in the sweep and window. The countdown below is set even
    // when the grain is skipped, so the rhythm holds.
    if (grainCount < kMaxGrains && length > 0)
        grains[grainCount++] = Grain{start, end, length, 0, gain};
    countdown = (1.0 + Triangular(static_cast<double>(jitter))) * static_cast<double>(period);
}

void GranulizerDsp::Channel::Process(float* buffer, std::uint32_t frames, float* input, float* grain) noexcept
{
    std::uint32_t index = 0;
    int startsHere = 0;
    // Held below 1 so the loop loses a little on each pass even at full feedback.
    const float loopFeedback = -std::min(feedback, 0.999f);
    while (index < frames)
    {
        std::uint32_t h = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t live = 0;
        // Drops finished grains by packing the live ones to the front in order, which frees their
        // slots before a start needs one; h ends as the shortest remaining length.
        for (std::uint32_t g = 0; g < grainCount; ++g)
            if (grains[g].position < grains[g].length)
            {
                grains[live++] = grains[g];
                h = std::min(h, grains[live - 1].length - grains[live - 1].position);
            }
        grainCount = live;
        auto m = static_cast<std::uint32_t>(std::max(countdown, 0.0));
        if (m == 0)
        {
            SpawnGrain();
            if (++startsHere >= kGrainStartsPerSample && countdown < 1.0)
                countdown = 1.0;
            // Back to the top without advancing, so the new grain's length counts towards h.
            continue;
        }
        startsHere = 0;
        // No grain starts or ends inside a chunk, so the loops below need no checks for it. Each
        // term is at least 1, so the loop always advances.
        std::uint32_t c = std::min({m, h, frames - index, kChunk});
        // A chunk also ends where the delay's glide does: a read across its end would cut its corner.
        if (delayRamp.IsRamping())
            c = std::min(c, static_cast<std::uint32_t>(delayRamp.GetLength() - delayRamp.GetPosition()));
        float* out = buffer + index;
        // The buffer is processed in place: the input has to be saved before the output is zeroed,
        // since feedback and the line write need it.
        VecCopy(c, out, input);
        VecZero(c, out);
        for (std::uint32_t g = 0; g < grainCount; ++g)
        {
            Grain& gr = grains[g];
            // In double precision: the positions of a grain cut into other chunks land on the same delays.
            const double sweep = static_cast<double>(gr.endDelay) - static_cast<double>(gr.startDelay);
            const auto length = static_cast<double>(gr.length);
            const double d0 = gr.startDelay + static_cast<double>(gr.position) * sweep / length;
            const double d1 = gr.startDelay + static_cast<double>(gr.position + c) * sweep / length;
            line.Read(grain, c, d0, d1);
            // The Hann window by rotation from its exact value at the chunk's start.
            const double step = 2.0 * M_PI / static_cast<double>(gr.length);
            const auto phase = static_cast<float>(2.0 * M_PI * static_cast<double>(gr.position) /
                                                  static_cast<double>(gr.length));
            double cosine = std::cos(static_cast<double>(phase));
            double sine = std::sin(static_cast<double>(phase));
            const double cosStep = std::cos(step);
            const double sinStep = std::sin(step);
            for (std::uint32_t k = 0; k < c; ++k)
            {
                out[k] += grain[k] * static_cast<float>(0.5 - 0.5 * cosine) * gr.gain;
                // Held in a temporary because the sine update still needs the old cosine.
                const double next = cosine * cosStep - sine * sinStep;
                sine = sine * cosStep + cosine * sinStep;
                cosine = next;
            }
            gr.position += c;
        }
        if (1.0f - mix > 0.0f)
        {
            const auto v = static_cast<double>(delayRamp.GetValue());
            const auto w = static_cast<double>(delayRamp.PeekAhead(static_cast<int>(c)));
            VecScaleInPlace(c, out, mix);
            // The chunk ends with the glide at the latest, so a straight line from v to w matches
            // the ramp.
            ReadHeldDelay(line, grain, c, v, w, kNearestDryRead, std::max(farthestRead, kNearestDryRead));
            VecAddScaled(out, grain, c, 1.0f - mix);
        }
        VecAddScaled(input, out, c, loopFeedback);
        dcBlocker.ProcessHighPass(input, input, c);
        // Whatever is written comes round again through the feedback, so a non-finite sample
        // becomes 0 and the rest is bounded before it reaches the line.
        for (std::uint32_t k = 0; k < c; ++k)
            input[k] = std::isfinite(input[k]) ? std::clamp(input[k], -10.0f, 10.0f) : 0.0f;
        if (!std::isfinite(dcBlocker.s))
            dcBlocker.s = 0.0f;
        // Written only after the reads: with chunks of at most 32 samples, a delay of 32 or more
        // never needs a sample of the chunk in progress.
        line.Write(input, c);
        line.Advance(c);
        countdown -= static_cast<double>(c);
        delayRamp.Advance(static_cast<int>(c));
        index += c;
    }
}

void GranulizerDsp::Process(MemoryPool& scratch, float* const* buffers, std::uint32_t count,
                            std::uint32_t frames) noexcept
{
    if (channels.empty() || frames == 0)
        return;
    float* input = scratch.AllocateArray<float>(kChunk);
    float* grain = scratch.AllocateArray<float>(kChunk);
    if (input == nullptr || grain == nullptr)
        return;
    // Buffers beyond the engine's channels are left as they are.
    const std::size_t processed = std::min<std::size_t>(channels.size(), count);
    for (std::size_t c = 0; c < processed; ++c)
        channels[c].Process(buffers[c], frames, input, grain);
}
} // namespace vyr
