#pragma once

#include "Vyr/FileSystem/Volume.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vyr
{
class NativeResourceManager;

/** The read-only volume "$Resource" over the plug-in's resource archive, so that images, fonts, Lua
    modules, presets and waveforms are reached by paths such as "$Resource/images/a.png".

    Listings and attributes are answered from a tree of the archive's entry names, built once by the
    constructor; only opening an entry reads the archive. The tree does not know files from folders: a
    name with children reports both isDirectory and isFile, one without (an empty folder too) only
    isFile. Without an archive the volume still mounts, with an empty tree.

    Threads: constructed at start-up; afterwards any thread but the audio thread, without locking (the
    tree never changes). */
class ResourceFS : public Volume
{
  public:
    /** Locates the manager's archive if needed and reads its entry names. */
    explicit ResourceFS(NativeResourceManager& manager);
    ~ResourceFS() override;

    /** The children of the named folder, in the order their names first appear in the archive. */
    void List(const Path& localPath, std::vector<Path>& entries) override;
    PathAttributes GetAttributes(const Path& localPath) override;
    /** The entry whose stored name is the normalised local path, exactly; null otherwise (folders too). */
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override;
    /** The archive is read-only: these refuse. */
    std::unique_ptr<OutputStream> CreateOutputStream(const Path& localPath, bool append) override;
    bool CreateDirectory(const Path& localPath, bool withParents) override;
    bool Delete(const Path& localPath, bool recursive) override;

  private:
    struct NameNode
    {
        std::string name;
        std::vector<std::unique_ptr<NameNode>> children;
        /** Children by name, so that building the tree of a large archive stays linear. */
        std::unordered_map<std::string, NameNode*> childrenByName;

        NameNode* FindChild(const std::string& childName) const;
        NameNode& GetOrAddChild(const std::string& childName);
    };

    void AddEntryName(const String& entryName);
    const NameNode* FindNode(const Path& localPath) const;

    NativeResourceManager& manager_;
    NameNode root_;
};
} // namespace vyr
