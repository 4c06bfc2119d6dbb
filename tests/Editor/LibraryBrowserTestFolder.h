#pragma once

// What the library browser's editor tests share: a scratch folder that is the process's config home while
// the test runs, the product instance over it, and banks of tagged programs.

#include "HeadlessHostRun.h"

#include "Tessorin/Tessorin.h"
#include "Vyr/Database/TagLibraryQuestion.h"
#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/UI/Library/ResultsTableView.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"

#include "BankBuilder/BankBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace tzr::test
{
/** A bank whose "Instruments" folder holds the programs, each tagged "Warm" and of the given type; extra
    files (previews, say) join them. */
inline void WriteTaggedProgramBank(const std::filesystem::path& file,
                                   const std::vector<std::string>& programs, const std::string& type,
                                   const std::vector<vyr::test::BankEntry>& extra = {})
{
    std::vector<vyr::test::BankEntry> entries = extra;
    std::string presets;
    for (const std::string& program : programs)
    {
        entries.push_back({"Instruments/" + program + ".vyrp", "<Program/>"});
        presets += (presets.empty() ? "" : ", ") + std::string("\"$") + file.filename().string() +
                   "/Instruments/" + program + ".vyrp\": {\"characters\": [\"Warm\"], \"types\": [[\"" +
                   type + "\"]]}";
    }
    entries.push_back(
        {"tags.json", "{\"timestamp\": 5, \"name\": \"bank\", \"presets\": {" + presets + "}}"});
    entries.push_back({vyr::VyrFS2Volume::kManifestName,
                       vyr::test::ManifestBytes(
                           "<Manifest><Sounds><Instruments>Instruments</Instruments></Sounds></Manifest>")});
    vyr::test::WriteBank(juce::File(file.string()), entries);
}

/** The results table somewhere inside the component, if any. */
inline vyr::ResultsTableView* BrowserPageFindTable(juce::Component& root)
{
    if (auto* table = dynamic_cast<vyr::ResultsTableView*>(&root))
        return table;
    for (juce::Component* child : root.getChildren())
        if (vyr::ResultsTableView* table = BrowserPageFindTable(*child))
            return table;
    return nullptr;
}

/** The centre of the results table's name column, in a row's coordinates. */
inline int BrowserPageNameColumnX(vyr::ResultsTableView& table)
{
    juce::TableHeaderComponent& header = table.getHeader();
    return header.getColumnPosition(header.getIndexOfColumnId(vyr::ResultsTableView::kNameColumn, true))
        .getCentreX();
}

/** Puts the library browser's stored query and layout in the store back to a known start: the "Library" tab
    listing every instrument, sorted by name, the filter columns open, nothing chosen. */
inline void ResetLibraryBrowserSettings(vyr::ConfigFile& store)
{
    for (const char* key : {"LibraryBrowser.query.search_string", "LibraryBrowser.query.instrumentTags",
                            "LibraryBrowser.query.instrumentSubTags", "LibraryBrowser.query.timbreTags",
                            "LibraryBrowser.query.volumes", "LibraryBrowser.results.selectedDocument"})
        store.SetString(key, "");
    store.SetString("LibraryBrowser.query.kindTags", "Instrument");
    store.SetString("LibraryBrowser.selectedTab", "Library");
    store.SetBool("LibraryBrowser.query.displayOnlyFavorites", false);
    store.SetBool("LibraryBrowser.displayResultsWhenSearchIsEmpty", true);
    store.SetInt("LibraryBrowser.query.sortBy", 0);
    store.SetBool("LibraryBrowser.query.sortAsc", true);
    store.SetFloat("LibraryBrowser.resizerPosition", -1.0f);
    store.SetBool("Browser.autoclose", false);
    for (const char* key :
         {"LibraryBrowser.filters.instrumentTags.open", "LibraryBrowser.filters.timbreTags.open",
          "LibraryBrowser.filters.volumes.open", "LibraryBrowser.hideUnusedTags"})
        store.SetBool(key, true);
}

/** A fixture whose scratch folder is the config home (so preferences, the tag library and the sound-bank
    folders are the test's own), with a product instance made over it. The tag library's questions are
    answered by nobody, and the indexing worker starts afresh. */
class LibraryBrowserTestFolder : public ::testing::Test
{
  protected:
    /** Makes the folder (its name begins with stem) and the product; call first in SetUp. */
    void OpenTestFolder(const char* stem)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            previousConfigHome = old;
        ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
        vyr::taglibrary::ResetForTesting();
        vyr::taglibrary::SetPresenter([](const vyr::taglibrary::MessageBox&, std::function<void(int)>) {});
        product = std::make_unique<Tessorin>(); // volume creators, resources and the shared preferences
        vyr::VolumeIndexingThread::DeleteInstance();
    }

    /** Drops the product and the worker, unmounts what the test mounted from its folder, and puts the
        process's settings back; call last in TearDown. */
    void CloseTestFolder()
    {
        product.reset();
        vyr::VolumeIndexingThread::DeleteInstance();
        const std::string prefix = scratch.string();
        for (const std::shared_ptr<vyr::Volume>& volume : vyr::VFSHolder::GetInstance()->GetVolumes())
            if (volume->GetBasePath().ToString().ToStdString().rfind(prefix, 0) == 0)
                vyr::VFSHolder::GetInstance()->Unmount(volume.get());
        vyr::SearchPaths::WriteEntries("SoundBanksFolders", {});
        vyr::taglibrary::SetPresenter(nullptr);
        vyr::taglibrary::ResetForTesting();
        if (previousConfigHome.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", previousConfigHome.c_str(), 1);
        std::error_code error;
        std::filesystem::remove_all(scratch, error);
    }

    /** Makes the folder hold the banks, and the sound-bank folders name it. */
    std::filesystem::path UseBanksFolder()
    {
        const std::filesystem::path banks = scratch / "Banks";
        std::filesystem::create_directories(banks);
        vyr::SearchPaths::WriteEntries(
            "SoundBanksFolders",
            {vyr::SearchPaths::Entry(vyr::Path(vyr::String(banks.string())), false, true, false, false)});
        return banks;
    }

    /** The sound-bank folder (UseBanksFolder) holding the demo bank, made by the install-time tool. */
    void MakeDemoBankInBanksFolder()
    {
        const std::filesystem::path banks = UseBanksFolder();
        const HeadlessHostRun made = RunHeadlessHost(
            {VYR_DEMO_BANK_TOOL, VYR_DEMO_SOUND_FONT, VYR_DEMO_SOUND_FONT_LICENCE, "--out", banks.c_str()});
        ASSERT_EQ(made.status, 0) << made.output;
    }

    std::filesystem::path scratch;
    std::string previousConfigHome;
    std::unique_ptr<Tessorin> product;
};
} // namespace tzr::test
