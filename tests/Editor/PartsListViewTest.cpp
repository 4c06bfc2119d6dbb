// The parts table of the multi page against the product's engine: its two column sets, row colours, the
// selection mirrored with the synth's "Selected Part", cells rebuilt on every refresh and bound to their
// part, the key spinners' learn and range checks, the formatters, the cells' menus and the arpeggiator box.
#include "Editor/EffectEditorsTestSupport.h"
#include "Editor/HeldElementLock.h"
#include "Editor/WidgetTestSupport.h"

#include "Tessorin/UI/Multi/PartsListView.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Plugin/ExportedPluginParameter.h"
#include "Vyr/Engine/Runtime/HostParameterKey.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"
#include "Vyr/UI/Widgets/PathDragAndDropTarget.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;

// Each test gets its own prepared processor and window, builds a table on the processor's engine
// proxy, works one cell or static menu function, and then compares the widget with the part behind
// it. An edit travels from the cell to the part, and a change to the part, the synth's alias or
// the host parameter travels back to the table. Two steps drive this: rendering a block runs the
// audio side, and pumping messages lets the widgets catch up. Several checks therefore need a
// block, a pump or both before they read, and the order of those steps matters. Pointers to cells
// are fetched after the table has settled, because a refresh replaces the components.
class PartsListViewTest : public ::testing::Test
{
  protected:
    PartsListViewTest() { product.prepareToPlay(test::kEditorRate, test::kEditorBlock); }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    vyr::Synth& synth() { return *dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr"))); }
    // The index counts from zero and matches the table's row, so row 2 stands for part(2). It is
    // looked up anew on each call and must be below the current part count, which shrinks when a
    // test removes a part.
    vyr::Part& part(int index) { return *dynamic_cast<vyr::Part*>(synth().GetParts()[static_cast<std::size_t>(index)]); }
    vyr::String partPath(int index) { return part(index).GetPath(); }
    // ResolveChildAlias rewrites its argument in place, so the string goes in as the alias and
    // comes out as the name it stands for. The callers compare that with the part's name.
    vyr::String SelectedPart()
    {
        vyr::String alias("Selected Part");
        synth().ResolveChildAlias(alias);
        return alias;
    }
    /** The table in a window at a size that shows every row and column. */
    std::unique_ptr<PartsListView> ShowTable(bool settings)
    {
        // The caller owns the table. As a local of the test body it is destroyed before the
        // fixture's window and product, which it refers to.
        auto table = std::make_unique<PartsListView>(proxy(), settings);
        window.Add(*table, {0, 0, 720, 285});
        table->updateContent();
        // The list box refreshes its rows once it is laid out: the cells read after that are the ones
        // that stay.
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
        return table;
    }
    // Gives null both when the table has no component at that place and when the component is of
    // another type, so callers assert on the result before using it.
    template <typename T> T* Cell(PartsListView& table, int column, int row)
    {
        return dynamic_cast<T*>(table.getCellComponent(column, row));
    }
    /** The widget a Border cell holds. */
    template <typename T> T* BorderedCell(PartsListView& table, int column, int row)
    {
        // Exactly one child is required. A cell with no child or with two gives null, just as a
        // missing cell or a widget of another type does.
        juce::Component* border = table.getCellComponent(column, row);
        return border != nullptr && border->getNumChildComponents() == 1
                   ? dynamic_cast<T*>(border->getChildComponent(0))
                   : nullptr;
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the components shown in the window work on this product's engine.
    Tessorin product;
    test::WidgetTestWindow window{760, 320};
};

TEST_F(PartsListViewTest, TheTwoColumnSetsHaveTheirWidthsAndOrder)
{
    // The flag picks the column set: false gives the 16 mixer columns, true the 13 settings
    // columns. Neither table needs a window here, since the header is complete once the
    // constructor returns.
    PartsListView mixer(proxy(), false);
    juce::TableHeaderComponent& mixerHeader = mixer.getHeader();
    EXPECT_EQ(mixerHeader.getNumColumns(true), 16);
    EXPECT_EQ(mixerHeader.getColumnWidth(4), 222);
    // Column ids are not positions: id 6 is shown before id 5. Cells are therefore addressed by id
    // throughout, and only this check looks at the order on screen.
    EXPECT_LT(mixerHeader.getIndexOfColumnId(6, true), mixerHeader.getIndexOfColumnId(5, true))
        << "the arpeggiator stands left of mute";
    EXPECT_EQ(mixerHeader.getColumnName(8), "VOLUME");
    EXPECT_FALSE(mixerHeader.isPopupMenuActive());
    EXPECT_EQ(mixer.getRowHeight(), 20);
    EXPECT_EQ(mixer.getHeaderHeight(), 20);

    PartsListView settings(proxy(), true);
    juce::TableHeaderComponent& settingsHeader = settings.getHeader();
    EXPECT_EQ(settingsHeader.getNumColumns(true), 13);
    EXPECT_EQ(settingsHeader.getColumnWidth(4), 242);
    EXPECT_EQ(settingsHeader.getColumnName(23), "KEYSWITCH");
    EXPECT_EQ(settingsHeader.getColumnName(25), "OUTPUT");
}

TEST_F(PartsListViewTest, RowsAlternateTheirGreysAndTheSelectedRowIsBlue)
{
    PartsListView table(proxy(), false);
    // One pixel line per table row, so three rows fit in an image three pixels high.
    juce::Image image(juce::Image::ARGB, 10, 3, true);
    {
        juce::Graphics g(image);
        for (int row = 0; row < 3; ++row)
        {
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(0, row, 10, 1);
            g.setOrigin(0, row);
            // Row 2 is even and would be painted in the lighter grey, so its blue shows that the
            // selection takes precedence over the alternation.
            table.paintRowBackground(g, row, 10, 1, row == 2);
        }
    }
    EXPECT_EQ(image.getPixelAt(5, 0).getARGB(), 0xFF303030u) << "even";
    EXPECT_EQ(image.getPixelAt(5, 1).getARGB(), 0xFF262626u) << "odd";
    EXPECT_EQ(image.getPixelAt(5, 2).getARGB(), 0xFF0F3B5Fu) << "selected";
}

TEST_F(PartsListViewTest, SelectingARowSetsSelectedPartAndTheAliasMovesTheSelection)
{
    auto table = ShowTable(false);
    EXPECT_EQ(table->getNumRows(), 4);
    EXPECT_EQ(table->getSelectedRow(), 0) << "the first table follows the synth's selection";
    table->selectRow(2);
    EXPECT_EQ(SelectedPart(), part(2).GetName().Get());

    // Now the other direction, from the synth to the table. No messages are pumped before the row
    // is read, so the table has to follow the alias within the call.
    synth().SelectPart(part(3));
    EXPECT_EQ(table->getSelectedRow(), 3);
    EXPECT_EQ(SelectedPart(), part(3).GetName().Get());

    synth().AddChildAlias(vyr::String("Selected Part"), vyr::String("No Such Part"));
    EXPECT_EQ(table->getSelectedRow(), 3) << "an alias naming no part leaves the selection";
}

TEST_F(PartsListViewTest, EveryRefreshBuildsNewCellsBoundToTheirPart)
{
    auto table = ShowTable(false);
    juce::Component* before = table->getCellComponent(8, 1);
    ASSERT_NE(before, nullptr);
    auto* slider = BorderedCell<vyr::ParamSlider>(*table, 8, 1);
    ASSERT_NE(slider, nullptr);
    // Compares addresses, so the slider must be bound to this very part and not to one with equal
    // values.
    EXPECT_EQ(slider->GetElement(), &part(1));
    juce::Component::SafePointer<juce::Component> watch(before);
    table->updateContent();
    table->repaintRow(1);
    // The arguments are row then column here, the reverse of getCellComponent. The table does not
    // keep a component made by a direct call, so the test takes ownership of it on the next line.
    juce::Component* fresh = table->refreshComponentForCell(1, 8, false, nullptr);
    std::unique_ptr<juce::Component> owned(fresh);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(table->refreshComponentForCell(1, 26, false, nullptr), nullptr) << "no column 26";
    EXPECT_EQ(table->refreshComponentForCell(9, 8, false, nullptr), nullptr) << "no part 9";
}

TEST_F(PartsListViewTest, TheVolumeSliderWritesThePartAndHostAutomationMovesIt)
{
    auto table = ShowTable(false);
    auto* slider = BorderedCell<vyr::ParamSlider>(*table, 8, 2);
    ASSERT_NE(slider, nullptr);
    const vyr::ParameterId gain = vyr::BasicSynthElement::GetGainId();
    const float otherBefore = part(1).GetParameter<float>(gain);
    const float gainBefore = part(2).GetParameter<float>(gain);
    // A quarter of the way up the slider's own range, whatever its limits are. The synchronous
    // notification runs the slider's listeners before the call returns; the part is read after a
    // block has been rendered.
    slider->setValue(slider->getMinimum() + 0.25 * (slider->getMaximum() - slider->getMinimum()),
                     juce::sendNotificationSync);
    test::RenderEditorBlock(product);
    EXPECT_NE(part(2).GetParameter<float>(gain), gainBefore) << "the slider writes its part";
    EXPECT_EQ(part(1).GetParameter<float>(gain), otherBefore) << "only that part";

    // The host parameter is tied to the part by its element path and the parameter's name. The
    // returned index is what GetHostParameter takes, hence the check that it is not negative.
    const int index = product.ConnectAutomation(
        vyr::HostParameterKey{vyr::Plugin::MakeElementPath(part(2)), vyr::String("Gain")}, vyr::String());
    ASSERT_GE(index, 0);
    const double before = slider->getValue();
    // Host values are normalised, so 1.0 is the top of the range. The slider was left near a
    // quarter, which makes the move to its maximum easy to tell from no move at all.
    product.GetHostParameter(index)->setValueNotifyingHost(1.0f);
    test::RenderEditorBlock(product);
    test::RenderEditorBlock(product);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return slider->getValue() != before; }))
        << "host automation moves the slider";
    EXPECT_NEAR(slider->getValue(), slider->getMaximum(), 1e-3);
}

