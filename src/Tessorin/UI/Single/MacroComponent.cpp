/*
 * Keeps a knob or button and its two labels in step with one macro element. A change of the
 * element or of its style leads to UpdateControls, which discards the three child controls, builds
 * new ones and reads the stored place and label flags. The labels are children of this component's
 * parent, so parentHierarchyChanged carries them from parent to parent and componentMovedOrResized
 * places them beside the knob. In the other direction, valueChanged and SetPosition write flags
 * and place back into the element's properties.
 */
#include "Tessorin/UI/Single/MacroComponent.h"

#include "Tessorin/UI/Single/MacroParamSlider.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Modulation/ConstantModulation.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamLabel.h"

#include <cmath>

namespace tzr
{
namespace
{
constexpr float kMacroComponentFontHeight = 13.0f;
/** Labels are wider than the knob by this much, half on each side. */
constexpr int kMacroComponentLabelOverhang = 20;
/** Distance between the knob and each label. */
constexpr int kMacroComponentLabelGap = 5;
// The first byte is the alpha: b3 is 179 of 255, so the name is white at about 70 percent.
const juce::Colour kMacroComponentLabelColour(0xb3ffffffu);
const juce::Colour kMacroComponentValueColour(0xff71caffu);

juce::Font MacroComponentFont(juce::Component& component)
{
    // The default font comes from the Vyr look and feel; under any other one a plain JUCE font of
    // the same height stands in.
    if (auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&component.getLookAndFeel()))
        return system->GetDefaultFont(kMacroComponentFontHeight);
    return juce::Font(kMacroComponentFontHeight);
}

// Flags are stored as the text "1" or "0"; UpdateControls reads them back with GetBool.
vyr::String MacroComponentFlag(bool on)
{
    return vyr::String(on ? "1" : "0");
}
} // namespace

MacroComponent::MacroComponent(vyr::EngineProxy& proxy, const vyr::String& macroPath)
    : vyr::SimpleElementParameterView(proxy)
{
    setName("MacroComponent");
    showValue.addListener(this);
    showLabel.addListener(this);
    setWantsKeyboardFocus(true);
    // The component listens to itself, so that its own moves reach componentMovedOrResized and
    // take the labels along.
    addComponentListener(this);
    setSize(kSize, kSize);
    SetParameter(macroPath, vyr::ConstantModulation::GetParameterIds().style);
    BindParameter(macroPath, vyr::ControlSignalSource::GetDisplayNameId());
}

MacroComponent::~MacroComponent()
{
    // Listening and binding end before the controls go. Deleting the labels also takes them out of
    // the parent, which holds them as children but does not own them.
    removeComponentListener(this);
    ClearParameter();
    nameLabel.reset();
    control.reset();
    valueLabel.reset();
}

bool MacroComponent::IsButtonStyle() const
{
    // The element is checked first, so the style value counts only while a macro is bound.
    return GetElement() != nullptr && GetIntValue() == vyr::ConstantModulation::OnOff;
}

void MacroComponent::ElementChanged(const vyr::ElementChange& change)
{
    vyr::SimpleElementParameterView::ElementChanged(change);
    UpdateControls();
}

void MacroComponent::IntParameterChanged(const vyr::ParameterChange<int>&)
{
    // The style is the int parameter bound in the constructor. Knob and button are different
    // widgets, so a new style needs a full rebuild.
    UpdateControls();
}

void MacroComponent::StringParameterChanged(const vyr::ParameterChange<vyr::String>& change)
{
    if (change.id != vyr::ControlSignalSource::GetDisplayNameId())
        return;
    // The layout measures the text in the name label, so it waits for a later message, when the
    // label can have taken over the new name. The SafePointer turns the call into a no-op if this
    // component is deleted in the meantime.
    juce::MessageManager::callAsync([self = juce::Component::SafePointer<MacroComponent>(this)] {
        if (self != nullptr)
            self->componentMovedOrResized(*self, true, true);
    });
}

