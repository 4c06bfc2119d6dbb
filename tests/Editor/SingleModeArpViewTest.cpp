// The arpeggiator page against the product's engine: enabling adds one "Arpeggiator" event processor to
// the part and shows its editor, drawing a bar writes the step parameter, host automation of a step moves
// its bar, the lane menu switches to pitch offsets in whole semitones, the step editor's widths, the polled
// playing step, and pages on parts or arpeggiators that are not there.
#include "Editor/WidgetTestSupport.h"

#include "Tessorin/UI/Arp/ArpeggiatorStepEditor.h"
#include "Tessorin/UI/Arp/SingleModeArpView.h"
#include "Tessorin/UI/Effects/ArpPresetDisplay.h"
#include "Tessorin/UI/TzrLookAndFeel.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/EventProcessors/Arpeggiator.h"
#include "Vyr/Engine/Runtime/HostParameterKey.h"
#include "Vyr/Plugin/Plugin.h"
#include "Vyr/UI/Widgets/ElementToggleButton.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;
using test::WidgetMouseEvent;
using test::WidgetTestWindow;

const juce::ModifierKeys kArpPageLeft(juce::ModifierKeys::leftButtonModifier);

const vyr::Arpeggiator::ParameterIds& ArpPageIds()
{
    return vyr::Arpeggiator::GetParameterIds();
}

class SingleModeArpViewTest : public ::testing::Test
{
  protected:
    // partPath is declared after product, so the product already exists when this initializer asks
    // it for its first part. Swapping the two members would break that.
    SingleModeArpViewTest() : partPath(vyr::Plugin::MakeElementPath(test::EditorFirstPart(product)))
    {
        // The rate and block size must be set before any test renders a block.
        product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    vyr::Part& part() { return test::EditorFirstPart(product); }
    // Counts by name among all the part's event processors, so a second arpeggiator added by
    // mistake would show up as 2.
    int CountArpeggiators()
    {
        int count = 0;
        for (vyr::EventProcessor* processor : part().GetEventProcessors())
            if (processor->GetName() == vyr::String("Arpeggiator"))
                ++count;
        return count;
    }
    vyr::Arpeggiator* Arpeggiator()
    {
        return dynamic_cast<vyr::Arpeggiator*>(part().FindElement(vyr::String("Arpeggiator")));
    }
    // The part's lock is held while its processor list changes. The name must be "Arpeggiator",
    // because the editors find the element under the part's path by that name.
    vyr::Arpeggiator& AddArpeggiator()
    {
        vyr::ScopedRecursiveLock hold(part().GetLock());
        auto* arpeggiator = new vyr::Arpeggiator(vyr::String("Arpeggiator"));
        part().AddEventProcessor(arpeggiator);
        return *arpeggiator;
    }
    /** Deferred writes land at the next block; their reports come back through the message loop. */
    void Settle()
    {
        test::RenderEditorBlock(product);
        // The condition is never true, so this always pumps messages for the full 100
        // milliseconds. It comes after the block, since there is nothing to report until the
        // writes have been applied.
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    }

    Tessorin product;
    vyr::String partPath;
};

TEST_F(SingleModeArpViewTest, EnablingAddsOneArpeggiatorAndShowsTheEditorDisablingRemovesIt)
{
    // Declared before the window so that it outlives it. JUCE components must not keep a
    // look-and-feel that has been destroyed, which is also why the test detaches it at the end.
    TzrLookAndFeel look;
    WidgetTestWindow window(680, 460);
    window.window.setLookAndFeel(&look);
    SingleModeArpView page(proxy(), partPath);
    window.Add(page, {0, 0, 680, 460});
    EXPECT_TRUE(page.GetEnableButton().isEnabled());
    EXPECT_FALSE(page.GetEnableButton().getToggleState());
    EXPECT_EQ(page.GetEditor(), nullptr);
    EXPECT_EQ(page.GetBypassButton(), nullptr);

    window.Click(page.GetEnableButton(), kArpPageLeft, {10, 10});
    // The editor is not expected straight after the click: it appears through the message loop
    // once the arpeggiator has been added.
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return page.GetEditor() != nullptr; }));
    EXPECT_EQ(CountArpeggiators(), 1);
    EXPECT_TRUE(page.GetEnableButton().getToggleState());
    EXPECT_EQ(page.GetEditor()->getBounds(), juce::Rectangle<int>(0, 40, 680, 380));
    ASSERT_NE(page.GetPresetDisplay(), nullptr);
    EXPECT_EQ(page.GetPresetDisplay()->getBounds(), juce::Rectangle<int>(0, 13, 680, 23));
    ASSERT_NE(page.GetBypassButton(), nullptr);
    EXPECT_EQ(page.GetBypassButton()->getBounds(), juce::Rectangle<int>(92, 13, 75, 23));
    ArpeggiatorStepEditor& steps = page.GetEditor()->GetStepEditor();
    // The root box is inset by 5 pixels on each side, which turns the editor's width of 680 into
    // 670.
    EXPECT_EQ(steps.getBounds(), juce::Rectangle<int>(5, 5, 670, 276)) << "three of the root box's four rows";
    EXPECT_EQ(steps.GetContent().GetLanes().GetNumValues(), 16u);
    EXPECT_EQ(steps.GetContent().GetNumStateButtons(), 16u);

    // Gives pending messages 100 milliseconds to be handled before the picture is taken.
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    const juce::Image shot = window.window.createComponentSnapshot(window.window.getLocalBounds(), true, 1.0f);
    vyr::test::KeepTestScreenshot(shot, "arpeggiator-page");
    // The editor ends at 40 + 380 = 420, so a pixel at height 455 lies in the strip below it.
    EXPECT_EQ(shot.getPixelAt(600, 455), juce::Colour(0xff333333)) << "the page's background below the editor";

    // The same button now switches off: the arpeggiator leaves the part, and the editor, preset
    // display and bypass button go with it.
    window.Click(page.GetEnableButton(), kArpPageLeft, {10, 10});
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return page.GetEditor() == nullptr; }));
    EXPECT_EQ(CountArpeggiators(), 0);
    EXPECT_EQ(page.GetBypassButton(), nullptr);
    EXPECT_EQ(page.GetPresetDisplay(), nullptr);
    EXPECT_FALSE(page.GetEnableButton().getToggleState());
    window.window.setLookAndFeel(nullptr);
}

