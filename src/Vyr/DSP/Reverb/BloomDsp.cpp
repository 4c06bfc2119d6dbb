/*
 * Runs a stereo reverb: it derives delay lengths from room and shape, loops sound through two sets
 * of two tanks and mixes the result with the dry signal. Prepare carves one block of memory for
 * the longest lengths, so later changes only reattach delays inside it. Setters mark dirty bits
 * where something must be recomputed. Process cuts its input on a fixed 64-sample grid, and
 * ApplyPendingChanges acts on the marks before ProcessChunk renders each piece. In a chunk, each
 * tank's main delay is read first and written last, which closes the loop.
 */
#include "Vyr/DSP/Reverb/BloomDsp.h"

#include "Vyr/DSP/Reverb/BloomLimits.h"

#include "Vyr/DSP/Primes.h"
#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
using bloom::kMaxRoom;
using bloom::kMinRoom;
using bloom::Multiplier;
using bloom::NormFreq;

/** Shapes sampled when sizing the lines: a length is smooth in the shape, and the margin covers the steps. */
constexpr int kShapeSteps = 64;
constexpr double kSizingMargin = 1.03;
/** The random modulation moves a line by at most 20 cents half a swing either way. */
constexpr double kModulationRoom = 1.01;
/** The loop's high-pass. At the lowest frequencies the lattice all-passes delay the most and lose the least,
    so a loop mode a few hertz up would ring on for several decay times; 5 Hz takes those modes down while
    leaving the audible bass's decay alone (0.07 dB per round trip at 40 Hz). */
constexpr float kLoopHighPassHz = 5.0f;

/** The entry a line takes of the sorted lengths, and a tank's main delay. */
std::size_t LineEntry(bool serial, std::size_t set, std::size_t tank, std::size_t line) noexcept
{
    return serial ? 2 * set + 4 * line + tank : 2 * line + tank;
}
std::size_t MainEntry(bool serial, std::size_t set, std::size_t tank) noexcept
{
    // The main delays take the longest entries, after those of the lines: 28 to 31 in serial, 14
    // and 15 otherwise.
    return serial ? 2 * set + 28 + tank : 14 + tank;
}

/** The longest each line and each main delay gets at this rate, over every shape and structure. */
struct Capacities
{
    // Indexed by set, then tank, then line.
    std::uint64_t line[2][2][BloomDsp::kLines]{};
    std::uint64_t main[2][2]{};
    std::uint64_t preDelay = 0;
};

/** Above any gap between primes of the lengths here: a length is at most its raw value plus this. */
constexpr double kPrimeGap = 160.0;

/** The unrounded lengths of a structure, ascending (c^k by repeated products: a voice start runs this). */
std::size_t RawDelayLengths(bool serial, double room, double shapeValue, double sr, double* out) noexcept
{
    const std::size_t n = serial ? 32 : 16;
    // The lengths form a geometric series. c is chosen so that the longest is 2 x 2^(4 shape)
    // times the shortest in serial, from 2 at shape 0 to 32 at shape 1; otherwise the range is 2
    // to 16.
    const double c = serial ? std::pow(2.0 * std::pow(2.0, 4.0 * shapeValue), -1.0 / 31.0)
                            : std::pow(2.0 * std::pow(2.0, 3.0 * shapeValue), -1.0 / 15.0);
    const double base = room * (serial ? 0.09411764705882353 : 0.047058823529411764) * sr * (1.0 - c);
    // With this norm the series sums to just under room x factor x rate, whatever the shape: room
    // 20 at 48 kHz gives about 90,350 samples in serial and half that otherwise.
    const double norm = 1.0 / (1.0 - std::pow(c, static_cast<double>(n + 1)));
    double power = 1.0;
    for (std::size_t k = 0; k < n; ++k)
    {
        // Power k = 0 is the longest length, so filling from the back leaves the array ascending
        // without a sort.
        out[n - 1 - k] = std::max(2.0, base * power * norm);
        power *= c;
    }
    return n;
}

