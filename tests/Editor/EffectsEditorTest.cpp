// The effects editor over the first part's insert chain: rows reordered by dropping (with the marker line),
// effects added by type and deleted from their row's "X" (under AddressSanitizer the click that replaces
// the list must not touch it afterwards), rebuilds posted from a loader thread, and edits while a render
// thread plays the part.
#include "Editor/EffectEditorsTestSupport.h"
#include "Editor/WidgetTestSupport.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/UI/Editors/EffectEditor.h"
#include "Vyr/UI/Editors/EffectsEditor.h"
#include "Vyr/UI/Editors/EffectsList.h"
#include "Vyr/UI/Widgets/Button.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using test::FxChainNames;
using test::MakeFxEffect;
using test::PumpEditorMessagesUntil;
using vyr::EffectsEditor;
using vyr::EffectsList;

using FxNames = std::vector<std::string>;

// Drives an EffectsEditor on the first part's insert chain through drops, menu choices and delete
// clicks, then compares the chain's names with the rows shown. Control runs from the list to the
// chain and back: an edit changes the chain, and the editor answers by building a new list. A list
// pointer is therefore good only until the next edit and is fetched again after it. Changes made
// on the message thread show at once, those from another thread after messages are pumped.
class EffectsEditorTest : public ::testing::Test
{
  protected:
    // The editor takes the proxy while the members are being constructed, so product has to stay
    // declared before it.
    EffectsEditorTest() : editor(proxy()) {}
    // Detaches the editor while both it and the window are still whole; the members are destroyed
    // only after this body.
    ~EffectsEditorTest() override { window.window.removeAllChildren(); }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    vyr::Part& part() { return EditorFirstPart(product); }
    /** Tremolos named A, B, C, D in the part's chain, the editor following the part. */
    void ShowFourEffects()
    {
        // The name is the letter at the slot's index, so slot 2 gets "C" and a reordered chain can
        // be read off its names.
        for (unsigned i = 0; i < 4; ++i)
            part().SetInsertEffect(MakeFxEffect("Tremolo", std::string(1, char('A' + i)).c_str()).get(), i);
        Show();
    }
    void Show()
    {
        window.Add(editor, {0, 0, 400, 300});
        editor.SetPath(vyr::String(test::kFxFirstPartPath));
    }
    /** A drop (or a drag over the list) of row from at local y. */
    static juce::DragAndDropTarget::SourceDetails Drag(EffectsList& list, int from, int y)
    {
        // The dragged row travels as the description, with the list itself as the source; only y
        // varies between cases, x is a fixed 20.
        return {juce::var(from), &list, {20, y}};
    }

    Tessorin product;
    test::WidgetTestWindow window{400, 300};
    EffectsEditor editor;
};

TEST_F(EffectsEditorTest, RowsDroppedBetweenOthersMoveThereWithTheMarkerWhereTheyLand)
{
    struct Case
    {
        int from;
        int y; // rows are 54 high: 54 is the gap between rows 0 and 1, 108 the one between 1 and 2
        FxNames result;
        std::optional<int> markerY;
    };
    // The expected values follow from y / 54, the row aimed at. A row moved down lands under it:
    // from 0 at 108 aims at row 2, so the marker is at 3 * 54 = 162. A row moved up lands above
    // it: from 3 at 54 aims at row 1, marker 54. Aiming at the dragged row itself changes nothing,
    // and 290 is past the end of the rows at 4 * 54 = 216.
    const Case cases[] = {
        {0, 108, {"B", "C", "A", "D"}, 162},           // under C
        {3, 54, {"A", "D", "B", "C"}, 54},             // above B
        {1, 108, {"A", "C", "B", "D"}, 162},           // just below itself: under C
        {1, 54, {"A", "B", "C", "D"}, std::nullopt},   // just above itself: nothing
        {0, 290, {"B", "C", "D", "A"}, 216},           // below the last row: the last place
    };
    for (const Case& c : cases)
    {
        // The previous case left the chain reordered; each one has to start from A, B, C, D.
        part().RemoveAllInsertEffects();
        ShowFourEffects();
        EffectsList* list = editor.GetList();
        ASSERT_NE(list, nullptr);
        juce::SparseSet<int> dragged;
        dragged.addRange(juce::Range<int>(c.from, c.from + 1));
        // Asked for as a list box does when a drag starts. The answer is not used, since Drag
        // builds the details.
        list->getDragSourceDescription(dragged);
        list->itemDragMove(Drag(*list, c.from, c.y));
        // Read before the drop, while the list that was dragged over is still the current one.
        EXPECT_EQ(list->GetDropMarkerY(), c.markerY) << c.from << " at " << c.y;
        list->itemDropped(Drag(*list, c.from, c.y));
        EXPECT_EQ(FxChainNames(part()), c.result) << c.from << " at " << c.y;
        ASSERT_NE(editor.GetList(), nullptr);
        EXPECT_EQ(editor.GetList()->getNumRows(), 4);
    }
    ASSERT_TRUE(PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50)) || true);
}

