/*
 * Keeps envelope points in one flat array whose first size entries are in use, moving the tail on
 * insert and erase. The pool pointer decides who owns the array and whether Assign may enlarge it.
 */
#include "Vyr/Modulation/EnvelopePointList.h"

#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>

namespace vyr
{
EnvelopePointList::EnvelopePointList() : points(new EnvelopePoint[kMaxPoints]), capacity(kMaxPoints) {}

EnvelopePointList::EnvelopePointList(const EnvelopePointList& other, MemoryPool& memoryPool) noexcept
    : pool(&memoryPool)
{
    // Capacity is still 0 here, so a non-empty source makes Assign draw storage from the pool.
    Assign(other);
}

EnvelopePointList::~EnvelopePointList()
{
    if (pool == nullptr)
        delete[] points;
}

bool EnvelopePointList::Append(const EnvelopePoint& point) noexcept
{
    return Insert(size, point);
}

bool EnvelopePointList::Insert(std::uint32_t index, const EnvelopePoint& point) noexcept
{
    if (size >= capacity || size >= kMaxPoints)
        return false;
    index = std::min(index, size);
    // Copied from the back because the ranges overlap: inserting at 1 of 3 moves point 2 to 3,
    // then 1 to 2.
    std::copy_backward(points + index, points + size, points + size + 1);
    points[index] = point;
    ++size;
    return true;
}

void EnvelopePointList::Erase(std::uint32_t index) noexcept
{
    if (index >= size)
        return;
    std::copy(points + index + 1, points + size, points + index);
    --size;
}

void EnvelopePointList::Assign(const EnvelopePointList& other) noexcept
{
    if (&other == this)
        return;
    std::uint32_t count = std::min(other.size, kMaxPoints);
    if (count > capacity && pool != nullptr)
    {
        if (auto* storage = pool->AllocateArray<EnvelopePoint>(count))
        {
            // The former array isn't freed; it stays with the pool.
            points = storage;
            capacity = count;
        }
    }
    count = std::min(count, capacity);
    std::copy(other.points, other.points + count, points);
    size = count;
}
} // namespace vyr
