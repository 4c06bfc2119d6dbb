/*
 * Draws a seeded set of junction lengths and gains for each channel, hands it to that channel's
 * allpass line and blends the line's output with the input in place. Prepare attaches the memory
 * and marks a rebuild, which the next Process performs before touching audio. A rebuild computes
 * the set when its key differs from the last one and otherwise reuses the stored one. Until
 * Prepare has supplied memory there are no channels and Process changes no audio.
 */
#include "Vyr/DSP/DiffuseDelayNestedDsp.h"

#include "Vyr/DSP/HeldValue.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vyr
{
namespace
{
/** Two 32-bit draws as one 64-bit number over 2^64: uniform in [0, 1). */
double DrawUnit(std::mt19937& generator) noexcept
{
    // Two statements fix the order of the draws, which a single expression would leave open.
    const std::uint64_t first = generator();
    const std::uint64_t second = generator();
    return static_cast<double>(first + (second << 32)) * 0x1p-64;
}

std::uint32_t LineLength(float sampleRate) noexcept
{
    return static_cast<std::uint32_t>(sampleRate) + 10;
}
} // namespace

std::size_t DiffuseDelayNestedDsp::FloatsFor(std::size_t channels, float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return 0;
    return std::min(channels, kMaxChannels) * LineLength(sampleRate);
}

double DiffuseDelayNestedDsp::ShapeValue(std::int32_t shape, double x, float curve) noexcept
{
    switch (std::clamp<std::int32_t>(shape, kRamp, kParametric))
    {
    case kUniform:
        return 1.0;
    case kExp:
        return std::pow(10.0, 2.5 * x - 2.5);
    case kRampDown:
        return 1.0 - x;
    case kParabolic:
        return (4.0 - 4.0 * x) * x;
    case kInverseParabolic:
        return (4.0 * x - 4.0) * x + 1.0;
    case kParametric:
    {
        // A curve of 0 would give 0/0, so it falls back to the ramp. At x = 0.5 a curve of 1 gives
        // about 0.0067 and a curve of -1 about 0.9933.
        const double z = static_cast<double>(HeldOr(curve, -1.0f, 1.0f, 0.0f)) * 10.0;
        return z == 0.0 ? x : (std::exp(x * z) - 1.0) / (std::exp(z) - 1.0);
    }
    default:
        return x;
    }
}

float DiffuseDelayNestedDsp::DelaySeconds() const noexcept
{
    const float d = tempoSync ? delayTime * 59.999996f / tempo : delayTime;
    return HeldOr(d, kMinSeconds, kMaxSeconds, kMaxSeconds);
}

void DiffuseDelayNestedDsp::ComputeTaps(std::size_t channel, double* lengths, double* gains) const noexcept
{
    const auto total = static_cast<double>(static_cast<std::int64_t>(DelaySeconds() * sampleRate));
    // A spread of 0 would make the gains' scale infinite, a diffusion above 1 the junctions gain.
    const double spread = HeldOr(timeSpread, 0.1f, 1.0f, 1.0f);
    const double level = HeldOr(diffusion, 0.0f, 0.9f, 0.1f);
    const std::int32_t s = std::clamp<std::int32_t>(seed, 0, 100);

    std::mt19937 positions(static_cast<std::uint32_t>(s) + static_cast<std::uint32_t>(channel));
    // The junctions share the last c samples of the delay; the rest goes ahead of the first one.
    const double c = spread * total;
    double draws[kJunctions];
    double sum = 0.0;
    for (double& r : draws)
    {
        // A draw lies between 32 and c / 8, twice the even spacing: at 2205 samples and spread 1,
        // up to about 275.6. Scaling by c / sum then makes the draws fill c.
        r = 32.0 + DrawUnit(positions) * (c / 8.0 - 32.0);
        sum += r;
    }
    for (std::size_t k = 0; k < kJunctions; ++k)
        lengths[k] = std::max(1.0, std::round(draws[k] * c / sum));
    lengths[0] += total - c;

    // The user's seed has no part here, so a new seed moves the junctions but keeps their signs.
    std::mt19937 signs(static_cast<std::uint32_t>(channel) + 1u);
    double lengthSum = 0.0;
    for (std::size_t k = 0; k < kJunctions; ++k)
        lengthSum += lengths[k];
    // Maps the cumulative length to 0..1 over the spread part alone. With 1000 samples in all and
    // a spread of 0.5, a is -500 and b is 1/500, so a junction at 750 gets x = 0.5 and the last
    // one gets 1.
    const double a = (spread - 1.0) * lengthSum;
    const double b = 1.0 / (spread * lengthSum);
    double cumulative = 0.0;
    for (std::size_t k = 0; k < kJunctions; ++k)
    {
        double sign = DrawUnit(signs) < 0.5 ? 1.0 : -1.0;
        if (k % 2 == 1)
            sign = -sign;
        cumulative += lengths[k];
        gains[k] = sign * level * ShapeValue(shape, (a + cumulative) * b, curve);
    }
}

void DiffuseDelayNestedDsp::Prepare(std::size_t channels, float rate, float* memory) noexcept
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    channelCount = memory != nullptr ? std::min(channels, kMaxChannels) : 0;
    const std::uint32_t each = LineLength(sampleRate);
    for (std::size_t c = 0; c < kMaxChannels; ++c)
    {
        lines[c].Attach(c < channelCount ? memory + c * each : nullptr, each);
        lines[c].SetFadeLength(static_cast<std::uint32_t>(0.1f * sampleRate));
    }
    rebuildPending = true;
}