// Leaves all three controls null when no element is bound, which is why the other methods test
// them before use. Otherwise it builds them in full, then restores the stored state and finally
// attaches and places the labels.
void MacroComponent::UpdateControls()
{
    nameLabel.reset();
    control.reset();
    valueLabel.reset();
    vyr::Element* element = GetElement();
    if (element == nullptr)
    {
        resized();
        return;
    }
    const vyr::String& path = GetPath();
    const juce::Font font = MacroComponentFont(*this);

    nameLabel = std::make_unique<vyr::ParamLabel>(GetEngineProxy(), path,
                                                  vyr::ControlSignalSource::GetDisplayNameId());
    nameLabel->setJustificationType(juce::Justification::centredBottom);
    nameLabel->setFont(font);
    // Text is never squeezed. A long name wraps instead, and componentMovedOrResized makes room
    // for the extra lines.
    nameLabel->setMinimumHorizontalScale(1.0f);
    nameLabel->setColour(juce::Label::textColourId, kMacroComponentLabelColour);
    nameLabel->setColour(juce::Label::textWhenEditingColourId, kMacroComponentLabelColour);
    nameLabel->setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    nameLabel->setColour(juce::TextEditor::highlightColourId, kMacroComponentLabelColour);
    nameLabel->setColour(juce::CaretComponent::caretColourId, kMacroComponentLabelColour);
    nameLabel->setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    nameLabel->setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    nameLabel->setBorderSize(juce::BorderSize<int>(0));
    // A double click starts editing, a single click does not, and losing the focus throws the edit
    // away.
    nameLabel->setEditable(false, true, true);
    nameLabel->addListener(this);

    const vyr::ConstantModulation::ParameterIds& ids = vyr::ConstantModulation::GetParameterIds();
    if (IsButtonStyle())
    {
        auto button = std::make_unique<vyr::ParamButton>(GetEngineProxy(), path, ids.value, 0.0f, 1.0f);
        button->setTooltip({});
        vyr::Button::Images images;
        images.normal = vyr::String("resource/images/macro/macro_button-off_60x30.svg");
        images.on = vyr::String("resource/images/macro/macro_button-on_60x30.svg");
        images.colour = juce::Colours::black;
        images.width = kSize;
        images.height = kSize / 2;
        // The image is centred and never enlarged, because resized() gives the button the whole
        // component, 60 x 60 by default, and not just the 60 x 30 set below.
        images.placement = juce::RectanglePlacement(juce::RectanglePlacement::centred |
                                                    juce::RectanglePlacement::onlyReduceInSize);
        button->SetImages(images, false);
        button->setSize(kSize, kSize / 2);
        control = std::move(button);
    }
    else
    {
        auto slider = std::make_unique<MacroParamSlider>(GetEngineProxy(), path, ids.value);
        slider->setSize(kSize, kSize);
        slider->popupEnabled = false;
        control = std::move(slider);
    }
    addAndMakeVisible(*control);

    valueLabel = std::make_unique<vyr::ParamLabel>(GetEngineProxy(), path, ids.value);
    valueLabel->setJustificationType(juce::Justification::centredTop);
    valueLabel->setColour(juce::Label::textColourId, kMacroComponentValueColour);
    valueLabel->setFont(font);
    valueLabel->setBorderSize(juce::BorderSize<int>(0));
    valueLabel->setEditable(false, false, false);

    // The argument of each getter is its fallback: a macro without stored properties sits at (0,
    // 0), shows both labels and does not count as placed by hand.
    const auto property = [element](const char* name) { return element->GetProperty(vyr::String(name)); };
    const int x = property("x").GetInt(0);
    const int y = property("y").GetInt(0);
    // juce::Value informs its listeners asynchronously, so valueChanged runs later. The calls at
    // the end of this method read the new flags directly and need not wait for it.
    showLabel.setValue(property("showLabel").GetBool(true));
    showValue.setValue(property("showValue").GetBool(true));
    customPosition = property("customPosition").GetBool(false);
    setTopLeftPosition(x, y);

    // Called by hand, because the new labels have no parent yet although the knob's own hierarchy
    // has not changed. Likewise, setting an unchanged position triggers no move, so the labels
    // must be placed explicitly.
    parentHierarchyChanged();
    componentMovedOrResized(*this, true, true);
    resized();
}

void MacroComponent::resized()
{
    if (control != nullptr)
        control->setBounds(getLocalBounds());
}