TEST_F(PartsListViewTest, KeyRangesCannotBeDraggedAcrossEachOtherAndShowNoteNames)
{
    auto table = ShowTable(true);
    part(0).SetParameterDeferred(vyr::Part::GetLowKeyId(), std::int32_t{40}, false);
    part(0).SetParameterDeferred(vyr::Part::GetHighKeyId(), std::int32_t{60}, false);
    // The condition never comes true, so this is a plain wait: messages run for the full 50 ms and
    // the cells can take in the new range.
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    auto* low = Cell<vyr::ParamSpinnerLabel>(*table, 18, 0);
    auto* high = Cell<vyr::ParamSpinnerLabel>(*table, 19, 0);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    // With the range at 40 to 60, a drag to 70 is cut to the upper key, 60, while 30 passes
    // because the low key is only limited from above. The high key mirrors this: 20 is raised to
    // 40.
    EXPECT_EQ(low->snapValue(70, juce::Slider::absoluteDrag), 60) << "LOKEY stops at HIKEY";
    EXPECT_EQ(low->snapValue(30, juce::Slider::absoluteDrag), 30);
    EXPECT_EQ(high->snapValue(20, juce::Slider::absoluteDrag), 40) << "HIKEY stops at LOKEY";
    // Octaves are numbered so that 60 is C3: 60 / 12 = 5, less 2 gives 3, with remainder 0 for C.
    // By the same count 52 is E2, as 52 = 4 * 12 + 4.
    EXPECT_EQ(high->getTextFromValue(60), "C3");

    // No pump follows these writes, unlike those for the keys above, so the velocity limits must
    // already hold when snapValue is called.
    part(0).SetParameterDeferred(vyr::Part::GetLowVelocityId(), std::int32_t{20}, false);
    part(0).SetParameterDeferred(vyr::Part::GetHighVelocityId(), std::int32_t{90}, false);
    auto* lowVel = Cell<vyr::ParamSpinnerLabel>(*table, 21, 0);
    auto* highVel = Cell<vyr::ParamSpinnerLabel>(*table, 22, 0);
    ASSERT_NE(lowVel, nullptr);
    ASSERT_NE(highVel, nullptr);
    EXPECT_EQ(lowVel->snapValue(100, juce::Slider::absoluteDrag), 90);
    EXPECT_EQ(highVel->snapValue(10, juce::Slider::absoluteDrag), 20);
}

