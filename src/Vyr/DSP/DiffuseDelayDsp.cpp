/*
 * Lays allpass stages out in a fixed block of memory and runs two channels through them sample by
 * sample. Prepare divides the block into two networks followed by two modulated lines and marks a
 * rebuild, which Process carries out before its first sample. For a sample, both channels'
 * previous outputs are rotated into the feedback, joined with the input, sent through the
 * wandering line and then through the stages in turn. Without memory, Process leaves the audio as
 * it is.
 */
#include "Vyr/DSP/DiffuseDelayDsp.h"

#include "Vyr/DSP/HeldValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyr
{
namespace
{
/** (2/pi)^spread. */
double SpreadRatio(float spread) noexcept
{
    // The constant is log2(2/pi), so a spread of 0 gives a ratio of 1 (equal stages) and a spread
    // of 1 about 0.6366.
    return std::exp2(-0.65149612947231872 * static_cast<double>(spread));
}

std::uint64_t RoundedLength(double length) noexcept
{
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::nearbyint(length)));
}
} // namespace

std::size_t DiffuseDelayDsp::StageCount(double total, float spread) noexcept
{
    const double r = SpreadRatio(spread);
    // Counting down makes the first count that passes the largest. The shortest stage is the last
    // term of a geometric series summing to total; at spread 0 the ratio is 1 and that formula
    // would be 0/0, hence the plain division. For 5512 samples at spread 1, nine stages would
    // leave a shortest of about 55 and eight leave about 87, so the result is 8.
    for (std::size_t k = kMaxStages; k >= 2; --k)
    {
        const double smallest = spread > 0.0f
                                    ? total * (1.0 - r) * std::pow(r, static_cast<double>(k - 1)) /
                                          (1.0 - std::pow(r, static_cast<double>(k)))
                                    : total / static_cast<double>(k);
        if (smallest > 64.0)
            return k;
    }
    return 1;
}

void DiffuseDelayDsp::StageLengths(double* lengths, std::size_t n, std::size_t channel, double total, float spread,
                                   float randomness) noexcept
{
    const double r = SpreadRatio(spread);
    if (spread > 0.0f)
    {
        lengths[n - 1] = total * (1.0 - r) / (1.0 - std::pow(r, static_cast<double>(n)));
        for (std::size_t k = n - 1; k > 0; --k)
            lengths[k - 1] = lengths[k] * r;
    }
    else
        std::fill_n(lengths, n, total / static_cast<double>(n));
    if (randomness > 0.0f)
    {
        // Seeded from the channel alone, so a rebuild with the same values repeats the same
        // lengths while the two channels differ.
        std::mt19937 generator(static_cast<std::uint32_t>(channel) * 1540483477u);
        double sum = 0.0;
        for (std::size_t k = 0; k < n; ++k)
        {
            const std::uint64_t lo = generator();
            const std::uint64_t hi = generator();
            // The 64 random bits become a number from -1 to 1, so a randomness of 0.5 scales a
            // stage by 0.5 to 1.5.
            const double u = static_cast<double>(lo | (hi << 32)) * 0x1p-63 - 1.0;
            lengths[k] *= 1.0 + static_cast<double>(randomness) * u;
            sum += lengths[k];
        }
        // The random factors changed the sum; scaling brings it back to total, so randomness does
        // not shift the delay.
        for (std::size_t k = 0; k < n; ++k)
            lengths[k] *= total / sum;
    }
}

std::uint64_t DiffuseDelayDsp::NetworkFloats() const noexcept
{
    // One second, and what rounding each of the 16 stages up can add.
    return static_cast<std::uint64_t>(sampleRate) + kMaxStages;
}

std::uint64_t DiffuseDelayDsp::ModLineFloats() const noexcept
{
    // A power of two lets the index wrap with a mask. A sixth of a second is the walk's longest
    // delay, at depth 20 and 0.1 Hz: 7350 samples at 44100 Hz, rounded up to 8192.
    return std::uint64_t{1} << static_cast<unsigned>(std::ceil(std::log2(sampleRate / 6.0f)));
}

std::size_t DiffuseDelayDsp::FloatsFor(float rate) noexcept
{
    if (!(rate > 64.0f))
        return 0;
    DiffuseDelayDsp probe;
    probe.sampleRate = rate;
    return static_cast<std::size_t>(2 * (probe.NetworkFloats() + probe.ModLineFloats()));
}

