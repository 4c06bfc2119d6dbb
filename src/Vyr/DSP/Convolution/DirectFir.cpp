#include "Vyr/DSP/Convolution/DirectFir.h"

#include <algorithm>
#include <xmmintrin.h>

namespace mathOptim
{
void FIRFilter::Init(const float* taps, std::uint32_t count, const float* initialState)
{
    numTaps = count;
    reversedTaps.assign(taps, taps + count);
    std::reverse(reversedTaps.begin(), reversedTaps.end());
    history.assign(2 * static_cast<std::size_t>(count), 0.0f);
    write = 0;
    if (initialState != nullptr && count > 1)
        for (std::uint32_t i = 0; i + 1 < count; ++i)
            Step(initialState[i]);
}

float FirDotProduct(const float* h, const float* past, std::uint32_t numTaps) noexcept
{
    __m128 sum0 = _mm_setzero_ps();
    __m128 sum1 = _mm_setzero_ps();
    std::uint32_t i = 0;
    for (; i + 8 <= numTaps; i += 8)
    {
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(h + i), _mm_loadu_ps(past + i)));
        sum1 = _mm_add_ps(sum1, _mm_mul_ps(_mm_loadu_ps(h + i + 4), _mm_loadu_ps(past + i + 4)));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_add_ps(sum0, sum1));
    float y = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < numTaps; ++i)
        y += h[i] * past[i];
    return y;
}

float FIRFilter::Step(float x) noexcept
{
    history[write] = x;
    history[write + numTaps] = x;
    // After this write, history[write + 1 .. write + numTaps] runs from the oldest input to x.
    const float y = FirDotProduct(reversedTaps.data(), history.data() + write + 1, numTaps);
    write = write + 1 == numTaps ? 0 : write + 1;
    return y;
}

void FIRFilter::Process(const float* source, float* destination, std::uint32_t n) noexcept
{
    if (numTaps == 0)
        return;
    for (std::uint32_t i = 0; i < n; ++i)
        destination[i] = Step(source[i]);
}

void FIRFilter::ProcessAdd(const float* source, float* destination, std::uint32_t n) noexcept
{
    if (numTaps == 0)
        return;
    for (std::uint32_t i = 0; i < n; ++i)
        destination[i] += Step(source[i]);
}

void FIRFilter::Reset() noexcept
{
    std::fill(history.begin(), history.end(), 0.0f);
    write = 0;
}
} // namespace mathOptim
