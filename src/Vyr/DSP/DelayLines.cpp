#include "Vyr/DSP/DelayLines.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <algorithm>

namespace vyr
{
void SimpleDelayLine::Attach(float* memory, std::uint64_t size) noexcept
{
    buffer = memory;
    capacity = memory != nullptr ? size : 0;
    length = capacity;
    writeIndex = 0;
    if (buffer != nullptr)
        VecZero(static_cast<std::size_t>(capacity), buffer);
}

void SimpleDelayLine::SetLength(std::uint64_t n) noexcept
{
    const std::uint64_t clamped = std::clamp<std::uint64_t>(n, capacity > 0 ? 1 : 0, capacity);
    if (clamped == length)
        return;
    length = clamped;
    Clear();
}

void SimpleDelayLine::Clear() noexcept
{
    writeIndex = 0;
    if (buffer != nullptr)
        VecZero(static_cast<std::size_t>(length), buffer);
}

void SimpleDelayLine::Locate(double delay, std::uint64_t& index, float& fraction) const noexcept
{
    double p = static_cast<double>(writeIndex) - delay;
    if (p < 0.0)
        p += static_cast<double>(length);
    // Out-of-contract delays (beyond the length, negative, NaN) are folded back into the ring.
    if (!(p >= 0.0 && p < static_cast<double>(length)))
        p = 0.0;
    index = static_cast<std::uint64_t>(p);
    fraction = static_cast<float>(p) - static_cast<float>(index);
}

float SimpleDelayLine::ReadCubic(double delay) const noexcept
{
    std::uint64_t k = 0;
    float t = 0.0f;
    Locate(delay, k, t);
    // Each neighbour wraps once, as often as it must for rings of one or two samples.
    auto wrap = [this](std::uint64_t i) noexcept
    {
        while (i >= length)
            i -= length;
        return i;
    };
    const float xm1 = buffer[wrap(k + length - 1)];
    const float x0 = buffer[k];
    const float x1 = buffer[wrap(k + 1)];
    const float x2 = buffer[wrap(k + 2)];
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = ((-2.5f * x0 + xm1) + 2.0f * x1) + (-0.5f * x2);
    const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

float SimpleDelayLine::ReadLinear(double delay) const noexcept
{
    std::uint64_t k = 0;
    float t = 0.0f;
    Locate(delay, k, t);
    const float a = buffer[k];
    const float b = buffer[k + 1 < length ? k + 1 : 0];
    return a + (b - a) * t;
}
} // namespace vyr
