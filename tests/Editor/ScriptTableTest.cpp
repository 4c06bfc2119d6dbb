// Script tables: their cells as the script stores them, their saved text, and their bar editor in the view,
// which takes cell updates with the value they carry and reports the bars the user draws.

#include "EditorTestSupport.h"
#include "ScriptWidgetViewRig.h"
#include "WidgetTestSupport.h"

#include "Vyr/Script/ScriptTestSupport.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/Script/ScriptUI/Table.h"
#include "Vyr/Script/ScriptUI/TableEditor.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace
{
using vyr::String;
using vyr::ScriptUI::ScriptUIContent;
using vyr::ScriptUI::TableEditor;
using vyr::ScriptUI::WidgetManager;
using FloatTable = vyr::ScriptUI::Table<float>;
using IntTable = vyr::ScriptUI::Table<std::int32_t>;

/** The widget rig with the table's ring count and bar editor. */
struct TableRig : tzr::test::ScriptWidgetViewRig
{
    // Counts updates on their way from the script to the view. Messages in the other direction are
    // counted by GetPendingMessageCount.
    std::size_t Queued() { return Widgets().GetUIManager()->GetQueuedCount(); }
    // Looks the editor up anew through the widget's component on each call, so it is used once the
    // page has been shown. The editor counts its bars from 0 while the script counts its cells
    // from 1: cell 2 is bar 1.
    TableEditor& Editor(const vyr::ScriptUI::Widget* widget)
    {
        auto* editor = dynamic_cast<TableEditor*>(content->FindComponent(widget)->GetContent());
        EXPECT_NE(editor, nullptr);
        return *editor;
    }
};

// Copies the cells in order so that a whole table can be compared at once. The loop runs from 1 up
// to and including the length, because that is how the script counts.
template <typename T> std::vector<T> Cells(const vyr::ScriptUI::Table<T>& table)
{
    std::vector<T> cells;
    for (std::uint32_t i = 1; i <= table.GetLength(); ++i)
        cells.push_back(table.GetCell(i));
    return cells;
}
} // namespace

// The arguments after the name are length, default, minimum and maximum, so this table has three
// cells of 5 in a range of 0 to 10.
TEST(ScriptTableTest, ANewTableHoldsItsDefaultInEveryCellAndShowsGlossBarsWithoutLabel)
{
    TableRig rig;
    const auto* table = rig.Add<IntTable>(String("t"), 3, 5, 0, 10);
    EXPECT_EQ(Cells(*table), (std::vector<std::int32_t>{5, 5, 5}));
    EXPECT_EQ(std::make_pair(table->GetWidth(), table->GetHeight()), std::make_pair(230, 45));
    EXPECT_FALSE(table->GetShowLabel());
    EXPECT_FALSE(table->GetShowPopupDisplay());
    EXPECT_EQ(table->GetFillStyle(), 0);
    EXPECT_TRUE(table->GetDrawInnerEdge());
    // Stored as given: neither ordered nor clamped.
    const auto* reversed = rig.Add<FloatTable>(String("r"), 1, 20.0f, 10.0f, 0.0f);
    EXPECT_EQ(reversed->GetMin(), 10.0f);
    EXPECT_EQ(reversed->GetMax(), 0.0f);
    EXPECT_EQ(reversed->GetCell(1), 20.0f);
}

