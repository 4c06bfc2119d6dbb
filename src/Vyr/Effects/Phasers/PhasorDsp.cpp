/*
 * Sweeps a chain of all-pass filters on each channel and mixes the result with the dry signal in
 * place. Prepare sizes the channel records and sets up their oscillators; Process then works in
 * short chunks, turning oscillator positions into per-sample coefficients and running each
 * channel's chain over its buffer. Triangle and sine read each channel's own oscillator, while the
 * random shapes draw one sequence clocked by channel 0 and shift it for the others. The generator,
 * ramp and previous phase are shared by all channels, so that sequence must advance once per
 * chunk. AdvanceLfo moves the phases when no audio is processed.
 */
#include "Vyr/Effects/Phasers/PhasorDsp.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Phasers/AllpassChain.h"
#include "Vyr/Effects/Phasers/PhaserTail.h"
#include "Vyr/Effects/TempoSync.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Samples whose sweep is computed at once, on the stack. */
constexpr std::uint32_t kPhasorChunk = 64;
// The lower bound also keeps the divisions and the logarithm in Process finite.
constexpr float kPhasorMinFreq = 20.0f;
constexpr float kPhasorMaxFreq = 20000.0f;
/** Below 1: the loop around the unit-gain chain must decay. */
constexpr float kPhasorMaxFeedback = 0.99f;

/** The generator's starting count: fixed, so that a rendering is the same every time (a voice reseeds from
    its note). */
constexpr std::uint64_t kPhasorSeedCount = 0x5EED;

// Scales by 2^-63, so the full 64-bit range maps to -1..1: state 0 gives -1 and 2^63 gives 0.
float PhasorRandomValue(std::uint64_t state) noexcept
{
    return static_cast<float>(static_cast<double>(state) * 1.0842021724855044e-19 - 1.0);
}

// Unlike Reset this also zeroes the feedback memory; the oscillator is left alone, so the sweep
// carries on.
void ClearPhasorChannel(PhasorChannel& channel) noexcept
{
    for (FirstOrderAllpass& section : channel.sections)
        section.Clear();
    channel.memory = 0.0f;
}
} // namespace

PhasorDsp::PhasorDsp() noexcept
{
    SetSeed(kPhasorSeedCount * 1664525ull + 1013904223ull);
}

void PhasorDsp::SeedForVoice(std::int32_t note) noexcept
{
    // The cast through 32 bits keeps a negative note from sign-extending, and the + 1 keeps note 0
    // apart from the default seed. Note 60 gives 24301 + 60 + 1 = 24362.
    const std::uint64_t count =
        kPhasorSeedCount + static_cast<std::uint64_t>(static_cast<std::uint32_t>(note)) + 1u;
    SetSeed(count * 1664525ull + 1013904223ull);
}

void PhasorDsp::StartAfresh(MemoryPool* pool) noexcept
{
    SetSeed(kPhasorSeedCount * 1664525ull + 1013904223ull);
    // With 0 here, a first phase of 0 already counts as a wrap and draws a value on the first
    // sample.
    previousPhase = 0;
    rampValue = rampTarget = rampStep = 0.0f;
    rampLeft = 0;
    channels.UseVoicePool(pool);
}

void PhasorDsp::SetSeed(std::uint64_t value) noexcept
{
    seed = value;
    randomTarget = PhasorRandomValue(seed);
    // Output and target start equal, so sample-and-hold begins without a glide.
    randomOutput = randomTarget;
}

float PhasorDsp::NextRandom() noexcept
{
    // Unsigned overflow is intended: it is the generator's modulo 2^64.
    seed = seed * 1664525ull + 1013904223ull;
    return PhasorRandomValue(seed);
}

std::uint32_t PhasorDsp::SpreadOffset(std::size_t channel) const noexcept
{
    const float s = HeldInRange(spread, 0.0f, 1.0f);
    const float count = static_cast<float>(std::max<std::size_t>(channels.size(), 1));
    // 2^31 is half a cycle of the 32-bit phase, shared out over the channels. With two channels
    // and spread 1, channel 1 gets 2^30, a quarter cycle.
    return static_cast<std::uint32_t>(static_cast<float>(channel) * 2147483648.0f * s / count);
}

