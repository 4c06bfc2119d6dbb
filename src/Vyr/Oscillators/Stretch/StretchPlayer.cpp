/*
 * Plays a sample with independent stretch and pitch by laying overlapping grains on an
 * intermediate timeline, the stage, which runs at the engine rate and is held in a ring buffer.
 * For each block Schedule comes first: it moves a source cursor and a stage clock forward by
 * measured periods, repeating, skipping or re-placing grains, and EmitGrain passes them to the
 * mixer one grain late. The ring must hold the stage up to the position Schedule returns before
 * Render reads it, resampled by pitch and rate. Render then works out which source frame is heard
 * and records the grain ratio that the next Schedule compares with.
 */
#include "Vyr/Oscillators/Stretch/StretchPlayer.h"

#include "Vyr/Oscillators/Stretch/StretchAnalysis.h"
#include "Vyr/Oscillators/Stretch/StretchResampler.h"
#include "Vyr/Oscillators/Stretch/StretchWindowBank.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr::dIZadez
{
namespace
{
/** Gains of successive repeats of one period, from the level ratio to the next frame towards 1. */
constexpr float kRepeatBlend[5] = {0.6f, 0.4f, 0.3f, 0.2f, 0.1f};
/** Transients predicted closer than this (seconds) to their place are left where they fall. */
constexpr double kRealignSeconds = 0.005;
/** Scheduling steps allowed per call beyond four per frame due (see Schedule). */
constexpr std::int64_t kSpareSteps = 1024;

std::size_t Aligned(std::size_t bytes) noexcept
{
    return (bytes + MemoryPool::kAlignment - 1) / MemoryPool::kAlignment * MemoryPool::kAlignment;
}

float FiniteOr(float value, float fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}
} // namespace

// Each part is rounded up on its own, each ring channel included, so parts laid end to end from an
// aligned address all start aligned.
std::size_t Player::RequiredBytes(std::uint32_t channels, std::uint32_t length,
                                  std::uint32_t grainCapacity) noexcept
{
    return Aligned(sizeof(Player)) + Aligned(sizeof(float*) * channels) +
           Aligned(sizeof(float) * length) * channels + Aligned(sizeof(GrainMixer::Grain) * grainCapacity);
}

// Room for the resampler's surroundings plus four blocks at the engine rate. With 16 taps, blocks
// of 512 and rho 1 this is 18 + 2048 + 1 = 2067 samples.
std::uint32_t Player::RingLength(std::uint32_t blockSize, int taps, float rho) noexcept
{
    const auto look = static_cast<std::uint32_t>((taps + 3) & ~1);
    return look + static_cast<std::uint32_t>(std::lround(4.0 * blockSize * static_cast<double>(rho))) + 1;
}

// The tables, the analysis, the ring and the grain slots are kept by reference or pointer, so they
// must outlive the player. rho is the number of stage samples per output sample at unchanged
// pitch: 0.5 for a 48 kHz engine feeding a 96 kHz output.
Player::Player(const PlayerTables& engineTables, const SampleInfo& played, float rate,
               float* const* ringChannels, std::uint32_t length, GrainMixer::Grain* slots)
    : tables(engineTables), analysis(&played), outputRate(rate), rho(engineTables.sr / rate),
      ring(ringChannels), ringLength(length), channels(played.description.channels), grainSlots(slots)
{
    region = {0, 0, played.description.frames};
    for (std::uint32_t c = 0; c < channels; ++c)
        std::fill(ring[c], ring[c] + ringLength, 0.0f);
    for (std::uint32_t s = 0; s < tables.grainCapacity; ++s)
        slots[s] = GrainMixer::Grain{};
    mixer.Init(slots, tables.grainCapacity, played.description, ring, ringLength, region.loopStart,
               region.end);
}

// Moves playback to source frame start with the stage timeline back at 0. A hard reset also
// restarts the delivered count and marks the next emitted grain as hard, which leaves out its
// fade-in.
void Player::Reset(bool hard, std::uint32_t start) noexcept
{
    if (hard)
        delivered = 0;
    hardStart = hard;
    // The resampler's look-back at read position 0 reads the ring's last samples.
    const int taps = tables.resampler->GetMainTapCount();
    // The same span RingLength sets aside for the resampler, 18 samples for 16 taps, limited to
    // the ring so the fill cannot start before it.
    const std::uint32_t cleared =
        std::min<std::uint32_t>(static_cast<std::uint32_t>((taps + 1) & ~1) + 2, ringLength);
    for (std::uint32_t c = 0; c < channels; ++c)
        std::fill(ring[c] + (ringLength - cleared), ring[c] + ringLength, 0.0f);
    cursor = start;
    grainClock = 0;
    debt = 0.0;
    skip = false;
    transient = false;
    // FindTransient answers -1 for no onset, so this value matches no real one and the first onset
    // can be re-placed again.
    lastTransient = -1;
    // The timeline restarts at 0: grains are committed from there again.
    committed = 0;
    mixer.Init(grainSlots, tables.grainCapacity, analysis->description, ring, ringLength, region.loopStart,
               region.end);
    readPosition = 0.0;
    position = start;
    loopCount = 0;
    finished = false;
}

// The grain ratio is the product of both ratios because reading the stage at the pitch ratio
// shortens it again. Stretch 2 at one octave up makes a stage 4 times as long, read at double
// speed, so the sound lasts twice as long.
void Player::SetStretch(float s) noexcept
{
    stretch = std::clamp(FiniteOr(s, 1.0f), StretchLimits::kMinRatio, StretchLimits::kMaxRatio);
    grainRatio = stretch * pitchRatio;
}

void Player::SetPitch(float semitones) noexcept
{
    pitch = semitones;
    // One twelfth of an octave per semitone. If exp2 overflows to infinity the ratio falls back to
    // 1, as it does for non-finite input.
    const float ratio = std::exp2(FiniteOr(semitones, 0.0f) * 0.083333336f);
    pitchRatio = std::clamp(FiniteOr(ratio, 1.0f), StretchLimits::kMinRatio, StretchLimits::kMaxRatio);
    grainRatio = pitchRatio * stretch;
}

void Player::SetRegion(const Region& wanted) noexcept
{
    // A region that does not fit the sample is replaced as a whole by the full sample, not
    // trimmed. A loop start past the end is pulled back to the end. The mixer gets the same bounds
    // so that its source reads and the cursor agree.
    const std::uint32_t frames = analysis->description.frames;
    if (wanted.start >= frames || wanted.end > frames || wanted.end < wanted.start)
        region = {0, 0, frames};
    else
        region = {wanted.start, std::min(wanted.loopStart, wanted.end), wanted.end};
    mixer.SetLoop(region.loopStart, region.end);
}

std::uint32_t Player::GetRemaining() const noexcept
{
    // Source frames times stretch are stage time with pitch cancelled out; dividing by rho gives
    // output frames. 4800 frames left at stretch 2 and rho 0.5 are 19200.
    const double left = std::max(0.0, static_cast<double>(region.end) - static_cast<double>(position));
    return static_cast<std::uint32_t>(
        std::lround(left * static_cast<double>(stretch) / static_cast<double>(rho)));
}

void Player::AdvanceCursor(std::int64_t amount) noexcept
{
    // The step can be negative, so the sum is made in signed arithmetic and held at 0 before it
    // goes back to unsigned.
    cursor =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(cursor) + amount));
    if (cursor >= region.end)
        ++loopCount;
    // With a loop from 1000 to 5000, a cursor of 5300 becomes 300 % 4000 + 1000 = 1300. The modulo
    // needs a loop that is not empty.
    if (HasLoop() && cursor >= region.end)
        cursor = (cursor - region.end) % (region.end - region.loopStart) + region.loopStart;
}