void DiffuseDelayDsp::Prepare(float rate, float* block) noexcept
{
    sampleRate = rate > 64.0f ? rate : 44100.0f;
    memory = rate > 64.0f ? block : nullptr;
    if (memory == nullptr)
        return;
    const std::uint64_t network = NetworkFloats();
    const std::uint64_t line = ModLineFloats();
    for (std::size_t c = 0; c < 2; ++c)
    {
        RandomWalkLine& m = modLines[c];
        m.buffer = memory + 2 * network + c * line;
        m.mask = line - 1;
        // Each line its own sequence, the same for every rendering.
        m.generator.seed(static_cast<std::uint32_t>(5489u + c));
    }
    rebuildPending = true;
    Reset();
}

void DiffuseDelayDsp::Reset() noexcept
{
    lastOutput[0] = lastOutput[1] = 0.0f;
    if (memory == nullptr)
        return;
    // Clears both networks whole, whatever the stage layout, so no rebuild is needed. The
    // generators are not seeded again, so the walk goes on in its sequence.
    std::fill_n(memory, static_cast<std::size_t>(2 * NetworkFloats()), 0.0f);
    for (std::size_t c = 0; c < 2; ++c)
    {
        for (Stage& s : chains[c])
        {
            s.index = 0;
            s.filter.s = 0.0f;
        }
        modLines[c].Clear();
    }
}

void DiffuseDelayDsp::RandomWalkLine::Clear() noexcept
{
    std::fill_n(buffer, static_cast<std::size_t>(mask + 1), 0.0f);
    writeIndex = 0;
    previousTarget = nextTarget = 0.0f;
    // Equal position and length make the next Process draw a target at once.
    segmentPosition = segmentLength = 0;
    smoother.s = 0.0f;
}

float DiffuseDelayDsp::DelaySeconds() const noexcept
{
    const float d = tempoSync ? delayTime * 59.999996f / tempo : delayTime;
    // Unsynced too: a time beyond 1 s would size stages past the network's memory.
    return HeldOr(d, kMinSeconds, kMaxSeconds, kMaxSeconds);
}

void DiffuseDelayDsp::Rebuild() noexcept
{
    rebuildPending = false;
    const auto total = static_cast<double>(static_cast<std::uint64_t>(DelaySeconds() * sampleRate));
    const float spread = HeldOr(timeSpread, 0.0f, 1.0f, 1.0f);
    const float random = HeldOr(randomness, 0.0f, 0.5f, 0.0f);
    stageCount = StageCount(total, spread);
    const std::uint64_t network = NetworkFloats();
    double lengths[kMaxStages];
    for (std::size_t c = 0; c < 2; ++c)
    {
        StageLengths(lengths, stageCount, c, total, spread, random);
        float* next = memory + c * network;
        float* const end = next + network;
        for (std::size_t k = 0; k < stageCount; ++k)
        {
            Stage& s = chains[c][k];
            // Stages lie end to end, each capped at what remains of its own channel's network.
            s.length = std::min<std::uint64_t>(RoundedLength(lengths[k]), static_cast<std::uint64_t>(end - next));
            s.length = std::max<std::uint64_t>(s.length, 1);
            s.buffer = next;
            s.index = 0;
            s.filter.s = 0.0f;
            std::fill_n(s.buffer, static_cast<std::size_t>(s.length), 0.0f);
            next += s.length;
        }
    }
}

float DiffuseDelayDsp::RandomWalkLine::Process(float x, float rate, float hertz, float depth) noexcept
{
    if (segmentPosition >= segmentLength)
    {
        // With a rate above 64 and at most 10 Hz a segment has at least 6 samples, so the division
        // by segmentLength below is never by zero. The old target becomes the new start, which
        // keeps the walk continuous.
        const float n = rate / hertz;
        segmentLength = static_cast<std::uint64_t>(n);
        previousTarget = nextTarget;
        // The constant times 2^32 is about 1/1200, so the target lies between 0 and depth * n /
        // 1200 samples: up to 735 at 44100 Hz, 1 Hz and depth 20.
        nextTarget = depth * 1.94025541e-13f * std::trunc(n) * static_cast<float>(generator());
        segmentPosition = 0;
    }
    const auto p = static_cast<float>(segmentPosition++);
    const float lin = previousTarget + (nextTarget - previousTarget) * p / static_cast<float>(segmentLength);
    const float d = smoother.s + (lin - smoother.s) * (1.0f - smoother.c);
    smoother.s = d;
    const auto k = static_cast<std::uint64_t>(std::floor(d));
    const float f = d - static_cast<float>(k);
    const std::uint64_t length = mask + 1;
    // Written before the read, so a delay of 0 returns x itself. For d = 2.25 the result is 0.75
    // of the sample two back plus 0.25 of the one three back.
    buffer[writeIndex] = x;
    const float a = buffer[(length + writeIndex - k) & mask];
    const float b = buffer[(length + writeIndex - k - 1) & mask];
    writeIndex = (writeIndex + 1) & mask;
    return a + (b - a) * f;
}

