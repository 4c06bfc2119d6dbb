#pragma once

#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VolumeCreator.h"
#include "Vyr/FileSystem/VolumeManifest.h"

#include <functional>
#include <memory>

namespace vyr
{
namespace fs2
{
class FileSystem;
}

/** A version-2 sound-bank container file mounted as the volume "$" + its file name (kind container).
    Programs, samples and the manifest (".__manifest__." in the root folder) are read through ordinary
    paths below that root. The container is always opened read-only, whatever the caller asks: the bank
    file is never written, and the volume refuses to write, create folders or delete.

    A bank's files enciphered with its own content cipher read once the manifest is read and a content
    cipher is set for the bank's file name (CipherSettings::SetBankContentCipher).

    Threads: any; its state is fixed when the constructor returns. Streams it hands out share the
    container's open file and ciphers, so they stay readable after the volume is unmounted. */
class VyrFS2Volume : public Volume
{
  public:
    static constexpr const char* kManifestName = ".__manifest__.";

    /** The mount: valid, or not valid with "'%1' VYF not found", "'%1' isn't a valid VYF" or "Can't read
        manifest in '%1'" (%1 the container's resolved path). */
    VyrFS2Volume(const Path& path, bool readOnly);
    ~VyrFS2Volume() override;

    /** Entries in name order; names that could leave the folder ("", ".", "..", or holding '/', '\\' or a
        NUL byte) are not listed. */
    void List(const Path& localPath, std::vector<Path>& entries) override;
    /** List with the kinds of the nodes the listing reads anyway. */
    void ListWithKinds(const Path& localPath, std::vector<ListedPath>& entries) override;
    /** Found: exists, isFile (folders too), isDirectory for folders; never writable. */
    PathAttributes GetAttributes(const Path& localPath) override;
    String GetManifestValue(const String& section, const String& key, const String& defaultValue) override;
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override;
    std::unique_ptr<OutputStream> CreateOutputStream(const Path& localPath, bool append) override;
    bool CreateDirectory(const Path& localPath, bool withParents) override;
    bool Delete(const Path& localPath, bool recursive) override;

    /** The MD5 digest of the container matches the one it carries. Reads the whole file. */
    bool VerifyChecksum();

  private:
    /** Calls add with each listed entry's full path and whether it is a folder. */
    void ListNodes(const Path& localPath, const std::function<void(Path&&, bool)>& add);

    std::unique_ptr<fs2::FileSystem> fileSystem_;
    VolumeManifest manifest_;
};

/** Recognises version-2 containers by their first four bytes, "VYF2". */
class VyrFS2VolumeCreator : public VolumeCreator
{
  public:
    bool CanOpen(const Path& path) override;
    std::unique_ptr<Volume> CreateVolume(const Path& path, bool readOnly) override;
};
} // namespace vyr
