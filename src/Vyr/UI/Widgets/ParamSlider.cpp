/*
 * Carries values both ways between a slider and one bool, int or float parameter. ElementChanged
 * sets the range for the type; user changes pass through valueChanged into the element, while
 * engine changes end in ShowEngineValue, which sets the slider without notification so that
 * nothing is written back. A float's position is either a mapped fraction, shifted when its range
 * crosses zero, or an index into the tempo division table, so a sync change must run
 * UpdateFloatRange before the value is shown. BeginGesture and EndGesture bracket the user's
 * changes for listeners of the engine proxy.
 */
#include "Vyr/UI/Widgets/ParamSlider.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/ParameterUnit.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/UI/Widgets/ParamValueFormatter.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"
#include "Vyr/UI/Widgets/SimpleEditionSettingsPanel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vyr
{
namespace
{
// One tempo division: the text shown and its length in beats, a quarter note being 1 beat.
struct ParamSliderDivision
{
    const char* text;
    float beats;
};

// A row's index is the slider value in tempo division mode, so the order fixes what each position
// means. Lengths must fall from row to row, because SnapToTempoDivision takes the first that fits;
// hence 1/2 tri (4/3 beats) stands after 1/4 dot (1.5).
constexpr std::array<ParamSliderDivision, ParamSlider::kNumTempoDivisions> kParamSliderDivisions{{
    {"32x", 128.0f},       {"16x", 64.0f},       {"8x", 32.0f},          {"7x", 28.0f},        {"6x", 24.0f},
    {"5x", 20.0f},         {"4x", 16.0f},        {"3x", 12.0f},          {"2x", 8.0f},         {"1/1 dot", 6.0f},
    {"1/1", 4.0f},         {"1/2 dot", 3.0f},    {"1/1 tri", 8.0f / 3.0f}, {"1/2", 2.0f},      {"1/4 dot", 1.5f},
    {"1/2 tri", 4.0f / 3.0f}, {"1/4", 1.0f},     {"1/8 dot", 0.75f},     {"1/4 tri", 2.0f / 3.0f}, {"1/8", 0.5f},
    {"1/16 dot", 0.375f},  {"1/8 tri", 1.0f / 3.0f}, {"1/16", 0.25f},    {"1/32 dot", 0.1875f}, {"1/16 tri", 1.0f / 6.0f},
    {"1/32", 0.125f},      {"1/64 dot", 0.09375f}, {"1/32 tri", 1.0f / 12.0f}, {"1/64", 0.0625f}, {"1/64 tri", 1.0f / 24.0f},
}};

/** Rotary drags of an int range: 40 pixels a step, within these bounds. */
constexpr int kDragPixelsPerStep = 40;
constexpr int kMinDragSensitivity = 100;
constexpr int kMaxDragSensitivity = 250;
constexpr float kDefaultTempo = 120.0f;

const ParameterDescription<float>* FloatDescription(unsigned id)
{
    return ParameterRegistry::Instance().FindFloat(id);
}

bool IsPopupClick(const juce::ModifierKeys& mods)
{
    return IsPopupMenuClick(mods);
}

} // namespace

/** Deletes the settings panel when its modal state ends; holds the slider weakly. */
class ParamSlider::Callback : public juce::ModalComponentManager::Callback
{
  public:
    explicit Callback(ParamSlider& owner) : slider(&owner) {}
    // The slider may be gone when the modal state ends; the weak pointer is then null. Clearing
    // settingsPanel also lets OpenSettingsPanel open another, as it refuses while one is held.
    void modalStateFinished(int) override
    {
        if (ParamSlider* owner = slider.getComponent())
            owner->settingsPanel.reset();
    }

  private:
    juce::Component::SafePointer<ParamSlider> slider;
};

// Returns a reference to one shared factory, so assigning to it changes the panel for all sliders;
// with an empty factory OpenSettingsPanel opens nothing.
ParamSlider::PanelFactory& ParamSlider::GetPanelFactory()
{
    static PanelFactory factory = &SimpleEditionSettingsPanel::Create;
    return factory;
}

const char* ParamSlider::GetTempoDivisionText(int index)
{
    return index >= 0 && index < kNumTempoDivisions ? kParamSliderDivisions[static_cast<std::size_t>(index)].text
                                                    : "";
}

float ParamSlider::GetTempoDivisionBeats(int index)
{
    return index >= 0 && index < kNumTempoDivisions ? kParamSliderDivisions[static_cast<std::size_t>(index)].beats
                                                    : 0.0f;
}

// Rounds down to the longest division that fits: 1.1 beats gives index 16 (1/4, 1 beat), not 15
// (1/2 tri, 1.333). The added 0.0001 keeps a length such as 0.99999, short only through float
// rounding, on its own division. Lengths below the last row, zero included, give the last index.
int ParamSlider::SnapToTempoDivision(float beats)
{
    for (int index = 0; index < kNumTempoDivisions; ++index)
        if (kParamSliderDivisions[static_cast<std::size_t>(index)].beats <= beats + 0.0001f)
            return index;
    return kNumTempoDivisions - 1;
}

ParamSlider::ParamSlider(EngineProxy& proxy, int style)
    : Slider(static_cast<juce::Slider::SliderStyle>(style), true), SimpleElementParameterView(proxy)
{
    setName("ParamSlider");
    setEnabled(false);
}

ParamSlider::ParamSlider(EngineProxy& proxy, const String& path, unsigned id, int style) : ParamSlider(proxy, style)
{
    SetParameter(path, id);
}

ParamSlider::~ParamSlider()
{
    // A wheel gesture stays open until the mouse leaves: the host must still hear its end.
    EndGesture();
    // Closes a panel that is still open; its modal callback may run later and then finds no
    // slider.
    settingsPanel.reset();
}

// ---- Binding --------------------------------------------------------------------------------------------

bool ParamSlider::IsFloatWithTempoUnit() const
{
    if (ParameterRegistry::Instance().GetType(GetResolvedId()) != ParameterType::Float)
        return false;
    const ParameterDescription<float>* description = FloatDescription(GetResolvedId());
    return description != nullptr && IsTempoUnit(description->unit);
}

// The order matters: the gesture ends while the old binding stands, and the old sync parameter is
// unbound before the base class takes the new path and id, since GetPath() and
// IsFloatWithTempoUnit answer for the current binding.
void ParamSlider::SetParameter(const String& newPath, unsigned id)
{
    EndGesture();
    if (!GetPath().IsEmpty() && IsFloatWithTempoUnit())
        UnbindParameter(GetPath(), ProcessingElement::GetSyncToHostId());
    // Otherwise BoolParameterChanged would skip the new element's sync value as a repeat when it
    // equals the old one.
    syncState.reset();
    SimpleElementParameterView::SetParameter(newPath, id);
    if (ParameterRegistry::Instance().GetType(GetResolvedId()) != ParameterType::Float)
        return;
    const ParameterDescription<float>* description = FloatDescription(GetResolvedId());
    if (description == nullptr)
        return;
    if (getTooltip().isEmpty() && !description->helpText.IsEmpty())
        setTooltip(description->helpText.ToJuceString());
    if (IsTempoUnit(description->unit))
    {
        // The sync parameter is followed as well, and its present value is passed in at once
        // instead of waiting for its next change.
        BindParameter(GetPath(), ProcessingElement::GetSyncToHostId());
        if (GetElement() != nullptr)
        {
            ParameterChanged(GetPath(), *GetElement(), ProcessingElement::GetSyncToHostId());
            Refresh();
        }
    }
}

void ParamSlider::SetFormatter(ParamValueFormatter* newFormatter)
{
    formatter.reset(newFormatter);
    if (GetElement() != nullptr)
        Refresh();
}

void ParamSlider::SetValidator(ParamValueValidator* newValidator)
{
    validator.reset(newValidator);
}

// Sets the range before Refresh, because a JUCE slider limits a value to the range it has at that
// moment. With no element, or an element lacking this parameter in the expected type, control
// falls through to the disabled state at the end.
void ParamSlider::ElementChanged(const ElementChange& change)
{
    SimpleElementParameterView::ElementChanged(change);
    Element* element = GetElement();
    if (touching && element != gestureElement)
    {
        // The element the gesture began on may be gone: the gesture is dropped, not ended on another.
        touching = false;
        gestureElement = nullptr;
    }
    if (element != nullptr)
    {
        setEnabled(true);
        const unsigned id = GetResolvedId();
        switch (GetTypeTag())
        {
        case ParameterType::Bool:
            if (element->GetParameterInfo<bool>(id) != nullptr)
            {
                const ParameterDescription<bool>* description = ParameterRegistry::Instance().FindBool(id);
                deferred = description == nullptr || !description->HasFlag(ParameterFlag::immediate);
                offsetActive = false;
                setRange(0.0, 1.0, 1.0);
                Refresh();
                return;
            }
            break;
        case ParameterType::Int:
            if (element->GetParameterInfo<std::int32_t>(id) != nullptr)
            {
                UpdateIntRange();
                Refresh();
                return;
            }
            break;
        case ParameterType::Float:
            if (element->GetParameterInfo<float>(id) != nullptr)
            {
                UpdateFloatRange();
                Refresh();
                return;
            }
            break;
        default:
            break;
        }
    }
    setEnabled(false);
    // Rests at 0 if the range contains it, else at the minimum: -0.5 to 0.5 rests at 0, 1 to 8 at
    // 1.
    const double rest = getMinimum() > 0.0 || getMaximum() < 0.0 ? getMinimum() : 0.0;
    setValue(rest, juce::dontSendNotification);
}

void ParamSlider::UpdateIntRange()
{
    offsetActive = false;
    const ParameterDescription<std::int32_t>* description = ParameterRegistry::Instance().FindInt(GetResolvedId());
    if (description == nullptr)
        return;
    deferred = !description->HasFlag(ParameterFlag::immediate);
    if (description->max < description->min)
        return;
    setRange(description->min, description->max, 1.0);
    const SliderStyle style = getSliderStyle();
    // JUCE takes the sensitivity as the pixels for the full range: 0 to 3 gives 120, 0 to 1 gives
    // 40 raised to 100, and 0 to 10 gives 400 cut to 250.
    if (style == RotaryHorizontalDrag || style == RotaryVerticalDrag)
        setMouseDragSensitivity(std::clamp(kDragPixelsPerStep * (description->max - description->min),
                                           kMinDragSensitivity, kMaxDragSensitivity));
}

// Picks division indexes, a range shifted around zero, or plain 0 to 1. offsetActive is cleared
// first, so that no early return leaves an old offset for MapToValue and MapFromValue to apply.
void ParamSlider::UpdateFloatRange()
{
    offsetActive = false;
    const ParameterDescription<float>* description = FloatDescription(GetResolvedId());
    if (description == nullptr)
        return;
    deferred = !description->HasFlag(ParameterFlag::immediate);
    if (IsInTempoDivisionMode())
    {
        setRange(description->firstDivision, description->lastDivision, 1.0);
        return;
    }
    if (description->min > description->max)
        return;
    if (description->min < 0.0f && description->max > 0.0f)
    {
        // Shifts the range so that position 0 is the value 0. If -10 to 30 maps linearly, zero
        // lies at 0.25 and the slider runs from -0.25 to 0.75.
        offsetActive = true;
        offset = 0.0f;
        description->MapFromValue(GetElement(), offset);
        setRange(-offset, 1.0 - offset, 0.0);
        return;
    }
    setRange(0.0, 1.0, 0.0);
}

bool ParamSlider::SetFilmstripImage(const juce::Image& image, std::optional<int> frames, std::optional<int> orientation)
{
    // UpdateIntRange chooses the drag sensitivity by the current slider style, so an int binding
    // runs it again once an image is accepted.
    const bool accepted = Slider::SetFilmstripImage(image, frames, orientation);
    if (accepted && GetElement() != nullptr && GetTypeTag() == ParameterType::Int)
        UpdateIntRange();
    return accepted;
}

// Reverses MapFromValue: the offset is added before the description's mapping here and subtracted
// after it there. In a linear -10 to 30 range, position 0.25 becomes 0.5 and then 10.
float ParamSlider::MapToValue(float position) const
{
    float value = position + (offsetActive ? offset : 0.0f);
    if (const ParameterDescription<float>* description = FloatDescription(GetResolvedId()))
        description->MapToValue(GetElement(), value);
    return value;
}

float ParamSlider::MapFromValue(float value) const
{
    float position = value;
    if (const ParameterDescription<float>* description = FloatDescription(GetResolvedId()))
        description->MapFromValue(GetElement(), position);
    return position - (offsetActive ? offset : 0.0f);
}

// ---- Writing --------------------------------------------------------------------------------------------

void ParamSlider::valueChanged()
{
    // Reached when a value is set with notification, as by a drag or ResetToDefault; the silent
    // setValue calls in ElementChanged and ShowEngineValue write nothing.
    Slider::valueChanged();
    Element* element = GetElement();
    if (element == nullptr)
        return;
    const double v = getValue();
    const unsigned id = GetResolvedId();
    switch (GetTypeTag())
    {
    case ParameterType::Bool:
        element->SetParameterDeferred(id, v != 0.0, deferred);
        break;
    case ParameterType::Int:
        element->SetParameterDeferred(id, static_cast<std::int32_t>(v), deferred);
        break;
    case ParameterType::Float:
        if (IsInTempoDivisionMode())
            element->SetParameterDeferred(id, GetTempoDivisionBeats(static_cast<int>(v)), deferred);
        else
            element->SetParameterDeferred(id, MapToValue(static_cast<float>(v)), deferred);
        break;
    default:
        break;
    }
}

juce::String ParamSlider::getTextFromValue(double v)
{
    Element* element = GetElement();
    if (element == nullptr)
        return {};
    ParameterRegistry& registry = ParameterRegistry::Instance();
    const unsigned id = GetResolvedId();
    switch (GetTypeTag())
    {
    case ParameterType::Bool:
        if (formatter != nullptr)
            return formatter->ValueToText(element, v != 0.0).ToJuceString();
        if (const ParameterDescription<bool>* description = registry.FindBool(id))
            return description->ValueToText(element, v != 0.0).ToJuceString();
        return {};
    case ParameterType::Int:
        if (formatter != nullptr)
            return (formatter->ValueToText(element, static_cast<int>(v))).ToJuceString();
        if (const ParameterDescription<std::int32_t>* description = registry.FindInt(id))
            return (description->ValueToText(element, static_cast<std::int32_t>(v))).ToJuceString();
        return {};
    case ParameterType::Float:
    {
        // Divisions are handled before the formatter, which therefore gets only mapped parameter
        // values here, not table indexes.
        if (IsInTempoDivisionMode())
            return GetTempoDivisionText(static_cast<int>(v));
        const float x = MapToValue(static_cast<float>(v));
        if (formatter != nullptr)
            return formatter->ValueToText(element, x).ToJuceString();
        if (const ParameterDescription<float>* description = FloatDescription(id))
            return description->ValueToText(element, x).ToJuceString();
        return {};
    }
    default:
        return {};
    }
}

// Text that does not parse gives back the current value, so a typing error leaves the slider where
// it is. An installed formatter alone decides; the description is not tried after it refuses.
double ParamSlider::getValueFromText(const juce::String& juceText)
{
    Element* element = GetElement();
    if (element == nullptr)
        return 0.0;
    const double current = getValue();
    const String text(juceText.toRawUTF8());
    ParameterRegistry& registry = ParameterRegistry::Instance();
    const unsigned id = GetResolvedId();
    switch (GetTypeTag())
    {
    case ParameterType::Bool:
    {
        bool parsed = false;
        const ParameterDescription<bool>* description = registry.FindBool(id);
        const bool ok = formatter != nullptr ? formatter->TextToValue(element, text, parsed)
                        : description != nullptr ? description->TextToValue(element, text, parsed)
                                                 : false;
        return ok ? (parsed ? 1.0 : 0.0) : current;
    }
    case ParameterType::Int:
    {
        int parsed = 0;
        const ParameterDescription<std::int32_t>* description = registry.FindInt(id);
        std::int32_t fromDescription = 0;
        bool ok = false;
        if (formatter != nullptr)
            ok = formatter->TextToValue(element, text, parsed);
        else if (description != nullptr && description->TextToValue(element, text, fromDescription))
        {
            ok = true;
            parsed = fromDescription;
        }
        // Refused, not clamped: in a range of 0 to 10, typing 12 keeps the current value.
        if (!ok || parsed < getMinimum() || parsed > getMaximum())
            return current;
        return parsed;
    }
    case ParameterType::Float:
    {
        float parsed = 0.0f;
        const ParameterDescription<float>* description = FloatDescription(id);
        const bool ok = formatter != nullptr ? formatter->TextToValue(element, text, parsed)
                        : description != nullptr ? description->TextToValue(element, text, parsed)
                                                 : false;
        if (!ok)
            return current;
        if (IsInTempoDivisionMode())
            return parsed;
        if (description != nullptr && description->HasRange() &&
            (parsed < description->min || parsed > description->max))
            return current;
        return MapFromValue(parsed);
    }
    default:
        return current;
    }
}

// Lets the validator change a value before the slider takes it. It works on parameter values, so a
// float passes through MapToValue before it and MapFromValue after it. JUCE's own snapping applies
// only without a validator or an element.
double ParamSlider::snapValue(double attempted, DragMode dragMode)
{
    Element* element = GetElement();
    if (validator == nullptr || element == nullptr)
        return juce::Slider::snapValue(attempted, dragMode);
    switch (GetTypeTag())
    {
    case ParameterType::Bool:
    {
        bool value = attempted != 0.0;
        validator->Validate(element, value);
        return value ? 1.0 : 0.0;
    }
    case ParameterType::Int:
    {
        int value = static_cast<int>(attempted);
        validator->Validate(element, value);
        return value;
    }
    case ParameterType::Float:
    {
        float value = MapToValue(static_cast<float>(attempted));
        validator->Validate(element, value);
        return MapFromValue(value);
    }
    default:
        return juce::Slider::snapValue(attempted, dragMode);
    }
}

// ---- Following the engine -------------------------------------------------------------------------------

void ParamSlider::ShowEngineValue(double value)
{
    setValue(value, juce::dontSendNotification);
    // Made from getValue(), not the argument, because the slider may have limited or snapped what
    // it was given.
    if (juce::Label* label = GetLabel())
        label->setText(getTextFromValue(getValue()), juce::dontSendNotification);
    UpdatePopup();
}

void ParamSlider::FloatParameterChanged(const ParameterChange<float>& change)
{
    // While the button is held the user's drag wins over engine changes.
    if (isMouseButtonDown(false))
        return;
    lastValue = change.value;
    // The float change can arrive before the sync change that goes with it. Reading the flag here
    // sets the right range in time; BoolParameterChanged then finds syncState equal and returns,
    // so the value is not converted again.
    if (syncState.has_value() && GetElement() != nullptr)
    {
        const bool synced = GetElement()->GetParameter<bool>(ProcessingElement::GetSyncToHostId());
        if (synced != *syncState)
        {
            syncState = synced;
            UpdateFloatRange();
        }
    }
    ShowEngineValue(IsInTempoDivisionMode() ? SnapToTempoDivision(change.value) : MapFromValue(change.value));
}

void ParamSlider::IntParameterChanged(const ParameterChange<int>& change)
{
    if (isMouseButtonDown(false))
        return;
    ShowEngineValue(change.value);
}

// The value must still be in the unit of the mode being left: seconds, milliseconds or hertz when
// sync goes on, beats when it goes off. At 120 beats per minute, 0.5 seconds becomes 0.5 * 120 /
// 60 = 1 beat, and 1 beat becomes 1 / 2 = 0.5 seconds.
float ParamSlider::ConvertForHostSync(EngineProxy& proxy, unsigned id, float value, bool syncOn)
{
    float v = value;
    float tempo = kDefaultTempo;
    if (auto* engine = dynamic_cast<Engine*>(proxy.getElement(String("/"), false)))
        tempo = engine->GetTempo();
    const ParameterDescription<float>* description = FloatDescription(id);
    // Zero is returned as it is, which also keeps the hertz case from dividing by it.
    if (description == nullptr || v == 0.0f)
        return v;
    float beats = v;
    float unitValue = v;
    switch (description->unit)
    {
    case ParameterUnit::SyncSeconds:
        beats = v * tempo / 60.0f;
        unitValue = v / (tempo / 60.0f);
        break;
    case ParameterUnit::SyncMilliSeconds:
        beats = v * tempo / 60000.0f;
        unitValue = v / (tempo / 60000.0f);
        break;
    case ParameterUnit::SyncHertz:
        // One formula serves both ways: at 120 beats per minute, 4 Hz is 0.5 beats and 0.5 beats
        // is 4 Hz.
        beats = unitValue = (tempo / 60.0f) / v;
        break;
    default:
        return v;
    }
    return syncOn ? GetTempoDivisionBeats(SnapToTempoDivision(beats))
                  : std::clamp(unitValue, description->min, description->max);
}

void ParamSlider::BoolParameterChanged(const ParameterChange<bool>& change)
{
    const unsigned syncId = ProcessingElement::GetSyncToHostId();
    if (change.id == syncId && syncId != GetResolvedId())
    {
        if (syncState.has_value() && *syncState == change.value)
            return;
        syncState = change.value;
        // lastValue is still in the old unit, so it is converted first; the range follows, and the
        // value is shown last, as the old range could limit it. The result is only displayed, not
        // written to the element.
        const float v = ConvertForHostSync(GetEngineProxy(), GetResolvedId(), lastValue, change.value);
        UpdateFloatRange();
        FloatParameterChanged(ParameterChange<float>{GetPath(), GetResolvedId(), v, 0});
        return;
    }
    if (change.id == GetResolvedId() && !isMouseButtonDown(false))
        ShowEngineValue(change.value ? 1.0 : 0.0);
}

// ---- Gestures and the mouse -----------------------------------------------------------------------------

void ParamSlider::BeginGesture()
{
    // Gestures do not nest: a press after a wheel move joins the open one, which ends once.
    // Element and id are stored so that the end names what the begin named, even if the binding
    // has changed.
    if (touching || GetElement() == nullptr)
        return;
    touching = true;
    gestureElement = GetElement();
    gestureId = GetResolvedId();
    GetEngineProxy().ParameterGestureBegin.Emit(*gestureElement, gestureId);
}

void ParamSlider::EndGesture()
{
    if (!touching)
        return;
    // Cleared before the signal goes out, so a listener that calls back into EndGesture finds
    // nothing to end.
    touching = false;
    Element* element = gestureElement;
    gestureElement = nullptr;
    if (element != nullptr)
        GetEngineProxy().ParameterGestureEnd.Emit(*element, gestureId);
}

void ParamSlider::ResetToDefault()
{
    Element* element = GetElement();
    if (element == nullptr)
        return;
    // A gesture already open, such as one from the wheel, is left open; only one begun here is
    // closed here.
    const bool wasTouching = touching;
    BeginGesture();
    ParameterRegistry& registry = ParameterRegistry::Instance();
    std::optional<double> target;
    switch (GetTypeTag())
    {
    case ParameterType::Bool:
        if (const ParameterDescription<bool>* description = registry.FindBool(GetResolvedId()))
            target = description->defaultValue ? 1.0 : 0.0;
        break;
    case ParameterType::Int:
        if (const ParameterDescription<std::int32_t>* description = registry.FindInt(GetResolvedId()))
            target = description->defaultValue;
        break;
    case ParameterType::Float:
        // The division target is already a slider position; resetValue and the description's
        // default are parameter values and need mapping.
        if (IsInTempoDivisionMode())
            target = kWholeNoteDivision;
        else if (const ParameterDescription<float>* description = FloatDescription(GetResolvedId()))
            target = MapFromValue(resetValue.value_or(description->defaultValue));
        break;
    default:
        break;
    }
    // Synchronous, so that valueChanged writes between the gesture's begin and end; an
    // asynchronous notification would come after EndGesture.
    if (target.has_value())
        setValue(*target, juce::sendNotificationSync);
    if (!wasTouching)
        EndGesture();
}

// Alt with a plain click resets, a plain click begins a gesture and a drag, and a popup click asks
// for a panel, the modulation one with Alt. If both panels are disallowed, the popup click goes to
// the base slider.
void ParamSlider::mouseDown(const juce::MouseEvent& event)
{
    const juce::ModifierKeys& mods = event.mods;
    if (mods.isAltDown() && !IsPopupClick(mods))
    {
        ResetToDefault();
        return;
    }
    if (!IsPopupClick(mods))
    {
        BeginGesture();
        Slider::mouseDown(event);
        return;
    }
    if (!modulationPanelAllowed && !controlPanelAllowed)
    {
        Slider::mouseDown(event);
        return;
    }
    OpenSettingsPanel(mods.isAltDown());
}

void ParamSlider::OpenSettingsPanel(bool modulation)
{
    if (GetElement() == nullptr || settingsPanel != nullptr || GetPath().IsEmpty())
        return;
    if (modulation ? !modulationPanelAllowed : !controlPanelAllowed)
        return;
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    const unsigned id = GetResolvedId();
    const ParameterDescriptionBase* description = nullptr;
    switch (GetTypeTag())
    {
    case ParameterType::Bool:
        description = registry.FindBool(id);
        break;
    case ParameterType::Int:
        description = registry.FindInt(id);
        break;
    case ParameterType::Float:
        description = registry.FindFloat(id);
        break;
    default:
        break;
    }
    if (description != nullptr && !description->IsModulatable())
        return;
    PanelFactory& factory = GetPanelFactory();
    if (!factory)
        return;
    settingsPanel = factory(GetEngineProxy(), GetPath(), id, modulation, hostAutomationOffered);
    if (settingsPanel == nullptr)
        return;
    juce::Component* top = getTopLevelComponent();
    // Added before it is centred, because centreWithSize works from the parent's area.
    top->addAndMakeVisible(*settingsPanel);
    settingsPanel->centreWithSize(settingsPanel->getWidth(), settingsPanel->getHeight());
    // The last false keeps JUCE from deleting the panel, which settingsPanel owns; the callback
    // object passes to JUCE.
    settingsPanel->enterModalState(true, new Callback(*this), false);
    settingsPanel->toFront(false);
}

void ParamSlider::mouseDrag(const juce::MouseEvent& event)
{
    // After an Alt reset or a panel click the base slider saw no mouseDown, so it gets no drag
    // either. Pressing Alt during a drag pauses it.
    if (event.mods.isAltDown() || IsPopupClick(event.mods))
        return;
    juce::Slider::mouseDrag(event);
}

void ParamSlider::mouseUp(const juce::MouseEvent& event)
{
    // Done whatever the modifiers are, since Alt may have been pressed during the drag and the
    // gesture must still end.
    EndGesture();
    if (!event.mods.isAltDown() && !IsPopupClick(event.mods))
        Slider::mouseUp(event);
}

void ParamSlider::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The wheel has no end event: the first move opens a gesture, later ones join it, and
    // mouseExit or a mouse release closes it.
    if (!isMouseButtonDown(false))
        BeginGesture();
    juce::Slider::mouseWheelMove(event, wheel);
}

void ParamSlider::mouseExit(const juce::MouseEvent& event)
{
    // A drag can leave the slider with the button down; its gesture lasts until mouseUp.
    if (!isMouseButtonDown(false))
        EndGesture();
    Slider::mouseExit(event);
}
} // namespace vyr
