/*
 * Runs a biquad or a one-pole high-pass on each channel's buffer, in place, for as many channels
 * as Resize last set. Process works on local copies of a channel's states and stores them back
 * after the block, so consecutive blocks join without a break. Reset clears the states but keeps
 * coefficients and channel count.
 */
#include "Vyr/DSP/FilterBanks.h"

#include <algorithm>

namespace vyr
{
void BiquadBank::Resize(std::size_t channels) noexcept
{
    count = std::min(channels, kMaxBankChannels);
}

void BiquadBank::Reset() noexcept
{
    std::fill(s1.begin(), s1.end(), 0.0f);
    std::fill(s2.begin(), s2.end(), 0.0f);
}

void BiquadBank::SetCoefficients(std::size_t channel, const BiquadCoefficients& c) noexcept
{
    b0[channel] = static_cast<float>(c.b0);
    b1[channel] = static_cast<float>(c.b1);
    b2[channel] = static_cast<float>(c.b2);
    a1[channel] = static_cast<float>(c.a1);
    a2[channel] = static_cast<float>(c.a2);
}

void BiquadBank::Process(float* const* channels, std::size_t frames) noexcept
{
    for (std::size_t k = 0; k < count; ++k)
    {
        float* x = channels[k];
        float z1 = s1[k];
        float z2 = s2[k];
        for (std::size_t i = 0; i < frames; ++i)
        {
            const float in = x[i];
            const float y = b0[k] * in + z1;
            // z1 takes the old z2, so it must be updated before z2 is overwritten.
            z1 = b1[k] * in + z2 - a1[k] * y;
            z2 = b2[k] * in - a2[k] * y;
            x[i] = y;
        }
        s1[k] = z1;
        s2[k] = z2;
    }
}

void OnePoleHighPassBank::Resize(std::size_t channels) noexcept
{
    count = std::min(channels, kMaxBankChannels);
}

void OnePoleHighPassBank::Reset() noexcept
{
    std::fill(states.begin(), states.end(), 0.0f);
}

void OnePoleHighPassBank::Process(float* const* channels, std::size_t frames) noexcept
{
    for (std::size_t k = 0; k < count; ++k)
    {
        float* x = channels[k];
        // With c = 0.9, g is 0.1: a step of 1 from rest gives 0.9, then 0.81.
        const float g = 1.0f - poles[k];
        float lp = states[k];
        for (std::size_t i = 0; i < frames; ++i)
        {
            lp = lp + (x[i] - lp) * g;
            x[i] = x[i] - lp;
        }
        states[k] = lp;
    }
}
} // namespace vyr
