/*
 * Shows a parameter's value as text and, after an edit, parses the text back into the parameter.
 * Changes arrive by type, and the formatter, or else the parameter's description, makes the text.
 * A float parameter with a tempo unit gets a second binding, to the element's host sync flag, so
 * that a change of the flag converts the last value and shows it anew. The float and bool handlers
 * share lastValue and syncState for this.
 */
#include "Vyr/UI/Widgets/ParamLabel.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/ParameterUnit.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/UI/Widgets/ParamValueFormatter.h"

#include <cmath>

namespace vyr
{
ParamLabel::ParamLabel(EngineProxy& proxy) : juce::Label("ParamLabel", ""), SimpleElementParameterView(proxy)
{
}

ParamLabel::ParamLabel(EngineProxy& proxy, const String& path, unsigned id) : ParamLabel(proxy)
{
    SetParameter(path, id);
}

ParamLabel::~ParamLabel() = default;

void ParamLabel::ShowText(const String& text)
{
    // A null String is shown as empty text. Setting it without a notification keeps a display
    // update from looking like an edit to the label's listeners.
    setText(text.IsNull() ? juce::String() : text.ToJuceString(), juce::dontSendNotification);
}

void ParamLabel::ShowEmptyText()
{
    ShowText(emptyText);
}

void ParamLabel::SetFormatter(ParamValueFormatter* newFormatter)
{
    formatter.reset(newFormatter);
    // An unbound label keeps its empty text; the formatter comes into use with the next value.
    if (GetElement() != nullptr)
        Refresh();
}

void ParamLabel::SetEmptyText(const String& text)
{
    emptyText = text;
    // While an element is bound the new text is only stored, so the value on show is not
    // overwritten.
    if (GetElement() == nullptr)
        ShowEmptyText();
}

bool ParamLabel::IsFloatWithTempoUnit() const
{
    if (ParameterRegistry::Instance().GetType(GetResolvedId()) != ParameterType::Float)
        return false;
    const ParameterDescription<float>* description = ParameterRegistry::Instance().FindFloat(GetResolvedId());
    // A parameter without a description counts as having no tempo unit and gets no second binding.
    return description != nullptr && IsTempoUnit(description->unit);
}

void ParamLabel::SetParameter(const String& path, unsigned id)
{
    // Must run before the base class takes the new path and id, since both the test and the
    // unbinding read the old ones. Done later, the old path's sync binding would be left behind.
    if (!GetPath().IsEmpty() && IsFloatWithTempoUnit())
        UnbindParameter(GetPath(), ProcessingElement::GetSyncToHostId());
    SimpleElementParameterView::SetParameter(path, id);
    if (!IsFloatWithTempoUnit())
        return;
    BindParameter(GetPath(), ProcessingElement::GetSyncToHostId());
    if (GetElement() != nullptr)
    {
        // Handles the flag once straight away instead of waiting for its next change. That can
        // show a value converted from an older lastValue, so Refresh follows to put the
        // parameter's own value back.
        ParameterChanged(GetPath(), *GetElement(), ProcessingElement::GetSyncToHostId());
        Refresh();
    }
}

void ParamLabel::ElementChanged(const ElementChange& change)
{
    SimpleElementParameterView::ElementChanged(change);
    if (GetElement() != nullptr)
        Refresh();
    else
        ShowEmptyText();
}

void ParamLabel::FloatParameterChanged(const ParameterChange<float>& change)
{
    Element* element = GetElement();
    // Once the flag is known it is read again with each value. If a value arrives before the
    // notice of the flag change that caused it, BoolParameterChanged then finds the flag unchanged
    // and does not convert the value a second time.
    if (syncState.has_value() && element != nullptr)
        syncState = element->GetParameter<bool>(ProcessingElement::GetSyncToHostId());
    // Kept as a number because the text may be rounded, and a later sync change converts from this
    // value.
    lastValue = change.value;
    if (formatter != nullptr)
        ShowText(formatter->ValueToText(element, change.value));
    else if (const ParameterDescription<float>* description =
                 ParameterRegistry::Instance().FindFloat(GetResolvedId()))
        ShowText(description->ValueToText(element, change.value));
}

void ParamLabel::IntParameterChanged(const ParameterChange<int>& change)
{
    Element* element = GetElement();
    if (formatter != nullptr)
        ShowText(formatter->ValueToText(element, change.value));
    else if (const auto* description = ParameterRegistry::Instance().FindInt(GetResolvedId()))
        ShowText(description->ValueToText(element, static_cast<std::int32_t>(change.value)));
}

void ParamLabel::StringParameterChanged(const ParameterChange<String>& change)
{
    Element* element = GetElement();
    if (formatter != nullptr)
        ShowText(formatter->ValueToText(element, change.value));
    else if (const auto* description = ParameterRegistry::Instance().FindString(GetResolvedId()))
        ShowText(description->ValueToText(element, change.value));
}

void ParamLabel::BoolParameterChanged(const ParameterChange<bool>& change)
{
    const unsigned syncId = ProcessingElement::GetSyncToHostId();
    // The second test lets a label whose own parameter is the sync flag go on to the plain bool
    // display below.
    if (change.id == syncId && syncId != GetResolvedId())
    {
        // The first notice finds no stored flag and goes on; later ones count only if the flag
        // really differs.
        if (syncState.has_value() && *syncState == change.value)
            return;
        syncState = change.value;
        const float v =
            ParamSlider::ConvertForHostSync(GetEngineProxy(), GetResolvedId(), lastValue, change.value);
        // Goes through the float handler so that lastValue and the text change together. The
        // converted value is shown, not written to the element.
        FloatParameterChanged(ParameterChange<float>{GetPath(), GetResolvedId(), v, 0});
        return;
    }
    if (change.id != GetResolvedId())
        return;
    Element* element = GetElement();
    if (formatter != nullptr)
        ShowText(formatter->ValueToText(element, change.value));
    else if (const auto* description = ParameterRegistry::Instance().FindBool(GetResolvedId()))
        ShowText(description->ValueToText(element, change.value));
}

void ParamLabel::textWasEdited()
{
    juce::Label::textWasEdited();
    // Passing false reads the label's own text rather than the contents of an open editor.
    const String text(getText(false));
    Element* element = GetElement();
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    const unsigned id = GetResolvedId();
    // Stays false for text that cannot be parsed, a value out of range, a missing description or
    // no element. All of these end in the restore at the bottom.
    bool written = false;
    if (element != nullptr)
    {
        // A number outside the range is refused, not clamped: with a range of 0 to 10, typing 12
        // writes nothing and the old value comes back. A description without a range accepts
        // whatever parses.
        switch (GetTypeTag())
        {
        case ParameterType::Float:
            if (const ParameterDescription<float>* description = registry.FindFloat(id))
            {
                float value = 0.0f;
                // NaN and infinities compare false with the range, and are no value a user means.
                if (description->TextToValue(element, text, value) && std::isfinite(value) &&
                    (!description->HasRange() || (value >= description->min && value <= description->max)))
                {
                    element->SetParameterDeferred(id, value, true);
                    written = true;
                }
            }
            break;
        case ParameterType::Int:
            if (const ParameterDescription<std::int32_t>* description = registry.FindInt(id))
            {
                std::int32_t value = 0;
                if (description->TextToValue(element, text, value) &&
                    (!description->HasRange() || (value >= description->min && value <= description->max)))
                {
                    element->SetParameterDeferred(id, value, true);
                    written = true;
                }
            }
            break;
        case ParameterType::Bool:
            if (const ParameterDescription<bool>* description = registry.FindBool(id))
            {
                bool value = false;
                if (description->TextToValue(element, text, value))
                {
                    element->SetParameterDeferred(id, value, true);
                    written = true;
                }
            }
            break;
        case ParameterType::String:
            if (const ParameterDescription<String>* description = registry.FindString(id))
            {
                String value;
                // Strings have no range, so parsing is the only test.
                if (description->TextToValue(element, text, value))
                {
                    element->SetParameterDeferred(id, value, true);
                    written = true;
                }
            }
            break;
        default:
            break;
        }
    }
    if (written)
        return;
    // The refused text is still in the label at this point, so it is replaced by the parameter's
    // current value, or by the empty text when nothing is bound.
    if (element != nullptr)
        Refresh();
    else
        ShowEmptyText();
}
} // namespace vyr
