/*
 * Maps byte offsets of a file to container blocks and moves data through the device. The first
 * blocks are named directly in the inode record, the next by one pointer block, and the rest by a
 * list of pointer blocks. GetBlock looks a block up and AllocBlock adds one at dataPosition; both
 * share a cached pointer block and the cached list, so either can leave the cache on a different
 * range. Read and Write start at dataPosition and advance it. Locks are taken inode first, then
 * device.
 */
#include "Vyr/FileSystem/fs1/INode.h"

#include "Vyr/FileSystem/fs1/Device.h"
#include "Vyr/FileSystem/fs1/INodeTable.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
using Hold = std::lock_guard<RecursiveUnfairLock>;

} // namespace

VyrFS::INode::PointerRecord::PointerRecord(std::vector<uint64_t>& entries)
{
    // The record works directly on the vector's storage, so the vector may be refilled but never
    // resized.
    AddIntegers(entries.data(), uint32_t(entries.size()), 8);
}

// The order of the AddIntegers calls is the stored layout. Both pointer vectors get their full
// length before the records are bound to them. All pointers start as kNone, so a newly created
// inode is written out owning no blocks.
VyrFS::INode::INode(INodeTable& table, Device& device, uint64_t number, uint64_t recordPosition, bool created)
    : table_(table), device_(device), number_(number), recordPosition_(recordPosition),
      doubleList_(device.GetSuperBlock().PointersPerBlock(), kNone),
      cache_(device.GetSuperBlock().PointersPerBlock(), kNone), doubleRecord_(doubleList_), cacheRecord_(cache_)
{
    std::fill(std::begin(pointers), std::end(pointers), kNone);
    AddIntegers(&kind, 1, 2);
    AddIntegers(&linkCount, 1, 2);
    AddIntegers(&size, 1, 8);
    AddIntegers(reservedWords, 5, 4);
    AddIntegers(pointers, kPointerCount, 8);
    AddIntegers(reservedTail, 16, 8);
    SetFixedSize(SuperBlock::kInodeBytes);
    if (created)
        WriteRecord();
    else
        ReadRecord();
}

bool VyrFS::INode::ReadRecord()
{
    Hold hold(lock);
    // The device has a single position shared by all its users, so the lock must span both setting
    // it and the transfer.
    Hold device(device_.lock);
    device_.SetPosition(recordPosition_);
    return device_.ReadRecordAt(*this);
}

bool VyrFS::INode::WriteRecord()
{
    Hold hold(lock);
    Hold device(device_.lock);
    device_.SetPosition(recordPosition_);
    return device_.WriteRecordAt(*this);
}

uint64_t VyrFS::INode::GetReadableSize()
{
    Hold hold(lock);
    // The stored size is not relied on alone: it is capped by what the pointers can reach and by
    // what the container holds. A stored size of 1 TB in a 10 MB container yields at most 10 MB.
    return std::min({size, device_.GetSuperBlock().MaxFileBytes(), device_.GetContainerBytes()});
}

bool VyrFS::INode::LoadPointerBlock(uint64_t block, std::vector<uint64_t>& entries, PointerRecord& record)
{
    if (device_.ReadRecordAtBlock(block, record))
        return true;
    // A failed read may have left part of a block behind; kNone everywhere keeps those bytes from
    // being taken for pointers.
    std::fill(entries.begin(), entries.end(), kNone);
    return false;
}

bool VyrFS::INode::StorePointerBlock(uint64_t block, PointerRecord& record)
{
    return device_.WriteRecordAtBlock(block, record);
}

