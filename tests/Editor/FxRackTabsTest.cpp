// The FX rack's strip: where the tab bar and the return slider go, what the aux tabs add, the power buttons
// that bypass a chain (or an aux bus) without changing the tab, and the background picture.
#include "Editor/FxRackTestSupport.h"

#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/HasInsertEffectsInterface.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
using test::FxRackFixture;
using test::PumpEditorMessagesUntil;
using test::WaitForFxRackPage;

class FxRackTabsTest : public ::testing::Test, public FxRackFixture
{
};

/** The picture a component draws at its size. */
juce::Image FxRackTabsPicture(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), false, 1.0f);
}

/** The drawable at path drawn as a button of size draws it. */
juce::Image FxRackTabsDrawablePicture(const char* path, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    std::unique_ptr<juce::Drawable> drawable = vyr::DrawableCache::Instance().GetDrawable(vyr::String(path));
    if (drawable != nullptr)
        drawable->drawWithin(g, juce::Rectangle<float>(0.0f, 0.0f, float(width), float(height)),
                             juce::RectanglePlacement(juce::RectanglePlacement::centred |
                                                      juce::RectanglePlacement::onlyReduceInSize),
                             1.0f);
    return image;
}

bool FxRackTabsSamePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

TEST_F(FxRackTabsTest, TheTabBarIsCentredAtFullSizeOrShrunkToTheWidth)
{
    EXPECT_EQ(rack->GetNumTabs(), 5);
    rack->setSize(720, 300);
    EXPECT_EQ(rack->GetTabBar().getBounds(), juce::Rectangle<int>(150, 3, 420, 23));
    rack->setSize(400, 300);
    EXPECT_EQ(rack->GetTabBar().getBounds(), juce::Rectangle<int>(0, 3, 400, 22));
    EXPECT_EQ(rack->GetAddButton().getBounds(), juce::Rectangle<int>(0, 0, 54, 26));
    EXPECT_EQ(rack->GetEffectsEditor()->getBounds(), juce::Rectangle<int>(0, 26, 400, 274));
}

TEST_F(FxRackTabsTest, AnAuxTabShowsItsReturnLevelAndTheMasterTabRemovesIt)
{
    EXPECT_EQ(rack->GetReturnSlider(), nullptr) << "the part's tab has no return";
    rack->SetCurrentTab(test::kFxRackAux1Tab);
    ASSERT_TRUE(WaitForFxRackPage(*rack, "/vyr/Aux0"));
    vyr::ParamSlider* slider = rack->GetReturnSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getBounds(), juce::Rectangle<int>(720 - 66, 8, 60, 15));
    EXPECT_EQ(slider->GetPath(), vyr::String("/vyr/Aux0"));
    EXPECT_EQ(slider->GetResolvedId(), vyr::AuxEffect::GetGainId());
    ASSERT_NE(rack->GetReturnLabel(), nullptr);
    EXPECT_EQ(rack->GetReturnLabel()->getText(), juce::String("Return: "));
    EXPECT_EQ(rack->GetReturnLabel()->getRight(), slider->getX()) << "on the slider's left";

    rack->SetCurrentTab(test::kFxRackMasterTab);
    ASSERT_TRUE(WaitForFxRackPage(*rack, "/vyr"));
    EXPECT_EQ(rack->GetReturnSlider(), nullptr);
    EXPECT_EQ(rack->GetReturnLabel(), nullptr);
}

TEST_F(FxRackTabsTest, SelectingTheCurrentTabAgainRebuildsNothing)
{
    vyr::EffectsEditor* shown = rack->GetEffectsEditor();
    ASSERT_NE(shown, nullptr);
    rack->SetCurrentTab(test::kFxRackPartTab);
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(rack->GetEffectsEditor(), shown);
}

TEST_F(FxRackTabsTest, ARackOfOneTabShowsThatChainAfterItsFirstChange)
{
    vyr::TzrTabbedEffectsEditor single(*product.GetEngineProxy());
    single.AddTab(vyr::String("PART"), vyr::String(test::kFxRackPartPath), false);
    window.Add(single, {0, 0, 300, 200});
    EXPECT_EQ(single.GetEffectsEditor(), nullptr) << "no content before the change message";
    ASSERT_TRUE(WaitForFxRackPage(single, test::kFxRackPartPath));
    EXPECT_EQ(single.GetNumTabs(), 1);
    EXPECT_EQ(single.GetReturnSlider(), nullptr);
    window.window.removeChildComponent(&single);
}

TEST_F(FxRackTabsTest, APowerButtonBypassesItsChainOrBusAndLeavesTheTab)
{
    struct Case
    {
        int tab;
        const char* path;
        vyr::ParameterId id;
    };
    const Case cases[] = {
        {test::kFxRackPartTab, test::kFxRackPartPath, vyr::HasInsertEffectsInterface::GetBypassInsertFxId()},
        {test::kFxRackAux1Tab, "/vyr/Aux0", vyr::Element::GetBypassId()},
    };
    for (const Case& c : cases)
    {
        vyr::Element* element = product.GetEngineProxy()->getElement(vyr::String(c.path), false);
        ASSERT_NE(element, nullptr) << c.path;
        auto* tab = dynamic_cast<vyr::TabButton*>(rack->GetTabBar().getTabButton(c.tab));
        ASSERT_NE(tab, nullptr);
        vyr::BypassButton& power = tab->GetBypassButton();
        EXPECT_EQ(power.getBounds(), juce::Rectangle<int>(0, 0, 20, 22));
        ASSERT_FALSE(element->GetParameter<bool>(c.id)) << c.path;
        const juce::Image running = FxRackTabsPicture(power);
        EXPECT_TRUE(FxRackTabsSamePixels(
            running, FxRackTabsDrawablePicture(vyr::BypassButton::kNotBypassedImage, 20, 22)));

        window.Click(power, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), {10, 11});
        EXPECT_TRUE(PumpEditorMessagesUntil(
            [&]
            {
                test::RenderEditorBlock(product);
                return element->GetParameter<bool>(c.id) && power.getToggleState();
            }))
            << c.path;
        EXPECT_EQ(rack->GetCurrentTab(), test::kFxRackPartTab) << "the power button is no tab click";
        EXPECT_TRUE(FxRackTabsSamePixels(
            FxRackTabsPicture(power), FxRackTabsDrawablePicture(vyr::BypassButton::kBypassedImage, 20, 22)))
            << c.path << " shows the bypassed picture";
    }
}

TEST_F(FxRackTabsTest, TheBackgroundIsStretchedBelowItsTop)
{
    juce::Image background(juce::Image::RGB, 4, 4, false);
    background.clear(background.getBounds(), juce::Colour(0xff204060));
    rack->backgroundImage = background;
    rack->backgroundTop = 31;
    rack->setSize(720, 209);
    rack->GetEffectsEditor()->setVisible(false);
    const juce::Image picture = FxRackTabsPicture(*rack);
    EXPECT_EQ(picture.getPixelAt(300, 32), juce::Colour(0xff204060));
    EXPECT_EQ(picture.getPixelAt(718, 207), juce::Colour(0xff204060)) << "down to the window's bottom";
    EXPECT_EQ(picture.getPixelAt(300, 29).getAlpha(), 0) << "nothing above the top";
}
} // namespace
} // namespace tzr
