/*
 * Runs one biquad section per channel and hides changes of filter type behind a fade through the
 * dry signal. The setters only store a value and mark it dirty; Process picks it up between
 * chunks, at once when the side stays the same, otherwise after fading the old filter out.
 * ComputeCutoff turns the settings into cutoff and Q, from which UpdateCoefficients designs one
 * set for all sections. Init comes first, then Prepare, since without channels and a rate no
 * coefficients are made.
 */
#include "Vyr/DSP/VyrFilterHelper2.h"

#include "Vyr/DSP/BipolarCutoffTable.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
void VyrFilterHelper2::Init()
{
    BipolarCutoffTable::Init();
    sections.fill(BiquadState{});
    fadePhase = 0;
    fadeCount = 0;
    channels = 0;
    mode = 0;
    sampleRate = 0.0f;
    position = 0.0f;
    appliedPosition = 0.0f;
    resonance = 0.0f;
    dirty = false;
    fresh = false;
}

void VyrFilterHelper2::SetMode(std::int32_t value) noexcept
{
    mode = value;
    dirty = true;
}

void VyrFilterHelper2::SetPosition(float value) noexcept
{
    position = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
    dirty = true;
}

void VyrFilterHelper2::SetResonance(float value) noexcept
{
    resonance = std::isnan(value) ? 0.0f : value;
    dirty = true;
}

void VyrFilterHelper2::Prepare(std::int32_t channelCount, float rate) noexcept
{
    channels = std::clamp(channelCount, 0, kMaxChannels);
    sampleRate = rate;
    dirty = true;
    fresh = true;
    // Comes after channels is set, because only the sections in use are cleared.
    ResetSections();
}

void VyrFilterHelper2::ResetSections() noexcept
{
    for (std::int32_t i = 0; i < channels; ++i)
        sections[static_cast<std::size_t>(i)].ResetState();
}

void VyrFilterHelper2::ComputeCutoff(float& cutoff, float& q) const noexcept
{
    const float p = position;
    if (mode == 1 || mode == 2)
    {
        float f = 0.0f;
        if (mode == 1)
        {
            // Position -0.5 gives 0.3 x 0.5^4 = 0.01875, a low-pass at 413 Hz; +0.5 gives 0.25375,
            // a high-pass at 5,595 Hz.
            const float square = (1.0f + p) * (1.0f + p);
            f = p < 0.0f ? 0.3f * square * square : 0.995f * p * p + 0.005f;
        }
        else
        {
            const float g = BipolarCutoffTable::Lookup(p);
            f = p < 0.0f && g <= 0.0f ? 1.0f : g;
        }
        // Written negated so that a NaN also ends at 0.001, which is 22.05 Hz.
        if (!(f >= 0.001f))
            f = 0.001f;
        if (f > 0.999f)
            f = 0.999f;
        cutoff = 22050.0f * f;
        q = 24.0f * resonance + 1.0f;
        return;
    }
    // Any other mode: 20 Hz rising to 22,050 Hz as the exponent reaches 10.106563. Position -0.5
    // gives 20 x 2^5.053, about 664 Hz.
    cutoff = 20.0f * std::exp2(10.106563f * (p < 0.0f ? 1.0f + p : p));
    q = 11.283f * resonance + 0.717f;
}

void VyrFilterHelper2::UpdateCoefficients() noexcept
{
    if (channels == 0 || sampleRate == 0.0f || !dirty)
        return;
    float cutoff = 0.0f;
    float q = 1.0f;
    ComputeCutoff(cutoff, q);
    // Kept below half the rate: the designers would hand back a pass-through or silence above it.
    const float normalised = std::min(cutoff / sampleRate, 0.49f);
    // Within 0.001 of the centre these defaults are used as they are, the pass-through. The limits
    // match SideOf, so a change of side and a change of filter type are the same thing.
    BiquadCoefficients coefficients;
    if (position > 0.001f)
        coefficients = MakeHighPassCoefficients(normalised, q);
    else if (position < -0.001f)
        coefficients = MakeLowPassCoefficients(normalised, q);
    for (std::int32_t i = 0; i < channels; ++i)
        sections[static_cast<std::size_t>(i)].SetCoefficients(coefficients);
    appliedPosition = position;
    dirty = false;
}

// Mixes each channel's filtered signal with a dry copy taken before the section overwrites it. The
// length must be at most fadeCount, which keeps it within dry and the weight below 1.
void VyrFilterHelper2::Fade(float* const* buffers, std::int32_t start, std::int32_t length,
                            bool fadingOut) noexcept
{
    float dry[kFadeLength];
    for (std::int32_t c = 0; c < channels; ++c)
    {
        float* data = buffers[c] + start;
        VecCopy(static_cast<std::size_t>(length), data, dry);
        sections[static_cast<std::size_t>(c)].Process(data, static_cast<std::size_t>(length));
        for (std::int32_t i = 0; i < length; ++i)
        {
            // fadeCount is what was left before this chunk, so a fade split across calls carries
            // on: after 100 samples 28 are left and the weight starts at 100/128.
            const float weight = static_cast<float>(kFadeLength - (fadeCount - i)) / kFadeLength;
            data[i] =
                fadingOut ? data[i] + (dry[i] - data[i]) * weight : dry[i] + (data[i] - dry[i]) * weight;
        }
    }
}

