/*
 * Keeps an allocation map in memory, hands out clear bits in ascending order from a hint on, and
 * loads or stores the whole byte array in one call. AllocBits and ClearBit mark it dirty, and a
 * successful Read or Write clears the mark.
 */
#include "Vyr/FileSystem/fs1/Bitmap.h"

#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

namespace vyr
{
VyrFS::Bitmap::Bitmap(size_t bytes) : bits(bytes, 0)
{
}

bool VyrFS::Bitmap::Read(InputStream& stream)
{
    if (bits.size() > size_t(INT32_MAX) || stream.Read(bits.data(), int(bits.size())) != int(bits.size()))
        return false;
    dirty = false;
    return true;
}

bool VyrFS::Bitmap::Write(OutputStream& stream)
{
    if (bits.size() > size_t(INT32_MAX) || !stream.Write(bits.data(), int(bits.size())))
        return false;
    dirty = false;
    return true;
}

bool VyrFS::Bitmap::AllocBits(uint32_t n, std::vector<uint64_t>& found, bool partial)
{
    found.clear();
    for (size_t byte = hint / 8; byte < bits.size() && found.size() < n; ++byte)
    {
        if (bits[byte] == 0xFF)
            continue;
        for (uint32_t bit = 0; bit < 8 && found.size() < n; ++bit)
            if ((bits[byte] & (1u << bit)) == 0)
                found.push_back(uint64_t(byte) * 8 + bit);
    }
    if (found.size() < n && !partial)
    {
        found.clear();
        return false;
    }
    // Bits are set only once the search has succeeded, so the failure above leaves the map as it
    // was.
    for (uint64_t bit : found)
        bits[bit / 8] |= uint8_t(1u << (bit % 8));
    dirty = true;
    // Byte 0 at 00000101 and n = 3 give bits 1, 3 and 4, and the hint becomes 4. The next search
    // starts at byte 0 again.
    if (!found.empty())
        hint = uint32_t(found.back());
    return true;
}

void VyrFS::Bitmap::ClearBit(uint64_t bit)
{
    if (bit / 8 >= bits.size())
        return;
    bits[bit / 8] &= uint8_t(~(1u << (bit % 8)));
    dirty = true;
    if (bit < hint)
        hint = uint32_t(bit);
}

bool VyrFS::Bitmap::IsSet(uint64_t bit) const noexcept
{
    return bit / 8 < bits.size() && (bits[bit / 8] & (1u << (bit % 8))) != 0;
}
} // namespace vyr
