/*
 * Translates between a folder's data, a packed run of entries, and a map from name to inode
 * number. Load fills the map from the inode's data and Save rewrites the whole run; lookups and
 * changes work on the map and load it first when needed. CreateEntry only marks the folder dirty,
 * while Remove and the creation of a subfolder save right away.
 */
#include "Vyr/FileSystem/fs1/Folder.h"

#include "Vyr/FileSystem/fs1/FileTable.h"
#include "Vyr/FileSystem/fs1/INode.h"
#include "Vyr/FileSystem/fs1/INodeTable.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
using Hold = std::lock_guard<RecursiveUnfairLock>;
/** The smallest entry: a two-byte count, a one-byte name and an eight-byte inode number. */
constexpr size_t kSmallestEntry = 11;
} // namespace

VyrFS::Folder::Folder(FileTable& fileTable, const std::string& folderPath, bool create)
    : File(fileTable, folderPath, create)
{
    // The base constructor has already resolved the path and, with create, added the entry to the
    // parent; what follows turns the bare inode into a folder.
    if (!create || inode == nullptr)
        return;
    entries[".."] = parent != nullptr ? parent->inodeNumber : inodeNumber;
    if (parent != nullptr && parent->inode != nullptr)
    {
        Hold hold(parent->inode->lock);
        // The ".." entry refers to the parent, so it counts as a link to it.
        ++parent->inode->linkCount;
        parent->inode->modified = true;
    }
    inode->kind = INode::kFolderKind;
    inode->modified = true;
    loaded = true;
    dirty = true;
    // Stores the new entry and, through the parent's inode record, the raised link count.
    if (parent != nullptr)
        parent->Save();
}

// Runs before the base destructor gives back the inode, which Save still needs.
VyrFS::Folder::~Folder()
{
    if (dirty && inode != nullptr && table.IsWritable())
        Save();
}

bool VyrFS::Folder::Load()
{
    Hold hold(lock);
    if (inode == nullptr)
        return false;
    std::vector<uint8_t> data;
    {
        Hold held(inode->lock);
        // Read takes a 32-bit count, hence the limit; the second resize cuts the buffer to what
        // really arrived.
        data.resize(size_t(std::min<uint64_t>(inode->GetReadableSize(), UINT32_MAX)));
        inode->dataPosition = 0;
        data.resize(inode->Read(data.data(), uint32_t(data.size())));
    }
    entries.clear();
    size_t at = 0;
    // at never passes the end, so the subtraction cannot wrap. The name "ab" takes 12 bytes: 2 and
    // 0 for the length, two letters, eight bytes of number.
    while (data.size() - at >= kSmallestEntry)
    {
        const size_t length = size_t(data[at]) | (size_t(data[at + 1]) << 8);
        at += 2;
        if (length > data.size() - at)
            break;
        const std::string name(reinterpret_cast<const char*>(data.data() + at), length);
        at += length;
        uint64_t number = kNone;
        // An entry cut off inside its number keeps its name with kNone. With 11 bytes left and a
        // length of 5, only 4 remain for the number.
        if (data.size() - at >= 8)
            std::memcpy(&number, data.data() + at, 8);
        at += std::min<size_t>(8, data.size() - at);
        // A name beyond the format's limit is no entry a writer made.
        if (length == 0 || length > kLongestName)
            continue;
        // When a name is stored twice, the later entry wins.
        entries[name] = number;
    }
    loaded = true;
    dirty = false;
    return true;
}

bool VyrFS::Folder::Save()
{
    Hold hold(lock);
    if (inode == nullptr)
        return false;
    if (!loaded)
        Load();
    std::vector<uint8_t> data;
    for (const auto& [name, number] : entries)
    {
        const uint16_t length = uint16_t(name.size());
        data.push_back(uint8_t(length & 0xFF));
        data.push_back(uint8_t(length >> 8));
        data.insert(data.end(), name.begin(), name.end());
        const auto* bytes = reinterpret_cast<const uint8_t*>(&number);
        data.insert(data.end(), bytes, bytes + 8);
    }
    Hold held(inode->lock);
    inode->dataPosition = 0;
    const uint32_t written = data.empty() ? 0 : inode->Write(data.data(), uint32_t(data.size()));
    // Write only ever raises the size, so it is set here for a list that became shorter.
    inode->size = data.size();
    inode->modified = true;
    const bool stored = inode->WriteRecord();
    // After a failure dirty is left as it was, so a folder with unsaved additions tries again when
    // destroyed.
    if (written == data.size() && stored)
    {
        inode->modified = false;
        dirty = false;
        return true;
    }
    return false;
}

VyrFS::INode* VyrFS::Folder::CreateEntry(const std::string& name)
{
    Hold hold(lock);
    if (inode == nullptr || name.empty() || name.size() > kLongestName)
        return nullptr;
    if (!loaded)
        Load();
    if (entries.count(name) != 0)
        return nullptr;
    INode* created = table.GetINodeTable().Allocate();
    if (created == nullptr)
        return nullptr;
    // The entry lives in memory until the next Save; the inode's one use passes to the caller.
    entries[name] = created->GetNumber();
    dirty = true;
    return created;
}

bool VyrFS::Folder::Remove(const std::string& name)
{
    Hold hold(lock);
    if (inode == nullptr)
        return false;
    if (!loaded)
        Load();
    const auto found = entries.find(name);
    if (found == entries.end())
        return false;
    INodeTable& inodes = table.GetINodeTable();
    // An entry whose inode cannot be had is still removed from the folder.
    if (INode* child = inodes.Get(found->second))
    {
        bool unlinked = false;
        {
            // The scope ends the hold on the child before its number is freed or its use given
            // back.
            Hold held(child->lock);
            --child->linkCount;
            child->modified = true;
            unlinked = child->linkCount <= 0;
            if (unlinked)
                child->FreeAll();
            else
                child->WriteRecord();
        }
        if (unlinked)
            inodes.Free(child->GetNumber());
        else
            inodes.Release(child);
    }
    entries.erase(found);
    return Save();
}
} // namespace vyr
