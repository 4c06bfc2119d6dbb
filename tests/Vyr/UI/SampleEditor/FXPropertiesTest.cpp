/*
 * Builds the parameter panel of an effect and checks its size, its striping and the widget chosen
 * for each parameter. MakeEffect gives a probe element a table of parameter ids, and the panel
 * turns each entry into one row of 25 pixels. Rows then collects these rows from the component
 * tree from top to bottom, so row i belongs to entry i of the table. HintedIds adds parameters
 * whose widget hint overrides what their type alone would give.
 */
#include "Vyr/UI/SampleEditor/FXProperties.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

#include "Vyr/UI/Binding/BindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using vyr::FXParamProperty;
using vyr::FXProperties;
using vyr::ParameterDescription;
using vyr::ParameterId;
using vyr::ParameterRegistry;

/** The ids the dialog tests add to the probe's: an int and a text with each widget hint that matters. */
struct HintedIds
{
    ParameterId intOptions = 0;
    ParameterId intText = 0;
    ParameterId intButton = 0;
    ParameterId stringSpinner = 0;
    ParameterId stringButton = 0;

    static const HintedIds& Get()
    {
        // Initialised once by the lambda, so the descriptions are registered a single time per
        // process however many tests ask for them.
        static const HintedIds ids = []
        {
            // Registers the probe's own parameters first, so the order of registration does not
            // depend on which test runs first.
            vyr::test::ProbeIds::Get();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            // The description is taken by value under its concrete type: the hint is set on the
            // copy, and Add still sees whether it is an int or a text parameter.
            auto hinted = [&registry](auto description, int32_t hint)
            {
                description.widgetKind = hint;
                return registry.Add(description);
            };
            HintedIds made;
            made.intOptions = hinted(ParameterDescription<int32_t>("Options", 0, vyr::IntParameterRange{0, 3}), 4);
            made.intText = hinted(ParameterDescription<int32_t>("Count", 0, vyr::IntParameterRange{0, 9}), 5);
            made.intButton = hinted(ParameterDescription<int32_t>("Toggle", 0, vyr::IntParameterRange{0, 1}), 3);
            made.stringSpinner = hinted(ParameterDescription<vyr::String>("Spun", vyr::String("a")), 6);
            made.stringButton = hinted(ParameterDescription<vyr::String>("Pressed", vyr::String("b")), 3);
            return made;
        }();
        return ids;
    }
};

class FXPropertiesTest : public vyr::test::BindingTest
{
  protected:
    /** A probe whose generic ids lead to the given parameters, in order. */
    std::shared_ptr<vyr::test::ProbeElement> MakeEffect(std::vector<ParameterId> exposed)
    {
        auto effect = std::make_shared<vyr::test::ProbeElement>();
        effect->SetGenericIdTable(std::move(exposed));
        return effect;
    }

    // Walks the component tree with an explicit stack, because the rows may sit at some depth
    // below the panel.
    static std::vector<FXParamProperty*> Rows(FXProperties& panel)
    {
        std::vector<FXParamProperty*> rows;
        std::vector<juce::Component*> pending{&panel};
        while (!pending.empty())
        {
            juce::Component* next = pending.back();
            pending.pop_back();
            if (auto* row = dynamic_cast<FXParamProperty*>(next))
            {
                rows.push_back(row);
                // A row's children are its widgets, so there is no need to look below it.
                continue;
            }
            for (int i = next->getNumChildComponents(); --i >= 0;)
                pending.push_back(next->getChildComponent(i));
        }
        // getY is relative to the parent, so this order is meaningful only while all rows share
        // one parent. With rows 25 pixels high the values are 0, 25, 50 and so on, without ties.
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->getY() < b->getY(); });
        return rows;
    }
};
} // namespace

