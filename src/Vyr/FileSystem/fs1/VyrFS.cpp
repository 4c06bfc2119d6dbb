#include "Vyr/FileSystem/fs1/VyrFS.h"

#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/fs1/Device.h"
#include "Vyr/FileSystem/fs1/FileTable.h"
#include "Vyr/FileSystem/fs1/Folder.h"
#include "Vyr/FileSystem/fs1/INode.h"
#include "Vyr/FileSystem/fs1/INodeTable.h"
#include "Vyr/FileSystem/fs1/IOFile.h"
#include "Vyr/Utils/InputStream.h"

#include <cstring>
#include <mutex>
#include <set>

namespace vyr
{
namespace
{
using Hold = std::lock_guard<RecursiveUnfairLock>;

/** The local path as the file table names it: no leading or trailing '/', "" for the root. */
std::string TableText(const Path& localPath)
{
    std::string text = localPath.ToString().ToStdString();
    const size_t first = text.find_first_not_of('/');
    if (first == std::string::npos)
        return std::string();
    text.erase(0, first);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

/** A stored name that, joined to a path, would name something else than an entry of the folder. */
bool IsListable(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

VyrFS::VyrFS(const Path& path, bool readOnly) : VyrFS(path, path.GetAbsolutePath().GetFileName(), readOnly)
{
}

VyrFS::VyrFS(const Path& path, const String& fileName, bool readOnly)
    : Volume(fileName, Path(fileName).GetFileNameWithoutExtension(), path, KindContainer, MediaNone, true, !readOnly)
{
    SetStatus(false, String());
    // The device opens regular native files only: a folder or a missing path is no bank, and a pipe or
    // device could block the read.
    writable = writable && NativeFS::FileOf(path).hasWriteAccess();
    auto device = std::make_unique<Device>();
    if (!device->Open(nullptr, path, writable))
        return;
    writable = device->IsWritable();
    auto inodeTable = std::make_unique<INodeTable>(std::move(device));
    if (!inodeTable->Read())
        return;
    fileTable_ = std::make_shared<FileTable>(std::move(inodeTable));
    if (std::unique_ptr<InputStream> stream = CreateInputStream(Path(kManifestName)))
        if (manifest_.Read(*stream))
            if (const auto cipher = CipherSettings::GetBankContentCipher(name.ToStdString()))
                fileTable_->GetDevice().SetCipher(cipher->cipherName, cipher->keyText);
    fileTable_->GetDevice().ForgetHead();
    SetStatus(true, String());
}

VyrFS::~VyrFS()
{
    if (fileTable_ != nullptr && writable)
    {
        Hold hold(fileTable_->lock);
        fileTable_->GetDevice().WriteGroupBitmaps();
        fileTable_->GetINodeTable().Write();
    }
}

void VyrFS::List(const Path& localPath, std::vector<Path>& entries)
{
    if (fileTable_ == nullptr)
        return;
    const std::string text = TableText(localPath);
    Hold hold(fileTable_->lock);
    Folder* folder = fileTable_->OpenFolder(text);
    if (folder == nullptr)
        return;
    // An entry naming the folder or one of its parents would make every walk of the volume endless.
    std::set<uint64_t> ancestors;
    for (std::string step = text;; step = File::ParentOf(step))
    {
        if (Folder* above = fileTable_->OpenFolder(step))
        {
            ancestors.insert(above->inodeNumber);
            fileTable_->Release(above);
        }
        if (step.empty())
            break;
    }
    const Path listed = GetRootPath().GetChild(localPath);
    {
        Hold held(folder->lock);
        if (!folder->loaded)
            folder->Load();
        INodeTable& inodes = fileTable_->GetINodeTable();
        for (const auto& [entryName, number] : folder->entries)
        {
            if (!IsListable(entryName) || ancestors.count(number) != 0)
                continue;
            // In a damaged bank an entry may name a record the container does not hold: list only what
            // can be opened by the name listed.
            INode* child = inodes.Get(number);
            if (child == nullptr)
                continue;
            inodes.Release(child);
            entries.push_back(listed.GetChild(Path(String(entryName))));
        }
    }
    fileTable_->Release(folder);
}

PathAttributes VyrFS::GetAttributes(const Path& localPath)
{
    PathAttributes attributes;
    if (fileTable_ == nullptr)
        return attributes;
    const FileTable::Attributes found = fileTable_->GetAttributes(TableText(localPath));
    attributes.exists = found.exists;
    attributes.isDirectory = found.isFolder;
    attributes.isFile = found.exists;
    attributes.isWritable = found.exists && writable;
    return attributes;
}

String VyrFS::GetManifestValue(const String& section, const String& key, const String& defaultValue)
{
    return manifest_.GetValue(section, key, defaultValue);
}

int64_t VyrFS::GetSize()
{
    return fileTable_ != nullptr ? int64_t(fileTable_->GetDevice().GetContainerBytes()) : 0;
}

std::unique_ptr<InputStream> VyrFS::CreateInputStream(const Path& localPath)
{
    if (fileTable_ == nullptr)
        return nullptr;
    File* file = fileTable_->OpenFile(TableText(localPath));
    if (file == nullptr)
        return nullptr;
    return std::make_unique<IOFile>(fileTable_, file);
}

std::unique_ptr<OutputStream> VyrFS::CreateOutputStream(const Path& localPath, bool)
{
    if (fileTable_ == nullptr || !writable)
        return nullptr;
    const std::string text = TableText(localPath);
    Hold hold(fileTable_->lock);
    File* file = fileTable_->OpenFile(text);
    if (file == nullptr)
        file = fileTable_->CreateFile(text);
    if (file == nullptr)
        return nullptr;
    return std::make_unique<IOFile>(fileTable_, file);
}

bool VyrFS::CreateDirectory(const Path& localPath, bool withParents)
{
    if (fileTable_ == nullptr || !writable)
        return false;
    const std::string text = TableText(localPath);
    if (text.empty())
        return true;
    Hold hold(fileTable_->lock);
    if (withParents && !File::ParentOf(text).empty())
        CreateDirectory(Path(String(File::ParentOf(text))), true);
    Folder* folder = fileTable_->OpenFolder(text);
    if (folder == nullptr)
    {
        if ((folder = fileTable_->CreateFolder(text)) == nullptr)
            return false;
        folder->Save();
    }
    fileTable_->Release(folder);
    return true;
}

bool VyrFS::Delete(const Path& localPath, bool recursive)
{
    if (fileTable_ == nullptr || !writable)
        return false;
    const std::string text = TableText(localPath);
    Hold hold(fileTable_->lock);
    if (recursive)
    {
        std::vector<Path> entries;
        List(Path(String(text)), entries);
        for (const Path& entry : entries)
            Delete(Path(String(text.empty() ? entry.GetFileName().ToStdString()
                                            : text + "/" + entry.GetFileName().ToStdString())),
                   true);
    }
    return fileTable_->Delete(text);
}

bool VyrFSVolumeCreator::CanOpen(const Path& path)
{
    if (!NativeFS::IsRegularFile(path))
        return false;
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream == nullptr)
        return false;
    char magic[6] = {};
    if (stream->Read(magic, 5) != 5)
        return false;
    return std::strcmp(magic, "VyrFS") == 0 || std::strcmp(magic, "VYR S") == 0;
}

std::unique_ptr<Volume> VyrFSVolumeCreator::CreateVolume(const Path& path, bool readOnly)
{
    return std::make_unique<VyrFS>(path, readOnly);
}
} // namespace vyr
