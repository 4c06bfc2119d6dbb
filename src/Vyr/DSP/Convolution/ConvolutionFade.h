#pragma once

// The fade that hands a convolution over to another: the outgoing one's output falls linearly to silence over
// 10 ms, after which the incoming one plays from empty histories. A plain value: it allocates nothing.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyr
{
/*  Threads: its owner's (the audio thread). */
struct ConvolutionFade
{
    static constexpr float kSeconds = 0.01f;

    bool IsRunning() const noexcept { return remaining > 0; }
    std::uint64_t GetRemaining() const noexcept { return remaining; }

    /** From full level, over 10 ms at the rate (at least one sample). */
    void Start(float sampleRate) noexcept
    {
        const auto length = static_cast<std::uint64_t>(std::max(std::floor(sampleRate * kSeconds), 1.0f));
        gain = 1.0f;
        step = -1.0f / static_cast<float>(length);
        remaining = length;
    }
    void Stop() noexcept
    {
        remaining = 0;
        gain = 0.0f;
    }

    /** Scales `count` samples of each channel by the fade, and the samples past its end to 0; true when the
        fade ended within them. */
    bool Apply(float* const* channels, std::uint32_t channelCount, std::uint32_t count) noexcept
    {
        const auto ramped = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, count));
        for (std::uint32_t c = 0; c < channelCount; ++c)
        {
            float* x = channels[c];
            for (std::uint32_t i = 0; i < ramped; ++i)
                x[i] *= gain + static_cast<float>(i) * step;
            std::fill(x + ramped, x + count, 0.0f);
        }
        gain += static_cast<float>(ramped) * step;
        remaining -= ramped;
        if (remaining > 0)
            return false;
        gain = 0.0f;
        return true;
    }

  private:
    float gain = 0.0f;
    float step = 0.0f;
    std::uint64_t remaining = 0;
};
} // namespace vyr
