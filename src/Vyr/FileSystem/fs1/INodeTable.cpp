/*
 * Hands out inodes by number and keeps one shared object for each number in use. A number leads
 * through the block table to a data block, and from there to the byte position of its record;
 * Allocate fills that path in, while Get only follows it. Changes to the bitmap and the block
 * table stay in memory here until Write stores both. Read and Write take the table's lock first
 * and the device's second.
 */
#include "Vyr/FileSystem/fs1/INodeTable.h"

#include "Vyr/FileSystem/fs1/Device.h"
#include "Vyr/FileSystem/fs1/INode.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
using Hold = std::lock_guard<RecursiveUnfairLock>;

/** The inode bitmap followed by the inode block table, as one record at H. */
class TableRecord : public VyrFS::IOManager
{
  public:
    TableRecord(VyrFS::Bitmap& bitmap, uint64_t* table, uint64_t entries)
    {
        AddRecord(&bitmap);
        AddIntegers(table, uint32_t(entries), 8);
    }
};
} // namespace

// The bitmap and the entry count are declared before device_, so they are set from the parameter
// before it is moved away; reordering the members would break this.
VyrFS::INodeTable::INodeTable(std::unique_ptr<Device> device)
    : bitmap_(device->GetSuperBlock().InodeBitmapBytes()), tableEntries_(device->GetSuperBlock().InodeTableEntries()),
      device_(std::move(device))
{
    // An IOManager field moves at most INT32_MAX bytes, which is 268435455 entries of 8 bytes. A
    // larger table leaves the count at 0, which Read reports as a failure.
    if (tableEntries_ > size_t(INT32_MAX / 8))
    {
        tableEntries_ = 0;
        return;
    }
    table_ = std::make_unique_for_overwrite<uint64_t[]>(size_t(tableEntries_));
    if (device_->IsWritable())
        std::fill_n(table_.get(), size_t(tableEntries_), kNone);
}

VyrFS::INodeTable::~INodeTable()
{
    // Inodes refer to this table and its device, so they go before the device is closed.
    inUse_.clear();
    freed_.clear();
    device_->Close();
}

bool VyrFS::INodeTable::Read()
{
    Hold hold(lock);
    // Version 0 is read with the version-2 layout: the bitmap, then the table after it.
    if (tableEntries_ == 0 && device_->GetSuperBlock().InodeTableEntries() != 0)
        return false;
    TableRecord record(bitmap_, table_.get(), tableEntries_);
    // The device's position is shared, so its lock spans both the seek and the transfer.
    Hold device(device_->lock);
    device_->SetPosition(device_->GetSuperBlock().headerSize);
    return device_->ReadRecordAt(record);
}

bool VyrFS::INodeTable::Write()
{
    Hold hold(lock);
    TableRecord record(bitmap_, table_.get(), tableEntries_);
    Hold device(device_->lock);
    device_->SetPosition(device_->GetSuperBlock().headerSize);
    return device_->WriteRecordAt(record);
}

uint64_t VyrFS::INodeTable::GetBlockOfInodes(uint64_t index) const noexcept
{
    return index < tableEntries_ ? table_[index] : kNone;
}

size_t VyrFS::INodeTable::GetNumInUse()
{
    Hold hold(lock);
    return inUse_.size();
}

uint64_t VyrFS::INodeTable::RecordPosition(uint64_t number)
{
    const SuperBlock& superBlock = device_->GetSuperBlock();
    // With 4096-byte blocks, inode 10 starts at byte 5120: table entry 1, then 1024 bytes into
    // that block.
    const uint64_t byte = number * SuperBlock::kInodeBytes;
    const uint64_t block = GetBlockOfInodes(byte / superBlock.blockSize);
    const uint64_t start = superBlock.BlockPosition(block);
    return start == kNone ? kNone : start + byte % superBlock.blockSize;
}

VyrFS::INode* VyrFS::INodeTable::Allocate()
{
    Hold hold(lock);
    const SuperBlock& superBlock = device_->GetSuperBlock();
    std::vector<uint64_t> found;
    if (!bitmap_.AllocBits(1, found, false))
        return nullptr;
    const uint64_t number = found[0];
    const uint64_t index = number * SuperBlock::kInodeBytes / superBlock.blockSize;
    // The bitmap is rounded up to whole bytes and the table down to whole blocks, so a free bit
    // may have no place: 10 inodes with 4096-byte blocks give 16 bits but one entry, and inode 8
    // is refused.
    if (number >= superBlock.maxInodes || index >= tableEntries_)
    {
        bitmap_.ClearBit(number);
        return nullptr;
    }
    if (table_[index] == kNone)
    {
        std::vector<uint64_t> blocks;
        if (!device_->AllocBlocks(1, blocks) || !device_->WriteZeroBlock(blocks[0]))
        {
            // No block for the inode's records: nothing is written anywhere.
            if (!blocks.empty())
                device_->FreeBlocks(blocks);
            bitmap_.ClearBit(number);
            return nullptr;
        }
        // Entered only once the block is zeroed, so the other records of this run start as zeros
        // and not as old contents.
        table_[index] = blocks[0];
    }
    const uint64_t position = RecordPosition(number);
    if (position == kNone)
    {
        bitmap_.ClearBit(number);
        return nullptr;
    }
    auto inode = std::make_unique<INode>(*this, *device_, number, position, true);
    INode* made = inode.get();
    inUse_[number] = std::move(inode);
    return made;
}

VyrFS::INode* VyrFS::INodeTable::Get(uint64_t number)
{
    Hold hold(lock);
    // Numbers come from folder entries and the superblock: one beyond the table names no record.
    if (number == kNone || number >= device_->GetSuperBlock().maxInodes)
        return nullptr;
    if (const auto found = inUse_.find(number); found != inUse_.end())
    {
        ++found->second->useCount;
        return found->second.get();
    }
    const uint64_t position = RecordPosition(number);
    if (position == kNone || position + SuperBlock::kInodeBytes > device_->GetContainerBytes())
        return nullptr;
    auto inode = std::make_unique<INode>(*this, *device_, number, position, false);
    INode* made = inode.get();
    inUse_[number] = std::move(inode);
    return made;
}

void VyrFS::INodeTable::Release(INode* inode)
{
    if (inode == nullptr)
        return;
    Hold hold(lock);
    if (--inode->useCount > 0)
        return;
    // The number may already belong to a newer inode, so the object itself is compared; one that
    // Free set aside is looked for in freed_ instead.
    if (const auto found = inUse_.find(inode->GetNumber()); found != inUse_.end() && found->second.get() == inode)
    {
        inUse_.erase(found);
        return;
    }
    std::erase_if(freed_, [inode](const std::unique_ptr<INode>& held) { return held.get() == inode; });
}

void VyrFS::INodeTable::Free(uint64_t number)
{
    Hold hold(lock);
    bitmap_.ClearBit(number);
    const auto found = inUse_.find(number);
    if (found == inUse_.end())
        return;
    // The caller's use ends here; other holders keep the inode until their releases, and its number may
    // be given out again meanwhile.
    if (--found->second->useCount > 0)
        freed_.push_back(std::move(found->second));
    // If the inode was set aside, this erases an empty pointer; otherwise it destroys the inode,
    // and the caller's pointer to it is no longer valid.
    inUse_.erase(found);
}
} // namespace vyr
