#pragma once

#include "Vyr/FileSystem/fs1/VyrFS.h"
#include "Vyr/Utils/RecursiveUnfairLock.h"

#include <map>
#include <memory>
#include <string>

namespace vyr
{
/** The open files and folders of a mounted container: folders stay open by path for the volume's life
    (so resolving a path reads no folder twice), and a file opened twice, under any path, is one object
    with one inode. Owns the inode table, and so the device.

    Threads: any; its lock guards the maps and every open and release. */
class VyrFS::FileTable
{
  public:
    explicit FileTable(std::unique_ptr<INodeTable> inodeTable);
    ~FileTable();

    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;

    struct Attributes
    {
        bool exists = false;
        bool isFolder = false;
    };

    /** One use for the caller each, given back with Release; none when missing (or of the other kind). */
    Folder* OpenFolder(const std::string& path);
    File* OpenFile(const std::string& path);
    /** None when something is there already or the parent folder is missing. */
    File* CreateFile(const std::string& path);
    Folder* CreateFolder(const std::string& path);
    Attributes GetAttributes(const std::string& path);
    /** A file, or a folder without entries (".." aside); the root is never deleted. */
    bool Delete(const std::string& path);
    void Release(File* file);
    bool IsWritable();

    INodeTable& GetINodeTable() noexcept { return *inodeTable_; }
    Device& GetDevice() noexcept;

    RecursiveUnfairLock lock;

  private:
    void Record(File* file);
    /** The object recorded in the maps, or none (destroyed) when its path resolved to no inode. */
    template <typename Object> Object* Kept(Object* made);
    /** The folder cached under the path, with the use the cache holds until unmount. */
    Folder* KeepOpen(Folder* folder, const std::string& path);
    /** Whether a file or folder is there already. */
    bool IsTaken(const std::string& path);
    /** Drops the folders cached under the path (and below it) or over that inode, after a delete. */
    void ForgetFolders(const std::string& path, uint64_t inodeNumber);

    std::map<std::string, Folder*> foldersByPath_;
    std::map<std::string, uint64_t> inodesByPath_;
    std::map<uint64_t, File*> openByInode_;
    std::unique_ptr<INodeTable> inodeTable_;
};
} // namespace vyr