bool VyrFilterHelper2::PassesThrough() const noexcept
{
    if (dirty || fadePhase != 0)
        return false;
    for (std::int32_t c = 0; c < channels; ++c)
        if (!sections[static_cast<std::size_t>(c)].PassesThrough())
            return false;
    return true;
}

void VyrFilterHelper2::ProcessSections(float* const* buffers, std::int32_t start, std::int32_t n) noexcept
{
    // Channels in pairs: each section's recursion waits on its last output, so two interleaved hide each
    // other's latency. The arithmetic per channel is BiquadState::Process's.
    std::int32_t c = 0;
    for (; c + 1 < channels; c += 2)
    {
        BiquadState& left = sections[static_cast<std::size_t>(c)];
        BiquadState& right = sections[static_cast<std::size_t>(c + 1)];
        // "Off" (the centre) is the identity: its recursion would only wait on itself.
        if (left.PassesThrough() && right.PassesThrough())
            continue;
        // The loop below reads the coefficients once and holds them for all n samples, so a pair
        // with a section still smoothing goes through Process instead.
        if (left.smoothing || right.smoothing)
        {
            left.Process(buffers[c] + start, static_cast<std::size_t>(n));
            right.Process(buffers[c + 1] + start, static_cast<std::size_t>(n));
            continue;
        }
        const auto b0 = static_cast<float>(left.coefficients.b0);
        const auto b1 = static_cast<float>(left.coefficients.b1);
        const auto b2 = static_cast<float>(left.coefficients.b2);
        const auto a1 = static_cast<float>(left.coefficients.a1);
        const auto a2 = static_cast<float>(left.coefficients.a2);
        const auto rb0 = static_cast<float>(right.coefficients.b0);
        const auto rb1 = static_cast<float>(right.coefficients.b1);
        const auto rb2 = static_cast<float>(right.coefficients.b2);
        const auto ra1 = static_cast<float>(right.coefficients.a1);
        const auto ra2 = static_cast<float>(right.coefficients.a2);
        float* l = buffers[c] + start;
        float* r = buffers[c + 1] + start;
        float l1 = left.s1;
        float l2 = left.s2;
        float r1 = right.s1;
        float r2 = right.s2;
        for (std::int32_t i = 0; i < n; ++i)
        {
            const float xl = l[i];
            const float xr = r[i];
            const float yl = b0 * xl + l1;
            const float yr = rb0 * xr + r1;
            // The first memory takes the second's old value, so it must be updated before the
            // second is overwritten.
            l1 = b1 * xl + l2 - a1 * yl;
            r1 = rb1 * xr + r2 - ra1 * yr;
            l2 = b2 * xl - a2 * yl;
            r2 = rb2 * xr - ra2 * yr;
            l[i] = yl;
            r[i] = yr;
        }
        left.s1 = l1;
        left.s2 = l2;
        right.s1 = r1;
        right.s2 = r2;
    }
    for (; c < channels; ++c)
        if (!sections[static_cast<std::size_t>(c)].PassesThrough())
            sections[static_cast<std::size_t>(c)].Process(buffers[c] + start, static_cast<std::size_t>(n));
}

void VyrFilterHelper2::Process(float* const* buffers, std::int32_t n) noexcept
{
    std::int32_t start = 0;
    while (start < n)
    {
        const std::int32_t remaining = n - start;
        // A change during a fade waits: one made while fading out is read when that fade ends, one
        // made while fading in is taken up once it is over.
        if (dirty && fadePhase == 0)
        {
            if (fresh || SideOf(appliedPosition) == SideOf(position))
                UpdateCoefficients();
            else
            {
                fadePhase = 1;
                fadeCount = kFadeLength;
            }
        }
        // A side change at the start of a block of 300 samples runs as chunks of 128 fading out,
        // 128 fading in and 44 plain.
        std::int32_t chunk = remaining;
        if (fadePhase != 0)
        {
            chunk = std::min(fadeCount, remaining);
            Fade(buffers, start, chunk, fadePhase == 1);
            fadeCount -= chunk;
            if (fadeCount == 0)
            {
                if (fadePhase == 1)
                {
                    // The output is all but dry here, so the history can be cleared and the
                    // coefficients switched without a click; phase 2 starts from weight 0.
                    ResetSections();
                    UpdateCoefficients();
                    fadePhase = 2;
                    fadeCount = kFadeLength;
                }
                else
                    fadePhase = 0;
            }
        }
        else
            ProcessSections(buffers, start, chunk);
        // Cleared after the first chunk, so later side changes fade.
        fresh = false;
        start += chunk;
    }
}
} // namespace vyr
