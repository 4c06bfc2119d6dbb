#pragma once

#include "Vyr/FileSystem/fs1/VyrFS.h"
#include "Vyr/Utils/RecursiveUnfairLock.h"

#include <string>

namespace vyr
{
/** A local path resolved to its inode: through its parent folder's entries (which it holds open), the
    superblock's root for "" and its manifest for ".__manifest__.". Names are taken literally: ".."
    resolves through the ".." entry every folder made by the system stores.

    Local path texts here have no leading or trailing '/'; "" is the root folder.

    Threads: any; its lock serialises the streams over it. */
class VyrFS::File
{
  public:
    static constexpr uint64_t kNone = ~uint64_t(0);

    /** With create, a missing entry is made (and the manifest's inode, for its name). */
    File(FileTable& table, const std::string& path, bool create);
    virtual ~File();

    File(const File&) = delete;
    File& operator=(const File&) = delete;

    virtual bool IsFolder() const noexcept { return false; }

    /** The parent's path text ("" for a child of the root). */
    static std::string ParentOf(const std::string& path);
    static std::string NameOf(const std::string& path);

    int32_t useCount = 1;
    uint64_t inodeNumber = kNone;
    INode* inode = nullptr;
    FileTable& table;
    Folder* parent = nullptr;
    std::string path;
    RecursiveUnfairLock lock;
};
} // namespace vyr
