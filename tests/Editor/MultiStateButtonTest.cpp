// The multi-state button on its own (clicks, wrap, strips, clearing) and bound to the probe's parameters
// against the product's engine (value texts, offset ranges, a held mouse, bool parameters, a lost element).
#include "Editor/WidgetTestSupport.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/UI/Widgets/MultiStateButton.h"
#include "Vyr/UI/Widgets/ParamMultiStateButton.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;
using test::WidgetProbeElement;
using test::WidgetProbeIds;
using test::WidgetTestWindow;

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);

/** Counts listener calls, to tell clicks from programmatic selections. */
struct ClickCounter : juce::Button::Listener
{
    void buttonClicked(juce::Button*) override { ++clicks; }
    int clicks = 0;
};

TEST(MultiStateButtonTest, ClicksStepThroughTheStatesAndWrap)
{
    WidgetTestWindow window;
    vyr::MultiStateButton button;
    ClickCounter counter;
    button.addListener(&counter);
    window.Add(button, {10, 10, 40, 20});
    for (const char* name : {"A", "B", "C"})
        button.AddState(name);
    EXPECT_EQ(button.getButtonText(), "A");
    // Starting from "A", three clicks visit "B" and "C" and then wrap from the last index back to
    // 0.
    for (const char* expected : {"B", "C", "A"})
    {
        window.Click(button, kLeft);
        EXPECT_EQ(button.getButtonText(), expected);
    }
    EXPECT_EQ(button.GetState(), 0u);
    EXPECT_EQ(counter.clicks, 3);

    button.SetState(5);
    EXPECT_EQ(button.GetState(), 2u) << "5 modulo 3";
    EXPECT_EQ(button.getButtonText(), "C");
    EXPECT_EQ(counter.clicks, 3) << "no listener is told of SetState";
    // `counter` was declared after `button` and is destroyed first. It is removed here so the
    // button never holds a pointer to a listener that is gone.
    button.removeListener(&counter);
}

TEST(MultiStateButtonTest, AButtonWithoutStatesKeepsIndexZeroAndItsText)
{
    WidgetTestWindow window;
    vyr::MultiStateButton button;
    window.Add(button, {10, 10, 40, 20});
    button.setButtonText("kept");
    // With no states there is no count to take the index modulo of, so the index must stay 0 and
    // the text must be left alone. The click below goes through the same empty case.
    button.SetState(4);
    EXPECT_EQ(button.GetState(), 0u);
    EXPECT_EQ(button.getButtonText(), "kept");
    window.Click(button, kLeft);
    EXPECT_EQ(button.GetState(), 0u);
    EXPECT_EQ(button.getButtonText(), "kept");
    // The snapshot of a component that is not opaque starts out transparent, so an alpha of 0 in
    // the middle of the 40 x 20 button means that nothing was painted there.
    const juce::Image snapshot = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(snapshot.getPixelAt(20, 10).getAlpha(), 0) << "nothing drawn without states";
}

TEST(MultiStateButtonTest, ClearStatesKeepsTheTextUntilAStateIsAddedOrSelected)
{
    vyr::MultiStateButton button;
    button.AddState("A");
    button.AddState("B");
    // The second state is selected first, so that clearing visibly moves the index from 1 to 0
    // while the text stays "B".
    button.SetState(1);
    button.ClearStates();
    EXPECT_EQ(button.GetState(), 0u);
    EXPECT_EQ(button.getButtonText(), "B");
    button.AddState("X");
    EXPECT_EQ(button.getButtonText(), "X") << "the first state added becomes the text";
    // Only a state added to an empty list changes the text. "Y" comes second and has to be
    // selected before it shows.
    button.AddState("Y");
    button.SetState(1);
    EXPECT_EQ(button.getButtonText(), "Y");
}