TEST_F(SingleModeArpViewTest, DrawingABarWritesTheStepAndHostAutomationMovesTheBarOfTheLaneShown)
{
    // Added before the page is built, so the page finds it in its constructor and needs no pumping
    // before GetEditor is checked.
    vyr::Arpeggiator& arp = AddArpeggiator();
    WidgetTestWindow window(680, 460);
    SingleModeArpView page(proxy(), partPath);
    window.Add(page, {0, 0, 680, 460});
    ASSERT_NE(page.GetEditor(), nullptr) << "an arpeggiator already there shows at once";
    ArpeggiatorStepEditorContent& content = page.GetEditor()->GetStepEditor().GetContent();
    ArpeggiatorMultiSlider& lanes = content.GetLanes();
    const float sw = lanes.GetStepWidth();
    ASSERT_GT(sw, 0.0f);

    // Half a step past two whole ones is the middle of the third bar, index 2. The height counts
    // from the top, so 0.75 of the way down draws a level of 1 - 0.75 = 0.25.
    lanes.mouseDown(WidgetMouseEvent(lanes, kArpPageLeft, 2.5f * sw, 0.75f * lanes.getHeight()));
    lanes.mouseUp(WidgetMouseEvent(lanes, {}, 2.5f * sw, 0.75f * lanes.getHeight()));
    Settle();
    EXPECT_NEAR(arp.GetStep(2).level, 0.25f, 0.01f) << "applied in the engine at the next block";

    const vyr::String arpPath = page.GetArpeggiatorPath();
    // Ties host slot 0 to one step's level. The number in "Step4Level" counts from zero, as the
    // check against stepLevel[4] shows.
    ASSERT_TRUE(product.ConnectHostParameter(0, vyr::HostParameterKey{arpPath, vyr::String("Step4Level")}));
    product.GetHostParameter(0)->setValueNotifyingHost(0.6f);
    // Two rounds of a block and its messages let the host's change reach the engine and the report
    // of it come back.
    Settle();
    Settle();
    EXPECT_NEAR(arp.GetParameter<float>(ArpPageIds().stepLevel[4]), 0.6f, 0.01f);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return std::abs(lanes.GetValue(4) - 0.6f) < 0.01f; }))
        << lanes.GetValue(4);

    // From here the bars show pitch offsets, whose range starts at -48, while the host goes on
    // moving the level of step 4.
    content.HandleLaneMenuResult(ArpeggiatorStepEditorContent::pitchLane);
    ASSERT_EQ(lanes.GetRangeMinimum(), -48.0);
    product.GetHostParameter(0)->setValueNotifyingHost(0.1f);
    Settle();
    Settle();
    EXPECT_NEAR(arp.GetParameter<float>(ArpPageIds().stepLevel[4]), 0.1f, 0.01f);
    // The engine has taken the new level of 0.1, but the bar stays at the step's pitch offset of
    // 0. A report must only move a bar when it belongs to the lane on show.
    EXPECT_EQ(lanes.GetValue(4), 0.0f) << "the pitch lane does not show levels";
}