// Returns the block holding the byte offset, or kNone for a hole or an unreadable pointer block.
// With, say, 12 direct blocks and 1024 pointers per block, the double-indirect range starts at
// index 1036. Index 5000 then falls in list (5000 - 1036) / 1024 = 3, whose first index is 1036 +
// 3 * 1024 = 4108, so entry 892 of that list is the answer.
uint64_t VyrFS::INode::GetBlock(uint64_t offset)
{
    Hold hold(lock);
    const SuperBlock& superBlock = device_.GetSuperBlock();
    const uint64_t index = offset / superBlock.blockSize;
    const uint64_t perBlock = superBlock.PointersPerBlock();
    if (index < SuperBlock::kDirectBlocks)
        return pointers[index];
    // cache_ holds the pointers for perBlock consecutive indexes from cachedFirst_ on; kNone there
    // means it holds nothing usable.
    if (cachedFirst_ != kNone && index >= cachedFirst_ && index < cachedFirst_ + perBlock)
        return cache_[index - cachedFirst_];
    const uint64_t firstDouble = SuperBlock::kDirectBlocks + perBlock;
    if (index < firstDouble)
    {
        // Cleared before loading, because the load overwrites cache_: after a failure the old
        // range must not seem to be cached still.
        cachedFirst_ = kNone;
        if (pointers[kSingleIndirect] == kNone || !LoadPointerBlock(pointers[kSingleIndirect], cache_, cacheRecord_))
            return kNone;
        cachedFirst_ = SuperBlock::kDirectBlocks;
        cachedBlock_ = pointers[kSingleIndirect];
        return cache_[index - cachedFirst_];
    }
    // Past the double-indirect list's last entry the pointers reach nothing.
    const uint64_t list = (index - firstDouble) / perBlock;
    if (list >= perBlock || pointers[kDoubleIndirect] == kNone)
        return kNone;
    // The list has its own buffer, so moving from one pointer block to another costs one read, not
    // two. A failed load leaves the flag false and is tried again next time.
    if (!doubleListLoaded_ && !(doubleListLoaded_ = LoadPointerBlock(pointers[kDoubleIndirect], doubleList_, doubleRecord_)))
        return kNone;
    cachedFirst_ = kNone;
    if (doubleList_[list] == kNone || !LoadPointerBlock(doubleList_[list], cache_, cacheRecord_))
        return kNone;
    cachedFirst_ = firstDouble + list * perBlock;
    cachedBlock_ = doubleList_[list];
    return cache_[index - cachedFirst_];
}

uint64_t VyrFS::INode::AllocOne()
{
    std::vector<uint64_t> blocks;
    return device_.AllocBlocks(1, blocks) && blocks.size() == 1 ? blocks[0] : kNone;
}

