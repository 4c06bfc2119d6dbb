/*
 * Hands out counted File and Folder objects and keeps one object per inode. An open first builds
 * an object that resolves the path, then prefers one already recorded for the same inode number.
 * Folders get a second use held by the path cache, so they outlive their callers until a delete or
 * the table's end. Everything is given back through Release, which destroys an object with its
 * last use. The table's lock is recursive because building or destroying an object calls back into
 * OpenFolder and Release.
 */
#include "Vyr/FileSystem/fs1/FileTable.h"

#include "Vyr/FileSystem/fs1/Device.h"
#include "Vyr/FileSystem/fs1/Folder.h"
#include "Vyr/FileSystem/fs1/INode.h"
#include "Vyr/FileSystem/fs1/INodeTable.h"

#include <mutex>

namespace vyr
{
namespace
{
using Hold = std::lock_guard<RecursiveUnfairLock>;
}

VyrFS::FileTable::FileTable(std::unique_ptr<INodeTable> inodeTable) : inodeTable_(std::move(inodeTable))
{
}

VyrFS::FileTable::~FileTable()
{
    Hold hold(lock);
    // Children first: each holds its parent, so a parent goes with the last child's release.
    std::map<std::string, Folder*> folders = std::move(foldersByPath_);
    // The map is emptied before the releases, since destroying a folder releases its parent
    // through this same table.
    foldersByPath_.clear();
    for (auto entry = folders.rbegin(); entry != folders.rend(); ++entry)
        Release(entry->second);
    // The inode table goes last: destroying a folder may still save its entries and gives back its
    // inode.
    inodeTable_.reset();
}

VyrFS::Device& VyrFS::FileTable::GetDevice() noexcept
{
    return inodeTable_->GetDevice();
}

bool VyrFS::FileTable::IsWritable()
{
    return GetDevice().IsWritable();
}

// The inode map is what makes two paths share an object; the path map remembers only the path the
// object was first opened under.
void VyrFS::FileTable::Record(File* file)
{
    openByInode_[file->inodeNumber] = file;
    inodesByPath_[file->path] = file->inodeNumber;
}

VyrFS::Folder* VyrFS::FileTable::OpenFolder(const std::string& path)
{
    Hold hold(lock);
    if (const auto cached = foldersByPath_.find(path); cached != foldersByPath_.end())
    {
        ++cached->second->useCount;
        return cached->second;
    }
    Folder* folder = nullptr;
    {
        // Building the probe opens the parent folder, which re-enters this method: "a/b" asks for
        // "a", which asks for "". The probe's inode and parent uses end with this scope, after the
        // lasting object has taken its own.
        const File probe(*this, path, false);
        if (probe.inode == nullptr || probe.inode->kind != INode::kFolderKind)
            return nullptr;
        // The same folder can be reached by another path: "a/.." resolves through the stored ".."
        // entry to the root's inode, so the open root object is shared and gets cached under
        // "a/.." as well.
        if (const auto open = openByInode_.find(probe.inodeNumber); open != openByInode_.end())
        {
            if (!open->second->IsFolder())
                return nullptr;
            folder = static_cast<Folder*>(open->second);
            ++folder->useCount;
        }
        else if ((folder = Kept(new Folder(*this, path, false))) == nullptr)
            return nullptr;
    }
    return KeepOpen(folder, path);
}

// A new object starts with one use, so Release destroys it at once when it has no inode. Otherwise
// that use passes to the caller.
template <typename Object> Object* VyrFS::FileTable::Kept(Object* made)
{
    if (made->inode == nullptr)
    {
        Release(made);
        return nullptr;
    }
    Record(made);
    return made;
}

VyrFS::Folder* VyrFS::FileTable::KeepOpen(Folder* folder, const std::string& path)
{
    // This use belongs to the cache. A newly opened folder thus leaves here with two, and the
    // caller's Release brings it back to one.
    ++folder->useCount;
    foldersByPath_[path] = folder;
    return folder;
}

VyrFS::File* VyrFS::FileTable::OpenFile(const std::string& path)
{
    Hold hold(lock);
    auto* file = new File(*this, path, false);
    if (file->inode == nullptr || file->inode->kind != INode::kFileKind)
    {
        Release(file);
        return nullptr;
    }
    // The inode is already open, perhaps under another path: the object just built is dropped and
    // the recorded one gains a use.
    if (const auto open = openByInode_.find(file->inodeNumber); open != openByInode_.end())
    {
        Release(file);
        ++open->second->useCount;
        return open->second;
    }
    Record(file);
    return file;
}

// OpenFile refuses folders and OpenFolder refuses files, so both have to be asked.
bool VyrFS::FileTable::IsTaken(const std::string& path)
{
    File* existing = OpenFile(path);
    if (existing == nullptr)
        existing = OpenFolder(path);
    Release(existing);
    return existing != nullptr;
}

VyrFS::File* VyrFS::FileTable::CreateFile(const std::string& path)
{
    // Held from the check through the creation, so that no other thread can take the name in
    // between.
    Hold hold(lock);
    if (IsTaken(path))
        return nullptr;
    return Kept(new File(*this, path, true));
}

VyrFS::Folder* VyrFS::FileTable::CreateFolder(const std::string& path)
{
    Hold hold(lock);
    if (path.empty() || IsTaken(path))
        return nullptr;
    Folder* folder = Kept(new Folder(*this, path, true));
    return folder != nullptr ? KeepOpen(folder, path) : nullptr;
}

VyrFS::FileTable::Attributes VyrFS::FileTable::GetAttributes(const std::string& path)
{
    Hold hold(lock);
    Attributes attributes;
    const auto byPath = inodesByPath_.find(path);
    // An open object answers without touching the container; otherwise a short-lived probe
    // resolves the path.
    if (byPath != inodesByPath_.end())
        if (const auto open = openByInode_.find(byPath->second); open != openByInode_.end() && open->second->inode)
        {
            attributes.exists = true;
            attributes.isFolder = open->second->inode->kind == INode::kFolderKind;
            return attributes;
        }
    const File probe(*this, path, false);
    attributes.exists = probe.inode != nullptr;
    attributes.isFolder = attributes.exists && probe.inode->kind == INode::kFolderKind;
    return attributes;
}

bool VyrFS::FileTable::Delete(const std::string& path)
{
    Hold hold(lock);
    if (path.empty() || path == kManifestName)
        return false;
    File* object = OpenFile(path);
    if (object == nullptr)
    {
        Folder* folder = OpenFolder(path);
        if (folder == nullptr)
            return false;
        Hold held(folder->lock);
        if (!folder->loaded)
            folder->Load();
        for (const auto& entry : folder->entries)
            if (entry.first != "..")
            {
                // This gives back only the use from OpenFolder. The cache still has its own, so
                // the folder outlives the lock held on it.
                Release(folder);
                return false;
            }
        object = folder;
    }
    // Copied first, because the Release below may destroy the object.
    const uint64_t number = object->inodeNumber;
    Release(object);
    Folder* parent = OpenFolder(File::ParentOf(path));
    if (parent == nullptr)
        return false;
    const bool removed = parent->Remove(File::NameOf(path));
    Release(parent);
    if (removed)
        ForgetFolders(path, number);
    return removed;
}

void VyrFS::FileTable::ForgetFolders(const std::string& path, uint64_t inodeNumber)
{
    // The slash keeps siblings out: deleting "a/b" drops "a/b" and "a/b/c" but not "a/bc".
    const std::string below = path + "/";
    std::vector<Folder*> dropped;
    for (auto entry = foldersByPath_.begin(); entry != foldersByPath_.end();)
    {
        const bool under = entry->first == path || entry->first.compare(0, below.size(), below) == 0;
        if (under || entry->second->inodeNumber == inodeNumber)
        {
            dropped.push_back(entry->second);
            entry = foldersByPath_.erase(entry);
        }
        else
            ++entry;
    }
    // Without its record, an object still in use elsewhere is no longer found by a later open of
    // this inode number.
    if (const auto open = openByInode_.find(inodeNumber); open != openByInode_.end())
        openByInode_.erase(open);
    // Map order puts "a/b" before "a/b/c", so going backwards releases the deeper folders first.
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
        Release(*it);
}

void VyrFS::FileTable::Release(File* file)
{
    if (file == nullptr)
        return;
    Hold hold(lock);
    if (--file->useCount > 0)
        return;
    // The object must be the recorded one: a duplicate dropped by OpenFile has the same inode
    // number, and must not erase the record of the object that stays open.
    if (const auto open = openByInode_.find(file->inodeNumber); open != openByInode_.end() && open->second == file)
    {
        openByInode_.erase(open);
        if (const auto byPath = inodesByPath_.find(file->path); byPath != inodesByPath_.end())
            inodesByPath_.erase(byPath);
    }
    delete file;
}
} // namespace vyr