// Takes the maximum over the shape steps and both length layouts at the largest room. MemoryFloats
// and Prepare both call it, and must get the same sizes for the same rate.
Capacities ComputeCapacities(float sampleRate)
{
    Capacities caps;
    double lengths[32];
    for (int step = 0; step <= kShapeSteps; ++step)
        for (bool serial : {false, true})
        {
            RawDelayLengths(serial, kMaxRoom, static_cast<double>(step) / kShapeSteps, sampleRate, lengths);
            const auto rounded = [&](std::size_t entry)
            { return static_cast<std::uint64_t>(lengths[entry] + kPrimeGap); };
            for (std::size_t s = 0; s < 2; ++s)
                for (std::size_t p = 0; p < 2; ++p)
                {
                    for (std::size_t i = 0; i < BloomDsp::kLines; ++i)
                        caps.line[s][p][i] = std::max(caps.line[s][p][i], rounded(LineEntry(serial, s, p, i)));
                    caps.main[s][p] = std::max(caps.main[s][p], rounded(MainEntry(serial, s, p)));
                }
        }
    // A raw length of 1000 becomes 1160 with the prime gap, then ceil(1160 x 1.03 x 1.01) + 4 =
    // 1211. AssignDelayLengths inverts the modulation part of this when it limits a length.
    for (auto& set : caps.line)
        for (auto& tank : set)
            for (std::uint64_t& c : tank)
                c = static_cast<std::uint64_t>(std::ceil(static_cast<double>(c) * kSizingMargin * kModulationRoom)) + 4;
    // The main delay swings by at most half its length either way.
    for (auto& set : caps.main)
        for (std::uint64_t& c : set)
            c = static_cast<std::uint64_t>(std::ceil(static_cast<double>(c) * kSizingMargin * 1.5)) +
                2 * BloomDsp::kChunk + 8;
    caps.preDelay = static_cast<std::uint64_t>(0.25f * sampleRate) + 64;
    return caps;
}

void HadamardPair(float* a, float* b, std::size_t n) noexcept
{
    float* pair[2] = {a, b};
    VecHadamard(pair, n, 1, true);
}
} // namespace

// ---- Lines ------------------------------------------------------------------------------------------------

void BloomDsp::Line::Clear() noexcept
{
    filter.ResetState();
    delay.Clear();
    // These two go back together. Process detunes relative to lastRandom, so zeroing it while the
    // delay stayed detuned would shift the line's centre for good. The random generator keeps its
    // place.
    lastRandom = 0.0f;
    move.Rest(static_cast<double>(length));
}

// A normalised lattice all-pass, in place: the output is g x + h d and the delay receives the
// filtered h x - g d, where d is the delayed sample. The work is cut wherever a detune move ends
// or the delay is shorter than the chunk.
void BloomDsp::Line::Process(float* x, std::size_t n) noexcept
{
    alignas(16) float read[kChunk];
    alignas(16) float work[kChunk];
    const float g = coefficient;
    // As g^2 + h^2 = 1, the lattice itself keeps the energy: with g = 0.6, h is 0.8, and an input
    // of 1 on an empty delay splits into 0.6 out and 0.8 stored. Loss comes from the filter or
    // flat gain alone.
    const float h = std::sqrt(std::max(0.0f, 1.0f - g * g));
    for (std::size_t done = 0; done < n;)
    {
        std::size_t len = n - done;
        if (move.IsResting() && depth > 0.0f)
        {
            // A fresh random detune every period: the delay follows length x 2^(-depth r / 1200).
            const float r = -0.5f + static_cast<float>(random()) * 2.3283064e-10f;
            const auto current = static_cast<float>(move.to);
            // Using the difference from the last draw makes the factors cancel in sequence, so the
            // delay stays around its length instead of wandering. Depth 20 with r = -0.5 from rest
            // gives a factor of 2^(10/1200), about 1.0058.
            const float target = current * std::exp2(depth * -0.00083333335f * (r - lastRandom));
            lastRandom = r;
            move.from = move.to;
            move.to = target;
            move.elapsed = 0;
            // The move lasts as many samples as the new delay is long. An unchanged target gets
            // period 0, so the line stays at rest and draws again on the next pass.
            move.period = target != current ? static_cast<std::uint64_t>(target) : 0;
        }
        if (!move.IsResting())
            len = std::min<std::size_t>(len, move.period - move.elapsed);
        // Read before write: a chunk never reaches samples it has yet to write.
        const auto shortest = static_cast<std::size_t>(std::min(move.Current(), move.to));
        // The move is linear, so its smaller end bounds the delay. A line of 37 samples handles a
        // 64-sample chunk as 37 and then 27; the floor of 1 keeps the loop advancing.
        len = std::max<std::size_t>(1, std::min(len, shortest));
        const double start = move.Current();
        const double end = move.At(move.elapsed + len);
        move.elapsed = std::min(move.elapsed + len, move.period);
        float* chunk = x + done;
        delay.Read(read, len, start, end);
        // The stored signal needs the unscaled input, so it is built before chunk is overwritten
        // with the output.
        VecScale(len, chunk, work, h);
        VecAddScaled(work, read, len, -g);
        if (flat)
            VecScaleInPlace(len, work, flatGain);
        else
            filter.Process(work, len);
        delay.Write(work, len);
        delay.Advance(len);
        VecScaleInPlace(len, chunk, g);
        VecAddScaled(chunk, read, len, h);
        done += len;
    }
}

