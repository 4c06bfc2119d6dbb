// The effect dialog shown on the desktop: its panel's height within the top-level component and the keys
// that close it.
#include "Vyr/UI/SampleEditor/FXProperties.h"

#include "Vyr/Engine/Elements/ElementTestSupport.h"
#include "Vyr/UI/Binding/BindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using vyr::FXProperties;

// Shows the effect dialog on the desktop for a probe effect, finds the parameter panel among the
// window's children, and checks its size and the answers it gives. The fixture supplies the effect
// and the panel search; the proxy comes from its base. An answer arrives through the callback
// while messages are pumped, so each test waits for it before its captured locals go.
class EffectDialogTest : public vyr::test::BindingTest
{
  protected:
    std::shared_ptr<vyr::test::ProbeElement> MakeEffect(std::size_t parameters)
    {
        auto effect = std::make_shared<vyr::test::ProbeElement>();
        // The table repeats one id, so 40 parameters need no probe with 40 different ones.
        effect->SetGenericIdTable(std::vector<vyr::ParameterId>(parameters, vyr::test::ProbeIds::Get().gain));
        return effect;
    }

    static FXProperties* FindPanel(juce::Component& window)
    {
        for (int i = 0; i < window.getNumChildComponents(); ++i)
            if (auto* panel = dynamic_cast<FXProperties*>(window.getChildComponent(i)))
                return panel;
        return nullptr;
    }
};
} // namespace

TEST_F(EffectDialogTest, FortyParametersInA600PixelWindowGiveA350By400PanelThatScrolls)
{
    auto effect = MakeEffect(40);
    juce::Component topLevel;
    topLevel.setSize(800, 600);
    bool answered = false;
    juce::AlertWindow* window = vyr::ShowEffectDialog(*proxy, &topLevel, *effect, [&](int) { answered = true; });
    ASSERT_NE(window, nullptr);
    FXProperties* panel = FindPanel(*window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getWidth(), 350);
    EXPECT_EQ(panel->getHeight(), 400);
    // 40 rows of 25 pixels make 1000, of which the 400 pixel panel shows 16 at a time.
    EXPECT_EQ(panel->getTotalContentHeight(), 1000);
    const vyr::String displayType = effect->GetParameter<vyr::String>(vyr::Element::GetDisplayTypeId());
    EXPECT_EQ(window->getName().toStdString(), "Apply FX - " + std::string(displayType.CStr()));
    window->exitModalState(0);
    EXPECT_TRUE(vyr::test::PumpMessagesUntil([&] { return answered; }));
}

TEST_F(EffectDialogTest, EscapeAnswersZeroAndReturnAnswersOne)
{
    auto effect = MakeEffect(1);
    for (const auto& [key, expected] :
         {std::pair{juce::KeyPress::escapeKey, 0}, std::pair{juce::KeyPress::returnKey, 1}})
    {
        SCOPED_TRACE(expected);
        // -1 is neither of the expected answers, so the wait below can tell "not yet answered"
        // from 0.
        int answer = -1;
        juce::AlertWindow* window =
            vyr::ShowEffectDialog(*proxy, nullptr, *effect, [&](int result) { answer = result; });
        ASSERT_NE(window, nullptr);
        EXPECT_NE(FindPanel(*window), nullptr);
        // AlertWindow narrows the access to keyPressed; through the base class the call compiles
        // and still reaches the window's own override.
        EXPECT_TRUE(static_cast<juce::Component*>(window)->keyPressed(juce::KeyPress(key)));
        EXPECT_TRUE(vyr::test::PumpMessagesUntil([&] { return answer != -1; }));
        EXPECT_EQ(answer, expected);
    }
}
