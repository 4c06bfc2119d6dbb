// The filter column over a real context: the volume grid's tile layout and arrow keys, hidden support
// volumes, the mosaic size, the timbre operator button, the instrument sub-types and the stored open states.
#include "LibraryBrowserTestSupport.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/UI/Library/FiltersView.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/SelectedFilters.h"

namespace vyr
{
namespace
{
class FilterPanelsTest : public test::LibraryBrowserFixture
{
  protected:
    void SetUp() override
    {
        test::LibraryBrowserFixture::SetUp();
        // Each instrument gives its name, its timbre tags, and pairs of instrument type and
        // sub-type, where an empty sub-type means none. The tests rely on Pad being in Alpha and
        // Beta, and on Analog being its one sub-type.
        WriteLibraryBank("Alpha.vyf", {{"Warm Pad", {"Warm"}, {{"Pad", "Analog"}}}, {"Bright Lead", {"Bright"}, {{"Lead", ""}}}});
        WriteLibraryBank("Beta.vyf", {{"Dark Pad", {"Dark"}, {{"Pad", ""}}}});
        WriteLibraryBank("Gamma.vyf", {{"Soft Keys", {"Soft"}, {{"Keys", ""}}}});
        SetLibraryFolders({"Banks"});
        // The panels read their stored state when they are built, so it is set to known values
        // before each test creates one.
        Preferences().SetInt(VolumePanel::kMosaicSizeKey, 0);
        for (const char* key : {"LibraryBrowser.filters.instrumentTags.open", "LibraryBrowser.filters.timbreTags.open",
                                "LibraryBrowser.filters.volumes.open", "LibraryBrowser.hideUnusedTags"})
            Preferences().SetBool(key, true);
        context = std::make_shared<LibraryBrowserContext>(&Preferences(), "LibraryBrowser");
        // Two instruments in Alpha and one each in Beta and Gamma make the four results. Waiting
        // for the search to end as well keeps it from running into a test's first steps.
        EXPECT_TRUE(PumpLibraryUntil([this] { return context->results.size() == 4 && !context->IsSearching(); }));
    }

    void TearDown() override
    {
        // The context holds a pointer to the preferences, so it has to go before the base fixture
        // is torn down.
        context.reset();
        test::LibraryBrowserFixture::TearDown();
    }

    // Makes up volumes with ids counting from 100, for tests that need names only and no indexed
    // banks.
    static std::vector<DatabaseV2::Volume> FilterPanelVolumes(const std::vector<std::string>& names)
    {
        std::vector<DatabaseV2::Volume> volumes;
        std::int64_t id = 100;
        for (const std::string& name : names)
            volumes.push_back({id++, name});
        return volumes;
    }

