/*
 * Precomputes the grain windows, their lengths and the end fade in the constructor, so that later
 * calls are plain table lookups. Windows lie shape by shape, in the order GetWindow indexes them.
 */
#include "Vyr/Oscillators/Stretch/StretchWindowBank.h"

#include "Vyr/DSP/Windows.h"

#include <algorithm>
#include <cmath>

namespace vyr::dIZadez
{
WindowBank::WindowBank(std::uint32_t wmax)
{
    constexpr std::uint32_t count = StretchLimits::kWindowCount;
    constexpr std::uint32_t shapes = StretchLimits::kShapeCount;
    const float top = std::log(static_cast<float>(wmax));
    // The floor of 1 keeps the logarithm finite when wmax is below 100 and the division gives 0.
    const float bottom = std::log(static_cast<float>(std::max(1u, wmax / 100)));
    for (std::uint32_t j = 0; j < count; ++j)
    {
        const float mixed = (static_cast<float>(j) * top + static_cast<float>(count - 1 - j) * bottom) /
                            static_cast<float>(count - 1);
        lengths[j] = std::max(1u, static_cast<std::uint32_t>(std::trunc(std::exp(mixed))));
    }
    windows.resize(static_cast<std::size_t>(shapes + 1) * count);
    for (std::uint32_t shape = 0; shape <= shapes; ++shape)
    {
        // Shapes 0..3 are Hann windows raised to 0.5625, 0.6875, 0.8125, 0.9375; the plain set to 1.
        const float power = shape == shapes ? 1.0f : (0.5f * static_cast<float>(shape) + 0.25f) / 4.0f + 0.5f;
        for (std::uint32_t j = 0; j < count; ++j)
        {
            std::vector<float>& window = windows[shape * count + j];
            window.assign(lengths[j], 0.0f);
            MakeHannWindow(window.data(), static_cast<int>(lengths[j]), 2, power);
        }
    }
    // Runs from 1 at i = 0 through 0.5 at i = 16 to about 0.002 at i = 31.
    for (std::uint32_t i = 0; i < StretchLimits::kEndFadeFrames; ++i)
        endFade[i] = 0.5f * std::cos(static_cast<float>(i) * 3.1415927f / 32.0f) + 0.5f;
}

std::uint32_t WindowBank::ChooseIndex(std::uint64_t t) const noexcept
{
    // Relies on lengths never decreasing. For wmax 4410 they begin near 44, 51, 59, so t = 55
    // stops at index 2 and answers 1.
    for (std::uint32_t j = 0; j < StretchLimits::kWindowCount; ++j)
        if (lengths[j] > t)
            return j == 0 ? 0 : j - 1;
    return StretchLimits::kWindowCount - 1;
}
} // namespace vyr::dIZadez
