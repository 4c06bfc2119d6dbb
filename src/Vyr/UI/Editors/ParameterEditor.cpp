/*
 * Builds and lays out the controls for a single parameter. The constructor takes the display name
 * and widget kind from the parameter registry, creates the matching bound widget and then the
 * labels; later calls only colour, size and place what exists. Fonts follow the editor's height
 * and colours come from the look-and-feel, so both are set again when the size, the look-and-feel
 * or the parent hierarchy changes. The child pointers are plain pointers: the child list is what
 * the destructor uses to free them.
 */
#include "Vyr/UI/Editors/ParameterEditor.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
/** The label a text parameter gets as its value widget: its font follows its own height. */
class EditorParamLabel : public vyr::ParamLabel
{
  public:
    using vyr::ParamLabel::ParamLabel;

    // The font depends on the label's own height, so it is set again with each new size. Under
    // another look-and-feel the label keeps the font it has.
    void resized() override
    {
        juce::Label::resized();
        if (auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&getLookAndFeel()))
            setFont(system->GetParameterLabelFont(getHeight()));
    }
};
} // namespace

namespace vyr
{
namespace
{
/** The description's display name and widget kind, refined by the value type; no kind for ids without a
    description (generic or unknown ids). */
std::optional<int> DescribeParameter(unsigned id, String& displayName)
{
    // Descriptions are looked up by value type, so the id's type has to be known first. The type
    // also decides what a widget kind of Default turns into.
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    const ParameterDescriptionBase* description = nullptr;
    int typeDefault = ParameterWidget::Default;
    switch (registry.GetType(id))
    {
    case ParameterType::Float:
        description = registry.FindFloat(id);
        break;
    case ParameterType::Int:
        description = registry.FindInt(id);
        break;
    case ParameterType::Bool:
        description = registry.FindBool(id);
        typeDefault = ParameterWidget::OptionList;
        break;
    case ParameterType::String:
        description = registry.FindString(id);
        typeDefault = ParameterWidget::TextField;
        break;
    default:
        break;
    }
    // Leaves displayName untouched, so the caller's name stays as it was, which is empty in the
    // constructor.
    if (description == nullptr)
        return std::nullopt;
    displayName = description->displayName;
    const int kind = description->widgetKind;
    // A kind set in the description wins over the type's own. A bool left at Default becomes a
    // drop-down list, while one described as Button stays a button; a number left at Default stays
    // Default.
    return kind == ParameterWidget::Default ? typeDefault : kind;
}

// Separates the two layouts in resized(): the three kinds named here take the full width under the
// name, all others sit left of it. Kinds without a widget also count as beside, so their name
// keeps the same indent.
bool HasWidgetBesideLabels(int kind)
{
    return kind != ParameterWidget::OptionList && kind != ParameterWidget::TextField &&
           kind != ParameterWidget::Spinner;
}
} // namespace

ParameterEditor::ParameterEditor(EngineProxy& proxy, const String& path, unsigned id)
{
    String displayName;
    const std::optional<int> kind = DescribeParameter(id, displayName);
    // An id without a description gets the name label only, as kind 7 does.
    widgetKind = kind.value_or(ParameterWidget::NoWidget);

    switch (widgetKind)
    {
    case 0:
    case 1:
    case 2:
    {
        auto* slider = new ParamSlider(proxy, path, id, juce::Slider::LinearHorizontal);
        // Replaces the linear style passed to the constructor, which makes the slider a knob
        // turned by vertical dragging.
        slider->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        slider->popupEnabled = false;
        valueWidget = slider;
        break;
    }
    case ParameterWidget::Button:
        valueWidget = new ParamButton(proxy, path, id);
        break;
    case ParameterWidget::OptionList:
        valueWidget = new ParamComboBox(proxy, path, id);
        break;
    case ParameterWidget::TextField:
        valueWidget = new EditorParamLabel(proxy, path, id);
        break;
    case ParameterWidget::Spinner:
        valueWidget = new ParamSpinnerLabel(proxy, path, id);
        break;
    // valueWidget stays null here, so later uses have to test it first.
    default:
        break;
    }
    // Being added as a child also hands the widget to deleteAllChildren() in the destructor.
    if (valueWidget != nullptr)
        addAndMakeVisible(valueWidget);

    nameLabel = new juce::Label("parameterName", juce::String::fromUTF8(displayName.CStr()));
    nameLabel->setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(nameLabel);

    // Must cover the same kinds as the knob cases above, since only a knob is paired with a
    // separate value label.
    if (widgetKind >= 0 && widgetKind <= 2)
    {
        valueLabel = new ParamLabel(proxy, path, id);
        valueLabel->setJustificationType(juce::Justification::centredLeft);
        addAndMakeVisible(valueLabel);
    }
}

ParameterEditor::~ParameterEditor()
{
    // Frees the value widget and both labels, which were created with new and have no other owner
    // here.
    deleteAllChildren();
}

juce::Font ParameterEditor::GetLabelFont()
{
    if (auto* system = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        return system->GetParameterLabelFont(getHeight());
    // Without the Vyr look-and-feel the font is 0.7 of the height, capped at 12: a height of 10
    // gives 7, a height of 40 gives 12 rather than 28.
    return juce::Font(std::min(0.7f * static_cast<float>(getHeight()), 12.0f));
}

void ParameterEditor::ApplyLabelStyle()
{
    const juce::Font font = GetLabelFont();
    if (valueLabel != nullptr)
    {
        valueLabel->setColour(juce::Label::textColourId, findColour(valueTextColourId));
        valueLabel->setFont(font);
    }
    // The name label exists for every kind, so unlike the value label it needs no null test.
    nameLabel->setColour(juce::Label::textColourId, findColour(nameTextColourId));
    nameLabel->setFont(font);
}

void ParameterEditor::parentHierarchyChanged()
{
    // A component without a look-and-feel of its own takes its parent's, so a new parent can
    // change both font and colours.
    ApplyLabelStyle();
}

void ParameterEditor::lookAndFeelChanged()
{
    ApplyLabelStyle();
}

void ParameterEditor::paint(juce::Graphics& g)
{
    if (auto* system = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        system->DrawParameterEditorBackground(g, *this);
}

void ParameterEditor::resized()
{
    const juce::Font font = GetLabelFont();
    const int width = getWidth();
    const int height = getHeight();
    if (!HasWidgetBesideLabels(widgetKind))
    {
        // Name in the upper half, widget in the lower half, both at full width.
        nameLabel->setBoundsRelative(0.0f, 0.0f, 1.0f, 0.5f);
        if (valueWidget != nullptr)
            valueWidget->setBoundsRelative(0.0f, 0.5f, 1.0f, 0.5f);
    }
    else
    {
        // The widget is as wide as the larger of height - 4 and 30% of the width. At 100 x 20 that
        // is max(16, 30) = 30, so the labels start at 35 and are 65 wide; at 100 x 50 it is 46.
        const int side = std::max(height - 4, static_cast<int>(std::lround(0.3 * width)));
        if (valueWidget != nullptr)
            valueWidget->setBounds(0, 0, side, height);
        nameLabel->setBounds(side + 5, 0, width - side - 5, height / 2);
        if (valueLabel != nullptr)
            valueLabel->setBounds(side + 5, height / 2, width - side - 5, height / 2);
    }
    // The font was worked out from the new height, so a resize has to hand it to the labels again.
    nameLabel->setFont(font);
    if (valueLabel != nullptr)
        valueLabel->setFont(font);
    if (valueWidget != nullptr)
    {
        // Whichever widget it is draws its texts in this colour.
        const juce::Colour colour = findColour(valueTextColourId);
        // All four ids are set without asking which widget this is; an id the widget does not draw
        // with has no effect.
        valueWidget->setColour(juce::ComboBox::textColourId, colour);
        valueWidget->setColour(juce::Label::textColourId, colour);
        valueWidget->setColour(juce::TextButton::textColourOnId, colour);
        valueWidget->setColour(juce::TextButton::textColourOffId, colour);
    }
}
} // namespace vyr