// Lays grains until the stage is committed as far as the next m output frames need it. debt is the
// stage time, in seconds, still owed for the source already passed: each source step adds its
// length times the grain ratio, and each stage step takes its length off. A debt above half a
// period leads to repeats, one below minus half a period to a skip.
std::uint64_t Player::Schedule(std::uint32_t m) noexcept
{
    const auto sr = static_cast<double>(tables.sr);
    const float g = grainRatio;
    // Keeps the heard source frame in place when the ratio changes. The stage distance from the
    // read position to the cursor's ideal place is scaled by new over old ratio: 1000 samples at
    // ratio 1 become 1500 at 1.5, and Render's division by the ratio gives 1000 source frames both
    // times. The old ratio is the one saved by Render.
    if (g != previousGrainRatio)
        debt += (debt * sr + static_cast<double>(grainClock) -
                 static_cast<double>(static_cast<float>(readPosition))) *
                static_cast<double>(g - previousGrainRatio) / (static_cast<double>(previousGrainRatio) * sr);
    const int taps = tables.resampler->GetMainTapCount();
    // The read position after this block, plus half the filter's taps and one more sample, since
    // the resampler also reads ahead of its position. From 1000, with 512 frames at step 1.5 and
    // 16 taps, the target is 1768 + 8 + 1 = 1777.
    const float ahead = static_cast<float>(m) * pitchRatio * rho;
    const auto target =
        static_cast<std::int64_t>(std::trunc(static_cast<double>(ahead) + readPosition)) + (taps + 1) / 2 + 1;

    const SampleInfo& info = *analysis;
    const std::uint64_t w = info.windowLength;
    const std::uint32_t lastFrame = info.frameCount - 2;
    // Every plain step moves the grain clock by a period and every transient is re-placed once, so a real
    // analysis needs far fewer steps; a forged one (periods of a sample, transients everywhere, a huge
    // window) could move the source back and forth without end, and the audio thread must not hang on it.
    const std::int64_t due = std::max<std::int64_t>(0, target - static_cast<std::int64_t>(committed));
    std::int64_t stepsLeft = 4 * due + kSpareSteps;
    while (static_cast<std::int64_t>(committed) < target && stepsLeft-- > 0)
    {
        // Picks the analysis frame nearest to a point three eighths of a window past the cursor.
        // Cursor 4800, window 960 and hop 240 give 5160 / 240 + 0.5 = 22. Stopping at the last
        // frame but one keeps levels[i + 1] valid for the repeats.
        const float framePosition =
            static_cast<float>(cursor + (3 * w) / 8) / static_cast<float>(info.hop) + 0.5f;
        const auto f = static_cast<std::uint64_t>(std::trunc(framePosition));
        const auto i = static_cast<std::uint32_t>(std::min<std::uint64_t>(f, lastFrame));
        const std::uint64_t p = std::max<std::uint32_t>(1, info.periods[i]);
        const std::uint64_t len = 2 * p;
        std::uint32_t shape = info.classes[i];
        // After a re-placed transient the next step uses shape 3, when not shortening. The shape
        // matters for the repeats below; the plain grain passes kShapeCount instead.
        if (transient && g >= 1.0f)
            shape = 3;
        transient = false;
        const float ps = static_cast<float>(p) / tables.sr;

        const std::int64_t tr = FindTransient(info,
                                              static_cast<std::int64_t>(cursor) +
                                                  static_cast<std::int64_t>(0.1f * static_cast<float>(len)),
                                              static_cast<std::int64_t>(0.9f * static_cast<float>(len)));
        if (info.transientsOn && tr != -1 && tr != lastTransient)
        {
            // Inside a grain the source runs at unit speed, while the ideal timeline runs g times
            // as long. An onset 200 frames past the cursor at g = 3 is due 400 samples later than
            // it would fall; at 48 kHz that exceeds the 240-sample limit, so it is re-placed.
            // lastTransient stops the same onset from being handled twice in a row.
            const float late = static_cast<float>(tr - static_cast<std::int64_t>(cursor)) * (g - 1.0f);
            const double dev = std::round(static_cast<double>(late) + sr * debt);
            if (std::abs(dev) >= kRealignSeconds * sr)
            {
                RealignTransient(tr, static_cast<std::int64_t>(dev), len, shape);
                continue;
            }
            lastTransient = tr;
        }

        // A played period adds g - 1 periods of debt because it also fills one period of stage. A
        // skipped one moves the source alone, so it adds the full g.
        float k = g;
        if (!skip)
        {
            EmitGrain(cursor, grainClock, StretchLimits::kShapeCount, len, 1.0f, false, hardStart);
            hardStart = false;
            grainClock += p;
            k = g - 1.0f;
        }
        debt += static_cast<double>(k * ps);
        AdvanceCursor(static_cast<std::int64_t>(p));
        float v = static_cast<float>(debt);
        if (g < 1.0f)
        {
            // At g = 0.4 with a 10 ms period, one grain takes the debt from 0 to -6 ms, beyond
            // half a period, so the next period is skipped; that adds 4 ms and leaves -2 ms, and
            // playing resumes.
            skip = 2.0f * v < -ps;
            continue;
        }
        if (2.0f * v <= ps)
            continue;
        // The grain stage is behind: the period just played is repeated.
        for (int r = 0;; ++r)
        {
            const int blend = std::min(r, 4);
            float gain = 1.0f;
            // The blend falls with each repeat, so the gain moves from near 1 towards the level
            // ratio: for a ratio of 0.5 it runs 0.8, 0.7, 0.65, 0.6, 0.55. A zero level keeps gain
            // 1 and avoids the division.
            if (info.levels[i] != 0.0f)
                gain = std::clamp((1.0f - kRepeatBlend[blend]) * info.levels[i + 1] / info.levels[i] +
                                      kRepeatBlend[blend],
                                  0.25f, 1.25f);
            EmitGrain(cursor >= p ? cursor - p : 0, grainClock, shape, len, gain, false, hardStart);
            hardStart = false;
            grainClock += p;
            debt -= static_cast<double>(ps);
            v -= ps;
            if (2.0f * v <= ps || 2.0f * g <= static_cast<float>(r + 1))
                break;
        }
    }
    // This is the position needed, not the one reached: the step limit can end the loop sooner.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(target, 0));
}