TEST(MultiStateButtonTest, AStripShowsTheCurrentStatesFrameStretchedOverTheButton)
{
    // 40 x 90, three frames of 30 rows: red, green, blue.
    juce::Image strip(juce::Image::ARGB, 40, 90, true);
    const juce::Colour colours[] = {juce::Colours::red, juce::Colours::lime, juce::Colours::blue};
    {
        // The scope ends the drawing context before the image is handed to the button, so all
        // drawing is finished by then.
        juce::Graphics g(strip);
        for (int frame = 0; frame < 3; ++frame)
        {
            g.setColour(colours[frame]);
            g.fillRect(0, frame * 30, 40, 30);
        }
    }
    vyr::MultiStateButton button;
    // A 40 x 30 frame on a 20 x 60 button is halved in width and doubled in height, so a drawing
    // that kept the proportions would leave part of the button uncovered.
    button.setSize(20, 60);
    for (const char* name : {"A", "B", "C"})
        button.AddState(name);
    button.SetImage(strip);
    for (unsigned state = 0; state < 3; ++state)
    {
        button.SetState(state);
        const juce::Image shot = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
        // The points lie near the top left corner, in the middle and near the bottom right corner.
        // Together they show that a single frame fills the button, with no neighbouring frame at
        // its edges.
        for (const juce::Point<int> at : {juce::Point<int>{1, 1}, juce::Point<int>{10, 30}, juce::Point<int>{18, 58}})
            EXPECT_EQ(shot.getPixelAt(at.x, at.y), colours[state]) << state << " at " << at.toString();
    }
    button.SetImage({});
    // State 0 would show the red frame if the strip were still in use, which is what the pixel is
    // compared with.
    button.SetState(0);
    const juce::Image text = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
    EXPECT_NE(text.getPixelAt(10, 30), colours[0]) << "a null image returns to text drawing";
}

class ParamMultiStateButtonTest : public ::testing::Test
{
  protected:
    // The fixture only keeps a reference to the element that was added to the product. `product`
    // must therefore be declared before `probe`, as members are initialised in that order.
    ParamMultiStateButtonTest() : probe(test::AddWidgetProbe(product)) {}

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    void SetAndWait(vyr::ParameterId id, std::int32_t value)
    {
        probe.SetParameterDeferred(id, value, true);
        // The condition is never true, so this pumps messages for the whole 200 ms. That suits
        // tests which expect no reaction, where there is no change to wait for.
        test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
    }

    Tessorin product;
    WidgetProbeElement& probe;
};

TEST_F(ParamMultiStateButtonTest, StatesAreTheValueTextsAndAClickAfterTheLastWritesTheFirst)
{
    const vyr::ParameterId steps = WidgetProbeIds::Get().steps;
    const auto* description = vyr::ParameterRegistry::Instance().FindInt(steps);
    ASSERT_NE(description, nullptr);
    WidgetTestWindow window;
    vyr::ParamMultiStateButton button(proxy(), vyr::String(test::kWidgetProbePath), steps);
    window.Add(button, {10, 10, 40, 20});
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.getName(), "ParamMultiStateButton");
    EXPECT_FALSE(button.isToggleable());
    EXPECT_EQ(button.getTooltip(), "ProbeSteps");
    ASSERT_EQ(button.GetNumStates(), 6u) << "one per value of 0 .. 5";
    // Puts the button on its last state, index 5 of 6, so that the next click has to wrap and
    // write 0.
    SetAndWait(steps, 5);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return button.GetState() == 5u; }));
    EXPECT_EQ(button.getButtonText(), description->ValueToText(&probe, 5).ToJuceString());
    window.Click(button, kLeft);
    EXPECT_EQ(probe.GetParameter<std::int32_t>(steps), 0) << "the wrap writes the first value";
    EXPECT_EQ(button.getButtonText(), description->ValueToText(&probe, 0).ToJuceString());
    // A further click shows that stepping goes on from the wrapped state: index 1, value 1.
    window.Click(button, kLeft);
    EXPECT_EQ(probe.GetParameter<std::int32_t>(steps), 1);
}

