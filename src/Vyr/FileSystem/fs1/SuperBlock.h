#pragma once

#include "Vyr/FileSystem/fs1/IOManager.h"

namespace vyr
{
/** The container's first 512 bytes, and the geometry its header size H, block size B and inode count N
    fix: the inode bitmap at H (⌈N / 8⌉ bytes), the inode block table after it (⌊N × 512 / B⌋ entries),
    the data area from D, in groups of one bitmap block and 8 × B data blocks. A new superblock holds the
    values the system writes (version 2, H 512, B 4096, N 262144, no root, no manifest). */
class VyrFS::SuperBlock : public VyrFS::IOManager
{
  public:
    static constexpr uint32_t kRecordBytes = 512;
    static constexpr uint32_t kInodeBytes = 512;
    static constexpr uint64_t kNone = ~uint64_t(0);
    /** Flag bit: the manifest field names the manifest's inode. */
    static constexpr uint64_t kManifestFlag = 2;
    /** Block sizes the geometry accepts: a pointer block must hold whole entries and an inode block whole
        records, and beyond 64 KiB the window and pointer caches stop being small. */
    static constexpr uint32_t kSmallestBlock = 512;
    static constexpr uint32_t kLargestBlock = 65536;
    /** Logical blocks before the single-indirect range. */
    static constexpr uint64_t kDirectBlocks = 14;

    SuperBlock();

    /** Whether H, B and N describe a layout whose tables lie inside a container of that many bytes. A
        block size of 0, or tables beyond the file, would make every position (and the table buffers)
        arbitrary. */
    bool HasUsableGeometry(uint64_t containerBytes) const;

    uint64_t InodeBitmapBytes() const noexcept { return (maxInodes + 7) / 8; }
    uint64_t InodeTableEntries() const noexcept;
    uint64_t DataStart() const noexcept;
    uint64_t PointersPerBlock() const noexcept { return blockSize / 8; }
    uint64_t BlocksPerGroup() const noexcept { return uint64_t(blockSize) * 8; }
    /** Byte position of data block n; kNone when it lies beyond any container. */
    uint64_t BlockPosition(uint64_t block) const noexcept;
    uint64_t GroupBitmapPosition(uint64_t group) const noexcept;
    /** The most bytes the block pointers of one inode reach: (14 + P + P²) blocks. */
    uint64_t MaxFileBytes() const noexcept;

    uint8_t magic[6] = {'V', 'y', 'r', 'F', 'S', 0};
    uint16_t version = 2;
    uint32_t headerSize = 512;
    uint32_t blockSize = 4096;
    uint64_t maxInodes = 262144;
    uint64_t rootInode = kNone;
    uint64_t flags = 0;
    String label;
    uint64_t manifestInode = kNone;
    uint64_t partSize = 0;
};
} // namespace vyr
