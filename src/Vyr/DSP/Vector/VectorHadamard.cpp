/*
 * Mixes 2^order channel buffers in place by a recursive Walsh-Hadamard transform built from
 * pairwise sum and difference steps. The recursion works on the pointer list, so samples stay in
 * their own buffers, and the optional gain is applied once at the end.
 */
#include "Vyr/DSP/Vector/VectorHadamard.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorSimd.h"

namespace vyr
{
namespace
{
/** (x, y) becomes (x + y, x - y) at every sample. */
void Butterfly(std::size_t n, float* x, float* y)
{
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // Both inputs are read before either store, since each output needs both old values.
        const detail::Float4 a = detail::Load4(x + i);
        const detail::Float4 b = detail::Load4(y + i);
        detail::Store4(x + i, a + b);
        detail::Store4(y + i, a - b);
    }
    for (; i < n; ++i)
    {
        const float a = x[i];
        const float b = y[i];
        x[i] = a + b;
        y[i] = a - b;
    }
}

void Transform(float* const* channels, std::size_t n, unsigned order)
{
    if (order == 0)
        return;
    const std::size_t half = std::size_t{1} << (order - 1);
    // Each half is transformed first, then matching channels are combined. For order 2, a, b, c, d
    // become a+b, a-b, c+d, c-d, then a+b+c+d, a-b+c-d, a+b-c-d, a-b-c+d.
    Transform(channels, n, order - 1);
    Transform(channels + half, n, order - 1);
    for (std::size_t k = 0; k < half; ++k)
        Butterfly(n, channels[k], channels[half + k]);
}

/** 1/sqrt(count): the SSE reciprocal-square-root estimate refined by one Newton step. */
float InverseSqrt(float count)
{
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(count)));
    return (-0.5f * r) * (count * r * r - 3.0f);
}
} // namespace

void VecHadamard(float* const* channels, std::size_t n, unsigned order, bool normalise)
{
    Transform(channels, n, order);
    if (!normalise)
        return;
    const std::size_t count = std::size_t{1} << order;
    const float gain = InverseSqrt(static_cast<float>(count));
    for (std::size_t c = 0; c < count; ++c)
        VecScaleInPlace(n, channels[c], gain);
}
} // namespace vyr
