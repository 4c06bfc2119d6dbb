/*
 * Renders a chorus in short chunks, over which delays move in straight lines. StartChunk fixes a
 * chunk's length, its sweep ends and the LFO values at both ends; Process works through it in
 * pieces, possibly over several calls, and interpolates between those ends. Each piece reads the
 * centre tap, writes the line, then reads the voices, and that order matters. Setters store raw
 * values, which are mostly held in range where they are used. Anything that moves the LFO phases
 * from outside must also drop the running chunk by zeroing chunkLength and chunkDone.
 */
#include "Vyr/Effects/Modulation/WhiteChorusDsp.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The kernel's ranges: they keep the longest voice (about 74 ms) far inside the 0.8 s line and every
    sub-block at least one sample long. */
constexpr float kWhiteChorusMinSpeed = 0.1f;
constexpr float kWhiteChorusMaxSpeed = 1.0f;
constexpr float kWhiteChorusMaxDepth = 40.0f;

/** The longest voice delay the held ranges reach (about 74 ms: twice the widest sweep and 1 ms), and two
    samples: a line of 0.8 s would hold ten times that in every voice. */
std::uint64_t WhiteChorusLineDelay(float sampleRate) noexcept
{
    // A negative rate counts as 0, which leaves a delay of just the two extra samples.
    const float rate = std::max(sampleRate, 0.0f);
    // A voice swings from 1 ms to 1 ms plus twice the amplitude. At 48000 Hz the widest sweep is
    // about 1744.9 samples, so the longest delay is about 3537.7, rounded up to 3538 and returned
    // as 3540.
    const double longest =
        2.0 * WhiteChorusDsp::Amplitude(kWhiteChorusMaxDepth, kWhiteChorusMinSpeed, rate) + 0.001 * rate;
    return static_cast<std::uint64_t>(std::ceil(longest)) + 2;
}
} // namespace

std::size_t WhiteChorusDsp::FloatsFor(float sampleRate) noexcept
{
    // Prepare lays out its lines with the same chunk and delay, so both must change together.
    return kChannels * dsp::PhantomDelay::FloatsFor(kChunk, WhiteChorusLineDelay(sampleRate));
}

double WhiteChorusDsp::Amplitude(float depthCents, float speedHz, float rate) noexcept
{
    const float depth = HeldInRange(depthCents, 0.0f, kWhiteChorusMaxDepth);
    const float speed = HeldInRange(speedHz, kWhiteChorusMinSpeed, kWhiteChorusMaxSpeed);
    // A sine sweep of A samples at speed f changes the delay by at most 2*pi*f*A/rate per sample,
    // which is the pitch deviation. Solved for A, 5 cents at 0.2 Hz and 48000 Hz give 0.002884 *
    // 48000 / 1.2566, about 110 samples.
    return static_cast<double>((1.0f - std::exp2(-depth / 1200.0f)) * rate / (6.2831855f * speed));
}

float WhiteChorusDsp::EdgeGain(float value, std::int32_t count) noexcept
{
    const float e = HeldInRange(value, -1.0f, 1.0f);
    const float share = 1.0f / static_cast<float>(count);
    // Two straight pieces meet at 1/count for an edge of 0. With four voices -1 gives 0, 0 gives
    // 0.25, 0.5 gives 0.6 and 1 gives 0.95. The gain stays below 1, so the feedback through the
    // centre tap dies away.
    return e < 0.0f ? share * (e + 1.0f) : share + (0.95f - share) * e;
}

std::int32_t WhiteChorusDsp::Voices() const noexcept
{
    return std::clamp<std::int32_t>(voices, 2, static_cast<std::int32_t>(kLfosPerChannel));
}

std::int32_t WhiteChorusDsp::SetNumVoices(std::int32_t value) noexcept
{
    // Kept as given, so the getter returns what was set; Voices() clamps it for each use.
    voices = value;
    SetStartPhases();
    return voices;
}

std::int32_t WhiteChorusDsp::SetMode(std::int32_t value) noexcept
{
    mode = value;
    SetStartPhases();
    return mode;
}