// ---- Kernel -----------------------------------------------------------------------------------------------

BloomDsp::BloomDsp(const BloomDsp& o) noexcept
    : modDepth(o.modDepth), modRate(o.modRate), roomSize(o.roomSize), decayTime(o.decayTime), decayLow(o.decayLow),
      decayMid(o.decayMid), decayHigh(o.decayHigh), freqLow(o.freqLow), freqHigh(o.freqHigh), rise(o.rise),
      mix(o.mix), shape(o.shape), freeze(o.freeze), diffusion(o.diffusion), width(o.width), rolloff(o.rolloff),
      preDelay(o.preDelay), tapAmount(o.tapAmount), reverbGain(o.reverbGain), tapoutMode(o.tapoutMode),
      structuralMode(o.structuralMode)
{
}

// Glides to the new value over 0.2 s, 9600 samples at 48 kHz. Storing an equal value returns
// early, so repeated calls do not restart a glide under way.
void BloomDsp::StoreGliding(float& field, float value, Glide& glide) noexcept
{
    if (field == value)
        return;
    field = value;
    glide.SetTarget(value, static_cast<std::uint64_t>(sampleRate * 0.2f));
    dirty |= kDecay;
}

// Follows the same series as RawDelayLengths, but rounds each length to a prime. The caller must
// provide room for 32 entries in serial or 16 otherwise, and keep room and shape in range.
std::size_t BloomDsp::ComputeDelayLengths(bool serial, double room, double shapeValue, double sr,
                                          std::uint32_t* out)
{
    const std::size_t n = serial ? 32 : 16;
    const double c = serial ? std::pow(2.0 * std::pow(2.0, 4.0 * shapeValue), -1.0 / 31.0)
                            : std::pow(2.0 * std::pow(2.0, 3.0 * shapeValue), -1.0 / 15.0);
    const double base = room * (serial ? 0.09411764705882353 : 0.047058823529411764) * sr * (1.0 - c);
    const double norm = 1.0 / (1.0 - std::pow(c, static_cast<double>(n + 1)));
    for (std::size_t k = 0; k < n; ++k)
    {
        const double raw = std::max(2.0, base * std::pow(c, static_cast<double>(k)) * norm);
        out[k] = static_cast<std::uint32_t>(NextPrime(static_cast<std::uint64_t>(raw)));
    }
    // The loop produces the longest first, while LineEntry and MainEntry count from the shortest.
    std::sort(out, out + n);
    return n;
}

// Must add up exactly the pieces that Prepare hands out: two pre-delays, plus a main delay and
// seven lines for each of four tanks. A rate that is zero, negative or NaN needs no memory.
std::size_t BloomDsp::MemoryFloats(float sr)
{
    if (!(sr > 0.0f))
        return 0;
    const Capacities caps = ComputeCapacities(sr);
    std::size_t floats = 2 * dsp::PhantomDelay::FloatsFor(kChunk, caps.preDelay);
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t p = 0; p < 2; ++p)
        {
            floats += dsp::PhantomDelay::FloatsFor(kChunk, caps.main[s][p]);
            for (std::uint64_t c : caps.line[s][p])
                floats += dsp::PhantomDelay::FloatsFor(kChunk, c);
        }
    return floats;
}

