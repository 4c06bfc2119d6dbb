/*
 * Turns a flat list of path entries into one container file. Insert first sorts the entries into
 * an in-memory folder tree; Builder then walks that tree depth first, writes file data straight to
 * the output stream and registers records and index nodes as objects with the file system. Each
 * step notes the ids and offsets it used in the shared BankLayout. Ciphers must be set before the
 * walk, and the length is taken only once the file system is closed. The byte helpers at the end
 * read, replace and patch whole files for the tests.
 */
#include "BankBuilder/BankBuilder.h"

#include "Vyr/FileSystem/Ciphers/Crypter.h"
#include "Vyr/FileSystem/fs2/BPTree.h"
#include "Vyr/FileSystem/fs2/FileSystem.h"
#include "Vyr/FileSystem/fs2/Nodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace vyr::test
{
namespace
{
using fs2::BPTree;

// The file pointers borrow from the caller's entry vector, which must stay unchanged until the
// bank is written.
struct Folder
{
    std::map<std::string, std::unique_ptr<Folder>> folders;
    std::map<std::string, const BankEntry*> files;
};

// What a tree entry needs: the name it is sorted by and the id of the record it leads to.
struct Child
{
    std::string name;
    uint64_t id;
};

class Builder
{
  public:
    Builder(fs2::FileSystem& fileSystem, const BankOptions& options, BankLayout& layout)
        : fs_(fileSystem), options_(options), layout_(layout)
    {
    }

    /** Writes the folder's contents and fills its tree. */
    void WriteFolder(const Folder& folder, fs2::Directory& directory, const std::string& path)
    {
        // Folders and files share one map, so the tree gets both in a single byte-wise name order,
        // which the bulk loading relies on.
        std::map<std::string, uint64_t> children;
        for (const auto& [name, sub] : folder.folders)
        {
            const fs2::Handle<fs2::Directory> handle = fs_.createDirectory(name);
            const std::string subPath = Join(path, name);
            layout_.records[subPath] = handle.getId();
            // The subfolder is finished, its own tree included, before the next sibling starts.
            WriteFolder(*sub, *handle.get(), subPath);
            children[name] = handle.getId();
        }
        for (const auto& [name, entry] : folder.files)
        {
            const std::string filePath = Join(path, name);
            children[name] = WriteFile(name, *entry, filePath);
            layout_.records[filePath] = children[name];
        }
        // Noted for an empty folder too, which has a tree id but no leaves in the layout.
        layout_.trees[path] = directory.tree.getId();
        BuildTree(*directory.tree.get(), std::vector<Child>(Sorted(children)), path);
    }

  private:
    static std::string Join(const std::string& path, const std::string& name)
    {
        // The root's path is empty, so top-level keys come out as "name" and not "/name".
        return path.empty() ? name : path + "/" + name;
    }

    static std::vector<Child> Sorted(const std::map<std::string, uint64_t>& children)
    {
        std::vector<Child> sorted;
        for (const auto& [name, id] : children)
            sorted.push_back({name, id});
        return sorted;
    }

    uint64_t WriteFile(const std::string& name, const BankEntry& entry, const std::string& path)
    {
        // Reserves room for the record ahead of the data; the returned position doubles as the
        // file's id.
        const uint64_t id = fs_.allocate(fs2::File::kRecordBytes);
        auto file = std::make_shared<fs2::File>(&fs_);
        file->name = name;
        // The real size, without the padding that enciphered data gets, so the end of the data
        // stays known.
        file->size = entry.data.size();
        file->cipherKind = entry.cipherKind;
        juce::OutputStream& out = *fs_.getOutputStream();
        if (entry.cipherKind == 0)
        {
            file->dataOffset = fs_.allocate(entry.data.size());
            out.setPosition(juce::int64(file->dataOffset));
            out.write(entry.data.data(), entry.data.size());
        }
        else
        {
            const std::shared_ptr<const Crypter> cipher =
                entry.cipherKind == 1 ? fs_.getHeaderCipher() : fs_.getContentCipher();
            // WriteBank sets a content cipher only when the options hold a key.
            if (cipher == nullptr)
                throw std::runtime_error("no content cipher for " + path);
            // Rounds up to whole 512-byte blocks: 513 bytes give 1024 / 512 = 2 blocks, and no
            // bytes give none, so the loop is skipped.
            const size_t blocks = (entry.data.size() + 511) / 512;
            file->dataOffset = fs_.allocate(blocks * 512);
            out.setPosition(juce::int64(file->dataOffset));
            for (size_t block = 0; block < blocks; ++block)
            {
                // Cleared on each pass, so a short last block is padded with zeros before it is
                // enciphered.
                alignas(16) uint8_t bytes[512] = {};
                const size_t start = block * 512;
                std::memcpy(bytes, entry.data.data() + start, std::min<size_t>(512, entry.data.size() - start));
                // From version 3 on the cipher is told where the block lies in the container; for
                // version 2 it gets 0 for each block.
                const uint64_t position = fs_.getVersion() >= 3 ? file->dataOffset + start : 0;
                cipher->Encrypt(bytes, bytes, 64, position);
                out.write(bytes, sizeof bytes);
            }
        }
        layout_.dataOffsets[path] = file->dataOffset;
        fs_.registerObject(id, file);
        return id;
    }

    // Room for one node: 8 bytes, the entries, then 16 bytes in a leaf or one 8-byte id per child
    // in an inner node. An inner node with 2 entries has 3 children, so 24 bytes follow its
    // entries.
    static uint64_t NodeBytes(size_t entries, bool leaf)
    {
        return 8 + entries * BPTree::kEntryBytes + (leaf ? 16 : (entries + 1) * 8);
    }

    // Builds from the bottom up: leaves first, then layers of inner nodes until one node is left.
    // With capacity 2, children a to e give the leaves ab, cd and e under one inner node whose
    // entries are c and e. The children must come sorted.
    void BuildTree(BPTree& tree, const std::vector<Child>& children, const std::string& path)
    {
        if (children.empty())
            return;
        // A capacity of 0 would keep the leaf loop from advancing. With at least 1, an inner node
        // takes up to two or more children, so each layer is shorter than the one below.
        const size_t capacity = std::max<size_t>(1, options_.nodeCapacity);
        struct Level
        {
            // A node of the layer in work, with the smallest child beneath it, which may become a
            // separator in the layer above.
            uint64_t id;
            Child first;
        };
        std::vector<Level> level;
        std::shared_ptr<BPTree::LeafNode> previous;
        for (size_t start = 0; start < children.size(); start += capacity)
        {
            const size_t count = std::min(capacity, children.size() - start);
            auto leaf = std::make_shared<BPTree::LeafNode>(&fs_);
            for (size_t i = 0; i < count; ++i)
                leaf->entries.push_back({children[start + i].name, fs2::Handle<fs2::INode>(&fs_, children[start + i].id)});
            const uint64_t id = fs_.allocate(NodeBytes(count, true));
            fs_.registerObject(id, leaf);
            // A leaf's id is known only once it is allocated, so each link is filled in one step
            // late, in the leaf already registered.
            if (previous != nullptr)
                previous->nextLeaf = id;
            previous = leaf;
            level.push_back({id, children[start]});
            layout_.leaves[path].push_back(id);
        }
        // Taken now, while the layer still holds the leaves; the loop below replaces it. A single
        // leaf skips the loop and becomes the root itself.
        tree.firstLeaf = level.front().id;
        tree.lastLeaf = level.back().id;
        while (level.size() > 1)
        {
            std::vector<Level> above;
            for (size_t start = 0; start < level.size(); start += capacity + 1)
            {
                const size_t count = std::min(capacity + 1, level.size() - start);
                auto inner = std::make_shared<BPTree::InnerNode>(&fs_);
                // Starts from no children, so that the list ends up exactly one longer than the
                // entries.
                inner->children.clear();
                for (size_t i = 0; i < count; ++i)
                {
                    // The first child needs no separator; each later one is preceded by the
                    // smallest name beneath it, together with that name's record.
                    if (i > 0)
                        inner->entries.push_back(
                            {level[start + i].first.name, fs2::Handle<fs2::INode>(&fs_, level[start + i].first.id)});
                    inner->children.emplace_back(&fs_, level[start + i].id);
                }
                const uint64_t id = fs_.allocate(NodeBytes(count - 1, false));
                fs_.registerObject(id, inner);
                // The smallest name under the new node is that of its first child.
                above.push_back({id, level[start].first});
                layout_.innerNodes[path].push_back(id);
            }
            level = std::move(above);
        }
        tree.root = fs2::Handle<BPTree::Node>(&fs_, level.front().id);
    }

    fs2::FileSystem& fs_;
    const BankOptions& options_;
    BankLayout& layout_;
};

// Walks the path segment by segment and makes missing folders: "a/b.txt" makes the folder a
// holding b.txt. A path ending in '/' leaves an empty last name, so only folders are made. When a
// path occurs twice, the later entry wins.
void Insert(Folder& root, const BankEntry& entry)
{
    Folder* folder = &root;
    size_t start = 0;
    for (;;)
    {
        const size_t slash = entry.path.find('/', start);
        if (slash == std::string::npos)
        {
            const std::string name = entry.path.substr(start);
            if (!name.empty())
                folder->files[name] = &entry;
            return;
        }
        const std::string name = entry.path.substr(start, slash - start);
        // A reference into the map, so a folder made here is stored in its parent at once.
        std::unique_ptr<Folder>& sub = folder->folders[name];
        if (sub == nullptr)
            sub = std::make_unique<Folder>();
        folder = sub.get();
        start = slash + 1;
    }
}
} // namespace

BankLayout WriteBank(const juce::File& file, const std::vector<BankEntry>& entries, const BankOptions& options)
{
    if (file.exists() && !file.deleteFile())
        throw std::runtime_error("cannot replace " + file.getFullPathName().toStdString());
    Folder root;
    for (const BankEntry& entry : entries)
        Insert(root, entry);

    BankLayout layout;
    {
        // Lives only in this block, so that it is closed before the length is read.
        fs2::FileSystem fs(file, false, options.version);
        if (!fs.isValid())
            throw std::runtime_error("cannot create " + file.getFullPathName().toStdString());
        fs.setNamesEnciphered(options.namesEnciphered);
        if (!options.contentKey.empty())
            fs.setContentCipher(options.contentCipherName, options.contentKey);
        const std::shared_ptr<fs2::Header> header = fs.getHeader().get();
        // WriteFolder notes only the children of the folder it is given, so the root is noted
        // here.
        layout.records[""] = header->root.getId();
        Builder(fs, options, layout).WriteFolder(root, *header->root.get(), "");
    }
    layout.length = uint64_t(file.getSize());
    return layout;
}

std::string ManifestBytes(const std::string& xml)
{
    // The prefix counts the XML's bytes, not its own four.
    return LittleEndian32(uint32_t(xml.size())) + xml;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const juce::File& file)
{
    std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const juce::File& file, const std::string& bytes)
{
    // A new file rather than a truncated one: truncating a file with unwritten data makes the system
    // write it out first, which turns loops over damaged copies into disk waits.
    std::remove(file.getFullPathName().toRawUTF8());
    std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void PatchBytes(const juce::File& file, uint64_t offset, const std::string& bytes)
{
    // Opening for both reading and writing keeps the existing contents; it does not create a
    // missing file.
    std::fstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff(offset));
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Shifts rather than copying memory, so the order does not depend on the machine: 300 (0x12C)
// gives 2C 01 00 00.
std::string LittleEndian32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = char(value >> (8 * i));
    return bytes;
}

std::string LittleEndian64(uint64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[size_t(i)] = char(value >> (8 * i));
    return bytes;
}
} // namespace vyr::test