void WhiteChorusDsp::SetStartPhases() noexcept
{
    // An unknown mode leaves both the phases and the running chunk as they are.
    if (mode != 0 && mode != 1)
        return;
    // The running chunk's LFO values belong to the old phases.
    chunkLength = chunkDone = 0;
    const auto n = static_cast<float>(Voices());
    const auto k = static_cast<float>(kChannels);
    for (std::size_t i = 0; i < kChannels; ++i)
        for (std::size_t j = 0; j < kLfosPerChannel; ++j)
        {
            const auto fi = static_cast<float>(i);
            const auto fj = static_cast<float>(j);
            // With four voices, mode 0 puts the first channel at 0, 0.25, 0.5, 0.75 and the second
            // at 0.125, 0.375 and so on. Mode 1 puts the first at 0 to 0.375 and the second at 0.5
            // to 0.875.
            const float x = mode == 0 ? (fj + fi / k) / n : (fi * n + fj) / (k * n);
            // The exponential spaces the phases unevenly: x = 0.5 becomes 0.414 of a cycle. LFOs
            // past the voice count can have x of 1 or more, and fmod brings them back into one
            // cycle.
            const float cycle = std::fmod(std::exp2(x) - 1.0f, 1.0f);
            lfos[i][j].phase =
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(cycle * 4294967296.0f) & 0xFFFFFFFFu);
        }
}

void WhiteChorusDsp::Prepare(float rate, float* memory) noexcept
{
    sampleRate = rate;
    // Glide lengths in samples: 0.3 s is 14400 at 48000 Hz.
    speedGlide = depthGlide = 0.3f * rate;
    const std::uint64_t delay = WhiteChorusLineDelay(rate);
    const std::uint64_t perLine = dsp::PhantomDelay::FloatsFor(kChunk, delay);
    hasLines = memory != nullptr && rate > 0.0f;
    for (std::size_t c = 0; c < kChannels; ++c)
    {
        // The two lines lie one after the other in the block, each perLine floats long.
        if (hasLines)
            lines[c].Attach(memory + c * perLine, kChunk, delay);
        for (dsp::LFOHelper& lfo : lfos[c])
        {
            lfo = dsp::LFOHelper{};
            lfo.SetSampleRate(rate);
        }
        toneLowPass[c] = OnePoleFilter{};
        crossoverLowPass[c] = OnePoleFilter{};
    }
    // Must follow the loop, which has just replaced the LFOs and with them their phases.
    SetStartPhases();
    // Repeated here because SetStartPhases returns before clearing the chunk when the mode is
    // unknown.
    chunkLength = chunkDone = 0;
}

void WhiteChorusDsp::Reset() noexcept
{
    chunkLength = chunkDone = 0;
    // Ends a glide at once, so the first chunk after a reset already runs at the target speed.
    speedCurrent = speedTarget;
    depthCurrent = depthTarget;
    for (std::size_t c = 0; c < kChannels; ++c)
    {
        if (hasLines)
            lines[c].Clear();
        toneLowPass[c].s = 0.0f;
        crossoverLowPass[c].s = 0.0f;
    }
}

std::int32_t WhiteChorusDsp::GetTailLength() const noexcept
{
    if (std::fabs(edge) >= 0.6f)
        return -1;
    return static_cast<std::int32_t>(sampleRate * 0.1f);
}

void WhiteChorusDsp::AdvanceLfo(std::uint32_t frames) noexcept
{
    const float speed = HeldInRange(speedTarget, kWhiteChorusMinSpeed, kWhiteChorusMaxSpeed);
    const auto n = static_cast<std::size_t>(Voices());
    for (std::size_t c = 0; c < kChannels; ++c)
        for (std::size_t j = 0; j < n; ++j)
        {
            lfos[c][j].SetFrequency(speed);
            // A full cycle is 2^32 phase steps. Only the voices in use move, and at the target
            // speed, as the glide itself stands still here.
            lfos[c][j].phase += frames * lfos[c][j].increment;
        }
    chunkLength = chunkDone = 0;
}

