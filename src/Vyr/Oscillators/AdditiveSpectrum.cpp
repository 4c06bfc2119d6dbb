/*
 * Computes, for one voice, which partials exist, where each unison voice places them and how loud
 * they are. Update is the entry point: it looks at the stale bits, rebuilds the marked tables and
 * lets each rebuild clear its own bit. The partial list comes first because its count bounds most
 * other loops, and its frequencies feed the unison rows and the filter. The amplitudes come last,
 * as the product of the weight tables. Settings are clamped where they are read, so the stored
 * fields may hold values outside their ranges.
 */
#include "Vyr/Oscillators/AdditiveSpectrum.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
/** ln 2 / 1200 as a float: cents to a linearised frequency ratio. */
constexpr float kCentsToRatio = 0.00057762268f;
constexpr float kHalfPi = 1.5707964f;

/** 1 / sqrt(x) as a reciprocal-square-root estimate refined by one Newton-Raphson step. */
float ReciprocalSqrt(float x) noexcept
{
    // The estimate alone is good to about 12 bits; the Newton-Raphson step roughly doubles that.
    // Callers pass positive values, since zero would give infinity times zero.
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return estimate * (1.5f - 0.5f * x * estimate * estimate);
}

} // namespace

float AdditiveSpectrum::QuantizedDissonance(float d) noexcept
{
    // nearbyint rounds halves to even in the default rounding mode.
    const float quarters = std::nearbyint(4.0f * d) / 4.0f;
    const float sixths = std::nearbyint(6.0f * d) / 6.0f;
    // For d = 0.3 the candidates are 0.25 and 0.3333; the second is nearer and is returned.
    return std::abs(quarters - d) < std::abs(sixths - d) ? quarters : sixths;
}

float AdditiveSpectrum::PartialFrequency(std::uint32_t k) const noexcept
{
    const float kf = static_cast<float>(k);
    const float unquantised = std::clamp(dissonance, 0.0f, 8.0f);
    const float d = quantizeDissonance ? QuantizedDissonance(unquantised) : unquantised;
    // A dissonance of 1 gives the harmonic series 1, 2, 3 and so on, and 0 puts all partials on
    // the fundamental.
    const float ratio = unquantised > 0.0f ? 1.0f + d * kf : 1.0f;
    float f = ratio * fundamental;
    const float stretched = std::clamp(stretch, 0.0f, 1.0f);
    // The stretch grows with k and leaves partial 0 alone: at full stretch partial 10 is raised by
    // sqrt(1.1), about 1.049.
    if (stretched > 0.0f)
        f = f * std::sqrt(kf * kf * (stretched * 0.001f) + 1.0f);
    const float shift = std::clamp(frequencyShift, 0.0f, 20000.0f);
    if (shift > 0.0f && sampleRate > 0.0f)
        f = f + shift / sampleRate;
    return f;
}

void AdditiveSpectrum::UpdatePartialList() noexcept
{
    // The old count tells whether the list grew. The other tables are filled only up to the count
    // of their last rebuild, so a longer list would expose old entries, while a shorter one needs
    // no refill.
    const std::uint32_t old = partialCount;
    partialCount = 0;
    const std::uint32_t limit = std::min(maxPartials, kMaxPartials);
    for (std::uint32_t k = 0; k < limit; ++k)
    {
        // The settings can only raise the frequency as k grows, so the first partial at half the
        // rate ends the list. A fundamental of 0.03 with dissonance 1 and no stretch or shift
        // keeps 16 partials: the 16th lies at 0.48, the 17th would be at 0.51.
        const float f = PartialFrequency(k);
        // Written so that a NaN stops the list too.
        if (!(f < 0.5f))
            break;
        partialFrequency[k] = f;
        ++partialCount;
    }
    // New entries must be filled in every table.
    if (partialCount > old)
        stale = kEverything;
    stale &= static_cast<std::uint8_t>(~kPartialList);
}

