#pragma once

#include "Vyr/FileSystem/fs1/File.h"

#include <map>

namespace vyr
{
/** A folder with its entries loaded: name → inode number, in byte order of the names. A new folder
    stores ".." naming its parent (itself for a folder without one). Saved when destroyed with entries
    added since the last save.

    Threads: any; the object's lock guards the entries. */
class VyrFS::Folder : public VyrFS::File
{
  public:
    /** The longest entry name the format has: longer stored names are refused. */
    static constexpr size_t kLongestName = 1023;

    Folder(FileTable& table, const std::string& path, bool create);
    ~Folder() override;

    bool IsFolder() const noexcept override { return true; }

    /** Reads the entries; a stored entry whose name is empty or too long is left out. */
    bool Load();
    /** Writes the entries in name order; the inode's size becomes their length. */
    bool Save();
    /** A new inode (one use for the caller) under a name the folder does not hold yet. */
    INode* CreateEntry(const std::string& name);
    /** Removes the entry; its inode loses a link, and its blocks and number when none is left. */
    bool Remove(const std::string& name);

    std::map<std::string, uint64_t> entries;
    bool loaded = false;
    bool dirty = false;
};
} // namespace vyr
