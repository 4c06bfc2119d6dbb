// The parts table's key-switch cell against the product's engine: ticking keys a part in the synth's
// key-switch rule (made on first use, removed with its last child), a typed key is a note name or number in
// range, and a learned key comes from the next note played, which the cell's timer finds in the engine's
// MIDI state without ever taking the engine's lock.
#include "Editor/HeldElementLock.h"
#include "Editor/WidgetTestSupport.h"

#include "Tessorin/UI/Multi/KeySwitchDisplay.h"
#include "Tessorin/UI/Multi/PartsListView.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Utils/MidiState.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;

class KeySwitchCellTest : public ::testing::Test
{
  protected:
    KeySwitchCellTest()
    {
        product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
        table = std::make_unique<PartsListView>(proxy(), true);
        window.Add(*table, {0, 0, 720, 285});
        table->updateContent();
        // The list box refreshes its rows once it is laid out: the cells read after that are the ones that stay.
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    vyr::Synth& synth() { return *dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr"))); }
    vyr::Part& part(int index) { return *dynamic_cast<vyr::Part*>(synth().GetParts()[static_cast<std::size_t>(index)]); }
    KeySwitchDisplay* Cell(int row) { return dynamic_cast<KeySwitchDisplay*>(table->getCellComponent(23, row)); }
    vyr::Dimension* Rule() { return vyr::FindKeySwitchDimension(&synth()); }
    /** The part's key in the synth's rule; -1 when it has none. */
    int KeyOf(int index)
    {
        auto* node = vyr::FindKeySwitchNode(Rule(), &part(index));
        auto* properties = node != nullptr ? dynamic_cast<vyr::KeySwitchDimensionProperties*>(node->GetProperties())
                                           : nullptr;
        return properties != nullptr ? properties->key : -1;
    }
    static void Tick(KeySwitchDisplay& cell, bool on)
    {
        cell.GetCheckBox().setToggleState(on, juce::dontSendNotification);
        cell.buttonClicked(&cell.GetCheckBox());
    }

    Tessorin product;
    test::WidgetTestWindow window{760, 320};
    std::unique_ptr<PartsListView> table;
};

TEST_F(KeySwitchCellTest, TickingKeysThePartAtC3AndUntickingTheLastRemovesTheRule)
{
    KeySwitchDisplay* first = Cell(1);
    KeySwitchDisplay* second = Cell(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->GetCheckBox().getToggleState());
    EXPECT_EQ(first->GetKeyLabel().getText(), "None");
    EXPECT_EQ(first->GetKeyLabel().getName(), "KeySwitchDisplay");
    EXPECT_EQ(Rule(), nullptr);

    Tick(*first, true);
    ASSERT_NE(Rule(), nullptr) << "made on first use";
    EXPECT_EQ(Rule()->GetRoot().GetType(), vyr::DimensionNode::kKeySwitch);
    EXPECT_EQ(KeyOf(1), 60);
    EXPECT_EQ(first->GetKeyLabel().getText(), "C3");
    EXPECT_TRUE(first->GetCheckBox().getToggleState());
    EXPECT_TRUE(first->GetKeyLabel().isEditableOnDoubleClick());

    Tick(*second, true);
    EXPECT_EQ(Rule()->GetRoot().GetChildCount(), 2u) << "one rule for the whole synth";
    EXPECT_EQ(synth().GetEventProcessors().size(), 1u);
    Tick(*first, false);
    EXPECT_EQ(KeyOf(1), -1);
    EXPECT_EQ(first->GetKeyLabel().getText(), "None");
    EXPECT_EQ(KeyOf(2), 60);
    Tick(*second, false);
    EXPECT_EQ(Rule(), nullptr) << "the last keyed part took the rule with it";
    EXPECT_TRUE(synth().GetEventProcessors().empty());

    // A rebuilt row reads the rule again.
    Tick(*second, true);
    std::unique_ptr<juce::Component> rebuilt(table->refreshComponentForCell(2, 23, false, nullptr));
    auto* fresh = dynamic_cast<KeySwitchDisplay*>(rebuilt.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->GetCheckBox().getToggleState());
    EXPECT_EQ(fresh->GetKeyLabel().getText(), "C3");
}

TEST_F(KeySwitchCellTest, ATypedKeyIsANoteInRangeAndAnythingElseShowsTheStoredKeyAgain)
{
    KeySwitchDisplay* cell = Cell(0);
    ASSERT_NE(cell, nullptr);
    Tick(*cell, true);
    juce::Label& label = cell->GetKeyLabel();
    const struct
    {
        const char* typed;
        int key;
        const char* shown;
    } cases[] = {{"F#4", 78, "F#4"}, {"xyz", 78, "F#4"}, {"200", 78, "F#4"}, {"G9", 78, "F#4"},
                 {"-1", 78, "F#4"},  {"40", 40, "E1"},   {"db3", 61, "C#3"}, {"A", 69, "A3"}};
    for (const auto& c : cases)
    {
        label.setText(c.typed, juce::sendNotificationSync);
        EXPECT_EQ(KeyOf(0), c.key) << c.typed;
        EXPECT_EQ(label.getText(), c.shown) << c.typed;
    }

    // Without a key node the text stays as typed and nothing is made.
    KeySwitchDisplay* other = Cell(3);
    ASSERT_NE(other, nullptr);
    other->GetKeyLabel().setText("C4", juce::sendNotificationSync);
    EXPECT_EQ(KeyOf(3), -1);
    EXPECT_EQ(other->GetKeyLabel().getText(), "C4");
}

TEST_F(KeySwitchCellTest, LearningTakesTheNotePlayedAndSendsAllNotesOff)
{
    KeySwitchDisplay* cell = Cell(0);
    ASSERT_NE(cell, nullptr);
    juce::Label& label = cell->GetKeyLabel();
    const juce::Colour before = label.findColour(juce::Label::textColourId);
    cell->mouseDoubleClick(test::WidgetMouseEvent(label, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE(cell->IsLearning()) << "a part without a key learns nothing";
    EXPECT_EQ(label.findColour(juce::Label::textColourId), before);

    Tick(*cell, true);
    cell->mouseDoubleClick(test::WidgetMouseEvent(label, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE(cell->IsLearning());
    EXPECT_EQ(label.findColour(juce::Label::textColourId).getARGB(), KeySwitchDisplay::kLearnColour);
    // Only the key label's double-clicks count: one elsewhere in the cell changes nothing.
    cell->mouseDoubleClick(test::WidgetMouseEvent(*cell, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE(cell->IsLearning());

    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(1, 52, 0.8f)));
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return KeyOf(0) == 52; }));
    EXPECT_EQ(label.getText(), "E2");
    test::RenderEditorBlock(product);
    EXPECT_EQ(part(0).GetMidiState().controllers[123], 127) << "the learn sent the synth an all-notes-off";

    // Every note while the editor is open replaces the key; closing it ends learn mode.
    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(1, 55, 0.8f)));
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return KeyOf(0) == 55; }));
    label.showEditor();
    label.hideEditor(true);
    EXPECT_FALSE(cell->IsLearning());
    EXPECT_EQ(label.findColour(juce::Label::textColourId), before);
    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(1, 70, 0.8f)));
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(80));
    EXPECT_EQ(KeyOf(0), 55) << "learn mode ended";
}

TEST_F(KeySwitchCellTest, WatchingForTheNoteToLearnNeverWaitsForTheEnginesLock)
{
    // Another thread holds the engine's lock (the audio thread only tries it) while the cell looks for a note
    // and while the learn ends. Finding the part's node and writing the key still take it, as every edit of
    // the rule does.
    KeySwitchDisplay* cell = Cell(0);
    ASSERT_NE(cell, nullptr);
    Tick(*cell, true);
    juce::Label& label = cell->GetKeyLabel();
    cell->mouseDoubleClick(test::WidgetMouseEvent(label, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    ASSERT_TRUE(cell->IsLearning());
    {
        test::HeldElementLock held(product.GetEngine()->GetLock());
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(3 * KeySwitchDisplay::kLearnPollMs));
        EXPECT_TRUE(cell->IsLearning());
        label.showEditor();
        label.hideEditor(true);
        EXPECT_FALSE(cell->IsLearning());
        EXPECT_TRUE(held.Release()) << "the learn waited for the engine's lock";
    }
    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(1, 52, 0.8f)));
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(3 * KeySwitchDisplay::kLearnPollMs));
    EXPECT_EQ(KeyOf(0), 60) << "learning ended";
}
} // namespace
} // namespace tzr