void BloomDsp::Prepare(std::uint32_t, std::size_t channels, float sr, MemoryPool* pool)
{
    // Cleared first, so that an early return below leaves Process passing the audio through, even
    // after an earlier successful call.
    prepared = false;
    prefetchLines = pool != nullptr;
    numChannels = std::min<std::size_t>(channels, 2);
    sampleRate = sr;
    if (!(sr > 0.0f))
        return;
    const std::size_t floats = MemoryFloats(sr);
    float* memory = kernelMemory.Take(pool, floats);
    if (memory == nullptr)
        return;

    const Capacities caps = ComputeCapacities(sr);
    const float dcPole = OnePoleFilter::CoefficientFromFrequency(kLoopHighPassHz / sr);
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t p = 0; p < 2; ++p)
        {
            Tank& tank = sets[s][p];
            tank.lfo = dsp::LFOHelper();
            tank.lfo.SetSampleRate(sr);
            // The right tank's LFO starts half a cycle from the left's, so the two main delays
            // swing in opposition.
            tank.lfo.phase = p == 0 ? 0u : 0x80000000u;
            tank.preDelayLine.interpolation = 1;
            // Both sets are fed from one pair of pre-delays, kept in set 0. Their size does not
            // depend on the structure, so they are attached once here; lines and main delays are
            // attached in AssignDelayLengths.
            if (s == 0)
            {
                tank.preDelayLine.Attach(memory, kChunk, caps.preDelay);
                memory += dsp::PhantomDelay::FloatsFor(kChunk, caps.preDelay);
            }
            tank.mainDelay.interpolation = 1;
            tank.mainMemory = memory;
            tank.mainCapacity = caps.main[s][p];
            memory += dsp::PhantomDelay::FloatsFor(kChunk, caps.main[s][p]);
            for (std::size_t i = 0; i < kLines; ++i)
            {
                Line& line = tank.lines[i];
                line.memory = memory;
                line.capacity = caps.line[s][p][i];
                line.delay.interpolation = 1;
                memory += dsp::PhantomDelay::FloatsFor(kChunk, line.capacity);
            }
            tank.rolloff.s = 0.0f;
            tank.dcBlock.c = dcPole;
            tank.dcBlock.s = 0.0f;
            tank.mainFilter.ResetState();
        }
    // Must be set before the updates below, which return at once on an unprepared kernel.
    prepared = true;
    stepPosition = 0;
    preDelayGlide.SetTarget(HeldOr(preDelay, 0.0f, kMaxPreDelayMs, 0.0f) * 0.001f * sr, 0);
    interStageGlide.SetTarget(1.0f, 0);
    decayTimeGlide.SetTarget(decayTime, 0);
    riseGlide.SetTarget(rise, 0);
    diffusionGlide.SetTarget(diffusion, 0);
    UpdateStructure();
    UpdateRolloff();
    ClearNetwork();
    // A new network has no earlier gains to glide from: a voice's first notes must not be faded in.
    inputGainGlide.SetTarget(inputGainGlide.target, 0);
    stageGainGlide.SetTarget(stageGainGlide.target, 0);
    interStageGlide.SetTarget(interStageGlide.target, 0);
    // Everything has just been derived from the current settings, so marks left by earlier setter
    // calls are dropped.
    dirty = 0;
}

void BloomDsp::ClearNetwork() noexcept
{
    for (TankSet& set : sets)
        for (Tank& tank : set)
        {
            for (Line& line : tank.lines)
                line.Clear();
            tank.rolloff.s = 0.0f;
            tank.dcBlock.s = 0.0f;
            tank.mainFilter.ResetState();
            tank.mainDelay.Clear();
            tank.preDelayLine.Clear();
        }
}

// Silences the network but keeps settings, glides, LFO phases and the position on the step grid.
void BloomDsp::Reset() noexcept
{
    if (prepared)
        ClearNetwork();
}

std::int32_t BloomDsp::GetTailLength() const noexcept
{
    if (freeze || !prepared)
        return -1;
    // The 1 in the list stands for the middle band, so low or high bands that decay faster do not
    // shorten the reported tail.
    const float longest = std::max({Multiplier(decayLow), 1.0f, Multiplier(decayHigh)});
    // With multipliers of 1 and no pre-delay, room 20 gives 0.2 x 20 = 4 s, or 192,000 samples at
    // 48 kHz.
    const float seconds = HeldOr(preDelay, 0.0f, kMaxPreDelayMs, 0.0f) * 0.001f +
                          longest * 0.2f * Multiplier(decayTime) * HeldOr(roomSize, kMinRoom, kMaxRoom, 20.0f);
    return static_cast<std::int32_t>(seconds * sampleRate);
}

