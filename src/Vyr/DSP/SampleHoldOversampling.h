#pragma once

#include <algorithm>
#include <cstdint>

namespace vyr
{
/*  The plain way up and down of a circuit run at `factor` times the rate: every sample repeated (sample and
    hold), then every run of `factor` samples averaged back into one. */
inline void HoldEachSample(const float* src, std::uint32_t frames, std::uint32_t factor, float* dst) noexcept
{
    for (std::uint32_t i = 0; i < frames; ++i)
        std::fill_n(dst + static_cast<std::size_t>(i) * factor, factor, src[i]);
}

inline void AverageEachRun(const float* src, std::uint32_t frames, std::uint32_t factor, float* dst) noexcept
{
    const float inverse = 1.0f / static_cast<float>(factor);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const float* run = src + static_cast<std::size_t>(i) * factor;
        float sum = 0.0f;
        for (std::uint32_t j = 0; j < factor; ++j)
            sum += run[j];
        dst[i] = sum * inverse;
    }
}
} // namespace vyr
