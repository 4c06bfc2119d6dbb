#include "Vyr/Effects/Dynamics/BrickwallLimiterCore.h"

#include "Vyr/DSP/Vector/VectorElementwise.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Utils/LevelMaths.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
void BrickwallLimiterCore::Attach(float* memory, std::uint32_t channels) noexcept
{
    channelCount = memory != nullptr ? channels : 0;
    window = channelCount > 0 ? memory : nullptr;
    rings = channelCount > 0 ? memory + kWindowLength : nullptr;
    lines = channelCount > 0 ? rings + static_cast<std::size_t>(channelCount) * kRingLength : nullptr;
    Reset();
}

void BrickwallLimiterCore::SetSampleRate(float rate) noexcept
{
    sampleRate = rate;
    const float whole = std::trunc(rate);
    envelopeDecay =
        whole >= 1.0f ? static_cast<float>(std::exp2(-101.17787 / static_cast<double>(whole))) : 0.0f;
    configuredValid = false;
}

void BrickwallLimiterCore::Reset() noexcept
{
    envelope = 0.0f;
    currentGain = 1.0f;
    inputIndex = 0;
    outputIndex = 0;
    if (channelCount == 0)
        return;
    VecFill(kWindowLength, window, 1.0f);
    VecFill(static_cast<std::size_t>(channelCount) * (kRingLength + kWindowLength), rings, 0.0f);
}

void BrickwallLimiterCore::Configure(const Settings& s) noexcept
{
    if (configuredValid && s.thresholdDb == configured.thresholdDb && s.marginDb == configured.marginDb &&
        s.releaseMs == configured.releaseMs)
        return;
    configured = s;
    configuredValid = true;
    const float threshold = HeldInRange(s.thresholdDb, -20.0f, 0.0f);
    const float margin = HeldInRange(s.marginDb, -5.0f, 0.0f);
    const float release = HeldInRange(s.releaseMs, 10.0f, 500.0f);
    thresholdGain = DecibelsToGain(threshold);
    outputGain = DecibelsToGain(margin - threshold);
    releaseCoefficient =
        sampleRate > 0.0f ? static_cast<float>(std::exp(-1000.0 / (0.5 * release * sampleRate))) : 0.0f;
    releaseComplement = 1.0f - releaseCoefficient;
}

void BrickwallLimiterCore::Process(float* const* channels, std::uint32_t count, std::uint32_t frames,
                                   const Settings& settings) noexcept
{
    // Rings and lines exist for the channels at Attach: a bus that gained channels since passes the others
    // unchanged.
    const std::uint32_t n = std::min(count, channelCount);
    if (n == 0 || frames == 0)
        return;
    Configure(settings);
    const float mix = HeldInRange(settings.mix, 0.0f, 1.0f);
    const float decay = envelopeDecay;
    float e = envelope;
    float gain = currentGain;
    for (std::uint32_t t = 0; t < frames; ++t)
    {
        const std::uint32_t written = inputIndex;
        inputIndex = inputIndex + 1 == kRingLength ? 0 : inputIndex + 1;
        float peak = 0.0f;
        for (std::uint32_t c = 0; c < n; ++c)
        {
            float* ring = rings + static_cast<std::size_t>(c) * kRingLength;
            ring[written] = channels[c][t];
            peak = std::max(peak, std::abs(ring[inputIndex]));
        }
        e = std::max(peak, e * decay);
        // A non-finite input would hold the envelope (and so the gain) at NaN for good: it restarts instead.
        if (!std::isfinite(e))
            e = 0.0f;
        const float target = e >= thresholdGain ? thresholdGain / e : 1.0f;
        VecClipAbove(kWindowLength, window, target);
        const float held = window[outputIndex];
        window[outputIndex] = 1.0f;
        gain = held >= gain ? std::min(held, gain * releaseCoefficient + releaseComplement) : held;

        const std::uint32_t stored = outputIndex;
        outputIndex = outputIndex + 1 == kWindowLength ? 0 : outputIndex + 1;
        const float factor = (gain * outputGain - 1.0f) * mix + 1.0f;
        for (std::uint32_t c = 0; c < n; ++c)
        {
            const float* ring = rings + static_cast<std::size_t>(c) * kRingLength;
            float* line = lines + static_cast<std::size_t>(c) * kWindowLength;
            line[stored] = ring[inputIndex];
            channels[c][t] = line[outputIndex] * factor;
        }
    }
    envelope = e;
    currentGain = gain;
}
} // namespace vyr
