#include "Vyr/DSP/DiffusionDsp.h"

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
    for (std::size_t i = 0; i < count; ++i)
    {
        const float d = buffer[position];
        const float v = samples[i] - g * d;
        samples[i] = g * v + d;
        buffer[position] = v;
        position = position + 1 == n ? 0 : position + 1;
    }
}

float DiffusionDsp::GetTailLength(float decibels) const noexcept
{
    if (std::fabs(static_cast<double>(coefficient)) > 0.99)
        return -1.0f;
    return decibels * 0.05f * static_cast<float>(length) / std::log10(std::fabs(coefficient));
}
} // namespace vyr
