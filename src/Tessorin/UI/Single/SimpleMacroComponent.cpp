/*
 * Builds one macro's control and name label anew when the followed element or its style value
 * changes. Both routes end in UpdateControls(), which deletes the old children, picks a button or
 * a knob by the style, and shows them if DrivesAParameter() finds a connection from the macro.
 * resized() then places whatever was built. The component owns these children; nameLabel and
 * control only point at them.
 */
#include "Tessorin/UI/Single/SimpleMacroComponent.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Modulation/ConstantModulation.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

namespace tzr
{
namespace
{
constexpr float kSimpleMacroFontHeight = 13.0f;
const juce::Colour kSimpleMacroColour(0xffe3d7cau);
constexpr int kSimpleMacroButtonWidth = 60;
constexpr int kSimpleMacroButtonHeight = 30;

// Searches depth first from the given element down and stops at the first match. A connection that
// is already resolved counts by its pointer alone, whatever its path says.
bool SimpleMacroConnectsFrom(vyr::Element& element, vyr::Element& macro)
{
    if (auto* connection = dynamic_cast<vyr::SignalConnection*>(&element))
    {
        if (connection->GetSource() == &macro)
            return true;
        // A connection not resolved yet names its source by a path whose last component is the macro's name.
        const vyr::String& source = connection->GetSourcePath();
        const vyr::String name = macro.GetName().Get();
        // With the name "MacroKnob 1" (11 characters), "../MacroKnob 1" passes because the
        // character at 14 - 11 - 1 = 2 is a slash, while "MyMacroKnob 1" fails on its "y". The
        // equal-length test comes first, which keeps the index from going below zero.
        if (connection->GetSource() == nullptr && !source.IsEmpty() && source.EndsWith(name) &&
            (source.Length() == name.Length() || source[source.Length() - name.Length() - 1] == '/'))
            return true;
    }
    for (const vyr::ElementPtr& child : element.GetOwnedChildren())
        if (child != nullptr && SimpleMacroConnectsFrom(*child, macro))
            return true;
    return false;
}
} // namespace

SimpleMacroComponent::SimpleMacroComponent(vyr::EngineProxy& proxy, const vyr::String& macroPath)
    : vyr::SimpleElementParameterView(proxy)
{
    setName("SimpleMacroComponent");
    SetParameter(macroPath, vyr::ConstantModulation::GetParameterIds().style);
}

SimpleMacroComponent::~SimpleMacroComponent()
{
    // Following ends before the children are deleted; they were made with new, so
    // deleteAllChildren() has to free them.
    ClearParameter();
    deleteAllChildren();
}

bool SimpleMacroComponent::DrivesAParameter(vyr::Element& macro)
{
    vyr::Element* program = macro.GetParent();
    return program != nullptr && SimpleMacroConnectsFrom(*program, macro);
}

void SimpleMacroComponent::ElementChanged(const vyr::ElementChange& change)
{
    vyr::SimpleElementParameterView::ElementChanged(change);
    UpdateControls();
}

void SimpleMacroComponent::IntParameterChanged(const vyr::ParameterChange<int>&)
{
    UpdateControls();
}

void SimpleMacroComponent::UpdateControls()
{
    deleteAllChildren();
    // The children are gone, so the pointers must be cleared before the early return: resized()
    // tests them for null.
    nameLabel = nullptr;
    control = nullptr;
    controlIsSlider = false;
    vyr::Element* element = GetElement();
    if (element == nullptr)
        return;
    const vyr::String& path = GetPath();
    auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&getLookAndFeel());
    const juce::Font font =
        system != nullptr ? system->GetDefaultFont(kSimpleMacroFontHeight) : juce::Font(kSimpleMacroFontHeight);

    auto* label = new vyr::ParamLabel(GetEngineProxy(), path, vyr::ControlSignalSource::GetDisplayNameId());
    label->setJustificationType(juce::Justification::centred);
    label->setFont(font);
    label->setColour(juce::Label::textColourId, kSimpleMacroColour);
    label->setColour(juce::Label::textWhenEditingColourId, kSimpleMacroColour);
    label->setColour(juce::TextEditor::highlightColourId, kSimpleMacroColour);
    label->setColour(juce::CaretComponent::caretColourId, kSimpleMacroColour);
    label->setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    label->setEditable(false, false, false);
    addChildComponent(label);
    nameLabel = label;

    const vyr::ConstantModulation::ParameterIds& ids = vyr::ConstantModulation::GetParameterIds();
    // Both kinds of control are bound to the same value parameter; the style only chooses between
    // the button, given 0 and 1 as its two values, and the knob.
    if (GetIntValue() == vyr::ConstantModulation::OnOff)
    {
        auto* button = new vyr::ParamButton(GetEngineProxy(), path, ids.value, 0.0f, 1.0f);
        button->setTooltip({});
        vyr::Button::Images images;
        images.normal = vyr::String("resource/images/macro/macro_button-off_60x30.svg");
        images.on = vyr::String("resource/images/macro/macro_button-on_60x30.svg");
        images.colour = juce::Colours::black;
        images.width = kSimpleMacroButtonWidth;
        images.height = kSimpleMacroButtonHeight;
        images.placement = juce::RectanglePlacement(juce::RectanglePlacement::centred |
                                                    juce::RectanglePlacement::onlyReduceInSize);
        button->SetImages(images, false);
        button->setSize(kSimpleMacroButtonWidth, kSimpleMacroButtonHeight);
        control = button;
    }
    else
    {
        control = new vyr::ParamSlider(GetEngineProxy(), path, ids.value, juce::Slider::RotaryVerticalDrag);
        controlIsSlider = true;
    }
    // addChildComponent() leaves the control hidden until the test below has decided.
    addChildComponent(control);

    const bool shown = DrivesAParameter(*element);
    control->setVisible(shown);
    nameLabel->setVisible(shown);
    // The cell's own bounds have not changed, so the new children get theirs only through this
    // call.
    resized();
}

void SimpleMacroComponent::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    if (nameLabel != nullptr)
        nameLabel->setBounds(0, height - 25, width, 20);
    if (control == nullptr || width <= 0 || height <= 0)
        return;
    // Fitting only shrinks, so the knob starts again from half the cell height. In a cell of 72 x
    // 90 it is 45 x 45, centred in the area from y 5 to 65, where the label begins. The button
    // keeps its 60 x 30 from creation if there is room.
    if (controlIsSlider)
        control->setSize(height / 2, height / 2);
    control->setBoundsToFit(juce::Rectangle<int>(5, 5, width - 10, height - 30), juce::Justification::centred,
                            true);
}
} // namespace tzr