void BloomDsp::UpdateStructure() noexcept
{
    if (!prepared)
        return;
    std::uint32_t lengths[32];
    const bool serial = structuralMode == kSerial;
    ComputeDelayLengths(serial, HeldOr(roomSize, kMinRoom, kMaxRoom, 20.0f), HeldOr(shape, 0.0f, 1.0f, 0.3f), sampleRate,
                        lengths);
    // Lengths come before modulation, because UpdateModulation divides by each tank's baseLength.
    AssignDelayLengths(lengths, serial);
    UpdateDecay();
    UpdateModulation();
}

void BloomDsp::AssignDelayLengths(const std::uint32_t* lengths, bool serial) noexcept
{
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t p = 0; p < 2; ++p)
        {
            Tank& tank = sets[s][p];
            for (std::size_t i = 0; i < kLines; ++i)
            {
                Line& line = tank.lines[i];
                // The longest length whose detuned swing still fits the memory: a capacity of 1211
                // allows floor(1211 / 1.01) - 2 = 1197.
                const std::uint64_t room =
                    static_cast<std::uint64_t>(std::floor(static_cast<double>(line.capacity) / kModulationRoom)) - 2;
                line.length = std::min<std::uint64_t>(lengths[LineEntry(serial, s, p, i)], room);
                // Only the span the line uses is taken, so that a change clears no more than it needs.
                const auto span = std::min<std::uint64_t>(
                    line.capacity,
                    static_cast<std::uint64_t>(std::ceil(static_cast<double>(line.length) * kModulationRoom)) + 4);
                line.delay.Attach(line.memory, kChunk, span);
                // Seeding by line index makes the detune sequence repeatable after each structure
                // change. Clear must follow the new length, since it rests the delay there.
                line.random.seed(static_cast<std::uint32_t>(i));
                line.Clear();
            }
            // Inverts the main delay's sizing: a capacity of 1929 leaves (1929 - 136) x 2 / 3 =
            // 1195, to which half a length of swing can be added.
            const std::uint64_t mainRoom = (tank.mainCapacity - 2 * kChunk - 8) * 2 / 3;
            tank.baseLength = static_cast<float>(std::min<std::uint64_t>(lengths[MainEntry(serial, s, p)], mainRoom));
            const auto mainSpan = std::min<std::uint64_t>(
                tank.mainCapacity, static_cast<std::uint64_t>(std::ceil(tank.baseLength * 1.5)) + 2 * kChunk + 8);
            tank.mainDelay.Attach(tank.mainMemory, kChunk, mainSpan);
            // With no step planned, MainDelayAt returns the base length. A change in the middle of
            // a grid step therefore holds still until the next boundary plans a move.
            tank.currentLength = tank.baseLength;
            tank.stepStart = tank.baseLength;
            tank.stepDelta = 0.0;
        }
}

void BloomDsp::UpdateModulation() noexcept
{
    if (!prepared)
        return;
    const float depth = HeldOr(modDepth, 0.0f, 20.0f, 0.0f);
    const float rate = HeldOr(modRate, 0.1f, 10.0f, 1.0f);
    const bool parallel = structuralMode == kParallel;
    for (TankSet& set : sets)
        for (Tank& tank : set)
        {
            // Converts a detune in cents to a swing in samples: 7539.8228 is 2 pi x 1200. Depth 4
            // at 1 Hz and 48 kHz gives about 17.7 samples for a sine of amplitude 1. The swing is
            // kept as a fraction of the length so that it can be capped at half.
            float a = (sampleRate * 0.6931472f * depth) / (7539.8228f * rate * tank.baseLength);
            a = std::min(a, 0.5f);
            tank.modAmplitude = parallel ? 0.0f : a * tank.baseLength;
            tank.lfo.SetFrequency(rate);
            for (Line& line : tank.lines)
                line.depth = parallel ? 0.0f : depth;
        }
}

void BloomDsp::UpdateRolloff() noexcept
{
    if (!prepared)
        return;
    const float pole = static_cast<float>(
        OnePoleFilter::CoefficientFromFrequency(NormFreq(HeldOr(rolloff, 2000.0f, 20000.0f, 20000.0f), sampleRate)));
    // Only the coefficient changes; the filters keep their state, so the sound carries on through
    // the change.
    for (TankSet& set : sets)
        for (Tank& tank : set)
            tank.rolloff.c = pole;
}

