// The library browser's filter column and results table in a real window over a scratch data folder in which
// the real worker indexed two banks: a tag click and a tile click narrow the rows, a star survives a new
// search, and the column looks as its golden picture.
#include "EditorTestSupport.h"
#include "LibraryBrowserTestFolder.h"
#include "WidgetTestSupport.h"

#include "Vyr/Database/TagLibraryQuestion.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/UI/Library/FiltersView.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/ResultsTableView.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"

#include "BankBuilder/BankBuilder.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace tzr::test
{
namespace
{
class LibraryBrowserFiltersTest : public LibraryBrowserTestFolder
{
  protected:
    void SetUp() override { OpenTestFolder("vyr-library-filters"); }
    void TearDown() override { CloseTestFolder(); }
};

TEST_F(LibraryBrowserFiltersTest, TagsTilesAndStarsNarrowAndKeepTheResults)
{
    const std::filesystem::path banks = scratch / "Banks";
    std::filesystem::create_directories(banks);
    WriteTaggedProgramBank(banks / "Alpha.vyf", {"Airy Pad", "Bold Lead"}, "Lead");
    WriteTaggedProgramBank(banks / "Beta.vyf", {"Calm Pad", "Deep Pad"}, "Pad");
    vyr::SearchPaths::WriteEntries(
        "SoundBanksFolders", {vyr::SearchPaths::Entry(vyr::Path(vyr::String(banks.string())), false, true, false, false)});
    vyr::ConfigFile& store = *vyr::ConfigFileHolder::Instance().Get();
    for (const char* key : {"LibraryBrowser.query.search_string", "LibraryBrowser.query.instrumentTags",
                            "LibraryBrowser.query.instrumentSubTags", "LibraryBrowser.query.timbreTags",
                            "LibraryBrowser.query.volumes", "LibraryBrowser.results.selectedDocument"})
        store.SetString(key, "");
    store.SetString("LibraryBrowser.query.kindTags", "Instrument");
    store.SetBool("LibraryBrowser.query.displayOnlyFavorites", false);
    store.SetInt("LibraryBrowser.query.sortBy", 0);
    store.SetBool("LibraryBrowser.query.sortAsc", true);
    store.SetInt(vyr::VolumePanel::kMosaicSizeKey, 0);
    store.SetBool("LibraryBrowser.results.showVolume", true);
    for (const char* key : {"LibraryBrowser.filters.instrumentTags.open", "LibraryBrowser.filters.timbreTags.open",
                            "LibraryBrowser.filters.volumes.open", "LibraryBrowser.hideUnusedTags"})
        store.SetBool(key, true);

    auto context = std::make_shared<vyr::LibraryBrowserContext>(&store, "LibraryBrowser");
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return context->results.size() == 4 && !context->IsSearching(); },
                                        std::chrono::seconds(20)));
    {
        WidgetTestWindow window(520, 360);
        vyr::FiltersView filters(*context);
        vyr::ResultsTableView table(*context);
        window.Add(filters, {0, 0, 240, 360});
        window.Add(table, {240, 0, 280, 360});
        context->queryRestored.Emit();
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));

        // A plain click on the "Pad" tag.
        ASSERT_EQ(filters.instrumentTagsPanel.instrumentCloud.elements.count("Pad"), 1u);
        window.Click(*filters.instrumentTagsPanel.instrumentCloud.elements.at("Pad"),
                     juce::ModifierKeys::leftButtonModifier);
        ASSERT_TRUE(PumpEditorMessagesUntil([&] { return context->results.size() == 2 && !context->IsSearching(); }));
        EXPECT_EQ(table.getNumRows(), 2);

        // The Beta tile keeps both Pads; the Alpha tile is hidden, as no Pad lies there.
        ASSERT_EQ(filters.volumePanel.grid.tiles.size(), 2u);
        EXPECT_FALSE(filters.volumePanel.grid.tiles[0]->isVisible());
        window.Click(*filters.volumePanel.grid.tiles[1], juce::ModifierKeys::leftButtonModifier);
        ASSERT_TRUE(PumpEditorMessagesUntil([&] { return context->query.volumes.size() == 1 && !context->IsSearching(); }));
        EXPECT_EQ(context->results.size(), 2u);

        // A star survives the next search.
        auto* star = dynamic_cast<juce::DrawableButton*>(table.getCellComponent(vyr::ResultsTableView::kStarColumn, 0));
        ASSERT_NE(star, nullptr);
        window.Click(*star, juce::ModifierKeys::leftButtonModifier);
        EXPECT_EQ(context->results[0].rating, 5);
        const std::string starred = context->results[0].filepath;
        context->SetSearchString("", true);
        ASSERT_TRUE(PumpEditorMessagesUntil([&] { return !context->IsSearching(); }));
        ASSERT_FALSE(context->results.empty());
        EXPECT_EQ(context->results[0].filepath, starred);
        EXPECT_EQ(context->results[0].rating, 5);
        table.selectRow(0);
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));

        const juce::Image picture = window.window.createComponentSnapshot(window.window.getLocalBounds(), true, 1.0f);
        EXPECT_LT(vyr::test::GoldenImageMismatch(picture, "LibraryBrowserFilters"), 0.02);
    }
    context.reset();
}

TEST(LibraryBrowserTagCloudClicks, PlainClicksSelectOneTagAndCommandClicksAddOrRemove)
{
    WidgetTestWindow window(300, 100);
    vyr::TagCloud cloud;
    window.Add(cloud, {0, 0, 300, 100});
    cloud.setTags({{1, 7, "Aa"}, {2, 7, "Bb"}, {3, 7, "Cc"}});
    int changes = 0;
    cloud.onSelectionChanged = [&changes] { ++changes; };
    auto selected = [&cloud]
    {
        std::vector<std::string> names;
        for (const vyr::DatabaseV2::Tag& tag : cloud.getSelectedTags())
            names.push_back(tag.name);
        return names;
    };
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys command(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    window.Click(*cloud.elements.at("Aa"), left);
    EXPECT_EQ(selected(), std::vector<std::string>{"Aa"});
    window.Click(*cloud.elements.at("Bb"), command);
    EXPECT_EQ(selected(), (std::vector<std::string>{"Aa", "Bb"}));
    window.Click(*cloud.elements.at("Cc"), left);
    EXPECT_EQ(selected(), std::vector<std::string>{"Cc"});
    window.Click(*cloud.elements.at("Cc"), left);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(changes, 4);
    juce::ModifierKeys::currentModifiers = {};
}
} // namespace
} // namespace tzr::test
