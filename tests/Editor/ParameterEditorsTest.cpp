// The parameter editors over the widget probe: paging five editors at a time, the value widget each kind
// of parameter gets, and the layout of the row and of one editor.
#include "Editor/WidgetTestSupport.h"

#include "Vyr/UI/Editors/ParameterEditor.h"
#include "Vyr/UI/Editors/ParametersEditor.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
using test::WidgetProbeElement;
using test::WidgetProbeIds;
using vyr::ParameterEditor;
using vyr::ParametersEditor;

/** A text parameter that asks for no value widget (a sample path, say). */
vyr::ParameterId ParameterEditorsNoWidgetId()
{
    // The static makes the lambda run once, so the description is registered a single time however
    // often the id is asked for.
    static const vyr::ParameterId id = []
    {
        vyr::ParameterDescription<vyr::String> description("ProbeSamplePath", vyr::String(), false, true);
        // Set before the description is handed to the registry, so it is registered with this
        // kind.
        description.widgetKind = vyr::ParameterWidget::NoWidget;
        return vyr::ParameterRegistry::Instance().Add(description);
    }();
    return id;
}

class ParameterEditorsTest : public ::testing::Test
{
  protected:
    ParameterEditorsTest() : probe(test::AddWidgetProbe(product)) {}

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    const vyr::String path{test::kWidgetProbePath};
    /** The probe exposes the first count of its parameters through the generic ids. */
    void Expose(std::size_t count)
    {
        const WidgetProbeIds& ids = WidgetProbeIds::Get();
        std::vector<vyr::ParameterId> all{ids.level, ids.steps, ids.choice, ids.flag, ids.text, ids.dashed, ids.grouped};
        // Cuts the list down to the first count ids. The count must not exceed 7, as resize would
        // otherwise fill up with ids that name no parameter.
        all.resize(count);
        probe.SetGenericIdTable(all);
    }

    Tessorin product;
    WidgetProbeElement& probe;
};

TEST_F(ParameterEditorsTest, FiveParametersFitOnePageAndASixthAddsASecond)
{
    Expose(5);
    // Each editor is built after its Expose call, so it finds the new table in the probe.
    ParametersEditor five(proxy(), path, &probe);
    EXPECT_EQ(five.GetParameterIds().size(), 5u);
    EXPECT_EQ(five.GetNumShownEditors(), 5u);
    // With a single page the buttons are hidden; with two they are visible, and the one that leads
    // nowhere is disabled.
    EXPECT_FALSE(five.GetPreviousButton()->isVisible());
    EXPECT_FALSE(five.GetNextButton()->isVisible());

    Expose(6);
    ParametersEditor six(proxy(), path, &probe);
    ASSERT_EQ(six.GetParameterIds().size(), 6u);
    EXPECT_TRUE(six.GetNextButton()->isVisible());
    EXPECT_EQ(six.GetNumShownEditors(), 5u);
    EXPECT_TRUE(six.GetNextButton()->isEnabled());
    EXPECT_FALSE(six.GetPreviousButton()->isEnabled());

    test::WidgetTestWindow window;
    // The editor needs a size and a window before clicks can reach its buttons. They are 14 pixels
    // wide, so the point (5, 5) lies inside them.
    window.Add(six, {0, 0, 360, 60});
    window.Click(*six.GetNextButton(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), {5, 5});
    // Paging moves by whole pages of five: the second starts at index 5 and holds 6 - 5 = 1
    // editor.
    EXPECT_EQ(six.GetFirstShownIndex(), 5);
    EXPECT_EQ(six.GetNumShownEditors(), 1u);
    EXPECT_TRUE(six.GetPreviousButton()->isEnabled());
    EXPECT_FALSE(six.GetNextButton()->isEnabled());
    window.Click(*six.GetPreviousButton(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), {5, 5});
    EXPECT_EQ(six.GetFirstShownIndex(), 0);
    EXPECT_EQ(six.GetNumShownEditors(), 5u);
}

TEST_F(ParameterEditorsTest, AnElementWithoutGenericParametersGivesAnEmptyRow)
{
    probe.SetGenericIdTable({});
    ParametersEditor none(proxy(), path, &probe);
    EXPECT_EQ(none.GetNumShownEditors(), 0u);
    EXPECT_FALSE(none.GetNextButton()->isVisible());
    // A null element is allowed and counts as one without parameters.
    ParametersEditor noElement(proxy(), path, nullptr);
    EXPECT_EQ(noElement.GetNumShownEditors(), 0u);
}

