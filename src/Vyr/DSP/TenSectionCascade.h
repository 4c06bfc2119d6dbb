#pragma once

#include "Vyr/DSP/Biquad.h"

#include <array>
#include <cstddef>

namespace vyr
{
/*  Ten biquads in series (a twentieth-order filter, the frequency shifter's sideband low-pass), each section's
    b0 factored out into one output gain so that a section costs four multiplications. The state is double
    precision because the cascade is steep; each section's output is rounded to single precision before it
    feeds the next. A plain value (copyable as bytes). Threads: the thread of its owner. */
class TenSectionCascade
{
  public:
    static constexpr std::size_t kSections = 10;

    /** Gain, state and coefficients 0: silence until SetCoefficients. */
    void Clear() noexcept;
    void Reset() noexcept;
    /** b1, b2 over b0 and a1, a2 over a0 per section; the gain is the running product of b0 / a0, rounded
        to single precision after each factor. */
    void SetCoefficients(const std::array<BiquadDesign, kSections>& designs) noexcept;
    /** In place. */
    void Process(float* buffer, std::size_t n) noexcept;

  private:
    struct Section
    {
        double b1 = 0.0, a1 = 0.0, b2 = 0.0, a2 = 0.0;
    };
    std::array<double, 2 * kSections> state{};
    std::array<Section, kSections> sections{};
    float gain = 0.0f;
};
} // namespace vyr
