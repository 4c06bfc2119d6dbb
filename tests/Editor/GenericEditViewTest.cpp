// The generic edit page on a two-layer program of the selected part: the filter menu offers what the factory
// can make, a choice inserts or removes "Filter" in every keygroup, the LFO selectors rebind the LFO
// controls, and the cutoff slider writes every keygroup and follows the engine.
#include "Editor/EffectEditorsTestSupport.h"

#include "Tessorin/UI/Single/GenericEditView.h"
#include "Tessorin/UI/Single/LayerVelocityCurve.h"

#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace tzr
{
namespace
{
std::set<int> GenericEditMenuIds(const juce::PopupMenu& menu)
{
    std::set<int> ids;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().itemID != 0)
            ids.insert(it.getItem().itemID);
    return ids;
}

class GenericEditViewTest : public ::testing::Test
{
  protected:
    GenericEditViewTest() : program(test::InstallFxProgram(product))
    {
        product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
        view = std::make_unique<GenericEditView>(*product.GetEngineProxy(), vyr::String("ignored"));
        view->setSize(720, 204);
    }

    std::vector<vyr::Keygroup*> Keygroups()
    {
        std::vector<vyr::Keygroup*> result;
        for (const char* path : {"/vyr/Part 0/Program/Layer 1/Keygroup 1", "/vyr/Part 0/Program/Layer 2/Keygroup 1"})
            result.push_back(dynamic_cast<vyr::Keygroup*>(product.GetEngine()->FindElement(vyr::String(path))));
        return result;
    }
    std::string FilterText() { return view->GetFilterTypeLabel().getText().toStdString(); }

    Tessorin product;
    vyr::Program& program;
    std::unique_ptr<GenericEditView> view;
};

TEST(GenericEditMenuTest, TheFilterMenuOffersOnlyTypesTheFactoryCanMake)
{
    Tessorin::RegisterTypesOnce();
    const std::set<int> shipped = GenericEditMenuIds(GenericEditView::BuildFilterMenu(vyr::ElementFactory::Instance()));
    EXPECT_TRUE(shipped.count(1)) << "Off";
    EXPECT_TRUE(shipped.count(4) && shipped.count(5)) << "the biquad's LP3 and HPF";
    for (const GenericEditView::FilterChoice& choice : GenericEditView::GetFilterChoices())
    {
        if (choice.type[0] == '\0')
            continue;
        const auto record = vyr::ElementFactory::Instance().FindType(vyr::String(choice.type));
        EXPECT_EQ(shipped.count(choice.id) == 1, record.has_value() && record->HasCreator()) << choice.text;
    }
    EXPECT_EQ(shipped.size(), GenericEditView::GetFilterChoices().size()) << "every choice of the menu plays";

    // A factory of the test's own, where only a stand-in resonant filter can be made.
    vyr::ElementFactory standIn;
    ASSERT_TRUE(standIn.SetCreator(vyr::String("Rez"), [](const vyr::String&) {
        return test::MakeFxEffect("BiquadFilter", nullptr);
    }));
    EXPECT_EQ(GenericEditMenuIds(GenericEditView::BuildFilterMenu(standIn)), (std::set<int>{1, 9, 10, 11}));
    EXPECT_EQ(GenericEditMenuIds(GenericEditView::BuildDriveMenu()), (std::set<int>{1, 2, 3, 4}));
}

TEST_F(GenericEditViewTest, AFilterChoiceInsertsItInEveryKeygroupAndOffRemovesIt)
{
    EXPECT_EQ(FilterText(), "Off");
    view->HandleFilterMenuResult(4); // "LP3"
    for (vyr::Keygroup* keygroup : Keygroups())
    {
        vyr::Element* filter = keygroup->FindElement(vyr::String("Filter"));
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(std::string(filter->GetTypeName().Get().CStr()), "BiquadFilter");
        EXPECT_EQ(filter->GetParameter<std::int32_t>(filter->GetParameterId("Mode")), 1);
    }
    EXPECT_TRUE(test::PumpEditorMessagesUntil([&] { return FilterText() == "LP3"; })) << FilterText();
    view->HandleFilterMenuResult(5);
    EXPECT_TRUE(test::PumpEditorMessagesUntil([&] { return FilterText() == "HPF"; })) << FilterText();
    view->HandleFilterMenuResult(0);  // dismissed
    view->HandleFilterMenuResult(42); // no such item
    EXPECT_NE(Keygroups()[0]->FindElement(vyr::String("Filter")), nullptr);
    view->HandleFilterMenuResult(1); // "Off"
    for (vyr::Keygroup* keygroup : Keygroups())
        EXPECT_EQ(keygroup->FindElement(vyr::String("Filter")), nullptr);
    EXPECT_TRUE(test::PumpEditorMessagesUntil([&] { return FilterText() == "Off"; })) << FilterText();
}

TEST_F(GenericEditViewTest, ADriveChoiceSetsTheDriveOfEveryKeygroup)
{
    view->HandleDriveMenuResult(4);
    for (vyr::Keygroup* keygroup : Keygroups())
        EXPECT_NE(keygroup->FindElement(vyr::String("Drive")), nullptr);
    view->HandleDriveMenuResult(1);
    for (vyr::Keygroup* keygroup : Keygroups())
        EXPECT_EQ(keygroup->FindElement(vyr::String("Drive")), nullptr);
}

TEST_F(GenericEditViewTest, TheLfoSelectorsRebindTheLfoControls)
{
    const std::string keygroupLfo1 = "/vyr/Selected Part/Program/Layer*/Keygroup*/LFO1";
    EXPECT_EQ(std::string(view->GetLfoRateSlider().GetPath().CStr()), keygroupLfo1) << "LFO 1 at first";
    EXPECT_TRUE(view->GetLfoSelector(1).getToggleState());
    struct Case
    {
        int selector;
        const char* path;
    };
    for (const Case& c : {Case{3, "/vyr/Selected Part/Program/GlobalLFO1"},
                          Case{2, "/vyr/Selected Part/Program/Layer*/Keygroup*/LFO2"},
                          Case{4, "/vyr/Selected Part/Program/GlobalLFO2"}})
    {
        view->GetLfoSelector(c.selector).triggerClick();
        test::PumpEditorMessagesUntil([&] { return view->GetLfoSelector(c.selector).getToggleState(); });
        for (const vyr::String& path : {view->GetLfoRateSlider().GetPath(), view->GetLfoDepthSlider().GetPath(),
                                        view->GetLfoWaveformBox().GetPath(), view->GetLfoSyncButton().GetPath()})
            EXPECT_EQ(std::string(path.CStr()), c.path) << "selector " << c.selector;
    }
    EXPECT_TRUE(view->GetLfoRateSlider().isEnabled() == (view->GetLfoRateSlider().GetElement() != nullptr));
}

TEST_F(GenericEditViewTest, TheCutoffSliderWritesEveryKeygroupAndFollowsTheEngine)
{
    view->HandleFilterMenuResult(4);
    std::vector<vyr::Keygroup*> keygroups = Keygroups();
    const vyr::ParameterId freq = vyr::FilterParameters::FreqId();
    auto setEverywhere = [&](float hz)
    {
        for (vyr::Keygroup* keygroup : keygroups)
            keygroup->FindElement(vyr::String("Filter"))->SetParameterDeferred(freq, hz, true);
        test::RenderEditorBlock(product);
    };
    setEverywhere(800.0f);
    vyr::ParamSlider& cutoff = view->GetCutoffSlider();
    auto shows800 = [&] { return cutoff.getTextFromValue(cutoff.getValue()).startsWith("800"); };
    ASSERT_TRUE(test::PumpEditorMessagesUntil([&] { return cutoff.isEnabled() && shows800(); }))
        << cutoff.getTextFromValue(cutoff.getValue());
    cutoff.setValue(cutoff.getMinimum() + 0.5 * (cutoff.getMaximum() - cutoff.getMinimum()), juce::sendNotificationSync);
    test::RenderEditorBlock(product);
    const float written = keygroups[0]->FindElement(vyr::String("Filter"))->GetParameter<float>(freq);
    EXPECT_NE(written, 800.0f);
    EXPECT_FLOAT_EQ(keygroups[1]->FindElement(vyr::String("Filter"))->GetParameter<float>(freq), written);

    setEverywhere(800.0f);
    EXPECT_TRUE(test::PumpEditorMessagesUntil(shows800)) << "an engine-side change moves the slider back";
}

TEST_F(GenericEditViewTest, ThePageDrawsOnAWindowAndKeepsAScreenshot)
{
    const juce::Image image = view->createComponentSnapshot(view->getLocalBounds());
    EXPECT_EQ(image.getWidth(), 720);
    EXPECT_TRUE(view->GetVelocityCurve().isEnabled()) << "the layers' curve is bound";
}
} // namespace
} // namespace tzr
