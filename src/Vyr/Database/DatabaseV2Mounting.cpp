#include "Vyr/Database/DatabaseV2.h"

#include "Vyr/Database/TagLibraryQuestion.h"
#include "Vyr/Database/TagsFile.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"

#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

namespace vyr
{
const char* const DatabaseV2::kTagLibraryVolumeName = "TagLibrary.vyf";

namespace
{
const char* const kSoundBanksFoldersKey = "SoundBanksFolders";

std::shared_ptr<Volume> MountedTagLibrary()
{
    return VFSHolder::GetInstance()->GetVolumeByName(DatabaseV2::kTagLibraryVolumeName);
}

/** A folder whose listing can be trusted to be complete: it exists, is a folder and, on a native disk,
    opens for listing (an empty listing of an unreadable folder must not read as "no banks"). */
bool IsListableFolder(const Path& folder)
{
    const PathAttributes attributes = folder.GetAttributes();
    if (!attributes.exists || !attributes.isDirectory)
        return false;
    const std::shared_ptr<Volume> volume = folder.GetVolume();
    if (volume == nullptr || volume->GetKind() != Volume::KindNative)
        return true;
    const juce::File native = NativeFS::FileFromText(folder.GetAbsolutePath().ToString());
    std::error_code error;
    std::filesystem::directory_iterator listing(native.getFullPathName().toStdString(), error);
    return !error;
}
} // namespace

void DatabaseV2::SetSoundBankFolderSource(FolderSource source)
{
    folderSource = std::move(source);
}

std::vector<SearchPaths::Entry> DatabaseV2::ReadSoundBankFolders() const
{
    if (folderSource)
        return folderSource();
    return SearchPaths::ReadEntries(kSoundBanksFoldersKey);
}

bool DatabaseV2::MountTagLibraryIfNeeded(bool askUser)
{
    if (MountedTagLibrary() != nullptr)
        return true;

    std::vector<std::pair<Path, bool>> items{{Path(kTagLibraryVolumeName), false}};
    for (const SearchPaths::Entry& folder : ReadSoundBankFolders())
    {
        folder.path.LocateFiles(items, folder.recursive);
        if (items[0].second)
        {
            String error;
            if (!items[0].first.Mount(true, error))
                std::cerr << "Cannot mount " << items[0].first.ToString().CStr() << " " << error.CStr() << std::endl;
            return true;
        }
    }
    if (askUser)
        taglibrary::AskOnce();
    return false;
}

bool DatabaseV2::VolumeNeedsIndexing(const Path& bankFile)
{
    MountTagLibraryIfNeeded(false);
    if (const auto tagLibrary = MountedTagLibrary())
    {
        const std::optional<Volume> row = FindVolume(kTagLibraryVolumeName);
        if (!row || GetVolumeByteSize(*row) != tagLibrary->GetSize())
            return true;
    }
    const std::optional<Volume> row = FindVolume(bankFile.GetFileName().ToStdString());
    if (!row)
        return true;
    const juce::File native = NativeFS::FileFromText(bankFile.GetAbsolutePath().ToString());
    return GetVolumeByteSize(*row) != native.getSize();
}

bool DatabaseV2::NeedsIndexing(vyr::Volume& volume)
{
    if (volume.GetKind() != vyr::Volume::KindContainer)
        return false;
    const std::optional<Volume> row = FindVolume(volume.GetName().ToStdString());
    if (!row)
        return true;
    if (GetVolumeByteSize(*row) != volume.GetSize())
        return true;
    std::int64_t stamp = 0;
    ReadTagsJson(volume, stamp);
    return GetVolumeUpdateTime(*row) < stamp;
}

Path DatabaseV2::ReadTagsJson(vyr::Volume& volume, std::int64_t& stamp)
{
    return ChooseTagsFile(volume, stamp, nullptr);
}

Path DatabaseV2::ChooseTagsFile(vyr::Volume& volume, std::int64_t& stamp, std::string* chosenText)
{
    std::string ownText;
    std::string libraryText;
    const Path own = volume.GetRootPath().GetChild(Path("tags.json"));
    const std::int64_t ownStamp =
        database::ReadTagsFile(connection, own, chosenText != nullptr ? &ownText : nullptr);

    std::shared_ptr<vyr::Volume> tagLibrary = MountedTagLibrary();
    if (tagLibrary == nullptr)
    {
        // The user is asked only when the bank brings no stamped tags of its own.
        MountTagLibraryIfNeeded(ownStamp == 0);
        tagLibrary = MountedTagLibrary();
    }

    Path library;
    std::int64_t libraryStamp = 0;
    if (tagLibrary != nullptr)
    {
        const String fileName = Path(volume.GetName()).GetFileNameWithoutExtension() + ".json";
        library = tagLibrary->GetRootPath().GetChild(Path("tags")).GetChild(Path(fileName));
        libraryStamp =
            database::ReadTagsFile(connection, library, chosenText != nullptr ? &libraryText : nullptr);
    }

    if (libraryStamp < ownStamp)
    {
        stamp = ownStamp;
        if (chosenText != nullptr)
            *chosenText = std::move(ownText);
        return own;
    }
    if (!library.IsEmpty() && library.GetAttributes().exists)
    {
        stamp = libraryStamp;
        if (chosenText != nullptr)
            *chosenText = std::move(libraryText);
        return library;
    }
    return Path();
}

bool DatabaseV2::CollectVolumeFiles(const Path& folder, bool recursive, std::vector<Path>& out)
{
    if (!IsListableFolder(folder))
        return false;
    std::vector<Path> entries;
    folder.List(entries);
    bool complete = true;
    for (const Path& entry : entries)
    {
        if (entry.GetAttributes().isDirectory)
        {
            if (recursive && !CollectVolumeFiles(entry, true, out))
                complete = false;
        }
        else if (entry.CanMount())
            out.push_back(entry);
    }
    return complete;
}

void DatabaseV2::RemoveMissingVolumes()
{
    std::vector<Path> files;
    bool anyFolder = false;
    for (const SearchPaths::Entry& folder : ReadSoundBankFolders())
    {
        if (!folder.indexed)
            continue;
        anyFolder = true;
        if (!CollectVolumeFiles(folder.path, folder.recursive, files))
        {
            // An unplugged disk or an unreadable folder hides its banks; removing them would delete their
            // files and the user's ratings.
            std::cerr << "Sound-bank folder " << folder.path.ToString().CStr()
                      << " cannot be listed: no volume removed" << std::endl;
            return;
        }
    }
    if (!anyFolder)
        return;

    std::set<std::string> names;
    for (const Path& file : files)
        names.insert(file.GetFileName().ToStdString());

    bool removed = false;
    for (const Volume& volume : GetVolumes())
    {
        if (volume.name == kTagLibraryVolumeName || names.count(volume.name) != 0)
            continue;
        RemoveVolume(volume);
        removed = true;
    }
    if (removed)
        RebuildSearchIndex();
}
} // namespace vyr
