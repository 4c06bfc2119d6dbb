// A sound bank's tags file (and the tag library's standard tags, which share its reader), damaged or
// hostile: indexing the bank reads its stamp and presets with SQLite's JSON functions and writes the tags
// into the library; whatever it stores lies inside the bank, and every stored file gives back its tags.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/Database/TagLibraryQuestion.h"
#include "Vyr/Database/TagsFile.h"
#include "Vyr/FileSystem/FavouriteVolume.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace TagsFileFuzzing
{
const char* const kTagsFuzzBank = "Fuzz.vyf";

struct TagsFuzzRig
{
    TagsFuzzRig()
    {
        // No question about a missing tag library, and no sound-bank folders to look for one in.
        vyr::taglibrary::SetCheckEnabled(false);
        const std::filesystem::path folder = vyr::fuzz::ScratchFolder() / "bank";
        std::filesystem::create_directories(folder);
        tagsFile = folder / "tags.json";
        vyr::VFSHolder& registry = *vyr::VFSHolder::GetInstance();
        registry.Mount(std::make_shared<vyr::NativeFS>("/", vyr::Path("/"), vyr::Volume::MediaFixedDisk));
        bank = std::make_shared<vyr::Favorite>(vyr::String(kTagsFuzzBank), vyr::Path(folder.c_str()));
        registry.Mount(bank);
        library = std::make_unique<vyr::DatabaseV2>(vyr::Path(":memory:"));
        library->SetSoundBankFolderSource([] { return std::vector<vyr::SearchPaths::Entry>(); });
    }

    std::filesystem::path tagsFile;
    std::shared_ptr<vyr::Favorite> bank;
    std::unique_ptr<vyr::DatabaseV2> library;
};

/** Indexing reports every skipped entry and unreadable file on std::cerr: at hundreds of inputs a second
    that would bury the fuzzer's own report. */
struct TagsFuzzQuietErrors
{
    TagsFuzzQuietErrors() : saved(std::cerr.rdbuf(nullptr)) {}
    ~TagsFuzzQuietErrors()
    {
        std::cerr.rdbuf(saved);
        std::cerr.clear();
    }
    TagsFuzzQuietErrors(const TagsFuzzQuietErrors&) = delete;
    TagsFuzzQuietErrors& operator=(const TagsFuzzQuietErrors&) = delete;

    std::streambuf* saved;
};

TagsFuzzRig& Rig()
{
    static TagsFuzzRig rig;
    return rig;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    TagsFuzzRig& rig = Rig();
    const TagsFuzzQuietErrors quiet;
    std::ofstream(rig.tagsFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const vyr::Path tagsPath(vyr::String("$") + kTagsFuzzBank + "/tags.json");
    vyr::DatabaseV2::StandardTags standard;
    vyr::DatabaseV2::ImportStandardTags(standard, tagsPath);
    (void)vyr::DatabaseV2::ReadTagsTimestamp(tagsPath);

    try
    {
        if (!rig.library->IndexVolume(*rig.bank, [](double) {}))
            vyr::fuzz::Fail("indexing without a cancel check stopped");
    }
    catch (const sqlite3x::database_error&)
    {
        // The indexing thread reports it; the library was rolled back.
        return;
    }
    const vyr::Path root = rig.bank->GetRootPath();
    sqlite3x::sqlite3_command files(rig.library->GetConnection(), "select filepath from vyr_file");
    sqlite3x::sqlite3_cursor cursor = files.executecursor();
    while (cursor.step())
    {
        const std::string filepath = cursor.getstring(0);
        if (!vyr::database::IsPathInsideVolume(vyr::Path(vyr::String(filepath)), root))
            vyr::fuzz::Fail("a tags file stored a path outside its bank", filepath);
        const std::optional<vyr::DatabaseV2::Document> document = rig.library->FindDocument(filepath);
        if (!document)
            vyr::fuzz::Fail("a stored file is not found by its path", filepath);
        (void)document->GetTags(*rig.library);
    }
}

std::vector<std::string> Seeds()
{
    // Written by JUCE's JSON writer, as the tag library's tools write them: presets with characters and
    // types (plain and [parent, name]), a stamp, and the standard tags' shape.
    const std::string prefix = std::string("$") + kTagsFuzzBank + "/";
    auto presets = std::make_unique<juce::DynamicObject>();
    auto pad = std::make_unique<juce::DynamicObject>();
    pad->setProperty("characters", juce::Array<juce::var>{"Warm", "Soft", 12, 0.5});
    pad->setProperty("types", juce::Array<juce::var>{"Pad", juce::Array<juce::var>{"Pad", "Analog"}});
    presets->setProperty(juce::String(prefix + "Instruments/Pad.vyrp"), pad.release());
    auto lead = std::make_unique<juce::DynamicObject>();
    lead->setProperty("types", juce::Array<juce::var>{juce::Array<juce::var>{"Lead"}});
    presets->setProperty(juce::String(prefix + "Instruments/Lead.vyrp"), lead.release());
    presets->setProperty(juce::String(prefix + "../Outside.vyrp"), new juce::DynamicObject());
    auto bank = std::make_unique<juce::DynamicObject>();
    bank->setProperty("timestamp", juce::int64{1700000000});
    bank->setProperty("name", "bank");
    bank->setProperty("presets", presets.release());

    auto instruments = std::make_unique<juce::DynamicObject>();
    instruments->setProperty("Keys", juce::Array<juce::var>{"Piano", "Organ"});
    auto standard = std::make_unique<juce::DynamicObject>();
    standard->setProperty("timbre", juce::Array<juce::var>{"Warm", "Bright"});
    standard->setProperty("instrument", instruments.release());

    return {juce::JSON::toString(juce::var(bank.release()), true).toStdString(),
            juce::JSON::toString(juce::var(standard.release()), true).toStdString()};
}
} // namespace TagsFileFuzzing

VYR_FUZZ_TARGET(TagsFile, TagsFileFuzzing::Run, TagsFileFuzzing::Seeds)