void WhiteChorusDsp::StartChunk(std::int32_t voiceCount) noexcept
{
    // Chunks run on from call to call, so that the sweep's straight pieces do not depend on how the host cuts
    // its blocks.
    const float centreOffset = 0.001f * sampleRate;
    const auto q = static_cast<float>(kChunk);
    // The chunk's length is not known yet, so the glide is tried over a full kChunk to find the
    // shorter centre delay of the two ends.
    const float depthEnd = depthCurrent + q * (depthTarget - depthCurrent) / depthGlide;
    const float speedEnd = speedCurrent + q * (speedTarget - speedCurrent) / speedGlide;
    chunkA0 = Amplitude(depthCurrent, speedCurrent, sampleRate);
    chunkD0 = chunkA0 + static_cast<double>(centreOffset);
    const double dEnd = Amplitude(depthEnd, speedEnd, sampleRate) + static_cast<double>(centreOffset);
    // The chunk stays shorter than the centre delay, so every read lies behind the samples it writes.
    const auto shortest = static_cast<std::uint32_t>(std::max(std::min(chunkD0, dEnd), 2.0));
    // One cent at 1 Hz and 48000 Hz gives a centre delay of about 52.4 samples, so the chunk is 51
    // long; from 65 samples up it is the full 64.
    chunkLength = std::max<std::uint32_t>(1, std::min(kChunk, shortest - 1));
    chunkDone = 0;
    const float speed = HeldInRange(speedCurrent, kWhiteChorusMinSpeed, kWhiteChorusMaxSpeed);
    // Moves a fixed share of the remaining distance, 64/14400 or 0.44 percent for a full chunk at
    // 48000 Hz. The values reached here are where the next chunk starts, so the sweep has no step
    // between chunks.
    depthCurrent += static_cast<float>(chunkLength) * (depthTarget - depthCurrent) / depthGlide;
    speedCurrent += static_cast<float>(chunkLength) * (speedTarget - speedCurrent) / speedGlide;
    chunkA1 = Amplitude(depthCurrent, speedCurrent, sampleRate);
    chunkD1 = chunkA1 + static_cast<double>(centreOffset);
    for (std::size_t c = 0; c < kChannels; ++c)
        for (std::size_t j = 0; j < static_cast<std::size_t>(voiceCount); ++j)
        {
            dsp::LFOHelper& lfo = lfos[c][j];
            lfo.SetFrequency(speed);
            chunkLfoStart[c][j] = lfo.Value();
            // The phase goes to the chunk's end at once; Process works from the two stored values
            // and not from the LFO.
            lfo.phase += chunkLength * lfo.increment;
            chunkLfoEnd[c][j] = lfo.Value();
        }
}