// JUCE calls this when the component gains or loses a parent. Labels still in an old parent are
// taken out and added, hidden, to the new one; without a parent they stay detached and invisible.
// The value label is also hidden in the button style.
void MacroComponent::parentHierarchyChanged()
{
    juce::Component* parent = getParentComponent();
    for (juce::Component* label : {static_cast<juce::Component*>(nameLabel.get()),
                                   static_cast<juce::Component*>(valueLabel.get())})
    {
        if (label == nullptr)
            continue;
        if (juce::Component* current = label->getParentComponent(); current != nullptr && current != parent)
            current->removeChildComponent(label);
        if (parent != nullptr && label->getParentComponent() == nullptr)
            parent->addChildComponent(label);
    }
    if (nameLabel != nullptr)
        nameLabel->setVisible(parent != nullptr && static_cast<bool>(showLabel.getValue()));
    if (valueLabel != nullptr)
        valueLabel->setVisible(parent != nullptr && static_cast<bool>(showValue.getValue()) && !IsButtonStyle());
}

// Both labels are 20 pixels wider than the knob and centred on it. For a knob 60 wide at x 100
// that gives a left edge of 90 and a width of 80, and the overhang keeps the division below from
// meeting a zero width.
void MacroComponent::componentMovedOrResized(juce::Component& component, bool, bool)
{
    if (&component != this)
        return;
    const juce::Rectangle<int> bounds = getBounds();
    const int width = bounds.getWidth() + kMacroComponentLabelOverhang;
    const int left = bounds.getX() - kMacroComponentLabelOverhang / 2;
    if (nameLabel != nullptr)
    {
        nameLabel->setVisible(nameLabel->getParentComponent() != nullptr &&
                              static_cast<bool>(showLabel.getValue()));
        const juce::Font font = nameLabel->getFont();
        const float h = font.getHeight();
        const float textWidth = static_cast<float>(font.getStringWidth(nameLabel->getText()));
        // With a width of 80, a text of 79 pixels takes one line, while 80 or 100 take two.
        const int lines = static_cast<int>(std::floor(textWidth / static_cast<float>(width))) + 1;
        // Each further line raises the top by one font height, so the baseline of the last line
        // stays 5 pixels above the knob however long the name grows.
        const float top = static_cast<float>(bounds.getY() - kMacroComponentLabelGap) -
                          h * static_cast<float>(lines - 1) - font.getAscent();
        nameLabel->setBounds(left, static_cast<int>(top), width, static_cast<int>(static_cast<float>(lines) * h));
    }
    if (valueLabel != nullptr)
    {
        valueLabel->setVisible(valueLabel->getParentComponent() != nullptr &&
                               static_cast<bool>(showValue.getValue()) && !IsButtonStyle());
        const juce::Font font = valueLabel->getFont();
        const float top = static_cast<float>(bounds.getBottom() + kMacroComponentLabelGap) - font.getDescent();
        valueLabel->setBounds(left, static_cast<int>(top), width, static_cast<int>(font.getHeight()));
    }
}

void MacroComponent::labelTextChanged(juce::Label* label)
{
    // An edited name may need more or fewer lines, so the labels are laid out again.
    if (label == nameLabel.get())
        componentMovedOrResized(*this, true, true);
}

void MacroComponent::WriteProperty(const char* name, const vyr::String& text)
{
    if (vyr::Element* element = GetElement())
        element->SetProperty(vyr::String(name), vyr::ElementProperty(text, true));
}

void MacroComponent::valueChanged(juce::Value& value)
{
    if (GetElement() != nullptr)
    {
        // JUCE passes the listener a copy of the Value, so comparing addresses would not work; the
        // shared source tells which flag changed.
        if (value.refersToSameSourceAs(showLabel))
            WriteProperty("showLabel", MacroComponentFlag(static_cast<bool>(value.getValue())));
        else if (value.refersToSameSourceAs(showValue))
            WriteProperty("showValue", MacroComponentFlag(static_cast<bool>(value.getValue())));
    }
    // Runs even without an element, so that the labels' visibility follows the flags.
    componentMovedOrResized(*this, true, true);
}

// The flag decides about later rebuilds of the page: MacroKnobs lays its knobs out automatically
// only while no knob has it set, and passes false itself when it does so.
void MacroComponent::SetPosition(int x, int y, bool custom)
{
    setTopLeftPosition(x, y);
    customPosition = custom;
    WriteProperty("x", vyr::String::FromInt(x));
    WriteProperty("y", vyr::String::FromInt(y));
    WriteProperty("customPosition", MacroComponentFlag(custom));
}
} // namespace tzr
