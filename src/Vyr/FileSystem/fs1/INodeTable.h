#pragma once

#include "Vyr/FileSystem/fs1/Bitmap.h"
#include "Vyr/Utils/RecursiveUnfairLock.h"

#include <map>
#include <memory>

namespace vyr
{
/** The inode allocation bitmap, the inode block table (which data block holds each run of B / 512
    inode records) and the inodes in use, each shared by its holders through a use count. Owns the
    device.

    Threads: any; its lock guards the table and the map. */
class VyrFS::INodeTable
{
  public:
    static constexpr uint64_t kNone = ~uint64_t(0);

    /** Sized by the device's superblock. On a writable device all entries are none; a read-only device's
        table is left to Read, which fills it whole. */
    explicit INodeTable(std::unique_ptr<Device> device);
    ~INodeTable();

    INodeTable(const INodeTable&) = delete;
    INodeTable& operator=(const INodeTable&) = delete;

    /** The bitmap and the table at H. */
    bool Read();
    bool Write();

    /** A new inode (use count 1), its record written; none when no inode or block is free. */
    INode* Allocate();
    /** Inode k (one more use); none for numbers beyond the table or inodes never allocated. */
    INode* Get(uint64_t number);
    /** One use back; at zero the inode goes. */
    void Release(INode* inode);
    /** Clears k's bit and ends the caller's use of inode k; other holders keep it until they release it. */
    void Free(uint64_t number);

    Device& GetDevice() noexcept { return *device_; }
    Bitmap& GetBitmap() noexcept { return bitmap_; }
    uint64_t GetBlockOfInodes(uint64_t index) const noexcept;
    size_t GetNumInUse();

    RecursiveUnfairLock lock;

  private:
    uint64_t RecordPosition(uint64_t number);

    Bitmap bitmap_;
    /** Not cleared first when it is to be read: it can be large, and the read fills it. */
    std::unique_ptr<uint64_t[]> table_;
    uint64_t tableEntries_ = 0;
    std::unique_ptr<Device> device_;
    std::map<uint64_t, std::unique_ptr<INode>> inUse_;
    /** Freed inodes that other holders still use. */
    std::vector<std::unique_ptr<INode>> freed_;
};
} // namespace vyr
