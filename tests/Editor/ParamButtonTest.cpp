// The parameter button and the element toggle button against the product's engine: value pairs, clicks
// written inside host gestures, engine changes ignored while held, the MIDI settings panels, and buttons
// that follow the element tree.
#include "Editor/WidgetTestSupport.h"

#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/UI/Widgets/ElementToggleButton.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/SimpleEditionSettingsPanel.h"

#include <gtest/gtest.h>

#include <memory>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;
using test::WidgetProbeElement;
using test::WidgetProbeIds;
using test::WidgetTestWindow;
using vyr::ParamButton;

const juce::ModifierKeys kParamButtonLeft(juce::ModifierKeys::leftButtonModifier);

class ParamButtonTest : public ::testing::Test
{
  protected:
    // The log listens from the start, so a gesture begun by mere engine changes would be recorded
    // as well and break the exact list compared in the first test.
    ParamButtonTest() : probe(test::AddWidgetProbe(product)) { gestures.Listen(proxy()); }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    /** Sets the steps parameter as another editor would, and waits for the notification. */
    void SetSteps(std::int32_t value)
    {
        probe.SetParameterDeferred(WidgetProbeIds::Get().steps, value, true);
        test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
    }

    Tessorin product;
    WidgetProbeElement& probe;
    test::WidgetGestureLog gestures;
};

TEST_F(ParamButtonTest, AnIntPairIsOnOnlyForItsOnValueAndClickingOffWritesTheOffValue)
{
    WidgetTestWindow window;
    // The pair is off value 0 and on value 2, and the parameter can take others.
    ParamButton button(proxy(), vyr::String(test::kWidgetProbePath), WidgetProbeIds::Get().steps, 0, 2);
    window.Add(button, {10, 10, 30, 20});
    EXPECT_TRUE(button.isEnabled());
    // 1 lies between the pair's values and 3 beyond it, so a threshold test instead of an exact
    // match would fail on one of them. The list ends on 2, so the click that follows starts from
    // an on button.
    for (const auto& [value, on] :
         {std::pair{2, true}, std::pair{1, false}, std::pair{3, false}, std::pair{2, true}})
    {
        probe.SetParameterDeferred(WidgetProbeIds::Get().steps, static_cast<std::int32_t>(value), true);
        // The init capture makes a copy because C++17 does not allow a lambda to capture a
        // structured binding directly.
        EXPECT_TRUE(PumpEditorMessagesUntil([&, on = on] { return button.getToggleState() == on; })) << value;
    }
    // The log calls this at each gesture event and adds the result to the entry. "begin 2" means
    // that the old value still stood when the gesture began, and "end 0" that the write came
    // before it ended.
    gestures.probe = [this]
    { return std::to_string(probe.GetParameter<std::int32_t>(WidgetProbeIds::Get().steps)); };
    window.Click(button, kParamButtonLeft);
    EXPECT_FALSE(button.getToggleState());
    EXPECT_EQ(probe.GetParameter<std::int32_t>(WidgetProbeIds::Get().steps), 0);
    EXPECT_EQ(gestures.entries, (std::vector<std::string>{"begin 2", "end 0"})) << "begin, the write, end";
}

TEST_F(ParamButtonTest, AHeldMouseIgnoresEngineChanges)
{
    WidgetTestWindow window;
    ParamButton button(proxy(), vyr::String(test::kWidgetProbePath), WidgetProbeIds::Get().steps, 0, 2);
    window.Add(button, {10, 10, 30, 20});
    window.Press(button, kParamButtonLeft);
    ASSERT_TRUE(button.isMouseButtonDown());
    // 2 is the on value and would switch the button on if it were not held.
    SetSteps(2);
    EXPECT_FALSE(button.getToggleState()) << "held: the change is ignored";
    window.Release(button);
    EXPECT_FALSE(button.isMouseButtonDown());
    // The value is moved to 1 first, which must show as off. Setting 2 afterwards is then a real
    // change, and the button has to follow it.
    SetSteps(1);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return !button.getToggleState(); }));
    SetSteps(2);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return button.getToggleState(); }))
        << "released: changes show again";
}

