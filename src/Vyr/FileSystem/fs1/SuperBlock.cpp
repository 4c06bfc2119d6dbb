/*
 * Registers the header's fields as one fixed-size record and derives the container's positions
 * from the header size, block size and inode count. HasUsableGeometry tests those three against
 * the container; the position methods take them as they stand, compute in 128 bits and turn a
 * result too far out into kNone.
 */
#include "Vyr/FileSystem/fs1/SuperBlock.h"

namespace vyr
{
namespace
{
/** Wide enough for products of 64-bit fields from the file. */
__extension__ typedef unsigned __int128 Wide;

/** Positions are kept below this: anything further lies beyond every file, and sums of them cannot wrap. */
constexpr Wide kPositionLimit = Wide(1) << 62;
} // namespace

VyrFS::SuperBlock::SuperBlock()
{
    AddIntegers(magic, 6, 1);
    AddIntegers(&version, 1, 2);
    AddIntegers(&headerSize, 1, 4);
    AddIntegers(&blockSize, 1, 4);
    AddIntegers(&maxInodes, 1, 8);
    AddIntegers(&rootInode, 1, 8);
    AddIntegers(&flags, 1, 8);
    // The label's length varies, so the fields after it move: with an empty label they start at
    // byte 42. Everything but the label's own bytes takes 58, which leaves it at most 454.
    AddText(&label);
    AddIntegers(&manifestInode, 1, 8);
    AddIntegers(&partSize, 1, 8);
    SetFixedSize(kRecordBytes);
}

bool VyrFS::SuperBlock::HasUsableGeometry(uint64_t containerBytes) const
{
    // The last test passes only powers of two: 4096 & 4095 is 0, but 6144 & 6143 is 4096.
    if (blockSize < kSmallestBlock || blockSize > kLargestBlock || (blockSize & (blockSize - 1)) != 0)
        return false;
    // Checked in wide arithmetic: a 512-byte superblock may claim tables of exabytes.
    const Wide bitmap = (Wide(maxInodes) + 7) / 8;
    const Wide table = Wide(maxInodes) * kInodeBytes / blockSize * 8;
    return Wide(headerSize) + bitmap + table <= containerBytes;
}

uint64_t VyrFS::SuperBlock::InodeTableEntries() const noexcept
{
    if (blockSize == 0)
        return 0;
    return uint64_t(Wide(maxInodes) * kInodeBytes / blockSize);
}

uint64_t VyrFS::SuperBlock::DataStart() const noexcept
{
    const Wide start =
        Wide(headerSize) + InodeBitmapBytes() + Wide(InodeTableEntries()) * 8;
    return start < kPositionLimit ? uint64_t(start) : kNone;
}

uint64_t VyrFS::SuperBlock::BlockPosition(uint64_t block) const noexcept
{
    const uint64_t start = DataStart();
    if (blockSize == 0 || block == kNone || start == kNone)
        return kNone;
    const uint64_t group = block / BlocksPerGroup();
    const uint64_t inGroup = block % BlocksPerGroup();
    // Each earlier group takes one bitmap block besides its data blocks, and the + 1 skips this
    // group's own. With the default header the data area starts at 295424, so block 0 lies at
    // 299520 and block 32768, the first of group 1, at 134521344.
    const Wide position =
        start + Wide(blockSize) * (Wide(group) * (BlocksPerGroup() + 1) + 1 + inGroup);
    return position < kPositionLimit ? uint64_t(position) : kNone;
}

uint64_t VyrFS::SuperBlock::GroupBitmapPosition(uint64_t group) const noexcept
{
    const uint64_t start = DataStart();
    if (start == kNone)
        return kNone;
    const Wide position =
        start + Wide(group) * blockSize * (BlocksPerGroup() + 1);
    return position < kPositionLimit ? uint64_t(position) : kNone;
}

uint64_t VyrFS::SuperBlock::MaxFileBytes() const noexcept
{
    const Wide pointers = PointersPerBlock();
    // With 4096-byte blocks this is (14 + 512 + 262144) × 4096 = 1075896320 bytes.
    const Wide bytes = (kDirectBlocks + pointers + pointers * pointers) * blockSize;
    return bytes < kPositionLimit ? uint64_t(bytes) : uint64_t(kPositionLimit);
}
} // namespace vyr