void BloomDsp::ApplyPendingChanges() noexcept
{
    if (dirty == 0)
        return;
    const std::uint8_t handled = dirty;
    dirty = 0;
    if ((handled & kRolloff) != 0)
        UpdateRolloff();
    // UpdateStructure already redoes the decay and modulation, so their own bits matter only
    // without a structure change.
    if ((handled & kStructure) != 0)
        UpdateStructure();
    else
    {
        if ((handled & kDecay) != 0)
            UpdateDecay();
        if ((handled & kModulation) != 0)
            UpdateModulation();
    }
    if ((handled & kPreDelay) != 0)
    {
        const float target = HeldOr(preDelay, 0.0f, kMaxPreDelayMs, 0.0f) * 0.001f * sampleRate;
        // Half a sample per sample: the pre-delay moves without a jump.
        const auto samples = static_cast<std::uint64_t>(2.0f * std::fabs(target - preDelayGlide.current));
        preDelayGlide.SetTarget(target, samples);
    }
    // The delays now have other lengths, so the old tail is dropped rather than replayed at wrong
    // positions. This also empties the filters, main delays and pre-delays.
    if ((handled & kStructure) != 0)
        ClearNetwork();
}

void BloomDsp::Process(float* const* channels, std::size_t channelCount, std::size_t n) noexcept
{
    if (!prepared)
        return;
    const std::size_t used = std::min(channelCount, numChannels);
    if (used == 0)
        return;
    for (std::size_t offset = 0; offset < n;)
    {
        // A chunk never crosses a grid boundary: from position 40, a block of 100 is rendered as
        // 24, 64 and 12 samples.
        const std::size_t m = std::min(kChunk - stepPosition, n - offset);
        // While the decay time, rise or diffusion glides, the decay is designed anew every chunk.
        const bool gliding = !decayTimeGlide.IsResting() || !riseGlide.IsResting() || !diffusionGlide.IsResting();
        if (gliding)
            dirty |= kDecay;
        ApplyPendingChanges();
        ProcessChunk(channels, used, offset, m);
        if (gliding)
        {
            // Advanced after rendering, so a chunk uses the decay designed for the glide values at
            // its start.
            decayTimeGlide.Advance(m);
            riseGlide.Advance(m);
            diffusionGlide.Advance(m);
            // The glides' final values reach the decay in the next chunk.
            dirty |= kDecay;
        }
        offset += m;
    }
}

void BloomDsp::PlanMainStep(Tank& tank) noexcept
{
    const bool parallel = structuralMode == kParallel;
    // The LFO moves a whole grid step at once, since this runs only at position 0.
    tank.lfo.phase += tank.lfo.increment * static_cast<std::uint32_t>(kChunk);
    const double a = parallel ? 0.0 : static_cast<double>(tank.modAmplitude);
    const double value = tank.lfo.Value();
    const auto step = static_cast<double>(kChunk);
    // Aims at base length plus LFO swing, but by at most 64 samples per 64-sample step. The read
    // point therefore never runs backwards, even while catching up a large difference.
    const double delta = std::clamp((tank.baseLength - tank.currentLength) + value * a, -step, step);
    const auto longest = static_cast<double>(tank.mainDelay.GetMaxDelay() - 4);
    // The main delay is read before the chunk is written, so it must reach back at least one full
    // chunk. A shorter base length is held at 68 samples.
    const double shortest = step + 4.0;
    tank.stepStart = std::clamp(tank.currentLength, shortest, longest);
    tank.stepDelta = std::clamp(tank.stepStart + delta, shortest, longest) - tank.stepStart;
}

double BloomDsp::MainDelayAt(const Tank& tank, std::size_t position) const noexcept
{
    const auto step = static_cast<double>(kChunk);
    // Computed from the grid position, not accumulated, so adjoining pieces meet at the same
    // value: from 1000 with a delta of 16, position 16 gives 1004 however the block was cut.
    return tank.stepStart + tank.stepDelta * static_cast<double>(position) / step;
}