TEST_F(ParamButtonTest, PopupClicksOpenTheSettingsPanelsOfModulatableParametersOnly)
{
    const unsigned pan = vyr::BasicSynthElement::GetPanId();
    const vyr::String part("/vyr/Selected Part");
    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        const char* titleStart;
    };
    const Case cases[] = {
        {"ctrl",
         juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
         "MIDI/Automation Control: "},
        {"right", juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), "MIDI/Automation Control: "},
        {"alt right",
         juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::altModifier),
         "MIDI Modulation: "},
    };
    for (const Case& c : cases)
    {
        // Window and button are made anew for each case. The button is declared second and so is
        // destroyed before the window it was added to.
        WidgetTestWindow window;
        ParamButton button(proxy(), part, pan, -0.5f, 0.5f);
        window.Add(button, {10, 10, 30, 20});
        window.Click(button, c.mods);
        auto* panel = dynamic_cast<vyr::SimpleEditionSettingsPanel*>(button.GetSettingsPanel());
        ASSERT_NE(panel, nullptr) << c.what;
        EXPECT_TRUE(panel->GetTitleLabel().getText().startsWith(c.titleStart))
            << panel->GetTitleLabel().getText();
        EXPECT_TRUE(panel->isCurrentlyModal());
        // The panel is a child of the window, not of the button, so deleting the button's own
        // children would not remove it.
        EXPECT_EQ(panel->getParentComponent(), &window.window);
        EXPECT_FALSE(button.getToggleState()) << "a popup click presses nothing";
        // A second popup click while the panel is up opens no other one.
        button.mouseDown(test::WidgetMouseEvent(button, c.mods));
        EXPECT_EQ(button.GetSettingsPanel(), panel);
        panel->exitModalState(1);
        // Leaving the modal state does not delete the panel on the spot. Messages have to be
        // pumped until the button reports that it has none.
        EXPECT_TRUE(PumpEditorMessagesUntil([&] { return button.GetSettingsPanel() == nullptr; }))
            << "deleted";
    }
    WidgetTestWindow window;
    ParamButton mute(proxy(), part, vyr::BasicSynthElement::GetMuteId());
    window.Add(mute, {10, 10, 30, 20});
    window.Click(mute, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(mute.GetSettingsPanel(), nullptr) << "not modulatable";
    EXPECT_FALSE(mute.getToggleState());
}

TEST_F(ParamButtonTest, AButtonDestroyedWithItsPanelOpenLeavesNothingBehind)
{
    WidgetTestWindow window;
    // Held by a unique_ptr so that the button can be destroyed while the window is still there to
    // be inspected.
    auto button = std::make_unique<ParamButton>(proxy(), vyr::String("/vyr/Selected Part"),
                                                vyr::BasicSynthElement::GetPanId(), 0.0f, 0.5f);
    window.Add(*button, {10, 10, 30, 20});
    window.Click(*button, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    ASSERT_NE(button->GetSettingsPanel(), nullptr);
    button.reset();
    EXPECT_EQ(window.window.getNumChildComponents(), 0) << "the panel went with its button";
    // Gives callbacks still queued from the modal panel time to run after the button is gone.
    test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(product.GetEngine()->GetControllerLearnTap().IsArmed())
        << "the destroyed panel disarmed learning";
}

TEST_F(ParamButtonTest, TooltipVisibilityAndDeferredOverride)
{
    ParamButton button(proxy(), vyr::String(test::kWidgetProbePath), WidgetProbeIds::Get().flag);
    EXPECT_EQ(button.getTooltip(), "ProbeFlag") << "the display name when the owner gave none";
    EXPECT_TRUE(button.IsDeferred());
    // The override is only stored here. It does not reach the present binding, so IsDeferred stays
    // true.
    button.SetDeferredOverride(false);
    EXPECT_TRUE(button.IsDeferred()) << "only from the next ElementChanged";

    ParamButton unbound(proxy(), vyr::String("/Nowhere"), WidgetProbeIds::Get().flag);
    // JUCE components start out invisible, so the button is shown first. Otherwise the check after
    // SetAlwaysVisible(false) would pass without any effect of the call.
    unbound.setVisible(true);
    unbound.SetAlwaysVisible(false);
    EXPECT_FALSE(unbound.isVisible());
    EXPECT_FALSE(unbound.isEnabled());
    unbound.SetAlwaysVisible(true);
    EXPECT_TRUE(unbound.isVisible());
}

TEST_F(ParamButtonTest, ElementToggleButtonsFollowTheTree)
{
    // The two paths have separate tasks: the button is enabled while an element exists at the
    // first, and on while one exists at the second. At this point only the first exists.
    vyr::ElementToggleButton toggle(proxy(), vyr::String(test::kWidgetProbePath),
                                    vyr::String("/WidgetProbe/Inner"));
    int clicks = 0;
    toggle.onClick = [&clicks] { ++clicks; };
    EXPECT_TRUE(toggle.isEnabled()) << "the enable path exists";
    EXPECT_FALSE(toggle.getToggleState());
    auto* inner = new WidgetProbeElement();
    // The name is set before the adoption because the toggle looks the element up by its path,
    // which ends in "Inner".
    inner->SetName(vyr::String("Inner"));
    probe.AdoptChild(inner);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return toggle.getToggleState(); }));
    EXPECT_EQ(clicks, 0) << "no click notification";

    // Removing the probe takes "Inner" with it, so both paths stop leading anywhere and the button
    // must end up disabled and off.
    product.GetEngine()->RemoveOwnedChild(&probe);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return !toggle.isEnabled(); }));
    EXPECT_FALSE(toggle.getToggleState());
    // This button was never added to a window and has no size yet, and a snapshot needs an area to
    // draw.
    toggle.setSize(10, 10);
    const juce::Image veiled = toggle.createComponentSnapshot(toggle.getLocalBounds(), true, 1.0f);
    EXPECT_GT(veiled.getPixelAt(1, 1).getAlpha(), 100) << "veiled in grey";
}
} // namespace
} // namespace tzr