TEST_F(SingleModeArpViewTest, PitchDrawingSendsWholeSemitonesAndADismissedMenuChangesNothing)
{
    vyr::Arpeggiator& arp = AddArpeggiator();
    ArpeggiatorStepEditor editor(proxy(), partPath + vyr::String("/Arpeggiator"));
    editor.setSize(400, 200);
    ArpeggiatorStepEditorContent& content = editor.GetContent();
    // 0 is the result of a dismissed menu, so the lane stays at velocity.
    content.HandleLaneMenuResult(0);
    EXPECT_EQ(content.GetLane(), ArpeggiatorStepEditorContent::velocityLane);
    content.HandleLaneMenuResult(ArpeggiatorStepEditorContent::pitchLane);
    EXPECT_EQ(content.GetLane(), ArpeggiatorStepEditorContent::pitchLane);
    const juce::PopupMenu menu = content.CreateLaneMenu();
    // Reads the menu's items without opening it, to check that only the current lane is ticked.
    juce::PopupMenu::MenuItemIterator items(menu);
    std::vector<std::pair<juce::String, bool>> shown;
    while (items.next())
        shown.emplace_back(items.getItem().text, items.getItem().isTicked);
    EXPECT_EQ(shown, (std::vector<std::pair<juce::String, bool>>{
                         {"Velocity", false}, {"Pitch", true}, {"MIDI CC", false}}));

    ArpeggiatorMultiSlider& lanes = content.GetLanes();
    // Values go to the nearest semitone. 10.5 gives 11, where rounding halves to even would give
    // 10, and -3.6 gives -4, where cutting off the fraction would give -3.
    for (const auto& [drawn, sent] : {std::pair{10.4f, 10}, std::pair{10.5f, 11}, std::pair{-3.6f, -4}})
    {
        lanes.SetValue(1, true, drawn);
        Settle();
        EXPECT_EQ(arp.GetParameter<std::int32_t>(ArpPageIds().stepOffset[1]), sent) << drawn;
    }
    content.HandleLaneMenuResult(ArpeggiatorStepEditorContent::controllerLane);
    // The controller lane limits what is drawn before sending it, so 200 arrives as 127.
    lanes.SetValue(3, true, 200.0f);
    Settle();
    EXPECT_EQ(arp.GetParameter<std::int32_t>(ArpPageIds().stepCC[3]), 127) << "limited to the lane";
}

TEST_F(SingleModeArpViewTest, StepWidthsFollowTheStepCount)
{
    vyr::Arpeggiator& arp = AddArpeggiator();
    ArpeggiatorStepEditor editor(proxy(), partPath + vyr::String("/Arpeggiator"));
    editor.setSize(400, 200);
    struct Case
    {
        std::int32_t steps;
        int viewportX;
        int viewportWidth;
        int contentWidth;
    };
    // Up to 16 steps take 25 pixels each: 12 steps make 300. At 24 the viewport loses 3 pixels on
    // each side and the steps shrink to fill its 394. At 64 the content is 800 wide, 12.5 a step,
    // and has to scroll.
    for (const Case& c : {Case{16, 0, 400, 400}, Case{12, 0, 400, 300}, Case{24, 3, 394, 394},
                          Case{64, 3, 394, 800}, Case{8, 0, 400, 200}})
    {
        // The step count is a deferred write, so a block must be rendered before the editor can
        // hear of it and lay itself out again.
        arp.SetParameterDeferred(ArpPageIds().numSteps, c.steps, true);
        Settle();
        ASSERT_TRUE(PumpEditorMessagesUntil([&] { return editor.GetStepCount() == c.steps; })) << c.steps;
        EXPECT_EQ(editor.GetViewport().getX(), c.viewportX) << c.steps;
        EXPECT_EQ(editor.GetViewport().getWidth(), c.viewportWidth) << c.steps;
        EXPECT_EQ(editor.GetContent().getWidth(), c.contentWidth) << c.steps;
        EXPECT_EQ(editor.GetContent().GetNumStateButtons(), static_cast<std::size_t>(c.steps));
        EXPECT_EQ(editor.GetContent().GetLanes().GetNumValues(), static_cast<unsigned int>(c.steps));
    }
    // Eight steps is the last case of the loop, which leaves a content width of 200 / 8 = 25
    // pixels a step.
    EXPECT_FLOAT_EQ(editor.GetContent().GetLanes().GetStepWidth(), 25.0f) << "8 steps keep 25 pixels";
}