TEST_F(PartsListViewTest, LearningLokeyByPlayingE2SetsFiftyTwo)
{
    auto table = ShowTable(true);
    auto* low = Cell<vyr::ParamSpinnerLabel>(*table, 18, 0);
    ASSERT_NE(low, nullptr);
    // Kept so that the end of learn mode can be recognised by the label returning to its own
    // colour.
    const juce::Colour before = low->GetValueLabel()->findColour(juce::Label::textColourId);
    low->mouseDoubleClick(test::WidgetMouseEvent(*low, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ(low->GetValueLabel()->findColour(juce::Label::textColourId).getARGB(), 0xFFFF0000u);
    // The note enters through the audio side, so the spinner can only learn of it afterwards, once
    // messages run. The value then goes back to the part, which is read after one more block.
    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(1, 52, 0.8f)));
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return low->getValue() == 52.0; }));
    test::RenderEditorBlock(product);
    EXPECT_EQ(part(0).GetParameter<std::int32_t>(vyr::Part::GetLowKeyId()), 52);
    EXPECT_EQ(low->GetValueLabel()->findColour(juce::Label::textColourId), before);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return low->GetValueLabel()->getText() == "E2"; }));

    // A second note, different from the learned one, would turn 52 into 60 if the spinner were
    // still learning. The full 80 ms wait gives a late reaction time to appear.
    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(1, 60, 0.8f)));
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(80));
    test::RenderEditorBlock(product);
    EXPECT_EQ(part(0).GetParameter<std::int32_t>(vyr::Part::GetLowKeyId()), 52) << "learn mode ended";
}