TEST_F(FXPropertiesTest, FourParametersMakeA350By100PanelStripedDarkClearDarkClear)
{
    const vyr::test::ProbeIds& ids = vyr::test::ProbeIds::Get();
    auto effect = MakeEffect({ids.gain, ids.trim, ids.mode, ids.on});
    FXProperties panel(*proxy, *effect);
    EXPECT_EQ(panel.getWidth(), 350);
    // Four rows of 25 pixels each.
    EXPECT_EQ(panel.getHeight(), 100);
    const std::vector<FXParamProperty*> rows = Rows(panel);
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> names{"Gain", "Trim", "Mode", "On"};
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->getName().toStdString(), names[i]);
        EXPECT_EQ(rows[i]->getPreferredHeight(), 25);
        const juce::Colour stripe = rows[i]->findColour(FXProperties::kRowBackgroundColourId);
        // Even rows, counted from zero, get black at 15 percent opacity; odd ones are fully
        // transparent and show what lies behind the panel.
        EXPECT_EQ(stripe, i % 2 == 0 ? juce::Colour(0xff000000).withAlpha(0.15f) : juce::Colour(0x00000000));
        EXPECT_EQ(rows[i]->getNumChildComponents(), 1);
    }
}

TEST_F(FXPropertiesTest, AnEffectWithoutExposedParametersGivesAnEmptyPanel)
{
    auto effect = MakeEffect({});
    FXProperties panel(*proxy, *effect);
    EXPECT_EQ(panel.getWidth(), 350);
    // The width is fixed, while the height is made up of the rows alone.
    EXPECT_EQ(panel.getHeight(), 0);
    EXPECT_TRUE(Rows(panel).empty());
}

TEST_F(FXPropertiesTest, EachParameterGetsTheWidgetOfItsTypeAndHint)
{
    const vyr::test::ProbeIds& ids = vyr::test::ProbeIds::Get();
    const HintedIds& hinted = HintedIds::Get();
    auto effect = MakeEffect({ids.gain, ids.mode, hinted.intOptions, hinted.intText, hinted.intButton, ids.on,
                              ids.label, hinted.stringSpinner, hinted.stringButton});
    FXProperties panel(*proxy, *effect);
    const std::vector<FXParamProperty*> rows = Rows(panel);
    ASSERT_EQ(rows.size(), 9u);
    // The first match wins, so a widget class derived from another one in this chain has to be
    // tested before its base.
    auto kind = [](juce::Component* widget) -> std::string
    {
        if (dynamic_cast<vyr::ParamSpinnerLabel*>(widget) != nullptr)
            return "spinner";
        if (dynamic_cast<vyr::ParamButton*>(widget) != nullptr)
            return "button";
        if (dynamic_cast<vyr::ParamComboBox*>(widget) != nullptr)
            return "combo";
        if (dynamic_cast<vyr::ParamLabel*>(widget) != nullptr)
            return "label";
        return "other";
    };
    // In the order of the ids above. The int hints 4, 5 and 3 give combo, label and button; the
    // text hints 6 and 3 give spinner and button.
    const std::vector<std::string> expected{"spinner", "spinner", "combo",   "label", "button",
                                            "button",  "label",   "spinner", "button"};
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(rows[i]->getName().toStdString());
        EXPECT_EQ(kind(rows[i]->GetWidget()), expected[i]);
    }
    // Bound straight to the effect, which no path reaches.
    auto* gain = dynamic_cast<vyr::ParamSpinnerLabel*>(rows[0]->GetWidget());
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->GetElement(), effect.get());
    // 33 is JUCE's left (1) combined with vertically centred (32).
    EXPECT_EQ(gain->GetValueLabel()->getJustificationType().getFlags(), 33);
    // Row 6 is ids.label, the text parameter that is not from HintedIds.
    auto* label = dynamic_cast<vyr::ParamLabel*>(rows[6]->GetWidget());
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isEditableOnSingleClick());
    EXPECT_TRUE(label->isEditableOnDoubleClick());
    EXPECT_EQ(label->findColour(juce::TextEditor::textColourId), juce::Colour(0xffffffff));
    EXPECT_EQ(label->GetElement(), effect.get());
}

TEST_F(FXPropertiesTest, FortyParametersMakeAThousandPixelsOfRows)
{
    const vyr::test::ProbeIds& ids = vyr::test::ProbeIds::Get();
    // The same id forty times: entries are not merged, each gets its own row, and 40 times 25
    // makes 1000 with no upper limit on the height.
    auto effect = MakeEffect(std::vector<ParameterId>(40, ids.gain));
    FXProperties panel(*proxy, *effect);
    EXPECT_EQ(panel.getWidth(), 350);
    EXPECT_EQ(panel.getHeight(), 1000);
    EXPECT_EQ(Rows(panel).size(), 40u);
}
