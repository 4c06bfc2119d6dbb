#include "Vyr/DSP/PhantomDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyr::dsp
{
std::uint64_t PhantomDelay::FloatsFor(std::uint64_t blockSize, std::uint64_t requestedMaxDelay) noexcept
{
    const std::uint64_t longest = std::max(requestedMaxDelay, blockSize + 3);
    return longest + 2 * (blockSize + 3);
}

void PhantomDelay::Resize(std::uint64_t blockSize, std::uint64_t requestedMaxDelay)
{
    storage.assign(FloatsFor(blockSize, requestedMaxDelay), 0.0f);
    Attach(storage.data(), blockSize, requestedMaxDelay);
}

void PhantomDelay::Attach(float* memory, std::uint64_t blockSize, std::uint64_t requestedMaxDelay, bool clear) noexcept
{
    maxDelay = std::max(requestedMaxDelay, blockSize + 3);
    ringLength = maxDelay + blockSize + 3;
    guard = blockSize + 3;
    writePos = 0;
    data = memory;
    total = ringLength + guard;
    if (clear)
        Clear();
}

void PhantomDelay::Clear() noexcept
{
    if (data != nullptr)
        std::fill(data, data + total, 0.0f);
}

void PhantomDelay::Write(const float* src, std::size_t n) noexcept
{
    std::memcpy(data + writePos, src, n * sizeof(float));
    if (writePos < guard)
    {
        const std::uint64_t count = std::min<std::uint64_t>(guard - writePos, n);
        std::memcpy(data + ringLength + writePos, data + writePos, count * sizeof(float));
    }
    else if (writePos + n >= ringLength)
    {
        const std::uint64_t over = writePos + n - ringLength;
        std::memcpy(data, data + ringLength, over * sizeof(float));
    }
}

void PhantomDelay::Read(float* dst, std::size_t n, double a, double b) const noexcept
{
    const auto ring = static_cast<double>(ringLength);
    if (a == b && a == std::floor(a))
    {
        const auto whole = static_cast<std::uint64_t>(a);
        const std::uint64_t from = (ringLength + writePos - whole % ringLength) % ringLength;
        std::memcpy(dst, data + from, n * sizeof(float));
        return;
    }
    double f = ring + static_cast<double>(writePos) - a - 1.0;
    double g = f + (a - b) + static_cast<double>(n);
    while (std::min(f, g) >= ring)
    {
        f -= ring;
        g -= ring;
    }
    f += 1.0;
    g += 1.0;
    const double base = std::floor(std::min(f, g));
    const float* p = data + static_cast<std::int64_t>(base);
    // Positions in double precision: a truncating read then picks the same sample however a block is cut.
    const double start = f - base;
    const double stepPerSample = ((g - base) - start) / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double x = start + static_cast<double>(i) * stepPerSample;
        const auto k = static_cast<std::int64_t>(std::floor(x));
        const auto t = static_cast<float>(x - static_cast<double>(k));
        const float B = p[k];
        switch (interpolation)
        {
        case 0:
            dst[i] = B;
            break;
        case 2:
        {
            const float A = p[k - 1];
            const float C = p[k + 1];
            const float D = p[k + 2];
            dst[i] = B + t * (C - A * 0.33333334f - B * 0.5f - D * 0.16666667f) + t * t * ((A + C) * 0.5f - B) +
                     t * t * t * ((D - A) * 0.16666667f + (B - C) * 0.5f);
            break;
        }
        default:
            dst[i] = B + (p[k + 1] - B) * t;
            break;
        }
    }
}

std::uint64_t PhantomDelay::Advance(std::size_t n) noexcept
{
    const std::uint64_t wraps = (writePos + n) / ringLength;
    writePos = (writePos + n) % ringLength;
    return wraps;
}
} // namespace vyr::dsp
