#include "Vyr/DSP/DiffusionDsp.h"

#include "Vyr/DSP/Vector/VectorSimd.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
void DiffusionDsp::Resize(std::size_t n)
{
    storage.assign(n, 0.0f);
    Attach(storage.data(), n);
}

void DiffusionDsp::Attach(float* memory, std::size_t room) noexcept
{
    buffer = memory;
    capacity = room;
    SetLength(room);
}

void DiffusionDsp::SetLength(std::size_t n) noexcept
{
    length = std::min(std::max<std::size_t>(n, 1), capacity);
    Clear();
}

void DiffusionDsp::Clear() noexcept
{
    position = 0;
    if (buffer != nullptr)
        std::fill(buffer, buffer + length, 0.0f);
}

void DiffusionDsp::Process(float* samples, std::size_t count) noexcept
{
    const std::size_t n = length;
    if (n == 0 || buffer == nullptr)
        return;
    const float g = coefficient;
    // In spans up to the ring's end: within a span every delayed sample was written a whole ring earlier, so
    // the span has no recursion of its own and runs four samples at a time (written out: GCC's -O2 cost model
    // does not vectorise a loop of unknown length).
    const detail::Float4 g4 = _mm_set1_ps(g);
    while (count > 0)
    {
        const std::size_t span = std::min<std::size_t>(count, n - position);
        float* ring = buffer + position;
        std::size_t i = 0;
        for (; i + 4 <= span; i += 4)
        {
            const detail::Float4 d = detail::Load4(ring + i);
            const detail::Float4 v = detail::Load4(samples + i) - g4 * d;
            detail::Store4(samples + i, g4 * v + d);
            detail::Store4(ring + i, v);
        }
        for (; i < span; ++i)
        {
            const float d = ring[i];
            const float v = samples[i] - g * d;
            samples[i] = g * v + d;
            ring[i] = v;
        }
        position += span;
        if (position == n)
            position = 0;
        samples += span;
        count -= span;
    }
}

float DiffusionDsp::GetTailLength(float decibels) const noexcept
{
    if (std::fabs(static_cast<double>(coefficient)) > 0.99)
        return -1.0f;
    return decibels * 0.05f * static_cast<float>(length) / std::log10(std::fabs(coefficient));
}
} // namespace vyr