void BloomDsp::PrefetchChunk(std::size_t passes, std::size_t m, double preDelayStart,
                             double preDelayEnd) const noexcept
{
    // These are hints for the caches and leave the audio unchanged. They rely on PlanMainStep
    // having set the current step, and on stepPosition still marking the chunk's start.
    for (const Tank& tank : sets[0])
        tank.preDelayLine.Prefetch(m, preDelayStart, preDelayEnd);
    for (std::size_t pass = 0; pass < passes; ++pass)
        for (const Tank& tank : sets[pass])
        {
            tank.mainDelay.Prefetch(m, MainDelayAt(tank, stepPosition), MainDelayAt(tank, stepPosition + m));
            // A line's delay moves by less than a sample over a chunk.
            for (const Line& line : tank.lines)
            {
                const double d = line.move.Current();
                line.delay.Prefetch(m, d - 1.0, d + 1.0);
            }
        }
}

void BloomDsp::RunTank(Tank& tank, std::size_t m, float* fb) noexcept
{
    const double from = MainDelayAt(tank, stepPosition);
    const double to = MainDelayAt(tank, stepPosition + m);
    tank.mainDelay.Read(fb, m, from, to);
    // The next PlanMainStep starts from here, so the read position stays continuous across grid
    // steps.
    tank.currentLength = to;
    if (tank.mainFlat)
        VecScaleInPlace(m, fb, tank.mainFlatGain);
    else
        tank.mainFilter.Process(fb, m);
}