// Gives the block index at dataPosition a new data block, creating the pointer blocks on the way
// to it. Returns kNone when the container yields no block, a pointer block cannot be read or the
// index is out of reach.
uint64_t VyrFS::INode::AllocBlock()
{
    Hold hold(lock);
    const SuperBlock& superBlock = device_.GetSuperBlock();
    const uint64_t index = dataPosition / superBlock.blockSize;
    const uint64_t perBlock = superBlock.PointersPerBlock();
    const uint64_t firstDouble = SuperBlock::kDirectBlocks + perBlock;
    modified = true;
    if (index < SuperBlock::kDirectBlocks)
    {
        const uint64_t block = AllocOne();
        // A direct pointer changes only in memory here; modified tells that the record is still to
        // be written.
        if (block != kNone)
            pointers[index] = block;
        return block;
    }
    // With 12 direct blocks and 1024 pointers per block, the last index reached is 12 + 1024 +
    // 1024 * 1024 - 1 = 1049611.
    if (index >= firstDouble + perBlock * perBlock)
        return kNone;
    if (cachedFirst_ == kNone || index < cachedFirst_ || index >= cachedFirst_ + perBlock)
    {
        cachedFirst_ = kNone;
        if (index < firstDouble)
        {
            if (pointers[kSingleIndirect] == kNone)
            {
                const uint64_t block = AllocOne();
                if (block == kNone)
                    return kNone;
                pointers[kSingleIndirect] = block;
                // The record is written at once, so that the stored inode leads to the new pointer
                // block.
                WriteRecord();
                std::fill(cache_.begin(), cache_.end(), kNone);
            }
            else if (!LoadPointerBlock(pointers[kSingleIndirect], cache_, cacheRecord_))
                return kNone;
            cachedFirst_ = SuperBlock::kDirectBlocks;
            cachedBlock_ = pointers[kSingleIndirect];
        }
        else
        {
            if (pointers[kDoubleIndirect] == kNone)
            {
                const uint64_t block = AllocOne();
                if (block == kNone)
                    return kNone;
                pointers[kDoubleIndirect] = block;
                WriteRecord();
                std::fill(doubleList_.begin(), doubleList_.end(), kNone);
                // The fresh list exists only in memory so far, and counts as loaded so that it is
                // not read back from a block not yet written. Its first store comes below, when
                // its first entry is set.
                doubleListLoaded_ = true;
            }
            else if (!doubleListLoaded_ &&
                     !(doubleListLoaded_ = LoadPointerBlock(pointers[kDoubleIndirect], doubleList_, doubleRecord_)))
                return kNone;
            const uint64_t list = (index - firstDouble) / perBlock;
            if (doubleList_[list] == kNone)
            {
                const uint64_t block = AllocOne();
                if (block == kNone)
                    return kNone;
                doubleList_[list] = block;
                StorePointerBlock(pointers[kDoubleIndirect], doubleRecord_);
                std::fill(cache_.begin(), cache_.end(), kNone);
                // Stored empty right away, since the list already points to this block and its
                // former bytes would otherwise be read as pointers.
                StorePointerBlock(block, cacheRecord_);
            }
            else if (!LoadPointerBlock(doubleList_[list], cache_, cacheRecord_))
                return kNone;
            cachedFirst_ = firstDouble + list * perBlock;
            cachedBlock_ = doubleList_[list];
        }
    }
    const uint64_t block = AllocOne();
    if (block == kNone)
        return kNone;
    cache_[index - cachedFirst_] = block;
    // The pointer block is stored after each change, so cache_ can be replaced later without
    // writing it back first.
    StorePointerBlock(cachedBlock_, cacheRecord_);
    return block;
}

// Returns the bytes read, fewer than asked at the end of the data, at a hole or after a short
// transfer. With 4096-byte blocks, 10000 bytes from offset 4000 go as 96 bytes through the window,
// then 8192 as one run if the two blocks are adjacent, then 1712 through the window.
uint32_t VyrFS::INode::Read(void* buffer, uint32_t count)
{
    Hold hold(lock);
    const uint64_t readable = GetReadableSize();
    if (dataPosition >= readable)
        return 0;
    count = uint32_t(std::min<uint64_t>(count, readable - dataPosition));
    const SuperBlock& superBlock = device_.GetSuperBlock();
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (count > 0)
    {
        // A hole or a block beyond every container ends the read: there is nothing defined to read.
        const uint64_t position = superBlock.BlockPosition(GetBlock(dataPosition));
        if (position == kNone)
            break;
        const uint64_t inBlock = dataPosition % superBlock.blockSize;
        uint32_t piece = uint32_t(std::min<uint64_t>(count, superBlock.blockSize - inBlock));
        uint32_t got = 0;
        if (inBlock == 0 && count >= superBlock.blockSize)
        {
            // Whole blocks that lie one after the other in the container are read as one run.
            uint64_t blocks = 1;
            const uint64_t first = GetBlock(dataPosition);
            // A block joins the run only if it fits whole in count, has the next number and also
            // lies right behind in the container. The number alone is not enough, as the position
            // is worked out separately.
            while ((blocks + 1) * superBlock.blockSize <= count &&
                   GetBlock(dataPosition + blocks * superBlock.blockSize) == first + blocks &&
                   superBlock.BlockPosition(first + blocks) == position + blocks * superBlock.blockSize)
                ++blocks;
            piece = uint32_t(blocks * superBlock.blockSize);
            got = uint32_t(device_.ReadBlockRun(out, position, piece, plain));
        }
        else
        {
            // ReadBlockRun is given its position, but ReadBytes uses the shared one, so the lock
            // covers both calls.
            Hold device(device_.lock);
            device_.SetPosition(position + inBlock);
            got = device_.ReadBytes(out, piece, plain);
        }
        out += got;
        dataPosition += got;
        done += got;
        count -= got;
        if (got < piece)
            break;
    }
    return done;
}