void AdditiveSpectrum::UpdateVoiceFrequencies() noexcept
{
    const std::int32_t voices = std::clamp(voiceCount, 1, kMaxVoices);
    const float cents = std::clamp(detune, 0.0f, 40.0f) * kCentsToRatio;
    const float beat = sampleRate > 0.0f ? std::clamp(beating, 0.0f, 10.0f) / sampleRate : 0.0f;
    for (std::int32_t j = 0; j < voices; ++j)
    {
        float* row = voiceFrequency[j];
        if (voices == 1)
        {
            std::copy(partialFrequency, partialFrequency + partialCount, row);
            continue;
        }
        // The voices sit at m = -1, 0, 1 for three and m = -1, 1 for two. Halving the beat for two
        // voices keeps neighbours exactly one beat apart in both cases. Detune scales with each
        // partial's frequency, while the beat is the same offset for all partials.
        const float m = voices == 3 ? static_cast<float>(j - 1) : static_cast<float>(2 * j - 1);
        const float spread = voices == 3 ? m * beat : m * 0.5f * beat;
        for (std::uint32_t k = 0; k < partialCount; ++k)
            row[k] = partialFrequency[k] * (1.0f + cents * m) + spread;
    }
    stale &= static_cast<std::uint8_t>(~kVoiceFrequencies);
}

void AdditiveSpectrum::UpdateSlopeWeights() noexcept
{
    const float s = std::clamp(slope, -1.0f, 1.0f);
    // The weight is (k + 1)^(s - 1): for the fourth partial, slope 1 gives 1, slope 0 gives 1/4
    // and slope -1 gives 1/16.
    for (std::uint32_t k = 0; k < partialCount; ++k)
        slopeWeight[k] = s == 1.0f ? 1.0f
                                   : static_cast<float>(std::pow(static_cast<double>(k + 1),
                                                                 static_cast<double>(s) - 1.0));
    stale &= static_cast<std::uint8_t>(~kSlopeWeights);
}

void AdditiveSpectrum::UpdateEvenOddWeights() noexcept
{
    const float e = std::clamp(evenOdd, -1.0f, 1.0f);
    for (std::uint32_t k = 0; k < partialCount; ++k)
    {
        // Parity is that of the one-based harmonic number, so the fundamental counts as odd. The
        // cap at 1 means a balance only attenuates: 0.25 gives even harmonics 0.75 and leaves odd
        // ones at 1.
        const bool even = (k + 1) % 2 == 0;
        evenOddWeight[k] = std::min(1.0f, even ? 1.0f - e : 1.0f + e);
    }
    stale &= static_cast<std::uint8_t>(~kEvenOddWeights);
}

void AdditiveSpectrum::UpdateCombWeights() noexcept
{
    const float theta = std::clamp(combFrequency, 0.0f, 1.0f) * kHalfPi;
    const float depth = std::clamp(combDepth, -1.0f, 1.0f);
    for (std::uint32_t k = 0; k < partialCount; ++k)
    {
        // Depth 0 gives 1 everywhere in either branch. With combFrequency 1 the angle advances a
        // quarter turn per harmonic, so depth 1 removes the odd harmonics and depth -1 the even
        // ones.
        const float angle = static_cast<float>(k + 1) * theta;
        combWeight[k] = depth >= 0.0f ? std::abs(depth * std::cos(angle) + (1.0f - depth))
                                      : std::abs((1.0f + depth) - depth * std::sin(angle));
    }
    stale &= static_cast<std::uint8_t>(~kCombWeights);
}

void AdditiveSpectrum::UpdateShiftWeights() noexcept
{
    // The whole table is filled, whatever partialCount is, because each harmonic adds to slots
    // above its own. The sums need a cleared table.
    std::fill(shiftWeight, shiftWeight + kMaxPartials, 0.0f);
    const float b = std::exp2(std::clamp(harmonicShift, 0.0f, 48.0f) / 12.0f);
    for (std::uint32_t j = 1; j <= kMaxPartials; ++j)
    {
        // Harmonic j moves to slot j * b - 1, and its weight is divided linearly between the two
        // nearest slots. A ratio of 1.5 sends harmonic 1 to 0.5, half each to slots 0 and 1;
        // twelve semitones fill only slots 1, 3, 5 and so on.
        const float c = static_cast<float>(j) * b - 1.0f;
        const float whole = std::floor(c);
        // The range is tested before the conversion to an unsigned index; the negated comparison
        // also rejects NaN.
        if (!(whole >= 0.0f) || whole > static_cast<float>(kMaxPartials - 1))
            continue;
        const auto i = static_cast<std::uint32_t>(whole);
        const float fraction = c - whole;
        shiftWeight[i] += 1.0f - fraction;
        // The last slot has no upper neighbour: without the shift it still gets its full weight.
        if (i + 1 < kMaxPartials)
            shiftWeight[i + 1] += fraction;
    }
    stale &= static_cast<std::uint8_t>(~kShiftWeights);
}