void WhiteChorusDsp::Process(float* const* channels, std::size_t channelCount, std::uint32_t frames,
                             MemoryPool& scratch) noexcept
{
    const std::size_t count = std::min(channelCount, kChannels);
    // Without lines the block stays untouched, so neither mix nor trim applies.
    if (!hasLines || count == 0 || frames == 0)
        return;
    const std::int32_t n = Voices();
    const float g = EdgeGain(edge, n);
    const float voiceGain = 1.0f / std::sqrt(static_cast<float>(n));
    const float m = HeldInRange(mix, 0.0f, 1.0f);
    // Square roots keep the sum of the squared gains at 1: a mix of 0.25 gives 0.866 dry and 0.5
    // wet.
    const float dryGain = std::sqrt(1.0f - m);
    const float wetGain = std::sqrt(m);
    const float nyquist = 0.5f * sampleRate;

    MemoryPool::ScopedPosition position(scratch);
    std::array<float*, kChannels> dry{};
    // Processing is in place, so the input is copied first, unless the mix is fully wet. Every
    // scratch buffer is taken before a sample or a glide changes; a failed allocation thus leaves
    // the block as it came.
    if (dryGain > 0.0f)
        for (std::size_t c = 0; c < count; ++c)
        {
            dry[c] = scratch.AllocateArray<float>(frames);
            if (dry[c] == nullptr)
                return;
            std::copy_n(channels[c], frames, dry[c]);
        }
    float* low = scratch.AllocateArray<float>(kChunk);
    float* w = scratch.AllocateArray<float>(kChunk);
    float* read = scratch.AllocateArray<float>(kChunk);
    if (low == nullptr || w == nullptr || read == nullptr)
        return;
    for (std::size_t c = 0; c < count; ++c)
    {
        // Only the coefficients are renewed; the filter states run on between calls. Holding to
        // Nyquist keeps the ratio at 0.5 or less, so a tone of 22050 Hz acts as 16000 at a rate of
        // 32000.
        toneLowPass[c].c =
            OnePoleFilter::CoefficientFromFrequency(HeldInRange(tone, 0.0f, nyquist) / sampleRate);
        crossoverLowPass[c].c =
            OnePoleFilter::CoefficientFromFrequency(HeldInRange(crossover, 0.0f, nyquist) / sampleRate);
    }

    for (std::uint32_t offset = 0; offset < frames;)
    {
        if (chunkDone >= chunkLength)
            StartChunk(n);
        // A piece ends with the chunk or the block, whichever is first. With a chunk of 64 and
        // blocks of 48 frames, the first piece covers 0 to 0.75 of the way and the next call
        // finishes it with 16 samples.
        const std::uint32_t length = std::min(chunkLength - chunkDone, frames - offset);
        const double from = static_cast<double>(chunkDone) / static_cast<double>(chunkLength);
        const double to = static_cast<double>(chunkDone + length) / static_cast<double>(chunkLength);
        const auto along = [from, to](double a, double b, bool end)
        { return a + (b - a) * (end ? to : from); };
        // Whole-sample delays: while depth and speed stand still, both ends are equal and the tap
        // does not drift between samples.
        const double centre0 = std::floor(chunkD0);
        const double centre1 = std::floor(chunkD1);
        for (std::size_t c = 0; c < count; ++c)
        {
            float* x = channels[c] + offset;
            dsp::PhantomDelay& line = lines[c];
            crossoverLowPass[c].ProcessLowPass(x, low, length);
            line.Read(read, length, along(centre0, centre1, false), along(centre0, centre1, true));
            for (std::uint32_t i = 0; i < length; ++i)
                w[i] = (x[i] - low[i]) - g * read[i];
            toneLowPass[c].ProcessLowPass(w, w, length);
            // The voices must read after this. At 48000 Hz their delay can fall to 48 samples,
            // less than a 64-sample piece, so they may need samples written just now.
            line.Write(w, length);
            for (std::uint32_t i = 0; i < length; ++i)
                x[i] = g * w[i] + lowGain * low[i];
            for (std::int32_t j = 0; j < n; ++j)
            {
                const auto v = static_cast<std::size_t>(j);
                // The LFO swings around the centre delay by the amplitude, and as the centre is
                // the amplitude plus 1 ms, a voice never comes nearer than 1 ms.
                const double start = chunkD0 + chunkA0 * static_cast<double>(chunkLfoStart[c][v]);
                const double end = chunkD1 + chunkA1 * static_cast<double>(chunkLfoEnd[c][v]);
                line.Read(read, length, along(start, end, false), along(start, end, true));
                for (std::uint32_t i = 0; i < length; ++i)
                    x[i] += voiceGain * read[i];
            }
            line.Advance(length);
            // The state has taken in the whole piece sent to the line, so one test per piece is
            // enough. Only this channel is cleared.
            if (!std::isfinite(toneLowPass[c].s))
            {
                // A non-finite input would circulate through the centre tap for ever.
                line.Clear();
                toneLowPass[c].s = 0.0f;
                crossoverLowPass[c].s = 0.0f;
            }
        }
        chunkDone += length;
        offset += length;
    }

    if (dryGain > 0.0f)
        for (std::size_t c = 0; c < count; ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                channels[c][i] = channels[c][i] * wetGain + dry[c][i] * dryGain;
    // Applied after the mix, so it scales the dry part too; -12 dB gives a gain of about 0.25.
    if (trim != 0.0f)
    {
        const float gain = std::pow(10.0f, trim * 0.05f);
        for (std::size_t c = 0; c < count; ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                channels[c][i] *= gain;
    }
}
} // namespace vyr
