#include "Vyr/DSP/TenSectionCascade.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"

namespace vyr
{
void TenSectionCascade::Clear() noexcept
{
    state.fill(0.0);
    sections.fill(Section{});
    gain = 0.0f;
}

void TenSectionCascade::Reset() noexcept
{
    state.fill(0.0);
}

void TenSectionCascade::SetCoefficients(const std::array<BiquadDesign, kSections>& designs) noexcept
{
    float product = 1.0f;
    for (std::size_t k = 0; k < kSections; ++k)
    {
        const BiquadDesign& d = designs[k];
        sections[k] = Section{d.b1 / d.b0, d.a1 / d.a0, d.b2 / d.b0, d.a2 / d.a0};
        product = static_cast<float>(static_cast<double>(product) * (d.b0 / d.a0));
    }
    gain = product;
}

void TenSectionCascade::Process(float* buffer, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        double x = buffer[i];
        for (std::size_t k = 0; k < kSections; ++k)
        {
            const Section& c = sections[k];
            double& s1 = state[2 * k];
            double& s2 = state[2 * k + 1];
            const double y = static_cast<float>(x + s1);
            s1 = c.b1 * x + s2 - c.a1 * y;
            s2 = c.b2 * x - c.a2 * y;
            x = y;
        }
        buffer[i] = static_cast<float>(x);
    }
    VecScaleInPlace(n, buffer, gain);
}
} // namespace vyr