void BloomDsp::ProcessChunk(float* const* channels, std::size_t channelCount, std::size_t offset,
                            std::size_t m) noexcept
{
    alignas(16) float inL[kChunk], inR[kChunk];
    alignas(16) float xL[kChunk], xR[kChunk];
    alignas(16) float tL[kChunk], tR[kChunk];
    alignas(16) float fbL[kChunk], fbR[kChunk];
    alignas(16) float out[2][2][kChunk];
    alignas(16) float ramp[kChunk];
    float* const left = channels[0] + offset;
    // In mono both tanks hear the same input. Their delay lengths differ, so the two wet signals
    // still do.
    float* const right = channelCount > 1 ? channels[1] + offset : left;

    // 0. The main delays' step on the fixed grid, then, in a voice, every line the chunk reaches asked of the
    // caches at once: its misses then overlap instead of stalling line by line.
    const std::int32_t structure = std::clamp(structuralMode, 0, 2);
    const std::size_t passes = structure == kSingle ? 1 : 2;
    if (stepPosition == 0)
        for (std::size_t pass = 0; pass < passes; ++pass)
            for (Tank& tank : sets[pass])
                PlanMainStep(tank);
    // The glide's values before and after the advance are the two ends of the pre-delay's move
    // over this chunk.
    const double start = preDelayGlide.current;
    preDelayGlide.Advance(m);
    const double end = preDelayGlide.current;
    if (prefetchLines)
        PrefetchChunk(passes, m, start, end);

    // 1. Pre-delay (write before read: a pre-delay of 0 passes the chunk itself).
    VecCopy(m, left, inL);
    VecCopy(m, right, inR);
    for (std::size_t p = 0; p < 2; ++p)
    {
        dsp::PhantomDelay& line = sets[0][p].preDelayLine;
        float* in = p == 0 ? inL : inR;
        line.Write(in, m);
        line.Read(in, m, start, end);
        line.Advance(m);
    }

    // 2. Input gain.
    if (inputGainGlide.IsResting())
    {
        VecScaleInPlace(m, inL, inputGainGlide.current);
        VecScaleInPlace(m, inR, inputGainGlide.current);
    }
    else
    {
        inputGainGlide.Render(ramp, m);
        VecMulInPlace(m, ramp, inL);
        VecMulInPlace(m, ramp, inR);
    }

    // 3. Passes: set A, and set B outside "Single".
    for (std::size_t pass = 0; pass < passes; ++pass)
    {
        TankSet& set = sets[pass];
        float* outL = out[pass][0];
        float* outR = out[pass][1];
        VecZero(m, outL);
        VecZero(m, outR);
        // At this point fbL and fbR still hold set A's filtered main-delay output from the first
        // pass. It becomes set B's input and must be copied before RunTank overwrites it.
        if (structure == kSerial && pass == 1)
        {
            VecCopy(m, fbL, inL);
            VecCopy(m, fbR, inR);
            for (Glide* glide : {&interStageGlide, &stageGainGlide})
            {
                if (glide->IsResting())
                {
                    VecScaleInPlace(m, inL, glide->current);
                    VecScaleInPlace(m, inR, glide->current);
                }
                else
                {
                    glide->Render(ramp, m);
                    VecMulInPlace(m, ramp, inL);
                    VecMulInPlace(m, ramp, inR);
                }
            }
        }
        RunTank(set[0], m, fbL);
        RunTank(set[1], m, fbR);
        VecAdd(m, inL, fbL, xL);
        VecAdd(m, inR, fbR, xR);
        set[0].dcBlock.ProcessHighPass(xL, xL, m);
        set[0].rolloff.ProcessLowPass(xL, xL, m);
        set[1].dcBlock.ProcessHighPass(xR, xR, m);
        set[1].rolloff.ProcessLowPass(xR, xR, m);
        for (std::size_t i = 0; i < kLines; ++i)
        {
            // Mixing left and right before each line spreads sound between the two tanks.
            HadamardPair(xL, xR, m);
            const float tapL = set[0].taps[i];
            const float tapR = set[1].taps[i];
            const bool tapped = tapL != 0.0f || tapR != 0.0f;
            if (tapped)
                VecCopy(m, xL, tL);
            set[0].lines[i].Process(xL, m);
            if (tapped)
                VecCopy(m, xR, tR);
            set[1].lines[i].Process(xR, m);
            if (tapped)
            {
                // A tap after an even-numbered line's mix has passed an odd number of Hadamards.
                // One more brings it to an even number, like the odd-numbered taps and the final
                // one after the eighth mix.
                if (i % 2 == 0)
                    HadamardPair(tL, tR, m);
                VecAddScaled(outL, tL, m, tapL);
                VecAddScaled(outR, tR, m, tapR);
            }
        }
        HadamardPair(xL, xR, m);
        for (std::size_t p = 0; p < 2; ++p)
        {
            // Written last, after both reads of this chunk, to close the loop through the seven
            // lines.
            set[p].mainDelay.Write(p == 0 ? xL : xR, m);
            set[p].mainDelay.Advance(m);
        }
        VecAddScaled(outL, xL, m, set[0].taps[kLines]);
        VecAddScaled(outR, xR, m, set[1].taps[kLines]);
    }

    // 4. Combine the passes.
    float* wetL = out[0][0];
    float* wetR = out[0][1];
    // Both sets use the same lengths here, so what they do alike cancels and the difference in
    // their decay remains.
    if (structure == kParallel)
    {
        VecSubInPlace(m, out[1][0], wetL);
        VecSubInPlace(m, out[1][1], wetR);
    }
    else if (structure == kSerial)
    {
        wetL = out[1][0];
        wetR = out[1][1];
    }

    // 5, 6. Width, then dry and wet at equal power.
    const float theta = 0.7853982f - HeldOr(width, 0.0f, 1.0f, 1.0f) * 0.7853982f;
    const float cosine = std::cos(theta);
    const float sine = std::sin(theta);
    const float amount = HeldOr(mix, 0.0f, 1.0f, 0.5f);
    // The squares of the dry and wet gains sum to 1 before the reverb gain in decibels: mix 0.25
    // gives 0.866 and 0.5.
    const float dry = std::sqrt(1.0f - amount);
    const float wet = std::sqrt(amount) * std::pow(10.0f, HeldOr(reverbGain, -20.0f, 20.0f, 0.0f) / 20.0f);
    if (channelCount > 1)
    {
        for (std::size_t j = 0; j < m; ++j)
        {
            const float l = wetL[j] * cosine + wetR[j] * sine;
            const float r = wetR[j] * cosine + wetL[j] * sine;
            left[j] = left[j] * dry + l * wet;
            right[j] = right[j] * dry + r * wet;
        }
    }
    else
    {
        // The mean of the left and right outputs that the stereo branch would form.
        const float both = (cosine + sine) * 0.5f * wet;
        for (std::size_t j = 0; j < m; ++j)
            left[j] = left[j] * dry + (wetL[j] + wetR[j]) * both;
    }
    // Moved last, because the main-delay reads above need the position at the chunk's start. It
    // wraps to exactly 0 at a boundary, which triggers the next PlanMainStep.
    stepPosition = (stepPosition + m) % kChunk;
}
} // namespace vyr