void PhasorDsp::Prepare(std::uint32_t, std::size_t channelCount, float rate) noexcept
{
    sampleRate = rate;
    // Dividing by the rate makes the glide last equally long at any rate: the remaining distance
    // halves about every 6.25 ms.
    smoothing = 1.0f - std::exp2(-159.9462f / rate);
    PhasorChannel fresh;
    // Must precede the loop, because SpreadOffset divides by the number of records.
    channels.Resize(channelCount, fresh);
    const float hertz = CurrentRate();
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        dsp::LFOHelper& lfo = channels[c].lfo;
        lfo.SetSampleRate(rate);
        lfo.SetFrequency(hertz);
        lfo.phaseOffset = SpreadOffset(c);
    }
    // Stores the same shape again, to point newly made records at its table.
    SetLfoShape(shape);
}

void PhasorDsp::Reset() noexcept
{
    // Covers all 24 sections, not just the 2 x order in use, so raising the order after a reset
    // brings in no old state.
    for (PhasorChannel& channel : channels)
        for (FirstOrderAllpass& section : channel.sections)
            section.ResetState();
}

void PhasorDsp::SetSpread(float value) noexcept
{
    spread = value;
    // Only the offsets change, so the running phases are not disturbed.
    for (std::size_t c = 0; c < channels.size(); ++c)
        channels[c].lfo.phaseOffset = SpreadOffset(c);
}

void PhasorDsp::SetLfoShape(std::int32_t value) noexcept
{
    shape = value;
    // The random shapes never read a table, so the oscillators keep the one they had.
    if (shape != kTriangle && shape != kSine)
        return;
    for (PhasorChannel& channel : channels)
        channel.lfo.table.SetShared(shape == kTriangle ? 2u : 0u);
}

void PhasorDsp::SetSync(bool on) noexcept
{
    // Without this test a repeated call would convert an already converted speed.
    if (on == sync)
        return;
    sync = on;
    speed = on ? TempoSync::RateToDivisionBeats(tempo, speed)
               : TempoSync::BeatsToRate(tempo, speed, 0.01f, 10.0f);
}

std::int32_t PhasorDsp::GetTailLength() const noexcept
{
    // Each section delays the lowest frequencies by b = fs / (order x f) samples, most at the lower end.
    const float lowest = std::min(HeldInRange(minFreq, kPhasorMinFreq, kPhasorMaxFreq),
                                  HeldInRange(maxFreq, kPhasorMinFreq, kPhasorMaxFreq));
    // The order cancels out: 2 x order sections times fs / (order x f). At 44100 Hz and a lowest
    // frequency of 200 Hz the trip is 441 samples.
    return PhaserTailSamples(feedback, 2.0 * static_cast<double>(sampleRate) / lowest, sampleRate);
}

float PhasorDsp::CurrentRate() const noexcept
{
    // At 120 beats per minute and 4 beats per cycle this gives 0.5 Hz.
    const float rate = sync ? tempo * TempoSync::kPerMinute / speed : speed;
    // Written so that a rate that is not a number fails the test and becomes 10, as does the
    // infinite rate of a synced speed of 0.
    return rate < kMaxRate ? rate : kMaxRate;
}

void PhasorDsp::UpdateRate() noexcept
{
    const float hertz = CurrentRate();
    for (PhasorChannel& channel : channels)
        channel.lfo.SetFrequency(hertz);
}

void PhasorDsp::AdvanceLfo(std::uint32_t frames) noexcept
{
    UpdateRate();
    for (PhasorChannel& channel : channels)
        channel.lfo.phase += channel.lfo.increment * frames;
}

// Needs at least one channel record; Process returns earlier when there is none.
void PhasorDsp::RandomPositions(float* positions, std::uint32_t n) noexcept
{
    dsp::LFOHelper& lfo = channels[0].lfo;
    std::uint32_t phase = lfo.phase;
    if (shape == kSampleAndHold)
    {
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // The phase only grows until it wraps, so a value not above the previous one marks a
            // new cycle.
            if (phase <= previousPhase)
                randomTarget = NextRandom();
            previousPhase = phase;
            randomOutput += (randomTarget - randomOutput) * smoothing;
            positions[i] = randomOutput * 0.5f + 0.5f;
            phase += lfo.increment;
        }
    }
    else
    {
        const float hertz = CurrentRate();
        // A ramp over one LFO period; a rate of 0 (or one that is not a number) jumps.
        const float period = hertz > 0.0f ? sampleRate / hertz : 0.0f;
        // Converting a float beyond the integer's range is undefined, hence the limit. 44100 Hz at
        // 0.5 Hz gives 88200 steps.
        const auto steps = period < 4294967295.0f ? static_cast<std::uint32_t>(period) : 0xFFFFFFFFu;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            if (phase <= previousPhase)
            {
                rampTarget = NextRandom();
                if (steps == 0 || rampTarget == rampValue)
                {
                    rampValue = rampTarget;
                    rampLeft = 0;
                }
                else
                {
                    // Starts from the current value, so a cycle that ends before its ramp does
                    // causes no jump.
                    rampStep = (rampTarget - rampValue) / static_cast<float>(steps);
                    rampLeft = steps;
                }
            }
            previousPhase = phase;
            positions[i] = rampValue * 0.5f + 0.5f;
            if (rampLeft > 1)
            {
                rampValue += rampStep;
                --rampLeft;
            }
            else if (rampLeft == 1)
            {
                // The last step lands exactly on the target, dropping the rounding error of the
                // additions. From 0 to 1 in 4 steps the values are 0, 0.25, 0.5, 0.75, 1.
                rampValue = rampTarget;
                rampLeft = 0;
            }
            phase += lfo.increment;
        }
    }
    lfo.phase = phase;
}