TEST_F(EffectsEditorTest, AMovedEffectKeepsItsNameValuesAndConnections)
{
    ShowFourEffects();
    vyr::ProcessingElement* a = part().FindInsertEffect(vyr::String("A"));
    const vyr::ParameterId depth = a->GetParameterId("Depth");
    a->SetParameter(depth, 0.25f);
    vyr::ModulationRequest request;
    request.name = "DepthByWheel";
    request.parameterId = depth;
    request.source = "@MIDI CC 1";
    request.ratio = 0.5f;
    a->AddConnection(request, true);

    EffectsList* list = editor.GetList();
    list->itemDropped(Drag(*list, 0, 108));
    ASSERT_EQ(FxChainNames(part()), (FxNames{"B", "C", "A", "D"}));
    // Read from the chain again, not through the pointer taken before the drop, so the check holds
    // for whatever object now sits in slot 2.
    vyr::ProcessingElement* moved = part().GetInsertEffects()[2];
    EXPECT_EQ(moved->GetTypeName().Get(), vyr::String("Tremolo"));
    EXPECT_FLOAT_EQ(moved->GetParameter<float>(depth), 0.25f);
    std::vector<vyr::String> names;
    moved->GetParameterConnections(depth, names, 0);
    // Exactly one: the move must neither lose the connection nor add it a second time.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], vyr::String("DepthByWheel"));
}

TEST_F(EffectsEditorTest, AnEmptySlotMovesAndIsDeletedWithARebuiltList)
{
    part().SetInsertEffect(MakeFxEffect("Tremolo", "A").get(), 0);
    part().SetInsertEffect(MakeFxEffect("Tremolo", "C").get(), 2); // slot 1 stays empty
    Show();
    // Slots are counted, not effects: A, the empty slot 1 and C.
    ASSERT_EQ(editor.GetNumEffects(), 3u);
    EffectsList* list = editor.GetList();
    // 200 is below the three rows, which end at 3 * 54 = 162, so the empty slot goes to the last
    // place.
    list->itemDropped(Drag(*list, 1, 200));
    EXPECT_EQ(FxChainNames(part()), (FxNames{"A", "C", "-"}));
    ASSERT_NE(editor.GetList(), list) << "rebuilt although the chain emits nothing for an empty slot";
    editor.GetList()->RemoveEffectAt(2);
    EXPECT_EQ(FxChainNames(part()), (FxNames{"A", "C"}));
    EXPECT_EQ(editor.GetList()->getNumRows(), 2);
}

TEST_F(EffectsEditorTest, ChosenEffectsAreAppendedAndEmptyOrDismissedChoicesChangeNothing)
{
    Show();
    EXPECT_EQ(editor.GetNumEffects(), 0u);
    std::vector<vyr::ElementTypeInfo> types;
    vyr::ElementFactory::Instance().GetTypes(types, vyr::ElementKind::Effect);
    ASSERT_FALSE(types.empty());
    // 0 is what JUCE's popup menu returns when it is dismissed, so it must map to something that
    // adds nothing.
    EXPECT_EQ(EffectsEditor::EffectTypeForMenuResult(0, types), vyr::String("None"));
    EXPECT_TRUE(EffectsEditor::EffectTypeForMenuResult(1, types).IsEmpty());
    EXPECT_EQ(EffectsEditor::BuildEffectMenu(types).getNumItems(), static_cast<int>(types.size()) + 1);

    for (int result : {0, 1})
        editor.AddEffectOfType(EffectsEditor::EffectTypeForMenuResult(result, types));
    editor.AddEffectOfType(test::UnbuiltEffectType()); // known, but not made by this build
    editor.AddEffectOfType(vyr::String("NoSuchEffect"));
    // Four fruitless requests so far, and none may leave even an empty slot behind.
    EXPECT_EQ(part().GetNumInsertEffects(), 0u);

    editor.AddEffectOfType(vyr::String("Tremolo"));
    editor.AddEffectOfType(vyr::String("Compressor"));
    // Effects added by type get their names from the editor, numbered here by the slot they were
    // appended to.
    EXPECT_EQ(FxChainNames(part()), (FxNames{"InsertFX0", "InsertFX1"}));
    EXPECT_EQ(editor.GetNumEffects(), 2u);
    EXPECT_EQ(editor.GetList()->getNumRows(), 2);

    // The real menu, dismissed: its handler finds nothing to add.
    editor.ChooseEffect(0);
    juce::PopupMenu::dismissAllActiveMenus();
    // The menu's result arrives by message. The condition never holds, so the pump runs for the
    // full 100 ms before the count is checked.
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(part().GetNumInsertEffects(), 2u);
}

