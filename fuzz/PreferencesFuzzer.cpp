// A preferences file as it lies on disk, damaged or not: the format decodes, encodes and decodes to the
// same table; a store opened over the file serves the favourites and the search folders that every
// instance reads as it starts.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/FavouritePlaces.h"
#include "Vyr/FileSystem/FavouriteVolume.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/PreferencesDomainStore.h"
#include "Vyr/FileSystem/PreferencesFileFormat.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace PreferencesFuzzing
{
namespace format = vyr::PreferencesFileFormat;

// The function-local static makes the mount happen on the first call only, so later inputs reuse
// the same root volume instead of mounting another.
void MountDiskOnce()
{
    static const bool mounted = vyr::VFSHolder::GetInstance()->Mount(
        std::make_shared<vyr::NativeFS>("/", vyr::Path("/"), vyr::Volume::MediaFixedDisk));
    (void)mounted;
}

// Bytes that do not decode are an accepted outcome and end the check. Only a table that did decode
// has to survive the round trip.
void CheckFormat(std::string_view text)
{
    const std::optional<vyr::PreferencesTable> table = format::Decode(text);
    if (!table)
        return;
    const std::string encoded = format::Encode(*table);
    const std::optional<vyr::PreferencesTable> again = format::Decode(encoded);
    // The empty case is tested first because comparing through an empty optional would be
    // undefined.
    if (!again || *again != *table)
        vyr::fuzz::Fail("an encoded preferences table decodes to another table", encoded);
    // Equal tables must also give equal bytes, which the comparison of tables above cannot show.
    vyr::fuzz::ExpectSame("a preferences table encodes differently the second time", encoded,
                          format::Encode(*again));
}

void OpenAsStartUp(std::string_view text)
{
    const std::filesystem::path file = vyr::fuzz::ScratchFolder() / "start-up.prefs";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the store opens the file. Truncation keeps the tail of a longer earlier input out of this
    // one.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<long>(text.size()));
    vyr::ConfigFile store(std::make_shared<vyr::PreferencesDomainStore>("fuzz.start-up", file, false));
    // A local registry, so the favourites mounted in it do not pile up from one input to the next.
    vyr::VFSHolder registry;
    vyr::FavouritePlaces::LoadFavorites(registry, store);
    (void)vyr::SearchPaths::ReadEntries(&store, vyr::String("SoundBanksFolders"));
    (void)store.GetFloat("UIScaling", 1.0f);
    (void)store.GetInt("Streaming.preset", 2);
}

void Run(const std::uint8_t* data, std::size_t size)
{
    MountDiskOnce();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckFormat(text);
    OpenAsStartUp(text);
}

std::vector<std::string> Seeds()
{
    // The two lists every start reads, as the product's writers make them.
    vyr::VFSHolder registry;
    auto docs = std::make_shared<vyr::Favorite>(vyr::String("Docs"), vyr::Path("/home/me/Documents"));
    docs->SetFavorite(true);
    registry.Mount(docs);
    vyr::ConfigFile writer(std::make_shared<vyr::PreferencesDomainStore>(
        "fuzz.seeds", vyr::fuzz::ScratchFolder() / "seeds.prefs", false));
    vyr::FavouritePlaces::SaveFavorites(registry, writer);

    vyr::PreferencesTable table;
    // Takes the text SaveFavorites left in the store, so the seed follows the writer's format
    // without a copy of it here.
    table["Folders"] = vyr::PreferencesValue::Text(writer.GetString("Folders", vyr::String()).ToStdString());
    table["SoundBanksFolders"] = vyr::PreferencesValue::Text(
        vyr::SearchPaths::PrintEntries(
            {vyr::SearchPaths::Entry(vyr::Path("/srv/Banks"), true, true, true, false)})
            .ToStdString());
    table["standardPlaces.mounted"] = vyr::PreferencesValue::Number(1);
    table["Streaming.preset"] = vyr::PreferencesValue::Number(-7);
    float scaling = 1.25f;
    // The float goes in as its four raw bytes in the machine's order. On a little-endian machine
    // 1.25 is 00 00 A0 3F, so the length must be given: the first zero would end a C string.
    table["UIScaling"] = vyr::PreferencesValue::Data(std::string(reinterpret_cast<const char*>(&scaling), 4));
    // The length of 10 keeps the leading zero byte and covers the nine written characters plus the
    // literal's closing zero.
    table["key with blanks %\x7F\n"] = vyr::PreferencesValue::Text(std::string("\0\x01 text\r\n", 10));
    return {format::Encode(table), format::Encode({})};
}
} // namespace PreferencesFuzzing

VYR_FUZZ_TARGET(Preferences, PreferencesFuzzing::Run, PreferencesFuzzing::Seeds)