// Places one long half-type grain so that the onset sounds at its ideal time, then moves cursor,
// clock and debt together. In both branches the debt changes by source advance times g minus stage
// advance, so later steps continue from consistent books.
void Player::RealignTransient(std::int64_t tr, std::int64_t dev, std::uint64_t len, std::uint32_t) noexcept
{
    const float g = grainRatio;
    const auto sr = static_cast<double>(tables.sr);
    const auto w = static_cast<std::int64_t>(analysis->windowLength);
    const std::int64_t halfWindow = w / 2;
    // A hundredth of the window is the least the stage moves; a tiny window must still move it.
    const std::int64_t least = std::max<std::int64_t>(1, w / 100);
    const auto length = static_cast<std::int64_t>(len);
    const auto here = static_cast<std::int64_t>(cursor);
    auto clock = static_cast<std::int64_t>(grainClock);
    transient = true;
    if (dev > 0)
    {
        // Late: one long grain starts dev earlier in the source, so the transient sounds at its time.
        const auto q =
            static_cast<std::int64_t>(std::trunc(std::min(g, 1.0f) * static_cast<float>(halfWindow)));
        EmitGrain(static_cast<std::uint64_t>(std::max<std::int64_t>(0, here - dev)), grainClock, 0,
                  static_cast<std::uint64_t>(std::max(length + dev + q, w)), 1.0f, true, hardStart);
        hardStart = false;
        // With len 400, window 960, g 3 and dev 400, the cursor moves 400 and the clock 800. The
        // debt changes by 400 * 2 - 400 = 400 samples, which equals 400 * 3 - 800.
        const std::int64_t a = length + q - halfWindow;
        AdvanceCursor(a);
        grainClock = static_cast<std::uint64_t>(std::max<std::int64_t>(0, clock + a + dev));
        debt += (static_cast<double>(a) * static_cast<double>(g - 1.0f) - static_cast<double>(dev)) / sr;
    }
    else
    {
        // Early: the grain holding the transient is placed later on the stage.
        const auto q = static_cast<std::int64_t>(std::trunc(g * static_cast<float>(halfWindow)));
        const std::int64_t longer = length + q;
        if (here + longer <= static_cast<std::int64_t>(analysis->description.frames))
        {
            // The stage has no time before 0, so the shift back is limited to the clock.
            if (clock < -dev)
                dev = -clock;
            const std::int64_t o = clock + dev;
            // The grain must start at least a little after the pending one. If that delays it, the
            // source start moves by the same amount and the onset keeps its time: for o = 900 and
            // out = 1009, the grain begins 109 frames further into the source.
            const std::int64_t out = std::max(o, static_cast<std::int64_t>(pending.position) + least);
            EmitGrain(static_cast<std::uint64_t>(std::max<std::int64_t>(0, here - o + out)),
                      static_cast<std::uint64_t>(out), 0, static_cast<std::uint64_t>(std::max(longer, w)),
                      1.0f, true, hardStart);
            hardStart = false;
        }
        const std::int64_t a = longer - halfWindow;
        const std::int64_t b = dev + a;
        // Whatever is added to bring the stage up to its least advance is added to the source as
        // well, so the two advances still differ by exactly dev.
        const std::int64_t sourceAdvance = a + std::max<std::int64_t>(0, least - b);
        const std::int64_t stageAdvance = std::max(b, least);
        AdvanceCursor(sourceAdvance);
        grainClock = static_cast<std::uint64_t>(std::max<std::int64_t>(0, clock + stageAdvance));
        debt += (static_cast<double>(sourceAdvance) * static_cast<double>(g) -
                 static_cast<double>(stageAdvance)) /
                sr;
    }
    lastTransient = tr;
}