TEST_F(ParameterEditorsTest, EachKindOfParameterGetsItsWidget)
{
    const WidgetProbeIds& ids = WidgetProbeIds::Get();
    ParameterEditor flag(proxy(), path, ids.flag);
    EXPECT_EQ(flag.GetWidgetKind(), 4);
    EXPECT_NE(dynamic_cast<vyr::ParamComboBox*>(flag.GetValueWidget()), nullptr) << "a bool without kind";
    // The combo box shows the value itself, so no separate label is made.
    EXPECT_EQ(flag.GetValueLabel(), nullptr);

    ParameterEditor text(proxy(), path, ids.text);
    EXPECT_EQ(text.GetWidgetKind(), 5);
    EXPECT_NE(dynamic_cast<vyr::ParamLabel*>(text.GetValueWidget()), nullptr) << "a string without kind";

    // Float and int parameters without a kind of their own both get a rotary slider.
    for (vyr::ParameterId id : {ids.level, ids.steps})
    {
        ParameterEditor number(proxy(), path, id);
        auto* slider = dynamic_cast<vyr::ParamSlider*>(number.GetValueWidget());
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        // The value label beside the slider already shows the number.
        EXPECT_FALSE(slider->popupEnabled);
        EXPECT_NE(number.GetValueLabel(), nullptr);
        EXPECT_EQ(number.GetNameLabel()->getText(), number.GetNameLabel()->getText().trim());
    }
    ParameterEditor level(proxy(), path, ids.level);
    EXPECT_EQ(level.GetNameLabel()->getText(), "ProbeLevel");
    EXPECT_EQ(level.GetNameLabel()->getName(), "parameterName");

    ParameterEditor samplePath(proxy(), path, ParameterEditorsNoWidgetId());
    EXPECT_EQ(samplePath.GetValueWidget(), nullptr) << "kind 7: the name only";
    EXPECT_EQ(samplePath.GetNameLabel()->getText(), "ProbeSamplePath");
    samplePath.setSize(60, 40);
    // The name stays in the right-hand column, at x = 41 and half the height, although there is no
    // widget to its left.
    EXPECT_EQ(samplePath.GetNameLabel()->getBounds(), juce::Rectangle<int>(41, 0, 19, 20));

    // This id carries no description to choose a widget from; the editor still has to be built,
    // only without one.
    ParameterEditor generic(proxy(), path, vyr::Element::GetGenericIds().GetId(3));
    EXPECT_EQ(generic.GetValueWidget(), nullptr) << "an id without description";
}

TEST_F(ParameterEditorsTest, TheRowAndOneEditorAreLaidOutByTheirWidths)
{
    Expose(6);
    ParametersEditor row(proxy(), path, &probe);
    row.setSize(360, 60);
    ASSERT_EQ(row.GetNumShownEditors(), 5u);
    // Editors are 60 wide with gaps of 4, so x = 4 + 64 * i. The last ends at 320, which puts the
    // buttons at 324 and 324 + 14 + 4 = 342, and leaves 4 pixels at the right edge of 360.
    const int xs[] = {4, 68, 132, 196, 260};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(row.GetShownEditor(i)->getBounds(), juce::Rectangle<int>(xs[i], 5, 60, 50)) << i;
    EXPECT_EQ(row.GetPreviousButton()->getBounds(), juce::Rectangle<int>(324, 5, 14, 50));
    EXPECT_EQ(row.GetNextButton()->getBounds(), juce::Rectangle<int>(342, 5, 14, 50));

    ParameterEditor slider(proxy(), path, WidgetProbeIds::Get().level);
    slider.setSize(60, 40);
    // The slider takes 36 of 60 pixels and a gap of 5 follows. The remaining 19 go to the name and
    // the value, one above the other at half the height each.
    EXPECT_EQ(slider.GetValueWidget()->getBounds(), juce::Rectangle<int>(0, 0, 36, 40));
    EXPECT_EQ(slider.GetNameLabel()->getBounds(), juce::Rectangle<int>(41, 0, 19, 20));
    EXPECT_EQ(slider.GetValueLabel()->getBounds(), juce::Rectangle<int>(41, 20, 19, 20));

    ParameterEditor combo(proxy(), path, WidgetProbeIds::Get().flag);
    combo.setSize(60, 40);
    // A combo box needs the width for its text, so the name goes above it and both span all 60
    // pixels.
    EXPECT_EQ(combo.GetNameLabel()->getBounds(), juce::Rectangle<int>(0, 0, 60, 20));
    EXPECT_EQ(combo.GetValueWidget()->getBounds(), juce::Rectangle<int>(0, 20, 60, 20));
}
} // namespace
} // namespace tzr