TEST_F(EffectsEditorTest, ClickingARowsDeleteButtonRemovesItsEffectAndReplacesTheListSafely)
{
    ShowFourEffects();
    // Two rounds, so that the second click goes to a row of the list that the first click built.
    for (const FxNames& expected : {FxNames{"B", "C", "D"}, FxNames{"C", "D"}})
    {
        EffectsList* list = editor.GetList();
        ASSERT_NE(list, nullptr);
        // A row's editor may not exist yet right after the list is built; messages are pumped
        // until the first row has one.
        ASSERT_TRUE(PumpEditorMessagesUntil([&] { return list->GetEntries()[0].editor != nullptr; }));
        vyr::EffectEditor* row = list->GetEntries()[0].editor;
        window.Click(*row->GetDeleteButton(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), {3, 3});
        EXPECT_EQ(FxChainNames(part()), expected);
        EXPECT_NE(editor.GetList(), list);
        EXPECT_EQ(editor.GetList()->getNumRows(), static_cast<int>(expected.size()));
        // Lets whatever the click left in the message queue run while the new list is in place.
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    }
}

TEST_F(EffectsEditorTest, AChainChangedOnAnotherThreadIsRebuiltOnTheMessageThread)
{
    ShowFourEffects();
    EffectsList* before = editor.GetList();
    std::thread loader(
        [this]
        {
            // The removal comes from outside the message thread, so the chain's lock is held
            // around it.
            vyr::ScopedRecursiveLock hold(part().GetInsertChainLock());
            part().RemoveInsertEffectAt(0);
        });
    loader.join();
    // Joining the thread pumps no messages, so the change is already made but the rebuild cannot
    // have been delivered yet.
    EXPECT_EQ(editor.GetList(), before) << "no component is touched off the message thread";
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return editor.GetList() != before; }));
    EXPECT_EQ(editor.GetList()->getNumRows(), 3);
}

TEST_F(EffectsEditorTest, EditsWhileARenderThreadPlaysThePartNeitherCrashNorStallIt)
{
    test::InstallFxProgram(product);
    // Has to come before the audio thread starts, which calls processBlock straight away.
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    ShowFourEffects();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), test::kEditorBlock);
            juce::MidiBuffer midi;
            // The note starts in the first block only, as the buffer is cleared after it. No
            // note-off follows.
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
            while (!stop.load())
            {
                buffer.clear();
                product.processBlock(buffer, midi);
                midi.clear();
                blocks.fetch_add(1);
            }
        });
    // Each round adds one effect at the end, drags it to the front and deletes the one behind it,
    // so the count stays at four. Round 0 turns A, B, C, D into new, A, B, C, D and then new, B,
    // C, D.
    for (int round = 0; round < 20; ++round)
    {
        const int seen = blocks.load();
        editor.AddEffectOfType(vyr::String(round % 2 == 0 ? "SimpleDelay" : "Compressor"));
        EffectsList* list = editor.GetList();
        list->itemDropped(Drag(*list, list->getNumRows() - 1, 10));
        // Fetched again because the drop has just replaced the list.
        editor.GetList()->RemoveEffectAt(1);
        // Two more blocks are required, since the first may already have been under way when the
        // count was read.
        EXPECT_TRUE(PumpEditorMessagesUntil([&] { return blocks.load() > seen + 1; })) << "the render goes on";
    }
    stop.store(true);
    // The thread uses locals by reference, so it has to end before they do; after the join the
    // chain is read without a render running.
    audio.join();
    EXPECT_EQ(part().GetNumInsertEffects(), 4u);
}
} // namespace
} // namespace tzr