    std::shared_ptr<LibraryBrowserContext> context;
};

TEST_F(FilterPanelsTest, TilesFlowInColumnsOfTheTileSize)
{
    VolumeGrid grid(*context);
    grid.tileSize = 120;
    grid.setVolumes(FilterPanelVolumes({"A.vyf", "B.vyf", "C.vyf"}));
    // Columns are 120 apart after a margin of 5, so 5 + 2 * 120 = 245 just fits two. Three tiles
    // then take two rows of 70, and 5 + 2 * 70 gives the height of 145.
    EXPECT_EQ(grid.layoutTiles(245, false, false), 145);
    EXPECT_EQ(grid.tiles[0]->getBounds(), juce::Rectangle<int>(5, 5, 115, 65));
    EXPECT_EQ(grid.tiles[1]->getBounds(), juce::Rectangle<int>(125, 5, 115, 65));
    EXPECT_EQ(grid.tiles[2]->getBounds(), juce::Rectangle<int>(5, 75, 115, 65));
    // Three columns need 5 + 3 * 120 = 365, which fits in 370.
    grid.layoutTiles(370, false, false);
    EXPECT_EQ(static_cast<int>(grid.getProperties()["__numColumns"]), 3);
    grid.setVolumes({});
    // With no tiles only the margin of 5 is left.
    EXPECT_EQ(grid.layoutTiles(245, true, false), 5);
}

TEST_F(FilterPanelsTest, ArrowsMoveTheSelectionAcrossRows)
{
    VolumeGrid grid(*context);
    grid.tileSize = 120;
    // The tiles come from the context's own volumes here: Alpha, Beta and Gamma at indexes 0, 1
    // and 2.
    ASSERT_EQ(grid.tiles.size(), 3u);
    grid.layoutTiles(245, false, false);
    grid.ClickTile(*grid.tiles[2], false);
    ASSERT_EQ(context->query.volumes.size(), 1u);
    // In two columns Gamma stands alone at the start of the second row, so the left key has to
    // wrap to Beta at the end of the first. The selection moves and does not grow, so the query
    // still has one volume.
    EXPECT_TRUE(grid.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_TRUE(grid.tiles[1]->selected);
    EXPECT_FALSE(grid.tiles[2]->selected);
    ASSERT_EQ(context->query.volumes.size(), 1u);
    EXPECT_EQ(context->query.volumes[0].name, "Beta.vyf");
    grid.ClickTile(*grid.tiles[2], false);
    EXPECT_FALSE(grid.keyPressed(juce::KeyPress(juce::KeyPress::rightKey))) << "the last tile stays";
    EXPECT_TRUE(grid.tiles[2]->selected);
    grid.ClickTile(*grid.tiles[0], true);
    EXPECT_EQ(context->query.volumes.size(), 2u) << "Command adds a tile";
    // Alpha and Gamma are both selected at this point. The plain click takes out Alpha alone and
    // leaves Gamma, so the count goes from 2 to 1.
    grid.ClickTile(*grid.tiles[0], false);
    EXPECT_EQ(context->query.volumes.size(), 1u) << "a plain click on a selected tile unselects it";
}

TEST_F(FilterPanelsTest, SupportVolumesGetNoTile)
{
    // The choices are replaced before the grid is built, because it makes its tiles from them on
    // construction. The last name differs from the first in case only and still gets a tile, so
    // names are matched with their case.
    context->volumeChoices =
        FilterPanelVolumes({"TagLibrary.vyf", "VantorResources.vyf", "Halvane3 IRs.vyf", "taglibrary.vyf"});
    VolumeGrid grid(*context);
    ASSERT_EQ(grid.tiles.size(), 1u);
    EXPECT_EQ(grid.tiles[0]->name, "taglibrary.vyf");
}

TEST_F(FilterPanelsTest, TheStoredMosaicSizeGivesLargeTiles)
{
    Preferences().SetInt(VolumePanel::kMosaicSizeKey, 1);
    VolumePanel panel(*context);
    EXPECT_EQ(panel.grid.tileSize, 160);
    EXPECT_TRUE(panel.mosaicButton.getToggleState());
    // The notification is needed, as it is what makes the panel resize its tiles and store the new
    // size.
    panel.mosaicButton.setToggleState(false, juce::sendNotification);
    EXPECT_EQ(panel.grid.tileSize, 120);
    // The default of 9 is neither of the sizes, so a missing entry cannot pass for a stored 0.
    EXPECT_EQ(Preferences().GetInt(VolumePanel::kMosaicSizeKey, 9), 0);
}

TEST_F(FilterPanelsTest, TheOperatorButtonSitsInTheTitleBarAndSwitchesToAnd)
{
    TimbreTagsPanel panel(*context);
    panel.setBounds(0, 0, 200, 120);
    // The button is 20 square with 5 to spare on the right (200 - 175 - 20) and 5 above and below
    // it in the title bar of 30.
    EXPECT_EQ(panel.operatorButton.getBounds(), juce::Rectangle<int>(175, 5, 20, 20));
    int searches = 0;
    struct OperatorSearches : Trackable
    {
        int* count;
        void Started() { ++*count; }
    } counter;
    // Must be set before the signal is connected, since Started writes through this pointer.
    counter.count = &searches;
    context->searchStarted.Connect(&counter, &OperatorSearches::Started);
    panel.operatorButton.setToggleState(true, juce::sendNotification);
    EXPECT_EQ(panel.operatorButton.getButtonText(), juce::String("AND"));
    EXPECT_FALSE(context->query.timbreMatchAny);
    // Checked without pumping the message loop: the toggle starts its search at once, and exactly
    // one.
    EXPECT_EQ(searches, 1);
    // Waits for that search to end while the panel and the counter still exist.
    ASSERT_TRUE(PumpLibraryUntil([this] { return !context->IsSearching(); }));
}

TEST_F(FilterPanelsTest, SelectingAnInstrumentShowsItsSubTypesAtTheSearchStart)
{
    InstrumentTagsPanel panel(*context);
    TimbreTagsPanel timbres(*context);
    panel.setBounds(0, 0, 200, 300);
    const int closedSubTypes = panel.getPreferredHeight(200);
    // With no instrument selected, the height is the title bar of 30 plus the instrument cloud,
    // and the sub-types add nothing.
    EXPECT_EQ(closedSubTypes, 30 + panel.instrumentCloud.layoutTags(200, true));
    panel.instrumentCloud.elements.at("Pad")->setToggleState(true, juce::sendNotification);
    ASSERT_EQ(context->query.instrumentTags.size(), 1u);
    // The sub-types are there before the search has finished. "Warm Pad" brings Analog, and "Dark
    // Pad" has an empty sub-type, which gets no element.
    ASSERT_EQ(panel.subTypeCloud.elements.size(), 1u);
    EXPECT_EQ(panel.subTypeCloud.elements.begin()->first, "Analog");
    EXPECT_GT(panel.getPreferredHeight(200), closedSubTypes);
    ASSERT_TRUE(PumpLibraryUntil([this] { return !context->IsSearching(); }));
    // The search found which timbres remain on Pads; the instrument types ignore the instrument filter.
    EXPECT_FALSE(timbres.timbreCloud.elements.at("Bright")->isVisible());
    // The Pads are "Warm Pad" and "Dark Pad", so Dark stays visible, while Bright belongs only to
    // the Lead and is hidden.
    EXPECT_TRUE(timbres.timbreCloud.elements.at("Dark")->isVisible());
    EXPECT_TRUE(panel.instrumentCloud.elements.at("Lead")->isVisible());
    // Clears the sub-types and the Pad button directly, which the next checks see before the new
    // search ends.
    context->ClearFilters();
    EXPECT_TRUE(panel.subTypeCloud.elements.empty());
    EXPECT_FALSE(panel.instrumentCloud.elements.at("Pad")->getToggleState());
    ASSERT_TRUE(PumpLibraryUntil([this] { return !context->IsSearching(); }));
}

TEST_F(FilterPanelsTest, OpenStatesAreStoredAndAClosedPanelGivesItsHeightToTheBanks)
{
    // Stored before the view is built, so the timbre panel starts closed at the height of its
    // title bar.
    Preferences().SetBool("LibraryBrowser.filters.timbreTags.open", false);
    {
        FiltersView view(*context);
        view.setBounds(0, 0, 240, 600);
        EXPECT_EQ(view.timbreTagsPanel.getHeight(), 30);
        // The volume panel takes whatever height the others leave, so it still ends at the view's
        // bottom of 600.
        EXPECT_EQ(view.volumePanel.getBottom(), 600);
        const int before = view.volumePanel.getHeight();
        view.instrumentTagsPanel.titleButton.setToggleState(false, juce::sendNotification);
        EXPECT_EQ(view.instrumentTagsPanel.getHeight(), 30);
        EXPECT_GT(view.volumePanel.getHeight(), before);
    }
    // Read after the view is gone. Each default is the opposite of the expected value, so a
    // missing entry would fail the check.
    EXPECT_FALSE(Preferences().GetBool("LibraryBrowser.filters.timbreTags.open", true));
    EXPECT_FALSE(Preferences().GetBool("LibraryBrowser.filters.instrumentTags.open", true));
    EXPECT_TRUE(Preferences().GetBool("LibraryBrowser.filters.volumes.open", false));
}

/** A bank whose tags file names its tags with bytes that are not UTF-8 (Latin-1 letters, a cut sequence, a
    lone continuation byte), indexed into the library as any bank. */
class FilterPanelsMalformedTagsTest : public test::LibraryBrowserFixture
{
  protected:
    void SetUp() override
    {
        test::LibraryBrowserFixture::SetUp();
        // 0xFF never occurs in UTF-8, 0xC3 and 0xE9 start sequences that are not completed, and
        // 0x80 continues one that was never started.
        WriteLibraryBank("Odd.vyf", {{"Odd Pad", {"Br\xFFght", "Caf\xC3"}, {{"\x80Pad", "An\xE9log"}}}});
        SetLibraryFolders({"Banks"});
        context = std::make_shared<LibraryBrowserContext>(&Preferences(), "LibraryBrowser");
        EXPECT_TRUE(
            PumpLibraryUntil([this] { return context->results.size() == 1 && !context->IsSearching(); }));
    }

    void TearDown() override
    {
        context.reset();
        test::LibraryBrowserFixture::TearDown();
    }

    std::shared_ptr<LibraryBrowserContext> context;
};

TEST_F(FilterPanelsMalformedTagsTest, TagNamesThatAreNotUtf8AreShownRepairedInTheCloudsAndTheChips)
{
    // The rows keep the bytes; JUCE's own conversion read and wrote past its buffers on them.
    struct ShownTag
    {
        TagCloud& cloud;
        const char* stored;
        const char* shown;
    };
    InstrumentTagsPanel instruments(*context);
    TimbreTagsPanel timbres(*context);
    SelectedFilters strip(*context);
    // Elements are looked up by the stored bytes, not by the repaired text. Selecting the type
    // also fills the sub-type cloud checked below, and the order of these two toggles is the order
    // of the chips.
    instruments.instrumentCloud.elements.at("\x80Pad")->setToggleState(true, juce::sendNotification);
    timbres.timbreCloud.elements.at("Br\xFFght")->setToggleState(true, juce::sendNotification);
    ASSERT_TRUE(PumpLibraryUntil([this] { return !context->IsSearching(); }));
    // Each bad byte turns into one replacement character, the bytes EF BF BD, and the letters
    // around it stay: "Br\xFFght" keeps "Br" and "ght".
    for (const ShownTag& tag : {ShownTag{instruments.instrumentCloud, "\x80Pad", "\xEF\xBF\xBDPad"},
                                ShownTag{instruments.subTypeCloud, "An\xE9log", "An\xEF\xBF\xBDlog"},
                                ShownTag{timbres.timbreCloud, "Br\xFFght", "Br\xEF\xBF\xBDght"},
                                ShownTag{timbres.timbreCloud, "Caf\xC3", "Caf\xEF\xBF\xBD"}})
    {
        // Asserted first because at() throws for a key that is missing.
        ASSERT_EQ(tag.cloud.elements.count(tag.stored), 1u) << tag.shown;
        EXPECT_EQ(tag.cloud.elements.at(tag.stored)->getButtonText(), juce::String::fromUTF8(tag.shown));
    }
    std::vector<juce::String> chips;
    for (const std::shared_ptr<FilterBar::BarElement>& chip : strip.bar.elements)
        chips.push_back(chip->label);
    // Chips exist only for the two selected tags. The sub-type and the second timbre were shown in
    // their clouds but never selected.
    EXPECT_EQ(chips, (std::vector<juce::String>{juce::String::fromUTF8("\xEF\xBF\xBDPad"),
                                                juce::String::fromUTF8("Br\xEF\xBF\xBDght")}));
}
} // namespace
} // namespace vyr