TEST_F(ParamMultiStateButtonTest, AnOffsetRangeMapsValuesOntoStatesFromItsMinimum)
{
    const vyr::ParameterId choice = WidgetProbeIds::Get().choice; // 2 .. 5: "Two" .. "Five"
    WidgetTestWindow window;
    vyr::ParamMultiStateButton button(proxy(), vyr::String(test::kWidgetProbePath), choice);
    window.Add(button, {10, 10, 40, 20});
    ASSERT_EQ(button.GetNumStates(), 4u);
    // State and value differ by the minimum of 2: value 4 is state 2. The first click goes to
    // state 3 and writes 2 + 3 = 5, the second wraps to state 0 and writes 2.
    SetAndWait(choice, 4);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return button.GetState() == 2u; }));
    EXPECT_EQ(button.getButtonText(), "Four");
    window.Click(button, kLeft);
    EXPECT_EQ(probe.GetParameter<std::int32_t>(choice), 5);
    window.Click(button, kLeft);
    EXPECT_EQ(probe.GetParameter<std::int32_t>(choice), 2) << "min + the wrapped state";
    EXPECT_EQ(button.getButtonText(), "Two");
}

TEST_F(ParamMultiStateButtonTest, AHeldMouseIgnoresEngineChanges)
{
    const vyr::ParameterId steps = WidgetProbeIds::Get().steps;
    WidgetTestWindow window;
    vyr::ParamMultiStateButton button(proxy(), vyr::String(test::kWidgetProbePath), steps);
    window.Add(button, {10, 10, 40, 20});
    // Press without Release keeps the button held while the engine's value changes under it.
    window.Press(button, kLeft);
    ASSERT_TRUE(button.isMouseButtonDown());
    SetAndWait(steps, 3);
    EXPECT_EQ(button.GetState(), 0u) << "held: ignored";
    window.Release(button);
    EXPECT_FALSE(button.isMouseButtonDown());
    // A new value is sent after the release, so the check does not depend on whether the ignored 3
    // is caught up with later.
    SetAndWait(steps, 4);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return button.GetState() == 4u; }));
}

TEST_F(ParamMultiStateButtonTest, ABoolParameterGetsTheTooltipOnlyAndWritesNothing)
{
    const vyr::ParameterId flag = WidgetProbeIds::Get().flag;
    WidgetTestWindow window;
    vyr::ParamMultiStateButton button(proxy(), vyr::String(test::kWidgetProbePath), flag);
    window.Add(button, {10, 10, 40, 20});
    EXPECT_EQ(button.getTooltip(), "ProbeFlag");
    // Without states a click has nothing to step to, so the flag must still be false afterwards.
    EXPECT_EQ(button.GetNumStates(), 0u);
    window.Click(button, kLeft);
    EXPECT_FALSE(probe.GetParameter<bool>(flag));

    // A path that leads nowhere still gives a usable, disabled button, and SetParameter can bind
    // it later. Unlike the first button, it has a tooltip of its own by then, and binding must not
    // replace it with "ProbeSteps".
    vyr::ParamMultiStateButton tipped(proxy(), vyr::String("/Nowhere"), WidgetProbeIds::Get().steps);
    EXPECT_FALSE(tipped.isEnabled()) << "no element";
    tipped.setTooltip("mine");
    tipped.SetParameter(vyr::String(test::kWidgetProbePath), WidgetProbeIds::Get().steps);
    EXPECT_TRUE(tipped.isEnabled());
    EXPECT_EQ(tipped.getTooltip(), "mine") << "a tooltip set before binding stays";
}

TEST_F(ParamMultiStateButtonTest, LosingTheElementDisablesTheButton)
{
    vyr::ParamMultiStateButton button(proxy(), vyr::String(test::kWidgetProbePath), WidgetProbeIds::Get().steps);
    ASSERT_TRUE(button.isEnabled());
    // The fixture's `probe` may no longer be used after this call. The button learns of the
    // removal through messages, so the test pumps until it is disabled.
    product.GetEngine()->RemoveOwnedChild(&probe);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return !button.isEnabled(); }));
}
} // namespace
} // namespace tzr