void DiffuseDelayNestedDsp::Reset() noexcept
{
    for (std::size_t c = 0; c < channelCount; ++c)
        lines[c].Clear();
}

DiffuseDelayNestedDsp::TapKey DiffuseDelayNestedDsp::CurrentKey() const noexcept
{
    // The raw settings go in, so a NaN among them never compares equal and forces a new
    // computation. The default key's -1 seconds matches no held delay, so the first rebuild
    // computes too.
    return TapKey{DelaySeconds(), sampleRate, timeSpread, diffusion, seed, shape, curve, channelCount};
}

void DiffuseDelayNestedDsp::Rebuild() noexcept
{
    rebuildPending = false;
    // Every block asks again; seeding the generators anew is the costly part, and the same values give the
    // same junctions.
    const TapKey key = CurrentKey();
    if (!(key == computedKey))
    {
        for (std::size_t c = 0; c < channelCount; ++c)
            ComputeTaps(c, computedLengths[c], computedGains[c]);
        computedKey = key;
    }
    // Handed over even when the key matched, since Prepare may have attached the lines anew.
    for (std::size_t c = 0; c < channelCount; ++c)
        lines[c].SetTaps(computedLengths[c], computedGains[c]);
}

void DiffuseDelayNestedDsp::Process(float* const* channels, std::size_t count, std::uint32_t frames) noexcept
{
    if (rebuildPending)
        Rebuild();
    const float m = HeldOr(mix, 0.0f, 1.0f, 1.0f);
    constexpr std::size_t kPiece = 256;
    float wet[2][kPiece];
    const std::size_t used = std::min(count, channelCount);
    // Channels in pairs: the lines of a pair fade together, and their fades then run side by side.
    for (std::size_t c = 0; c < used; c += 2)
    {
        const std::size_t together = std::min<std::size_t>(2, used - c);
        for (std::uint32_t done = 0; done < frames;)
        {
            const std::size_t n = std::min<std::size_t>(kPiece, frames - done);
            // The line works on a copy, as the blend below still needs the dry samples.
            for (std::size_t j = 0; j < together; ++j)
                std::copy_n(channels[c + j] + done, n, wet[j]);
            if (together == 2)
                NestedAllpassLine::ProcessPair(lines[c], lines[c + 1], wet[0], wet[1], n);
            else
                lines[c].Process(wet[0], n);
            for (std::size_t j = 0; j < together; ++j)
            {
                float* x = channels[c + j] + done;
                for (std::size_t i = 0; i < n; ++i)
                    x[i] += (wet[j][i] - x[i]) * m;
            }
            done += static_cast<std::uint32_t>(n);
        }
    }
}

std::int32_t DiffuseDelayNestedDsp::GetTailLength() const noexcept
{
    if (diffusion > 0.9f || std::isnan(diffusion))
        return -1;
    // A diffusion of 0.1 gives 10 + 45 = 55 delays, or 121275 samples for 0.05 s at 44100 Hz. At 0
    // or below the logarithm is avoided and ten delays remain.
    const double k = diffusion > 0.0f ? 10.0 - 45.0 / std::log10(static_cast<double>(diffusion)) : 10.0;
    const double tail = static_cast<double>(DelaySeconds()) * k * sampleRate;
    return tail < 2147483648.0 ? static_cast<std::int32_t>(tail) : -1;
}
} // namespace vyr