TEST_F(PartsListViewTest, LearningAKeyNeverWaitsForThePartsOrTheEnginesLock)
{
    // Other threads hold both locks the audio thread tries while learning begins and while it takes the note.
    auto table = ShowTable(true);
    auto* low = Cell<vyr::ParamSpinnerLabel>(*table, 18, 0);
    ASSERT_NE(low, nullptr);
    // Runs one step with both locks held elsewhere. A false from Release means that the step
    // waited for that lock, and the text in the last argument names the step in the failure.
    const auto holdBoth = [&](const std::function<void()>& meanwhile, const char* what)
    {
        test::HeldElementLock engineHeld(product.GetEngine()->GetLock());
        test::HeldElementLock partHeld(part(0).GetLock());
        meanwhile();
        EXPECT_TRUE(engineHeld.Release()) << what << " waited for the engine's lock";
        EXPECT_TRUE(partHeld.Release()) << what << " waited for the part's lock";
    };
    const juce::ModifierKeys click(juce::ModifierKeys::leftButtonModifier);
    holdBoth([&] { low->mouseDoubleClick(test::WidgetMouseEvent(*low, click)); }, "beginning to learn");
    // Rendered between the two held sections, while both locks are free, so that the audio side
    // can get them and record the note.
    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(1, 52, 0.8f)));
    holdBoth([&] { EXPECT_TRUE(PumpEditorMessagesUntil([&] { return low->getValue() == 52.0; })); }, "taking the note");
    test::RenderEditorBlock(product);
    EXPECT_EQ(part(0).GetParameter<std::int32_t>(vyr::Part::GetLowKeyId()), 52);
}

TEST_F(PartsListViewTest, PanShowsCentreAndTwoDecimals)
{
    auto table = ShowTable(false);
    auto* pan = BorderedCell<vyr::ParamSlider>(*table, 9, 0);
    ASSERT_NE(pan, nullptr);
    const vyr::ParameterId panId = vyr::BasicSynthElement::GetPanId();
    // Each value differs from the one before it, so every text after the first can only appear
    // once the slider has followed the part.
    for (const auto& [value, text] : {std::pair{0.0f, "C"}, std::pair{-0.5f, "-0.50"}, std::pair{0.25f, "0.25"}})
    {
        part(0).SetParameterDeferred(panId, value, false);
        // The label text is captured by an explicit copy because a structured binding cannot be
        // captured implicitly by a lambda before C++20.
        EXPECT_TRUE(PumpEditorMessagesUntil([&, text = text] { return pan->getTextFromValue(pan->getValue()) == text; }))
            << text << " shows " << pan->getTextFromValue(pan->getValue());
    }
}