void DiffuseDelayDsp::Process(float* left, float* right, std::uint32_t frames) noexcept
{
    if (memory == nullptr)
        return;
    // Held: a rate of 0 would make the walk's segment endless, a feedback or mix above 1 a root of a negative.
    const float rate = HeldOr(modRate, 0.1f, 10.0f, 1.0f);
    const float depth = HeldOr(modDepth, 0.0f, 20.0f, 0.0f);
    const float smoothing = OnePoleFilter::CoefficientFromFrequency(2.0f * rate / sampleRate);
    modLines[0].smoother.c = modLines[1].smoother.c = smoothing;
    if (rebuildPending)
        Rebuild();
    const float fb = HeldOr(feedback, 0.0f, 1.0f, 0.0f);
    const float m = HeldOr(mix, 0.0f, 1.0f, 0.5f);
    const float inputGain = std::sqrt(1.0f - fb);
    const float dry = std::sqrt(1.0f - m);
    const float wet = std::sqrt(m);
    const float g = HeldOr(diffusion, 0.0f, 1.0f, 0.5f) * 0.618034f;
    const float cutoff = 20000.0f * (1.0f - HeldOr(damp, 0.0f, 1.0f, 0.0f)) / sampleRate;
    const float coefficient = OnePoleFilter::CoefficientFromFrequency(cutoff);
    const float k = 1.0f - coefficient;
    // A cross talk of 0.5 turns by 90 degrees, which swaps the channels and flips the sign of one;
    // a rotation adds no energy to the loop.
    const float theta = HeldOr(crossTalk, -1.0f, 1.0f, 0.0f) * 3.14159274f;
    const float ct = std::cos(theta);
    const float st = std::sin(theta);
    const float rows[2][2] = {{ct, st}, {-st, ct}};
    float* io[2] = {left, right};
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // Both are taken before the channel loop, since channel 0 overwrites its lastOutput before
        // channel 1 needs it.
        const float y0 = lastOutput[0];
        const float y1 = lastOutput[1];
        for (std::size_t j = 0; j < 2; ++j)
        {
            const float x = io[j][i] * inputGain;
            float o = (rows[j][0] * y0 + rows[j][1] * y1) * fb + x;
            o = modLines[j].Process(o, sampleRate, rate, depth);
            for (std::size_t n = 0; n < stageCount; ++n)
            {
                Stage& s = chains[j][n];
                // The slot is read before it is overwritten, which gives a delay of exactly length
                // samples; the low pass sits inside the recirculation, so repeats darken as they
                // go round.
                const float v = s.filter.s + (s.buffer[s.index] - s.filter.s) * k;
                s.filter.s = v;
                const float w = o - g * v;
                s.buffer[s.index] = w;
                s.index = s.index + 1 == s.length ? 0 : s.index + 1;
                o = g * w + v;
            }
            lastOutput[j] = o;
            io[j][i] = x * dry + o * wet;
        }
    }
}

std::int32_t DiffuseDelayDsp::GetTailLength() const noexcept
{
    const float fb = HeldOr(feedback, 0.0f, 1.0f, 0.0f);
    const float diff = HeldOr(diffusion, 0.0f, 1.0f, 0.5f);
    if (diff > 0.9f || fb > 0.9f)
        return -1;
    // -4.5 / log10(x) is the number of passes at gain x for a fall of 90 dB, about 15 at 0.5. Zero
    // is kept away from the logarithm.
    const double a = 1.0 + (fb > 0.0f ? -4.5 / std::log10(static_cast<double>(fb)) : 0.0);
    const double b = diff > 0.0f ? -4.5 / std::log10(static_cast<double>(diff)) : 0.0;
    const double tail = (a + b) * static_cast<double>(DelaySeconds()) * sampleRate;
    return tail < 2147483648.0 ? static_cast<std::int32_t>(tail) : -1;
}
} // namespace vyr
