#pragma once

#include <cstdint>
#include <vector>

namespace vyr
{
/** A growable array of 32-bit values with one spare 32-bit value for its owner.
    Threads: no synchronisation; growing allocates, so the audio thread only reads and writes within the
    capacity reserved beforehand. */
class SimpleIntVector
{
public:
    SimpleIntVector() = default;

    /** Grows the block to exactly count values when the capacity is below count, keeping the values held;
        a capacity of count or more is left as it is. */
    void Reserve(uint32_t count);

    /** Appends a value, growing the block when it is full. Throws std::length_error past 2^32 - 1 values. */
    void PushBack(int32_t value);
    void Clear() noexcept { values_.clear(); }

    uint32_t Size() const noexcept { return static_cast<uint32_t>(values_.size()); }
    uint32_t Capacity() const noexcept { return static_cast<uint32_t>(values_.capacity()); }
    bool IsEmpty() const noexcept { return values_.empty(); }
    int32_t operator[](uint32_t i) const noexcept { return values_[i]; }
    int32_t& operator[](uint32_t i) noexcept { return values_[i]; }
    const int32_t* begin() const noexcept { return values_.data(); }
    const int32_t* end() const noexcept { return values_.data() + values_.size(); }

    int32_t GetOwnerValue() const noexcept { return ownerValue_; }
    void SetOwnerValue(int32_t value) noexcept { ownerValue_ = value; }

private:
    std::vector<int32_t> values_;
    int32_t ownerValue_ = 0;
};
} // namespace vyr
