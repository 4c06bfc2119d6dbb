#pragma once

#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VolumeCreator.h"
#include "Vyr/FileSystem/VolumeManifest.h"

#include <memory>

namespace vyr
{
/** A version-1 sound-bank container (".vyf", first bytes "VyrFS" or "VYR S") mounted as the volume "$" +
    its file name (kind container): a small Unix-like file system of inodes, folders of name-to-inode
    entries and fixed-size data blocks, whole or split over numbered part files. Programs, samples and the
    manifest (".__manifest__.", named by the superblock, listed by no folder) are read through ordinary
    paths below the root.

    A bank whose files are enciphered reads them once its manifest is read and a content cipher
    ("blowfish" or "light") is set for its file name (CipherSettings::SetBankContentCipher); without one
    it reads plain. The product mounts read-only; a writable mount of a scratch file (tests) creates,
    writes and deletes. A container in part files always mounts read-only.

    Threads: any. Locks are taken in the order file table, file or folder, inode table, inode, device.
    Streams it hands out keep the file table, the device and its cipher alive, so they stay readable
    after the volume is unmounted. */
class VyrFS : public Volume
{
  public:
    class IOManager;
    class SuperBlock;
    class Bitmap;
    class Device;
    class INode;
    class INodeTable;
    class File;
    class Folder;
    class FileTable;
    class IOFile;

    static constexpr const char* kManifestName = ".__manifest__.";

    /** The mount: valid, or not valid with an empty error text (the registry then says the file is not
        valid). */
    VyrFS(const Path& path, bool readOnly);
    ~VyrFS() override;

    /** Entries in name order, appended; "." and "..", names that could leave the folder, entries whose
        inode cannot be read, and entries that name the folder itself or one of its parents are left out. */
    void List(const Path& localPath, std::vector<Path>& entries) override;
    /** Found: exists and isFile (folders too), isDirectory for folders, isWritable on a writable mount. */
    PathAttributes GetAttributes(const Path& localPath) override;
    String GetManifestValue(const String& section, const String& key, const String& defaultValue) override;
    int64_t GetSize() override;
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override;
    /** Writable mounts only; an existing file is not truncated (writing replaces its bytes from 0). */
    std::unique_ptr<OutputStream> CreateOutputStream(const Path& localPath, bool append) override;
    bool CreateDirectory(const Path& localPath, bool withParents) override;
    bool Delete(const Path& localPath, bool recursive) override;
    bool IsVersionOneContainer() const override { return true; }

    /** The file table, for tests that look below the volume; null when the mount failed. */
    const std::shared_ptr<FileTable>& GetFileTable() const noexcept { return fileTable_; }

  private:
    /** fileName: the path's absolute file name, worked out once. */
    VyrFS(const Path& path, const String& fileName, bool readOnly);

    std::shared_ptr<FileTable> fileTable_;
    VolumeManifest manifest_;
};

/** Recognises version-1 containers by their first five bytes, "VyrFS" or "VYR S". */
class VyrFSVolumeCreator : public VolumeCreator
{
  public:
    bool CanOpen(const Path& path) override;
    std::unique_ptr<Volume> CreateVolume(const Path& path, bool readOnly) override;
};
} // namespace vyr
