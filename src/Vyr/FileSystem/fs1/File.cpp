/*
 * Resolves a path to an inode when the object is built and holds that inode until the object is
 * destroyed. An ordinary path is looked up in its parent folder, which the file table opens by
 * resolving the parent's own path the same way, so the recursion climbs until it meets a cached
 * folder or the root, whose number the superblock gives. The destructor returns both the inode and
 * the parent folder.
 */
#include "Vyr/FileSystem/fs1/File.h"

#include "Vyr/FileSystem/fs1/Device.h"
#include "Vyr/FileSystem/fs1/FileTable.h"
#include "Vyr/FileSystem/fs1/Folder.h"
#include "Vyr/FileSystem/fs1/INode.h"
#include "Vyr/FileSystem/fs1/INodeTable.h"

#include <mutex>

namespace vyr
{
VyrFS::File::File(FileTable& fileTable, const std::string& filePath, bool create) : table(fileTable), path(filePath)
{
    INodeTable& inodes = table.GetINodeTable();
    SuperBlock& superBlock = table.GetDevice().GetSuperBlock();
    bool plain = false;
    if (path.empty())
        inodeNumber = superBlock.rootInode;
    else if (path == kManifestName)
    {
        plain = true;
        // The stored manifest number counts only while kManifestFlag is set; without the flag the
        // manifest is missing.
        inodeNumber = (superBlock.flags & SuperBlock::kManifestFlag) != 0 ? superBlock.manifestInode : kNone;
        if (create && inodeNumber == kNone && (inode = inodes.Allocate()) != nullptr)
        {
            inodeNumber = inode->GetNumber();
            superBlock.manifestInode = inodeNumber;
            superBlock.flags |= SuperBlock::kManifestFlag;
            table.GetDevice().WriteSuperBlock();
        }
    }
    else if ((parent = table.OpenFolder(ParentOf(path))) != nullptr)
    {
        const std::string name = NameOf(path);
        std::lock_guard<RecursiveUnfairLock> hold(parent->lock);
        if (create)
        {
            if ((inode = parent->CreateEntry(name)) != nullptr)
                inodeNumber = inode->GetNumber();
        }
        else
        {
            if (!parent->loaded)
                parent->Load();
            const auto found = parent->entries.find(name);
            inodeNumber = found != parent->entries.end() ? found->second : kNone;
        }
    }
    // Allocate and CreateEntry already hand over an inode with a use, so Get runs only for a
    // number that was looked up; the destructor gives back just one use.
    if (inodeNumber != kNone && inode == nullptr && (inode = inodes.Get(inodeNumber)) == nullptr)
        inodeNumber = kNone;
    if (inode != nullptr && plain)
        inode->plain = true;
}

VyrFS::File::~File()
{
    table.GetINodeTable().Release(inode);
    if (parent != nullptr)
        table.Release(parent);
}

// "a/b/c" gives "a/b"; "a" gives "", the root.
std::string VyrFS::File::ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string VyrFS::File::NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace vyr
