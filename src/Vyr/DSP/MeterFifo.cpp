#include "Vyr/DSP/MeterFifo.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <algorithm>

namespace vyr
{
void MeterFifo::Resize(std::uint32_t size)
{
    values.resize(size, 0.0f);
    writeIndex.exchange(0);
    readIndex.exchange(0);
}

void MeterFifo::Write(const float* source, std::uint32_t n) noexcept
{
    Append(n, [source](std::uint32_t done, std::uint32_t count, float* to)
           { VecCopy(count, source + done, to); });
}

void MeterFifo::WriteConstant(std::uint32_t n, float value) noexcept
{
    Append(n, [value](std::uint32_t, std::uint32_t count, float* to) { VecFill(count, to, value); });
}

template <class CopyRun> void MeterFifo::Append(std::uint32_t n, CopyRun copyRun) noexcept
{
    const auto size = static_cast<std::uint32_t>(values.size());
    // An unsized ring has no room and no valid position: the values are dropped.
    if (size == 0)
        return;
    std::uint32_t done = 0;
    while (done < n)
    {
        const std::uint32_t w = writeIndex.load();
        const std::uint32_t r = readIndex.load();
        const std::uint32_t chunk = std::min(n - done, size - w);
        copyRun(done, chunk, values.data() + w);
        const std::uint32_t free = size - (w + size - r) % size;
        std::uint32_t next = w + chunk;
        if (next >= size)
            next -= size;
        writeIndex.exchange(next);
        done += chunk;
        // The run reached values the consumer had not taken: it now finds the newest size - 1.
        if (chunk >= free)
            readIndex.exchange(next + 1 == size ? 0 : next + 1);
    }
}

std::uint32_t MeterFifo::Read(float* destination, std::uint32_t maxCount) noexcept
{
    const auto size = static_cast<std::uint32_t>(values.size());
    if (size == 0)
        return 0;
    for (;;)
    {
        std::uint32_t r = readIndex.load();
        const std::uint32_t w = writeIndex.load();
        const std::uint32_t count = std::min((w + size - r) % size, maxCount);
        const std::uint32_t first = std::min(count, size - r);
        VecCopy(first, values.data() + r, destination);
        VecCopy(count - first, values.data(), destination + first);
        const std::uint32_t next = (r + count) % size;
        // A producer that overran the values meanwhile has moved the read index: take the newer ones.
        if (readIndex.compare_exchange_strong(r, next))
            return count;
    }
}

std::uint32_t MeterFifo::GetNumWaiting() const noexcept
{
    const auto size = static_cast<std::uint32_t>(values.size());
    if (size == 0)
        return 0;
    return (writeIndex.load() + size - readIndex.load()) % size;
}
} // namespace vyr
