#pragma once

#include "Vyr/FileSystem/fs1/IOManager.h"
#include "Vyr/Utils/RecursiveUnfairLock.h"

namespace vyr
{
/** One file or folder: its 512-byte record (kind, link count, size, 16 block pointers: 14 direct, one
    single-indirect, one double-indirect) and the transfers of its data. It caches one pointer block and
    the double-indirect list, so a sequential read reads one pointer block per P data blocks.

    Reads end where the data ends: at the size, at a hole (a pointer of −1), at a block beyond the
    container, and at what the pointers can reach, so a damaged record never reads undefined places.

    Threads: any; its lock guards the record, the caches and the data position. */
class VyrFS::INode : public VyrFS::IOManager
{
  public:
    static constexpr uint64_t kNone = ~uint64_t(0);
    static constexpr uint16_t kFileKind = 0;
    static constexpr uint16_t kFolderKind = 1;
    static constexpr int kPointerCount = 16;
    static constexpr int kSingleIndirect = 14;
    static constexpr int kDoubleIndirect = 15;

    /** A created inode starts empty (kind file, one link, no blocks) and writes its record at once; any
        other reads its record. */
    INode(INodeTable& table, Device& device, uint64_t number, uint64_t recordPosition, bool created);

    using IOManager::Read;
    using IOManager::Write;

    bool ReadRecord();
    bool WriteRecord();

    /** The data block holding that byte of the file; kNone for a hole or a pointer block that cannot be
        read. */
    uint64_t GetBlock(uint64_t offset);
    /** A new data block for the logical block holding the data position, linked in; kNone (nothing
        written) when no block can be allocated. */
    uint64_t AllocBlock();
    /** Data transfers at the data position, which they advance. */
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t Write(const void* buffer, uint32_t count);
    /** The data blocks from logical block 0 up to the first hole. */
    void CollectBlocks(std::vector<uint64_t>& blocks);
    /** Frees the data blocks and pointer blocks; the size is kept. */
    bool FreeAll();

    /** The bytes a read can deliver: the size, cut to what the pointers reach and the container holds. */
    uint64_t GetReadableSize();
    uint64_t GetNumber() const noexcept { return number_; }
    uint64_t GetRecordPosition() const noexcept { return recordPosition_; }

    uint16_t kind = kFileKind;
    int16_t linkCount = 1;
    uint64_t size = 0;
    uint32_t reservedWords[5] = {};
    uint64_t pointers[kPointerCount];
    uint64_t reservedTail[16] = {};

    int32_t useCount = 1;
    uint64_t dataPosition = 0;
    bool modified = false;
    /** Its data is stored without the cipher (the manifest). */
    bool plain = false;
    RecursiveUnfairLock lock;

  private:
    /** P block numbers and nothing else, over a list sized once. */
    class PointerRecord : public IOManager
    {
      public:
        explicit PointerRecord(std::vector<uint64_t>& entries);
    };

    bool LoadPointerBlock(uint64_t block, std::vector<uint64_t>& entries, PointerRecord& record);
    bool StorePointerBlock(uint64_t block, PointerRecord& record);
    uint64_t AllocOne();

    INodeTable& table_;
    Device& device_;
    uint64_t number_;
    uint64_t recordPosition_;
    /** The double-indirect list, P entries once loaded (doubleListLoaded_). */
    std::vector<uint64_t> doubleList_;
    bool doubleListLoaded_ = false;
    std::vector<uint64_t> cache_;
    // Records bound to the two lists, so that reading a pointer block allocates nothing.
    PointerRecord doubleRecord_;
    PointerRecord cacheRecord_;
    uint64_t cachedFirst_ = kNone;
    uint64_t cachedBlock_ = kNone;
};
} // namespace vyr
