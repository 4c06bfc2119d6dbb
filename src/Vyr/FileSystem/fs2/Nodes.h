#pragma once

#include "Vyr/FileSystem/fs2/FileObject.h"

#include <array>
#include <string>

namespace vyr::fs2
{
class BPTree;
class Directory;

/** The header record at offset 0 (305 bytes). */
class Header : public FileObject
{
  public:
    static constexpr uint64_t kRecordBytes = 305;
    static constexpr uint64_t kFirstAllocation = 320;
    static constexpr size_t kDigestOffset = 8;
    static constexpr size_t kDigestedFrom = 24;

    explicit Header(FileSystem* fileSystem);
    static bool accepts(uint32_t tag) { return tag == tags::kHeader; }

    void writeTo(juce::OutputStream& stream) override;
    /** False unless the whole record is there. */
    bool readFrom(juce::InputStream& stream) override;
    void removeContents() override;

    uint32_t version = 3;
    std::array<uint8_t, 16> digest{};
    bool namesEnciphered = true;
    /** Never enciphered. */
    std::string name;
    Handle<Directory> root;
    uint64_t reserved = 0;
    uint64_t nextFree = 0;
};

/** What folders and files share: the name. */
class INode : public FileObject
{
  public:
    static constexpr int32_t kFileKind = 0;
    static constexpr int32_t kFolderKind = 1;

    INode(FileSystem* fileSystem, uint32_t typeId, int32_t kind) : FileObject(fileSystem, typeId), kind(kind) {}
    static bool accepts(uint32_t tag) { return tag == tags::kFile || tag == tags::kDirectory; }

    void writeTo(juce::OutputStream& stream) override;
    bool readFrom(juce::InputStream& stream) override;

    const int32_t kind;
    std::string name;
};

/** A folder (268 bytes): its name and its index tree. */
class Directory : public INode
{
  public:
    static constexpr uint64_t kRecordBytes = 268;

    explicit Directory(FileSystem* fileSystem);
    /** A new folder with a new, empty index tree (allocated and registered). */
    Directory(FileSystem* fileSystem, const std::string& folderName);
    static bool accepts(uint32_t tag) { return tag == tags::kDirectory; }

    void writeTo(juce::OutputStream& stream) override;
    bool readFrom(juce::InputStream& stream) override;
    void removeContents() override;

    /** The entry of exactly that name; empty when there is none or the tree does not read. */
    Handle<INode> find(const std::string& entryName) const;

    Handle<BPTree> tree;
};

/** A file (277 bytes): its name, size, data offset and cipher kind. */
class File : public INode
{
  public:
    static constexpr uint64_t kRecordBytes = 277;
    static constexpr uint64_t kBlockBytes = 512;

    explicit File(FileSystem* fileSystem);
    static bool accepts(uint32_t tag) { return tag == tags::kFile; }

    void writeTo(juce::OutputStream& stream) override;
    bool readFrom(juce::InputStream& stream) override;
    void removeContents() override;

    /** A new stream over the file's data, owned by the caller: plain, or deciphered block by block (the
        header cipher for kind 1, the content cipher for any other kind but 0). Null for an enciphered
        file whose cipher is missing. Lengths are cut to what the container holds. */
    std::unique_ptr<juce::InputStream> createInputStream() const;

    uint64_t size = 0;
    uint64_t dataOffset = kNoId;
    int32_t cipherKind = 0;
};
} // namespace vyr::fs2