void PhasorDsp::Process(float* const* buffers, std::size_t count, std::uint32_t frames) noexcept
{
    count = std::min(count, channels.size());
    if (count == 0 || frames == 0)
        return;
    UpdateRate();
    // Guards the division by order and the chain table index below. The audio passes unchanged
    // while the sweep keeps time.
    if (order < 1 || order > kMaxOrder)
    {
        for (std::size_t c = 0; c < count; ++c)
            channels[c].lfo.phase += channels[c].lfo.increment * frames;
        return;
    }
    const float low = HeldInRange(minFreq, kPhasorMinFreq, kPhasorMaxFreq);
    const float high = HeldInRange(maxFreq, kPhasorMinFreq, kPhasorMaxFreq);
    // The coefficient argument at MaxFreq; logRatio stretches it to MinFreq. With 48000 Hz, order
    // 3 and 200..3000 Hz it runs from 5.33 to 5.33 x 15 = 80.
    const float g = sampleRate / (static_cast<float>(order) * high);
    const float logRatio = std::log2(high / low);
    const float d = HeldInRange(depth, 0.0f, 1.0f);
    // Keeps dry² + wet² at 1: depth 1 gives 0.707 each, depth 0 gives 1 and 0.
    const float dry = 1.0f / std::sqrt(1.0f + d * d);
    const float wet = d * dry;
    const float fb = HeldInRange(feedback, -kPhasorMaxFeedback, kPhasorMaxFeedback);
    // The same spacing as SpreadOffset, as a fraction of the sweep: 0.25 for two channels at
    // spread 1.
    const float spreadShare = 0.5f * HeldInRange(spread, 0.0f, 1.0f) / static_cast<float>(channels.size());
    const AllpassChainFunction chain = kAllpassChainsByOrder[static_cast<std::size_t>(order - 1)];
    const bool random = shape != kTriangle && shape != kSine;

    float first[kPhasorChunk];
    float positions[kPhasorChunk];
    float sweep[kPhasorChunk];
    for (std::uint32_t done = 0; done < frames; done += kPhasorChunk)
    {
        const std::uint32_t n = std::min(kPhasorChunk, frames - done);
        if (random)
            RandomPositions(first, n);
        for (std::size_t c = 0; c < count; ++c)
        {
            dsp::LFOHelper& lfo = channels[c].lfo;
            if (!random)
            {
                for (std::uint32_t i = 0; i < n; ++i)
                    positions[i] = lfo.Next() * 0.5f + 0.5f;
            }
            else if (c == 0)
                std::copy(first, first + n, positions);
            else
            {
                const float shift = static_cast<float>(c) * spreadShare;
                for (std::uint32_t i = 0; i < n; ++i)
                {
                    const float p = first[i] + shift;
                    // Wraps back into 0..1: 0.9 shifted by 0.25 becomes 0.15.
                    positions[i] = p - std::floor(p);
                }
                // Keeps this phase level with channel 0, which RandomPositions has already
                // advanced, so a change to triangle or sine finds the channels aligned.
                lfo.phase += lfo.increment * n;
            }
            // u = 0 is MaxFreq: b = fs / (order x max^(1 - u) x min^u).
            for (std::uint32_t i = 0; i < n; ++i)
                sweep[i] = g * std::exp2(positions[i] * logRatio);
            // The coefficient comes from sweep for each sample, so the fixed one is passed as 0.
            chain(channels[c].sections.data(), channels[c].memory, buffers[c] + done, sweep, 0.0f, n, fb, dry,
                  wet);
        }
    }
    // A sample that is not finite must not stay in the recursion: that channel starts again from silence.
    for (std::size_t c = 0; c < count; ++c)
        if (!std::isfinite(channels[c].memory))
            ClearPhasorChannel(channels[c]);
}
} // namespace vyr
