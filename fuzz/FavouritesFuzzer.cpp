// The favourite places as the preferences hold them ("Folders"), read at every start: whatever mounts
// saves, and the saved list mounts the same favourites, byte for byte, and saves to the same text.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/FavouritePlaces.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/PreferencesDomainStore.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"

#include <filesystem>
#include <memory>

namespace FavouritesFuzzing
{
const char* const kFoldersKey = "Folders";

void MountDiskOnce()
{
    static const bool mounted = []
    {
        const std::filesystem::path& folder = vyr::fuzz::ScratchFolder();
        for (const char* place : {"Docs/sub", "Kits"})
            std::filesystem::create_directories(folder / place);
        return vyr::VFSHolder::GetInstance()->Mount(
            std::make_shared<vyr::NativeFS>("/", vyr::Path("/"), vyr::Volume::MediaFixedDisk));
    }();
    (void)mounted;
}

std::shared_ptr<vyr::PreferencesDomainStore> MakeStore()
{
    return std::make_shared<vyr::PreferencesDomainStore>(
        "fuzz.favourites", vyr::fuzz::ScratchFolder() / "favourites.prefs", false);
}

/** Name, kind and base path of every mounted favourite, in name order. */
std::string Describe(vyr::VFSHolder& registry)
{
    std::string text;
    for (const std::shared_ptr<vyr::Volume>& volume : registry.GetVolumes())
        if (volume->IsFavorite())
            text.append(volume->GetName().View())
                .append(volume->GetKind() == vyr::Volume::KindFavorite ? " -> " : " => ")
                .append(volume->GetBasePath().ToString().View())
                .append("\n");
    return text;
}

/** Mounts the stored text into a registry of its own and returns what it saves. */
std::string MountAndSave(const std::string& folders, std::string& mounted)
{
    vyr::VFSHolder registry;
    vyr::ConfigFile store(MakeStore());
    store.SetString(kFoldersKey, vyr::String(folders));
    vyr::FavouritePlaces::LoadFavorites(registry, store);
    mounted = Describe(registry);
    vyr::FavouritePlaces::SaveFavorites(registry, store);
    return store.GetString(kFoldersKey, vyr::String()).ToStdString();
}

void Run(const std::uint8_t* data, std::size_t size)
{
    MountDiskOnce();
    std::string firstMounted;
    const std::string saved =
        MountAndSave(std::string(reinterpret_cast<const char*>(data), size), firstMounted);
    std::string secondMounted;
    const std::string savedAgain = MountAndSave(saved, secondMounted);
    vyr::fuzz::ExpectSame("saved favourites mount as other favourites", firstMounted, secondMounted);
    vyr::fuzz::ExpectSame("saved favourites save to another text", saved, savedAgain);
}

std::vector<std::string> Seeds()
{
    MountDiskOnce();
    const std::filesystem::path& folder = vyr::fuzz::ScratchFolder();
    vyr::ConfigFile store(MakeStore());
    std::vector<std::string> seeds;
    // Saved by the product's own writer: a folder, a favourite inside another, a missing one.
    store.SetString(kFoldersKey,
                    vyr::String(std::string("<Folders><Folder Name=\"Docs\" Path=\"") +
                                (folder / "Docs").string() +
                                "\"/><Folder Name=\"Sub\" Path=\"$Docs/sub\"/>"
                                "<Folder Name=\"Gone &amp; away\" Path=\"/no/such/folder\"/>"
                                "<DiskImage Name=\"Bank.vyf\" Path=\"$/no/Bank.vyf\"/></Folders>"));
    vyr::VFSHolder loaded;
    vyr::FavouritePlaces::LoadFavorites(loaded, store);
    vyr::FavouritePlaces::SaveFavorites(loaded, store);
    seeds.push_back(store.GetString(kFoldersKey, vyr::String()).ToStdString());
    vyr::FavouritePlaces::MountStandardPlaces(loaded, store);
    vyr::FavouritePlaces::SaveFavorites(loaded, store);
    seeds.push_back(store.GetString(kFoldersKey, vyr::String()).ToStdString());
    return seeds;
}
} // namespace FavouritesFuzzing

VYR_FUZZ_TARGET(Favourites, FavouritesFuzzing::Run, FavouritesFuzzing::Seeds)