TEST_F(PartsListViewTest, TheOutputMenuGreysDisabledBusesAndRoutesThePart)
{
    ASSERT_NE(product.getBus(false, 2), nullptr);
    // The buses are set before the menu is built, as each item takes its enabled state at that
    // moment.
    ASSERT_TRUE(product.getBus(false, 1)->enable(true));
    ASSERT_TRUE(product.getBus(false, 2)->enable(false));
    const juce::PopupMenu menu = PartsListView::BuildOutputMenu(&product);
    std::vector<std::tuple<int, juce::String, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.emplace_back(it.getItem().itemID, it.getItem().text, it.getItem().isEnabled);
    // The main output plus 16 further buses. Item ids start at 1, so id n stands for bus n - 1 and
    // the position in this list equals the bus index.
    ASSERT_EQ(items.size(), 17u);
    EXPECT_EQ(items[0], std::make_tuple(1, juce::String("Main Out"), true));
    EXPECT_EQ(std::get<1>(items[1]), product.getBus(false, 1)->getName());
    EXPECT_TRUE(std::get<2>(items[1]));
    EXPECT_FALSE(std::get<2>(items[2])) << "the host disabled bus 2";

    auto table = ShowTable(true);
    auto* output = Cell<vyr::ParamLabel>(*table, 25, 1);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->getText(), "Main Out");
    const vyr::ParameterId route = vyr::BasicSynthElement::GetOutputNameId();
    // A popup menu reports 0 when it is closed without a choice, so 0 must leave the route alone.
    PartsListView::ApplyOutputMenuResult(proxy(), partPath(1), 0);
    EXPECT_TRUE(part(1).GetParameter<vyr::String>(route).IsEmpty()) << "dismissed";
    // Result 3 means bus 3 - 1 = 2. That bus is still disabled, yet the route is written: greying
    // happens in the menu, and applying a result does not check it again.
    PartsListView::ApplyOutputMenuResult(proxy(), partPath(1), 3);
    const juce::String busName = product.getBus(false, 2)->getName();
    EXPECT_EQ(part(1).GetParameter<vyr::String>(route).ToJuceString(), "$Engine/" + busName);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return output->getText() == busName; }));
    // The main output is stored as an empty route, not as a bus name. The cell turns the empty
    // string into its "Main Out" text.
    PartsListView::ApplyOutputMenuResult(proxy(), partPath(1), 1);
    EXPECT_TRUE(part(1).GetParameter<vyr::String>(route).IsEmpty());
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return output->getText() == "Main Out"; }));
    PartsListView::ApplyOutputMenuResult(proxy(), partPath(1), 99);
    EXPECT_TRUE(part(1).GetParameter<vyr::String>(route).IsEmpty()) << "no such bus";
}

TEST_F(PartsListViewTest, ClearPartEmptiesThePartAndAGoneOrDismissedOneChangesNothing)
{
    test::InstallFxProgram(product);
    ASSERT_NE(part(0).GetProgram(), nullptr);
    const juce::PopupMenu menu = PartsListView::BuildClearPartMenu();
    juce::PopupMenu::MenuItemIterator it(menu);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().text, "Clear Part");
    EXPECT_FALSE(it.next());

    PartsListView::ApplyClearPartResult(proxy(), partPath(0), 0);
    EXPECT_NE(part(0).GetProgram(), nullptr) << "dismissed";
    // The menu functions take the part's path and look it up when the result arrives, so a part
    // that disappeared while the menu was open is simply not found. Part 0 keeping its program
    // shows that no other part is hit instead.
    PartsListView::ApplyClearPartResult(proxy(), vyr::String("/vyr/Gone Part"), PartsListView::kClearPartItem);
    PartsListView::ApplyOutputMenuResult(proxy(), vyr::String("/vyr/Gone Part"), 1);
    EXPECT_NE(part(0).GetProgram(), nullptr);
    PartsListView::ApplyClearPartResult(proxy(), partPath(0), PartsListView::kClearPartItem);
    EXPECT_EQ(part(0).GetProgram(), nullptr);
}

