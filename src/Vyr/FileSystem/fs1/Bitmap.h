#pragma once

#include "Vyr/FileSystem/fs1/IOManager.h"

namespace vyr
{
/** One allocation bitmap (the inode bitmap or a group's): bit k is bit k mod 8 of byte k / 8. Searches
    start at the byte of the hint, which a free lowers again. */
class VyrFS::Bitmap : public VyrFS::IOManager
{
  public:
    /** All clear, dirty, hint 0. */
    explicit Bitmap(size_t bytes);

    /** Exactly the bitmap's bytes; clears dirty. */
    bool Read(InputStream& stream) override;
    /** Clears dirty when written. */
    bool Write(OutputStream& stream) override;

    /** Up to n clear bits from the hint's byte on, in ascending order. Without partial, fewer than n
        found changes nothing and fails; otherwise the found bits are set. */
    bool AllocBits(uint32_t n, std::vector<uint64_t>& found, bool partial);
    void ClearBit(uint64_t bit);
    bool IsSet(uint64_t bit) const noexcept;

    std::vector<uint8_t> bits;
    bool dirty = true;
    uint32_t hint = 0;
};
} // namespace vyr