// Hands the pending grain to the mixer and keeps the new one as pending. The one-grain delay is
// needed because a grain's fade-out depends on the position, shape and length of its successor.
void Player::EmitGrain(std::uint64_t sourcePosition, std::uint64_t at, std::uint32_t shape,
                       std::uint64_t length, float gain, bool half, bool hard) noexcept
{
    if (!HasLoop() && region.end <= sourcePosition)
    {
        // Past the end of an unlooped region: the pending grain is dropped.
        committed = pending.position;
        pending.position = at;
        return;
    }
    const WindowBank& bank = *tables.windows;
    std::uint64_t fadeInLength = 0;
    const float* fadeIn = nullptr;
    // The window is chosen from the pending grain's own shape and length, as its predecessor's
    // fade-out was. A hard grain gets no fade-in and starts at full level.
    if (!pending.hard)
    {
        const std::uint32_t index = bank.ChooseIndex(pending.half ? pending.length / 2 : pending.length);
        fadeIn = bank.GetWindow(pending.shape, index);
        fadeInLength = std::min<std::uint64_t>(bank.GetLength(index), 2 * length);
    }
    const std::uint32_t outIndex = bank.ChooseIndex(half ? length / 2 : length);
    const float* outWindow = bank.GetWindow(shape, outIndex);
    const std::uint64_t outWindowLength = bank.GetLength(outIndex);
    const std::uint64_t fadeOutLength = std::min<std::uint64_t>(outWindowLength, 2 * length);

    const auto pendingLength = static_cast<std::int64_t>(pending.length);
    const std::int64_t fadeInStart =
        pending.half || fadeInLength == 0
            ? 0
            : std::max<std::int64_t>(0, pendingLength / 2 - static_cast<std::int64_t>(fadeInLength / 2));
    const auto from = static_cast<std::int64_t>(pending.position);
    const auto to = static_cast<std::int64_t>(at);
    // The fade-out ends at the middle of the next grain, where that grain's fade-in ends too. With
    // window and grain length 400, pending at 800 and next at 1000, it starts at 200 + 1000 - 1000
    // = 200 and the grain lasts 400. A half-type grain instead fades in from its very start.
    const std::int64_t fadeOutStart =
        std::max<std::int64_t>(0, half ? to - from
                                       : static_cast<std::int64_t>(length / 2) + to -
                                             (static_cast<std::int64_t>(fadeOutLength / 2) + from));
    // A grain placed at stage 0 has nothing before it to crossfade with, so it just becomes the
    // pending one.
    if (at != 0)
    {
        std::int64_t grainLength = fadeOutStart + static_cast<std::int64_t>(fadeOutLength / 2);
        if (!HasLoop() && static_cast<std::int64_t>(pending.source) + grainLength >= region.end)
            grainLength = std::max<std::int64_t>(0, static_cast<std::int64_t>(region.end) -
                                                        static_cast<std::int64_t>(pending.source));
        // Only half of each window is used: the first half rises, and the pointer into the last
        // fadeOutLength / 2 values gives the falling side.
        mixer.AddGrain(pending.position, pending.source, static_cast<std::uint64_t>(grainLength),
                       static_cast<std::uint64_t>(fadeInStart), fadeInLength / 2, fadeIn,
                       static_cast<std::uint64_t>(fadeOutStart), fadeOutLength / 2,
                       outWindow + (outWindowLength - fadeOutLength / 2), pending.gain);
    }
    committed = pending.position;
    pending = Pending{sourcePosition, at, shape, length, hard, half, gain};
}