// SetCell drops a store that would change nothing or that it cannot take, and it does so before
// queueing an update. What it does accept is stored without regard to the range; only the bar
// limits it.
TEST(ScriptTableTest, ACellStoreIgnoresOutsideIndicesEqualValuesAndNaNAndKeepsValuesUnlimited)
{
    TableRig rig;
    auto* table = rig.Add<FloatTable>(String("t"), 4, 0.5f, 0.0f, 1.0f);
    rig.Show();
    ASSERT_EQ(rig.Queued(), 0u);
    // The valid cells are 1 to 4, so the indices probe just below, just above and negative.
    // Reading them gives the table's default and no error.
    for (const std::int64_t outside : {std::int64_t{0}, std::int64_t{5}, std::int64_t{-1}})
    {
        table->SetCell(outside, 0.9f, true);
        EXPECT_EQ(table->GetCell(outside), 0.5f) << outside; // the default
    }
    // Equal values and NaN must be refused separately: NaN compares unequal to everything, so a
    // check for equality alone would let it through.
    table->SetCell(2, 0.5f, true);
    table->SetCell(2, std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_EQ(rig.Queued(), 0u);
    EXPECT_EQ(table->GetCell(2), 0.5f);

    // The script reads back 7 while the bar, whose range ends at 1, stands at 1. Cell and bar may
    // therefore differ as long as the value lies outside the range.
    table->SetCell(2, 7.0f, false); // above the range: stored as given
    EXPECT_EQ(rig.Queued(), 1u);
    EXPECT_EQ(table->GetCell(2), 7.0f);
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(rig.Editor(table).GetValue(1), 1.0); // the bar shows it limited
}

// Setting the default limits it to the range but leaves existing cells alone: 4 was stored and 3
// came from the constructor, and both survive all the changes below.
TEST(ScriptTableTest, TheDefaultStaysInTheRangeAndAReversedRangeIsOrdered)
{
    TableRig rig;
    auto* table = rig.Add<FloatTable>(String("t"), 2, 3.0f, 0.0f, 10.0f);
    table->SetCell(1, 4.0f, false);
    // In a range of 0 to 10, 20 becomes 10, -3 becomes 0 and 6 stays. NaN has no nearest limit and
    // ends up at the minimum.
    for (const auto& [given, stored] :
         {std::pair{20.0f, 10.0f}, {-3.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {6.0f, 6.0f}})
    {
        table->SetDefault(given);
        EXPECT_EQ(table->GetDefault(), stored) << given;
    }
    EXPECT_EQ(Cells(*table), (std::vector<float>{4.0f, 3.0f}));

    table->SetDefault(10.0f);
    // Unlike the constructor, SetRange puts the limits in order, so 8 and 2 become 2 to 8. The
    // default of 10 then lies outside and is brought down to 8.
    table->SetRange(8.0f, 2.0f);
    EXPECT_EQ(table->GetMin(), 2.0f);
    EXPECT_EQ(table->GetMax(), 8.0f);
    EXPECT_EQ(table->GetDefault(), 8.0f);
    EXPECT_EQ(Cells(*table), (std::vector<float>{4.0f, 3.0f}));
}

// Cells cut off by a shorter length are gone for good. Growing again fills the new places with the
// default that holds at that moment.
TEST(ScriptTableTest, LengthShrinksAndGrowsWithTheDefaultAndRefusesCountsPastTheCap)
{
    TableRig rig;
    auto* table = rig.Add<IntTable>(String("t"), 8, 0, 0, 100);
    for (std::int64_t i = 1; i <= 8; ++i)
        table->SetCell(i, static_cast<std::int32_t>(i), false);
    table->SetLength(4);
    EXPECT_EQ(Cells(*table), (std::vector<std::int32_t>{1, 2, 3, 4}));
    // The default changes between shrinking and growing, so the last four cells must read 9. The
    // old 5 to 8 or the former default 0 would show that the wrong source was used.
    table->SetDefault(9);
    table->SetLength(8);
    EXPECT_EQ(Cells(*table), (std::vector<std::int32_t>{1, 2, 3, 4, 9, 9, 9, 9}));

    // 4294967295 is what -1 becomes as an unsigned 32-bit number, so the count has to be checked
    // in 64 bits before it is narrowed. A refused length leaves the table at 8 cells, and the
    // constructor refuses the same counts.
    for (const std::int64_t bad : {std::int64_t{-1}, IntTable::kMaxLength + 1, std::int64_t{4294967295}})
    {
        EXPECT_THROW(table->SetLength(bad), std::runtime_error) << bad;
        EXPECT_EQ(table->GetLength(), 8u) << bad;
        EXPECT_THROW(IntTable(String("x"), bad, 0, 0, 1), std::runtime_error) << bad;
    }
    // Zero is a valid length. Cell 1 then lies outside the table and reads as the default, 9.
    table->SetLength(0);
    EXPECT_EQ(table->GetLength(), 0u);
    EXPECT_EQ(table->GetCell(1), 9);
}

// Only the start of the text is compared, and case counts: solidly passes as solid, while sol is
// too short and Solid does not match.
TEST(ScriptTableTest, FillStyleTakesTextsStartingWithGlossOrSolidOnly)
{
    TableRig rig;
    auto* table = rig.Add<FloatTable>(String("t"), 1, 0.0f, 0.0f, 1.0f);
    table->SetFillStyle(String("solid"));
    EXPECT_EQ(table->GetFillStyle(), 1);
    table->SetFillStyle(String("glossy"));
    EXPECT_EQ(table->GetFillStyle(), 0);
    // The style is left at 1 for the loop below, where a refused text must not reset it to 0.
    table->SetFillStyle(String("solidly"));
    EXPECT_EQ(table->GetFillStyle(), 1);
    for (const char* bad : {"Solid", "sol", "", "flat"})
    {
        try
        {
            table->SetFillStyle(String(bad));
            // Reached only if nothing was thrown. The try block is there because the message is
            // compared as well, since script authors get to read it.
            ADD_FAILURE() << bad;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "not a valid fillStyle: 'gloss' or 'solid'");
        }
        EXPECT_EQ(table->GetFillStyle(), 1) << bad;
    }
}

// SaveState writes one attribute per table, named after the table with spaces turned into
// underscores, and puts the cells in it separated by spaces. LoadState reads them back in order
// and leaves the remaining cells alone once it stops.
TEST(ScriptTableTest, TheSavedTextHoldsTheCellsAndLoadingStopsAtThePieceThatDoesNotRead)
{
    TableRig rig;
    auto* floats = rig.Add<FloatTable>(String("my table"), 3, 0.0f, 0.0f, 1.0f);
    auto* ints = rig.Add<IntTable>(String("ints"), 0, 0, 0, 1);
    floats->SetCell(1, 0.25f, false);
    // This value lies below the minimum of 0 and is saved as it is, so saving does not limit cells
    // either.
    floats->SetCell(3, -2.0f, false);
    tinyxml2::XMLDocument document;
    // The document owns the elements it creates, so it has to outlive every use of them.
    tinyxml2::XMLElement* data = document.NewElement("ScriptData");
    floats->SaveState(*data);
    ints->SaveState(*data);
    EXPECT_STREQ(data->Attribute("my_table"), "0.250000 0.000000 -2.000000"); // Arg's default precision
    EXPECT_STREQ(data->Attribute("ints"), "");

    struct Case
    {
        const char* text;
        int length;
        std::vector<float> expected;
    };
    // In the first case 1 and 2 are read and x ends the reading, so the 4 behind it is lost and
    // cells 3 and 4 keep their 9. Numbers beyond the table's length are ignored. 20 is kept
    // although the range ends at 10, while nan and inf end the reading just as x does.
    const Case cases[] = {
        {"1 2 x 4", 4, {1.0f, 2.0f, 9.0f, 9.0f}}, {"1 2 3", 2, {1.0f, 2.0f}},
        {"5 20", 3, {5.0f, 20.0f, 9.0f}},          {"1 nan 3", 3, {1.0f, 9.0f, 9.0f}},
        {"inf 1", 2, {9.0f, 9.0f}},                {"-inf", 1, {9.0f}},
        {"", 2, {9.0f, 9.0f}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new table filled with 9, so every cell that loading did not reach can
        // be recognised.
        auto* table = rig.Add<FloatTable>(String("t"), c.length, 9.0f, 0.0f, 10.0f);
        tinyxml2::XMLElement* saved = document.NewElement("ScriptData");
        saved->SetAttribute("t", c.text);
        table->LoadState(*saved);
        EXPECT_EQ(Cells(*table), c.expected) << c.text;
    }
}

TEST(ScriptTableTest, TheViewTakesCellsRangeAndLooksAndCellUpdatesCarryTheirValue)
{
    TableRig rig;
    auto* table = rig.Add<IntTable>(String("t"), 4, 2, 0, 10);
    // Stored before the view exists, so bar 2 can show 7 only if the editor is filled from the
    // cells when it is set up.
    table->SetCell(3, 7, false);
    rig.Show();
    TableEditor& editor = rig.Editor(table);
    EXPECT_EQ(editor.GetNumValues(), 4u);
    EXPECT_EQ(editor.GetValue(2), 7.0);
    EXPECT_TRUE(editor.HasIntegerValues());
    EXPECT_EQ(editor.findColour(juce::Slider::backgroundColourId).getARGB(), 0xff555555u);

    table->SetFillStyle(String("solid"));
    table->SetDrawInnerEdge(false);
    // The two new cells take the default of 2, which bar 5 must show. All three changes are
    // applied by the one call that follows.
    table->SetLength(6);
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(editor.GetNumValues(), 6u);
    EXPECT_EQ(editor.GetValue(5), 2.0);
    EXPECT_EQ(static_cast<int>(editor.getProperties()[TableEditor::kFillStyleProperty]), 1);
    EXPECT_FALSE(static_cast<bool>(editor.getProperties()[TableEditor::kDrawInnerEdgeProperty]));

    // The cell update names a cell that a later resize removed: the view shows the value it carries for
    // the cell as long as its bars reach that far, and never reads the script's cells.
    table->SetCell(6, 9, false);
    table->SetLength(2);
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(editor.GetNumValues(), 2u);
    // The queued update for cell 6 now points beyond the two bars and must be skipped. The bars
    // that remain still have to show their own values.
    EXPECT_EQ(editor.GetValue(0), 2.0);
}

// The path runs from the editor through a message queue to the script's cells. The cells are
// compared after ProcessPendingMessages, which is the step that delivers the messages.
TEST(ScriptTableTest, ABarTheUserDrawsReachesTheCellWithItsValueOneMessagePerChangedBar)
{
    TableRig rig;
    auto* table = rig.Add<IntTable>(String("t"), 4, 0, 0, 10);
    rig.Show();
    TableEditor& editor = rig.Editor(table);
    for (unsigned bar = 0; bar < 4; ++bar)
        editor.SetValue(bar, true, 6.0);
    editor.SetValue(1, true, 6.0); // unchanged: no message
    EXPECT_EQ(rig.Widgets().GetPendingMessageCount(), 4u);
    rig.Widgets().ProcessPendingMessages(nullptr);
    EXPECT_EQ(Cells(*table), (std::vector<std::int32_t>{6, 6, 6, 6}));
}

namespace
{
/** A product look that brings its own bar editor, recording what the table asked for. */
struct OwnEditorLook : vyr::VyrLookAndFeel
{
    struct OwnEditor : TableEditor
    {
    };
    // The length is recorded but not handed to the new editor, so the table itself has to give the
    // editor its bars afterwards. The checks on the number of bars and their values below depend
    // on that.
    TableEditor* CreateTableEditor(unsigned length, bool integerValues) override
    {
        asked.emplace_back(length, integerValues);
        return new OwnEditor();
    }
    std::vector<std::pair<unsigned, bool>> asked;
};
} // namespace

TEST(ScriptTableTest, TheBarEditorComesFromTheLookAndFeelsFactoryWhenItMakesOne)
{
    TableRig rig;
    auto* ints = rig.Add<IntTable>(String("i"), 3, 1, 0, 10);
    auto* floats = rig.Add<FloatTable>(String("f"), 5, 0.5f, 0.0f, 1.0f);
    // The look is declared after the rig and so is destroyed before it. The page that was built
    // with it has to be gone by then, which is why the test ends by resetting the content.
    OwnEditorLook look;
    juce::LookAndFeel& previous = juce::LookAndFeel::getDefaultLookAndFeel();
    // The default look is shared by the whole process. It is swapped only while Show builds the
    // editors and put back at once, so later tests do not meet a look that no longer exists.
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    rig.Show();
    juce::LookAndFeel::setDefaultLookAndFeel(&previous);
    // One request per table, in the order in which they were added. The flag is true for the
    // integer table and false for the float one.
    EXPECT_EQ(look.asked, (std::vector<std::pair<unsigned, bool>>{{3u, true}, {5u, false}}));
    for (const vyr::ScriptUI::Widget* table : {static_cast<const vyr::ScriptUI::Widget*>(ints),
                                              static_cast<const vyr::ScriptUI::Widget*>(floats)})
        EXPECT_NE(dynamic_cast<OwnEditorLook::OwnEditor*>(&rig.Editor(table)), nullptr);
    // Set up as the plain one: range, bars and cells.
    EXPECT_EQ(rig.Editor(ints).GetNumValues(), 3u);
    EXPECT_EQ(rig.Editor(floats).GetValue(4), 0.5);
    rig.content.reset();
}

// Run under ThreadSanitizer (scripts/test.sh --tsan): the script's thread stores cells and changes the length
// while the message thread drains the updates into the bars.
TEST(ScriptTableTest, LengthChangesOnTheScriptsThreadWhileTheViewDrainsLeaveTheViewReadingLiveCells)
{
    TableRig rig;
    auto* table = rig.Add<FloatTable>(String("t"), 64, 0.0f, 0.0f, 1.0f);
    rig.Show();
    // Atomic because both threads use it. The script's thread sets it as its last step, so the
    // loop below keeps draining for as long as cells are being stored.
    std::atomic<bool> done{false};
    std::thread script(
        [&]
        {
            // Every 40 steps the length switches: 16 at step 0, 128 at step 40, 16 again at step
            // 80. The view thus keeps meeting updates for cells that a later resize has already
            // removed.
            for (int i = 0; i < 4000; ++i)
            {
                if (i % 40 == 0)
                    table->SetLength(i % 80 == 0 ? 16 : 128);
                // Only this thread changes the length, so the value read here still holds for the
                // store below. At step 50 the length is 128, which gives cell 51 and the value
                // 0.5.
                const std::int64_t length = table->GetLength();
                table->SetCell(1 + i % length, static_cast<float>(i % 100) / 100.0f, false);
            }
            done.store(true);
        });
    while (!done.load())
        rig.content->ProcessWidgetUpdates();
    script.join();
    // Updates may have been queued after the last pass of the loop, so the queue is drained once
    // more when the thread has ended. After the join the cells can be read here without a race.
    rig.content->ProcessWidgetUpdates();
    TableEditor& editor = rig.Editor(table);
    // The last resize comes at step 3960, which is not a multiple of 80, so both sides must end at
    // 128.
    ASSERT_EQ(editor.GetNumValues(), table->GetLength());
    // The last cell updates after the last resize carried their values; a full update brings the rest.
    table->SetDrawInnerEdge(false);
    rig.content->ProcessWidgetUpdates();
    for (std::uint32_t i = 0; i < table->GetLength(); ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(editor.GetValue(i)), table->GetCell(i + 1)) << i;
}

TEST(ScriptTableTest, ADragAcrossAllBarsPostsOneMessagePerChangedBarAndNoMore)
{
    TableRig rig;
    auto* table = rig.Add<FloatTable>(String("t"), 128, 0.0f, 0.0f, 1.0f);
    // 256 pixels for 128 bars make each bar 2 pixels wide, and a height of 60 turns y = 15 into 1
    // - 15 / 60 = 0.75 and y = 45 into 0.25.
    table->SetSize(256, 60);
    rig.Show();
    TableEditor& editor = rig.Editor(table);
    // Asserted because all the positions below assume this width.
    ASSERT_EQ(editor.getWidth(), 256);
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    // Plays a whole stroke from x = 1 to the right edge at one height and returns the number of
    // messages it posted. The queue is emptied before returning, so each stroke is counted on its
    // own and its values have reached the cells.
    const auto drag = [&](float y, float step)
    {
        editor.mouseDown(tzr::test::WidgetMouseEvent(editor, left, 1.0f, y));
        for (float x = 1.0f + step; x < 256.0f; x += step)
            editor.mouseDrag(tzr::test::WidgetMouseEvent(editor, left, x, y));
        editor.mouseUp(tzr::test::WidgetMouseEvent(editor, {}, 255.0f, y));
        const std::size_t posted = rig.Widgets().GetPendingMessageCount();
        rig.Widgets().ProcessPendingMessages(nullptr);
        return posted;
    };
    // A slow drag meets every bar four times at one height; a fast one skips all bars between its two
    // events and fills them on the line.
    EXPECT_EQ(drag(15.0f, 0.5f), 128u);
    for (std::int64_t cell = 1; cell <= 128; ++cell)
        ASSERT_FLOAT_EQ(table->GetCell(cell), 0.75f) << cell;
    // With a step of 254 there is one drag event, at x = 255, after the press at x = 1. Every bar
    // goes from 0.75 to 0.25, so all 128 post a message, and cell 64 in the middle proves that the
    // gap was filled.
    EXPECT_EQ(drag(45.0f, 254.0f), 128u);
    EXPECT_FLOAT_EQ(table->GetCell(64), 0.25f);
    EXPECT_EQ(drag(45.0f, 0.5f), 0u) << "the same line again changes no bar";
}
