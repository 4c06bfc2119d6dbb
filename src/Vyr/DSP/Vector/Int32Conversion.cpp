#include "Vyr/DSP/Vector/Int32Conversion.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
// Plain loops: the compiler vectorises both, and they run once per decoded block, far from the voice loops.
void VecConvertInt32ToInt16Saturated(const std::int32_t* src, std::int16_t* dst, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(src[i], INT16_MIN, INT16_MAX));
}

void VecConvertInt32ToFloatScaled(const std::int32_t* src, float* dst, std::size_t n, int scaleFactor)
{
    const float scale = std::ldexp(1.0f, -scaleFactor);
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<float>(src[i]) * scale;
}
} // namespace vyr
