#pragma once

#include "Vyr/DSP/FirstOrderSections.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vyr
{
/*  The phasor family's chain: N first-order all-passes sharing one coefficient, fed with the input plus
    feedback x the chain's last output, mixed as x dry + chain x wet. The coefficient is (1 - b) / (1 + b),
    b per sample from `sweep`, or the constant `coefficient` when `sweep` is null. The states stay in
   registers over the run; the sections keep the last coefficient. Threads: the owner's (audio). */
template <std::size_t N>
void RunAllpassChain(FirstOrderAllpass* sections, float& memory, float* x, const float* sweep,
                     float coefficient, std::uint32_t n, float feedback, float dry, float wet) noexcept
{
    std::array<float, N> s;
    for (std::size_t k = 0; k < N; ++k)
        s[k] = sections[k].s;
    float y = memory;
    float c = coefficient;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        if (sweep != nullptr)
            c = FirstOrderAllpass::CoefficientFromTan(sweep[i]);
        float u = x[i] + feedback * y;
        for (std::size_t k = 0; k < N; ++k)
        {
            const float out = c * u + s[k];
            s[k] = u - c * out;
            u = out;
        }
        y = u;
        x[i] = x[i] * dry + y * wet;
    }
    for (std::size_t k = 0; k < N; ++k)
    {
        sections[k].s = s[k];
        sections[k].c = c;
    }
    memory = y;
}

using AllpassChainFunction = void (*)(FirstOrderAllpass*, float&, float*, const float*, float, std::uint32_t,
                                      float, float, float);

namespace detail
{
template <std::size_t... Orders>
constexpr std::array<AllpassChainFunction, sizeof...(Orders)>
MakeAllpassChains(std::index_sequence<Orders...>)
{
    return {&RunAllpassChain<2 * (Orders + 1)>...};
}
} // namespace detail

/** The chain of 2 x order sections, order 1 to 12 (unrolled for each). */
inline constexpr auto kAllpassChainsByOrder = detail::MakeAllpassChains(std::make_index_sequence<12>());
} // namespace vyr