TEST_F(SingleModeArpViewTest, StateButtonsWriteTheStepStateAndThePlayingStepIsPolled)
{
    vyr::Arpeggiator& arp = AddArpeggiator();
    WidgetTestWindow window(420, 220);
    ArpeggiatorStepEditor editor(proxy(), partPath + vyr::String("/Arpeggiator"));
    window.Add(editor, {0, 0, 400, 200});
    ArpeggiatorStepEditorContent& content = editor.GetContent();
    // State buttons are indexed from zero, so the third step is 2 here and in stepState below.
    StepStateButton* third = content.GetStateButton(2);
    ASSERT_NE(third, nullptr);
    const juce::ModifierKeys shift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    window.Click(*third, shift);
    Settle();
    EXPECT_EQ(arp.GetParameter<std::int32_t>(ArpPageIds().stepState[2]), 2) << "Shift ties the step to the previous one";
    window.Click(*third, shift);
    Settle();
    EXPECT_EQ(arp.GetParameter<std::int32_t>(ArpPageIds().stepState[2]), 1) << "and unties it to on";
    // A plain click takes the step from on (1) to off (0), while the Shift clicks above went to
    // tied (2) and back to on.
    window.Click(*third, kArpPageLeft);
    Settle();
    EXPECT_EQ(arp.GetParameter<std::int32_t>(ArpPageIds().stepState[2]), 0);
    // The lanes keep a copy of each step's state, which must follow the button as well as the
    // engine.
    EXPECT_EQ(content.GetLanes().GetState(2), 0);

    // A held key at 120 beats per minute: a sixteenth is 6000 samples at 48 kHz.
    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(1, 60, 0.8f)));
    // Three sixteenths are 18000 samples. The division rounds down, so the four extra blocks make
    // sure the third boundary is passed.
    for (int block = 0; block < 6000 * 3 / test::kEditorBlock + 4; ++block)
        test::RenderEditorBlock(product);
    // At least 3 rather than exactly 3, because the extra blocks may carry the pattern further.
    EXPECT_GE(arp.GetCurrentStep(), 3);
    // No more blocks are rendered, so the engine's step stands still while the polling editor
    // catches up with it.
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return content.GetCurrentStep() == arp.GetCurrentStep(); }));
}

TEST_F(SingleModeArpViewTest, MissingPartsAndArpeggiatorsChangeNothing)
{
    WidgetTestWindow window(680, 460);
    SingleModeArpView nowhere(proxy(), vyr::String("/vyr/No Such Part"));
    window.Add(nowhere, {0, 0, 680, 460});
    EXPECT_FALSE(nowhere.GetEnableButton().isEnabled());
    // Calls the handler directly, since a disabled button would not pass on a click. The handler
    // itself must cope with a part that does not exist.
    nowhere.buttonClicked(&nowhere.GetEnableButton());
    EXPECT_EQ(nowhere.GetEditor(), nullptr);

    // The part exists but has no arpeggiator yet, so the editor has no element and draws no bars.
    ArpeggiatorStepEditor editor(proxy(), partPath + vyr::String("/Arpeggiator"));
    editor.setSize(400, 200);
    ArpeggiatorStepEditorContent& content = editor.GetContent();
    EXPECT_EQ(content.GetElement(), nullptr);
    EXPECT_EQ(content.GetLanes().GetNumValues(), 0u);
    // Drawing, a step report and a lane choice must all pass without an element to write to, and
    // none of them may create an arpeggiator.
    content.GetLanes().SetValue(0, true, 0.5f);
    content.OnStepValueChanged(&content.GetLanes(), 0);
    content.HandleLaneMenuResult(ArpeggiatorStepEditorContent::pitchLane);
    EXPECT_EQ(CountArpeggiators(), 0);

    vyr::Arpeggiator& arp = AddArpeggiator();
    // The editor was built before the arpeggiator, yet attaches to it by path when it appears,
    // with no rebuild.
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return content.GetElement() != nullptr; }));
    EXPECT_EQ(content.GetLanes().GetNumValues(), 16u);
    {
        // The lock covers only the removal and is released at the end of this scope, before
        // messages are pumped. The arpeggiator is not touched again after it.
        vyr::ScopedRecursiveLock hold(part().GetLock());
        part().RemoveEventProcessor(&arp);
    }
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return content.GetElement() == nullptr; }));
    EXPECT_EQ(content.GetLanes().GetNumValues(), 0u);
    EXPECT_EQ(content.GetNumStateButtons(), 0u);
    // With the element gone there is no playing step left to poll, so the timer has to stop along
    // with the bars and buttons.
    EXPECT_FALSE(content.isTimerRunning());
}
} // namespace
} // namespace tzr