float AdditiveSpectrum::FilterGain(std::int32_t type, float frequency, float cutoff, float q, float order) noexcept
{
    const float x = frequency / cutoff;
    const float n = order;
    if (type >= 0 && type <= 2)
    {
        const float power = std::pow(x, 2.0f * n);
        // Far above the cutoff the power overflows; the magnitudes there are their limits.
        if (!std::isfinite(power))
            return type == 2 ? 1.0f : 0.0f;
        // At the cutoff x is 1, so all three of these types give about 0.707, whatever the order;
        // q plays no part here.
        const float r = ReciprocalSqrt(1.0f + power);
        if (type == 0)
            return r;
        if (type == 1)
            return std::pow(x, n * 0.5f) * r;
        return std::pow(x, n) * r;
    }
    if (type >= 3 && type <= 5)
    {
        // The floor keeps s above zero for order 0, where -2 / s would divide by zero.
        const float h = std::max(n * 0.5f, 0.1f);
        const float s = h * ReciprocalSqrt(h);
        const float u = std::pow(x, 2.0f * s);
        // At the cutoff u is 1 and d equals r, so the gain is r^(-s/2), which is q for all three
        // types.
        const float r = std::pow(q, -2.0f / s);
        const float d = 1.0f + (r - 2.0f) * u + u * u;
        const float numerator = type == 3 ? 1.0f : type == 4 ? u : u * u;
        return std::pow(numerator / d, s * 0.5f);
    }
    return 0.0f;
}

void AdditiveSpectrum::UpdateFilterGains() noexcept
{
    const float cutoffHz = std::clamp(cutoff, 20.0f, 20000.0f);
    const float normalised = sampleRate > 0.0f ? cutoffHz / sampleRate : 1.0f;
    const float resonance = std::clamp(q, 0.5f, 100.0f);
    const float order = std::clamp(filterOrder, 0.0f, 8.0f);
    for (std::uint32_t k = 0; k < partialCount; ++k)
    {
        const float gain = FilterGain(filterType, partialFrequency[k], normalised, resonance, order);
        // A NaN or infinity would spread through the amplitude product, so such a partial is
        // silenced instead.
        filterGain[k] = std::isfinite(gain) ? gain : 0.0f;
    }
    stale &= static_cast<std::uint8_t>(~kFilterGains);
}

void AdditiveSpectrum::UpdateAmplitudes() noexcept
{
    for (std::uint32_t k = 0; k < partialCount; ++k)
        amplitude[k] = evenOddWeight[k] * slopeWeight[k] * shiftWeight[k] * combWeight[k] * filterGain[k];
    // Overrides all five weights, for example when a harmonic shift of twelve semitones has
    // emptied slot 0.
    if (partialCount > 0 && keepBass)
        amplitude[0] = 1.0f;
    stale &= static_cast<std::uint8_t>(~kAmplitudes);
}

void AdditiveSpectrum::Update() noexcept
{
    // Runs before the other bits are tested because a longer list sets them all. Rebuilding a
    // weight table does not mark the amplitudes, so whoever marks a weight stale must mark
    // kAmplitudes with it.
    if ((stale & kPartialList) != 0)
        UpdatePartialList();
    if ((stale & kVoiceFrequencies) != 0)
        UpdateVoiceFrequencies();
    if ((stale & kSlopeWeights) != 0)
        UpdateSlopeWeights();
    if ((stale & kEvenOddWeights) != 0)
        UpdateEvenOddWeights();
    if ((stale & kCombWeights) != 0)
        UpdateCombWeights();
    if ((stale & kShiftWeights) != 0)
        UpdateShiftWeights();
    if ((stale & kFilterGains) != 0)
        UpdateFilterGains();
    // Amplitudes are recomputed only with partials to weigh; the bit stays for when there are some.
    if ((stale & kAmplitudes) != 0 && partialCount > 0)
        UpdateAmplitudes();
}
} // namespace vyr
