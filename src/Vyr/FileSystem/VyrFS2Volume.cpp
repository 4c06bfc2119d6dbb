/*
 * Mounts a container file as a read-only volume and answers path queries from the node tree inside
 * it. The constructor opens the container, reads its manifest and then sets the content cipher;
 * its outcome is left in the volume's status rather than thrown. Listing, attributes and streams
 * each turn the local path into lookup text, find the node and check its kind before using it.
 * Creators test the first bytes of a file before a volume is made.
 */
#include "Vyr/FileSystem/VyrFS2Volume.h"

#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/fs2/BPTree.h"
#include "Vyr/FileSystem/fs2/FileSystem.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <algorithm>
#include <cstring>

namespace vyr
{
namespace
{
const char* const kNotFoundText = "'%1' VYF not found";
const char* const kNotValidText = "'%1' isn't a valid VYF";
const char* const kManifestText = "Can't read manifest in '%1'";
constexpr char kMagic[4] = {'V', 'Y', 'F', '2'};

std::string LookupText(const Path& localPath)
{
    // Listing, attributes and streams share this one normalised form, so a path spelled in
    // different ways reaches the same node in each of them.
    Path normalised = localPath;
    normalised.Normalise(false);
    return normalised.ToString().ToStdString();
}

/** A name from the container that, joined to a path, would name something outside its folder. */
bool IsUnsafeName(const std::string& name)
{
    // The explicit length 3 keeps the NUL in the search set; without it the literal would end
    // after the backslash.
    return name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos;
}
} // namespace

VyrFS2Volume::VyrFS2Volume(const Path& path, bool)
    : Volume(path.GetAbsolutePath().GetFileName(), Path(path.GetAbsolutePath().GetFileName()).GetFileNameWithoutExtension(),
             path, KindContainer, MediaNone, true, false)
{
    // The base class starts out valid, so this makes success depend on reaching the last line of
    // the constructor.
    SetStatus(false, String());
    const Path resolved = path.GetAbsolutePath().Resolve();
    const juce::File file = NativeFS::FileFromText(resolved.ToString());
    if (!NativeFS::IsRegularFile(resolved))
    {
        SetStatus(false, String(kNotFoundText).Arg(resolved.ToString()));
        return;
    }
    // Read-only whatever was asked: a writable container would rewrite its digest when closed, and turn a
    // file that is no container into an empty one.
    fileSystem_ = std::make_unique<fs2::FileSystem>(file, true);
    if (!fileSystem_->isValid())
    {
        SetStatus(false, String(kNotValidText).Arg(resolved.ToString()));
        return;
    }
    // Needs fileSystem_ to be set already. A container without a manifest still mounts, but gets
    // no content cipher; the manifest itself is read before that cipher is set.
    if (std::unique_ptr<InputStream> stream = CreateInputStream(Path(kManifestName)))
    {
        if (!manifest_.Read(*stream))
        {
            SetStatus(false, String(kManifestText).Arg(resolved.ToString()));
            return;
        }
        if (const auto cipher = CipherSettings::GetBankContentCipher(name.ToStdString()))
            fileSystem_->setContentCipher(cipher->cipherName, cipher->keyText);
    }
    SetStatus(true, String());
}

VyrFS2Volume::~VyrFS2Volume() = default;

void VyrFS2Volume::List(const Path& localPath, std::vector<Path>& entries)
{
    ListNodes(localPath, [&entries](Path&& entry, bool) { entries.push_back(std::move(entry)); });
}

void VyrFS2Volume::ListWithKinds(const Path& localPath, std::vector<ListedPath>& entries)
{
    ListNodes(localPath,
              [&entries](Path&& entry, bool isDirectory) {
                  entries.push_back({std::move(entry), isDirectory});
              });
}

void VyrFS2Volume::ListNodes(const Path& localPath, const std::function<void(Path&&, bool)>& add)
{
    // Null only when the constructor found no regular file. A volume that failed a later check
    // keeps its fileSystem_, so passing this test does not mean the volume is valid.
    if (fileSystem_ == nullptr)
        return;
    std::vector<uint64_t> folders;
    const std::shared_ptr<fs2::INode> node = fileSystem_->lookup(LookupText(localPath), &folders).get();
    if (node == nullptr || node->kind != fs2::INode::kFolderKind)
        return;
    // The cast relies on the kind check above; node stays held here while its tree is walked.
    const std::shared_ptr<fs2::BPTree> tree = static_cast<const fs2::Directory&>(*node).tree.get();
    if (tree == nullptr)
        return;
    const Path folder = GetRootPath().GetChild(localPath);
    for (auto entry = tree->begin(), end = tree->end(); entry != end; ++entry)
    {
        // A folder that holds itself or one of its parents would make every walk of the volume endless.
        const bool cycle = std::find(folders.begin(), folders.end(), entry->node.getId()) != folders.end();
        if (cycle || IsUnsafeName(entry->name))
            continue;
        // An entry whose node can't be had is dropped and the listing goes on with the next one.
        const std::shared_ptr<fs2::INode> child = entry->node.get();
        if (child == nullptr)
            continue;
        // In a damaged tree an entry can sit where a search by its name never looks (keys out of order, a
        // name given twice): list only what can be opened by the name listed.
        const auto found = tree->find(entry->name);
        // If two entries named "Kick" have ids 7 and 9 and the search finds 7, the entry with id 9
        // is skipped. The end test has to come first, as found can't be dereferenced there.
        if (found == end || found->node.getId() != entry->node.getId())
            continue;
        add(folder.GetChild(Path(String(entry->name))), child->kind == fs2::INode::kFolderKind);
    }
}

PathAttributes VyrFS2Volume::GetAttributes(const Path& localPath)
{
    PathAttributes attributes;
    if (fileSystem_ == nullptr)
        return attributes;
    const std::shared_ptr<fs2::INode> node = fileSystem_->lookup(LookupText(localPath)).get();
    if (node == nullptr)
        return attributes;
    attributes.exists = true;
    attributes.isDirectory = node->kind == fs2::INode::kFolderKind;
    attributes.isFile = true;
    attributes.isWritable = false;
    return attributes;
}

String VyrFS2Volume::GetManifestValue(const String& section, const String& key, const String& defaultValue)
{
    return manifest_.GetValue(section, key, defaultValue);
}

std::unique_ptr<InputStream> VyrFS2Volume::CreateInputStream(const Path& localPath)
{
    if (fileSystem_ == nullptr)
        return nullptr;
    const std::shared_ptr<fs2::INode> node = fileSystem_->lookup(LookupText(localPath)).get();
    // A folder gives null just as a missing path does, which also keeps the cast to File below
    // valid.
    if (node == nullptr || node->kind != fs2::INode::kFileKind)
        return nullptr;
    std::unique_ptr<juce::InputStream> stream = static_cast<const fs2::File&>(*node).createInputStream();
    if (stream == nullptr)
        return nullptr;
    return std::make_unique<DefaultInputStream>(stream.release(), true);
}

std::unique_ptr<OutputStream> VyrFS2Volume::CreateOutputStream(const Path&, bool)
{
    return nullptr;
}

bool VyrFS2Volume::CreateDirectory(const Path&, bool)
{
    return false;
}

bool VyrFS2Volume::Delete(const Path&, bool)
{
    return false;
}

bool VyrFS2Volume::VerifyChecksum()
{
    // Also false when no container was opened, so false alone does not prove a digest mismatch.
    return fileSystem_ != nullptr && fileSystem_->VerifyChecksum();
}

bool VyrFS2VolumeCreator::CanOpen(const Path& path)
{
    if (!NativeFS::IsRegularFile(path))
        return false;
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream == nullptr)
        return false;
    char magic[4] = {};
    // A file shorter than four bytes fails on the count, before its bytes are compared.
    return stream->Read(magic, 4) == 4 && std::memcmp(magic, kMagic, 4) == 0;
}

std::unique_ptr<Volume> VyrFS2VolumeCreator::CreateVolume(const Path& path, bool readOnly)
{
    // Never null: a failed mount still returns a volume, so callers must ask IsValid and
    // GetErrorText.
    return std::make_unique<VyrFS2Volume>(path, readOnly);
}
} // namespace vyr
