#include "Vyr/DSP/BipolarCutoffTable.h"

#include <array>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
std::array<float, BipolarCutoffTable::kSize> table;
std::once_flag filled;

void Fill()
{
    for (std::int32_t k = 0; k < BipolarCutoffTable::kCentre; ++k)
    {
        const auto x = static_cast<float>(k);
        table[static_cast<std::size_t>(k)] = 0.005f + x * x * 6.21875e-06f;
        const float step = x * 0.0025f;
        const float square = step * step;
        table[static_cast<std::size_t>(BipolarCutoffTable::kCentre + k)] = square * square * 0.3f;
    }
    table[BipolarCutoffTable::kSize - 1] = 0.3f;
}
} // namespace

void BipolarCutoffTable::Init()
{
    std::call_once(filled, Fill);
}

float BipolarCutoffTable::Lookup(float position) noexcept
{
    float x = position;
    if (!(x > -1.0f))
        x = std::isnan(position) ? 0.0f : -1.0f;
    if (x > 1.0f)
        x = 1.0f;
    return At(kCentre + static_cast<std::int32_t>(400.0f * x));
}

float BipolarCutoffTable::At(std::int32_t index) noexcept
{
    return table[static_cast<std::size_t>(index)];
}
} // namespace vyr
