// End to end: the FX rack over the product's engine, the selected part holding one real effect taken from a
// factory preset through the browser, drawn in a window with the product's look-and-feel while the part
// plays; the picture is kept among the test artifacts.
#include "Editor/FxRackTestSupport.h"

#include "Tessorin/UI/Effects/TzrFXBrowser.h"
#include "Tessorin/UI/TzrLookAndFeel.h"
#include "Vyr/UI/Editors/EffectEditor.h"
#include "Vyr/UI/Editors/EffectsList.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;

TEST(FxRackScreenshotTest, TheRackShowsTheSelectedPartsEffectTakenFromAFactoryPreset)
{
    TzrLookAndFeel lookAndFeel;
    Tessorin product;
    test::InstallFxProgram(product);
    test::WidgetTestWindow window(720, 209);
    window.window.setLookAndFeel(&lookAndFeel);
    {
        vyr::TzrTabbedEffectsEditor rack(*product.GetEngineProxy());
        test::AddFxRackTabs(rack);
        window.Add(rack, {0, 0, 720, 209});
        rack.SetCurrentTab(test::kFxRackPartTab);
        ASSERT_TRUE(test::WaitForFxRackPage(rack, test::kFxRackPartPath));

        rack.GetAddButton().triggerClick();
        ASSERT_TRUE(PumpEditorMessagesUntil(
            [&]
            {
                auto* chain = dynamic_cast<vyr::TzrEffectsEditor*>(rack.GetEffectsEditor());
                return chain != nullptr && chain->GetBrowser() != nullptr;
            }));
        vyr::TzrFXBrowser* browser =
            dynamic_cast<vyr::TzrEffectsEditor*>(rack.GetEffectsEditor())->GetBrowser();
        browser->OnViewFileSelected(
            vyr::Path("$Resource/resource/FactoryPresets/FX/Modulation/Fast Tremolo.fxps"), true);
        browser->GetOkButton()->triggerClick();
        ASSERT_TRUE(PumpEditorMessagesUntil(
            [&]
            {
                vyr::EffectsList* list = rack.GetEffectsEditor()->GetList();
                return dynamic_cast<vyr::TzrEffectsEditor*>(rack.GetEffectsEditor())->GetBrowser() ==
                           nullptr &&
                       list != nullptr && list->getNumRows() == 1;
            }));
        ASSERT_EQ(test::FxChainNames(test::EditorFirstPart(product)),
                  (std::vector<std::string>{"InsertFX0"}));

        // The part plays through its new effect while the rack shows it.
        test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(1, 60, 0.8f)));
        for (int block = 0; block < 8; ++block)
            test::RenderEditorBlock(product);
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));

        auto* row =
            dynamic_cast<vyr::EffectEditor*>(rack.GetEffectsEditor()->GetList()->getComponentForRowNumber(0));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->GetTitleLabel()->getText().containsIgnoreCase("Tremolo"))
            << row->GetTitleLabel()->getText();

        const juce::Image shot =
            window.window.createComponentSnapshot(window.window.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE(vyr::test::KeepTestScreenshot(shot, "fx-rack-part"));
        // The tabs' pictures are drawn in the strip: the "PART" tab (the second of five from x 150) is lit.
        const juce::Colour tab = shot.getPixelAt(150 + 84 + 20, 5);
        EXPECT_GT(tab.getAlpha(), 0);
        EXPECT_NE(shot.getPixelAt(150 + 84 + 20, 5), shot.getPixelAt(150 + 20, 5))
            << "current and other tab differ";
        window.window.removeAllChildren();
    }
    window.window.setLookAndFeel(nullptr);
}
} // namespace
} // namespace tzr
