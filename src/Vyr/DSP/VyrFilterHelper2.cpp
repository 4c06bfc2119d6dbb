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
            const float square = (1.0f + p) * (1.0f + p);
            f = p < 0.0f ? 0.3f * square * square : 0.995f * p * p + 0.005f;
        }
        else
        {
            const float g = BipolarCutoffTable::Lookup(p);
            f = p < 0.0f && g <= 0.0f ? 1.0f : g;
        }
        if (!(f >= 0.001f))
            f = 0.001f;
        if (f > 0.999f)
            f = 0.999f;
        cutoff = 22050.0f * f;
        q = 24.0f * resonance + 1.0f;
        return;
    }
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
            const float weight = static_cast<float>(kFadeLength - (fadeCount - i)) / kFadeLength;
            data[i] =
                fadingOut ? data[i] + (dry[i] - data[i]) * weight : dry[i] + (data[i] - dry[i]) * weight;
        }
    }
}

void VyrFilterHelper2::Process(float* const* buffers, std::int32_t n) noexcept
{
    std::int32_t start = 0;
    while (start < n)
    {
        const std::int32_t remaining = n - start;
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
        {
            for (std::int32_t c = 0; c < channels; ++c)
                sections[static_cast<std::size_t>(c)].Process(buffers[c] + start,
                                                              static_cast<std::size_t>(chunk));
        }
        fresh = false;
        start += chunk;
    }
}
} // namespace vyr