// Returns the bytes taken; fewer than count means that no block could be had or the device took
// only part. The inode record is left to the caller: a grown size is only flagged through
// modified.
uint32_t VyrFS::INode::Write(const void* buffer, uint32_t count)
{
    Hold hold(lock);
    const SuperBlock& superBlock = device_.GetSuperBlock();
    const uint64_t blockBytes = superBlock.blockSize;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    while (count > 0)
    {
        // The size rounded up to whole blocks separates lookup from allocation. With 4096-byte
        // blocks and a size of 5000 it is 8192: a write at 5000 goes into the existing second
        // block, one at 8192 gets a new block.
        const uint64_t rounded = (size + blockBytes - 1) / blockBytes * blockBytes;
        uint64_t block = dataPosition < rounded ? GetBlock(dataPosition) : kNone;
        if (block == kNone)
            block = AllocBlock();
        const uint64_t position = superBlock.BlockPosition(block);
        if (position == kNone)
            break;
        const uint64_t inBlock = dataPosition % blockBytes;
        const uint32_t piece = uint32_t(std::min<uint64_t>(count, blockBytes - inBlock));
        uint32_t taken = 0;
        {
            Hold device(device_.lock);
            device_.SetPosition(position + inBlock);
            taken = device_.WriteBytes(in, piece, plain);
        }
        in += taken;
        dataPosition += taken;
        done += taken;
        count -= taken;
        // Overwriting inside the file leaves the size alone; only writing past the end raises it.
        if (dataPosition > size)
        {
            size = dataPosition;
            modified = true;
        }
        if (taken < piece)
            break;
    }
    // Done once for all the blocks allocated in the loop, and also reached when the loop stopped
    // early.
    device_.WriteGroupBitmaps();
    return done;
}

void VyrFS::INode::CollectBlocks(std::vector<uint64_t>& blocks)
{
    Hold hold(lock);
    const SuperBlock& superBlock = device_.GetSuperBlock();
    // No file holds more blocks than its pointers reach or the container has.
    const uint64_t most =
        std::min(superBlock.MaxFileBytes(), device_.GetContainerBytes()) / superBlock.blockSize;
    // The walk follows the pointers rather than size, so blocks allocated beyond the recorded size
    // are found too.
    for (uint64_t index = 0; index < most; ++index)
    {
        const uint64_t block = GetBlock(index * superBlock.blockSize);
        if (block == kNone)
            break;
        blocks.push_back(block);
    }
}

bool VyrFS::INode::FreeAll()
{
    Hold hold(lock);
    std::vector<uint64_t> blocks;
    // Data blocks are gathered first, while the pointers leading to them are still in place.
    CollectBlocks(blocks);
    // The pointer blocks go too, or every deleted large file would leak them.
    if (pointers[kDoubleIndirect] != kNone)
    {
        if (!doubleListLoaded_)
            doubleListLoaded_ = LoadPointerBlock(pointers[kDoubleIndirect], doubleList_, doubleRecord_);
        // If the list could not be loaded it is all kNone, and this adds nothing.
        for (uint64_t list : doubleList_)
            if (list != kNone)
                blocks.push_back(list);
        blocks.push_back(pointers[kDoubleIndirect]);
    }
    if (pointers[kSingleIndirect] != kNone)
        blocks.push_back(pointers[kSingleIndirect]);
    // On failure the pointers stay as they were, so the inode still names its blocks.
    if (!device_.FreeBlocks(blocks))
        return false;
    std::fill(std::begin(pointers), std::end(pointers), kNone);
    // Both caches describe blocks that are now free; kept, they would let GetBlock hand out blocks
    // that may belong to another file.
    doubleListLoaded_ = false;
    cachedFirst_ = kNone;
    cachedBlock_ = kNone;
    modified = true;
    return true;
}
} // namespace vyr