void Player::Render(std::uint32_t m, float* const* out, std::uint32_t outChannels,
                    std::uint32_t offset) noexcept
{
    const std::uint32_t count = std::min(outChannels, channels);
    const float step = rho * pitchRatio;
    if (m > 0 && step != 1.0f)
    {
        // Only the whole part is wrapped into the ring; the fraction is added back for the
        // resampler. readPosition itself keeps growing, since it is compared with the grain clock.
        const double whole = std::trunc(readPosition);
        const double start =
            static_cast<double>(static_cast<std::uint64_t>(whole) % ringLength) + (readPosition - whole);
        tables.resampler->Process(ring, count, ringLength, out, offset, start, static_cast<double>(step), m);
        readPosition += static_cast<double>(m) * static_cast<double>(step);
    }
    else if (m > 0)
    {
        // Read positions stay whole here; rounding them through a float would slip after 2^24 frames.
        std::uint64_t index = static_cast<std::uint64_t>(std::trunc(readPosition + 0.5)) % ringLength;
        std::uint32_t done = 0;
        while (done < m)
        {
            // A copy run stops at the ring's end and the next one starts at index 0.
            const auto run =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(m - done, ringLength - index));
            for (std::uint32_t c = 0; c < count; ++c)
                std::copy(ring[c] + index, ring[c] + index + run, out[c] + offset + done);
            done += run;
            index = 0;
        }
        readPosition += m;
    }
    delivered += m;

    // Source frames between the cursor and what is heard now, negative while the stage is ahead.
    // Clock 3000, no debt, read position 2000 and ratio 2 give -500.
    const double d =
        (readPosition - (static_cast<double>(grainClock) + static_cast<double>(tables.sr) * debt)) /
        static_cast<double>(grainRatio);
    std::int64_t heard = std::llround(static_cast<double>(cursor) + d);
    std::uint64_t unwrapped = cursor;
    if (loopCount != 0 && HasLoop())
    {
        const std::int64_t loopLength = region.end - region.loopStart;
        // The cursor has wrapped but the sound has not yet. In a loop from 1000 to 5000, a heard
        // frame of 800 gets one loop length added, rounded up, and becomes 4800.
        if (heard < static_cast<std::int64_t>(region.loopStart))
            heard += (static_cast<std::int64_t>(region.loopStart) - heard + loopLength - 1) / loopLength *
                     loopLength;
        unwrapped = cursor + static_cast<std::uint64_t>(loopCount) * static_cast<std::uint64_t>(loopLength);
    }
    position = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(heard, 0, static_cast<std::int64_t>(analysis->description.frames)));
    // Uses the cursor with its loop passes added back, so this turns true once the region's end
    // has been heard for the first time, in a looped region too.
    finished = std::max<std::int64_t>(0, std::llround(static_cast<double>(unwrapped) + d)) >=
               static_cast<std::int64_t>(region.end);
    previousGrainRatio = grainRatio;

    if (!HasLoop())
    {
        const std::uint32_t remaining = GetRemaining();
        if (remaining < StretchLimits::kEndFadeFrames)
        {
            const auto& fade = tables.windows->GetEndFade();
            for (std::uint32_t i = 0; i < StretchLimits::kEndFadeFrames; ++i)
            {
                // Lines the fade table up with the region's end: its last entry falls at m +
                // remaining - 1. For m = 512 and 100 frames left that is 611, beyond this block,
                // so the entries outside 0 to m - 1 are passed over and later blocks continue the
                // fade.
                const std::int64_t k =
                    static_cast<std::int64_t>(m) + remaining + i - StretchLimits::kEndFadeFrames;
                if (k < 0 || k >= static_cast<std::int64_t>(m))
                    continue;
                for (std::uint32_t c = 0; c < count; ++c)
                    out[c][offset + static_cast<std::uint32_t>(k)] *= fade[i];
            }
        }
    }
}
} // namespace vyr::dIZadez
