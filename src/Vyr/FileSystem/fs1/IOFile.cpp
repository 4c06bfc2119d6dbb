/*
 * Turns stream calls into transfers on the file's inode, which is looked up on first use and then
 * kept in the shared File. Each stream has its own position and copies it into the inode's data
 * position for a transfer, holding the file's lock and then the inode's.
 */
#include "Vyr/FileSystem/fs1/IOFile.h"

#include "Vyr/FileSystem/fs1/File.h"
#include "Vyr/FileSystem/fs1/FileTable.h"
#include "Vyr/FileSystem/fs1/INode.h"
#include "Vyr/FileSystem/fs1/INodeTable.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
using Hold = std::lock_guard<RecursiveUnfairLock>;
}

VyrFS::IOFile::IOFile(std::shared_ptr<FileTable> table, File* file) : table_(std::move(table)), file_(file)
{
}

VyrFS::IOFile::~IOFile()
{
    if (file_ == nullptr)
        return;
    {
        // Held in an inner scope, because the lock lives in the file and must be let go before the
        // file is handed back to the table.
        Hold hold(file_->lock);
        if (file_->inode != nullptr && file_->inode->modified && table_->IsWritable())
            if (file_->inode->WriteRecord())
                file_->inode->modified = false;
    }
    table_->Release(file_);
}

VyrFS::INode* VyrFS::IOFile::HeldINode()
{
    // The caller holds the file's lock. A failed lookup is not remembered, so the next call tries
    // again.
    if (file_->inode == nullptr)
        file_->inode = table_->GetINodeTable().Get(file_->inodeNumber);
    return file_->inode;
}

bool VyrFS::IOFile::Seek(uint64_t position)
{
    position_ = position;
    return true;
}

int64_t VyrFS::IOFile::GetPosition()
{
    return file_ != nullptr ? int64_t(position_) : 0;
}

bool VyrFS::IOFile::IsExhausted()
{
    return file_ == nullptr || position_ >= uint64_t(GetLength());
}

bool VyrFS::IOFile::Skip(int64_t count)
{
    if (count < 0 && uint64_t(-count) > position_)
        return false;
    // A negative count works through unsigned wrap-around: at position 100, adding −30 as 2^64 −
    // 30 gives 70.
    position_ += uint64_t(count);
    return true;
}

int64_t VyrFS::IOFile::GetLength()
{
    if (file_ == nullptr)
        return 0;
    Hold hold(file_->lock);
    INode* inode = HeldINode();
    return inode != nullptr ? int64_t(inode->GetReadableSize()) : 0;
}

int VyrFS::IOFile::Read(void* destination, int size)
{
    if (file_ == nullptr || destination == nullptr || size <= 0)
        return 0;
    Hold hold(file_->lock);
    INode* inode = HeldINode();
    if (inode == nullptr)
        return 0;
    Hold held(inode->lock);
    inode->dataPosition = std::min(position_, inode->GetReadableSize());
    const uint32_t got = inode->Read(destination, uint32_t(size));
    position_ += got;
    return int(got);
}

bool VyrFS::IOFile::Write(const void* data, int size)
{
    if (file_ == nullptr || data == nullptr || size <= 0 || !table_->IsWritable())
        return false;
    Hold hold(file_->lock);
    INode* inode = HeldINode();
    if (inode == nullptr)
        return false;
    Hold held(inode->lock);
    // Clamped to the size, so a write leaves no gap: at position 5000 of a 3000-byte file, 100
    // bytes land at 3000 and the stream then stands at 3100.
    inode->dataPosition = std::min(position_, inode->size);
    const uint32_t taken = inode->Write(data, uint32_t(size));
    position_ = inode->dataPosition;
    return taken == uint32_t(size);
}
} // namespace vyr