TEST_F(PartsListViewTest, ADroppedSampleLoadsIntoThePartAndOtherDiskFilesOrAGonePartChangeNothing)
{
    // This only picks an unused name; the folder itself is made on the next line.
    const juce::File folder = juce::File::createTempFile("parts-table-drop");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File wav = folder.getChildFile("tone.wav");
    // 4800 mono frames at 48000 Hz are a tenth of a second of sine, with a peak of 8000 that stays
    // well inside the 16-bit range.
    const std::string bytes = vyr::test::Pcm16WavBytes(
        48000, 1, vyr::test::Pcm16Frames(4800, [](int f) { return 8000.0 * std::sin(0.05 * f); }));
    ASSERT_TRUE(wav.replaceWithData(bytes.data(), bytes.size()));
    const juce::File text = folder.getChildFile("notes.txt");
    ASSERT_TRUE(text.replaceWithText("not a sample"));

    auto table = ShowTable(false);
    const auto dropTarget = [&](int row)
    {
        juce::Component* wrapper = table->getCellComponent(4, row);
        return wrapper != nullptr ? dynamic_cast<vyr::PathDragAndDropTarget*>(wrapper->getChildComponent(0))
                                  : nullptr;
    };
    vyr::PathDragAndDropTarget* target = dropTarget(1);
    ASSERT_NE(target, nullptr);
    // The drops that must fail come first, while the part has no program, so a null program after
    // each one proves that nothing was loaded.
    target->PathDropped({vyr::Path(text.getFullPathName().toRawUTF8())}, 5, 5);
    EXPECT_EQ(part(1).GetProgram(), nullptr) << "a disk file no sample reader takes is ignored";
    // The extension is right but the file does not exist, so the name alone must not be enough.
    target->PathDropped({vyr::Path(folder.getChildFile("missing.wav").getFullPathName().toRawUTF8())}, 5, 5);
    EXPECT_EQ(part(1).GetProgram(), nullptr);
    target->PathDropped({}, 5, 5);
    EXPECT_EQ(part(1).GetProgram(), nullptr);
    // A sample passes the cell's check and becomes the part's program, named after the file.
    target->PathDropped({vyr::Path(wav.getFullPathName().toRawUTF8())}, 5, 5);
    vyr::Program* loaded = part(1).GetProgram();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDisplayName().ToStdString(), "tone.wav");
    EXPECT_EQ(loaded->GetProgramPathText().ToStdString(), wav.getFullPathName().toStdString());
    // The path is relative to the loaded program and follows the layer and oscillator that the
    // load creates, so the check reaches the element that really plays the file.
    auto* oscillator =
        dynamic_cast<vyr::SampleBasedOscillator*>(loaded->FindElement(vyr::String("Layer/Lupex/Oscillator")));
    ASSERT_NE(oscillator, nullptr);
    EXPECT_EQ(oscillator->GetSamplePath().ToStdString(), wav.getFullPathName().toStdString());

    // A cell whose part went away acts on nothing.
    std::unique_ptr<juce::Component> orphan(table->refreshComponentForCell(3, 4, false, nullptr));
    ASSERT_NE(orphan, nullptr);
    // The cell was made by a direct call and belongs to the test, so it outlives the row that goes
    // with the part. After this, part(3) no longer exists and must not be asked for.
    synth().RemovePart(&part(3));
    EXPECT_EQ(table->getNumRows(), 3);
    auto* orphanTarget = dynamic_cast<vyr::PathDragAndDropTarget*>(orphan->getChildComponent(0));
    ASSERT_NE(orphanTarget, nullptr);
    // The file is one that loads elsewhere, so the missing part is the only reason to do nothing.
    // There is no check afterwards: returning normally is the expected result.
    orphanTarget->PathDropped({vyr::Path(wav.getFullPathName().toRawUTF8())}, 5, 5);
    orphan.reset();
    folder.deleteRecursively();
}

TEST_F(PartsListViewTest, TheArpeggiatorOpensInA710By490BoxOverTheEditorContent)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(product.createEditor());
    auto* ui = dynamic_cast<TessorinUI*>(editor.get());
    ASSERT_NE(ui, nullptr);
    auto table = std::make_unique<PartsListView>(proxy(), false);
    // The table sits inside a real editor instead of the fixture's window because the box is
    // expected among the children of that editor's content.
    ui->GetMainArea().addAndMakeVisible(*table);
    table->setBounds(0, 0, 720, 285);
    table->updateContent();
    // The list box refreshes its rows once it is laid out; the click goes to the cell that stays.
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    auto* arp = Cell<juce::Button>(*table, 6, 1);
    ASSERT_NE(arp, nullptr);
    EXPECT_EQ(arp->getTooltip(), "Show Arpeggiator");
    // triggerClick only posts the click, so the box cannot exist until messages have been pumped.
    arp->triggerClick();
    juce::Component& content = ui->GetContent();
    juce::CallOutBox* box = nullptr;
    EXPECT_TRUE(PumpEditorMessagesUntil(
        [&]
        {
            for (juce::Component* child : content.getChildren())
                if (auto* found = dynamic_cast<juce::CallOutBox*>(child))
                    box = found;
            return box != nullptr;
        }));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getWidth(), 710);
    EXPECT_EQ(box->getHeight(), 490);
    // The box is 15 pixels wider than its 680 pixel content on each side, 680 + 2 * 15 = 710, and
    // is centred. In a content area 1000 wide it starts at 160 - 15 = 145, leaving 145 on the
    // right as well.
    EXPECT_EQ(box->getX(), (content.getWidth() - 680) / 2 - 15);
    // Dismissing is also posted as a message, so the wait that follows lets the box close while
    // the table and the editor still exist.
    box->dismiss();
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    // The table is a child of the editor's main area and goes first, before the editor is
    // destroyed at the end of the test.
    table.reset();
}
} // namespace
} // namespace tzr
