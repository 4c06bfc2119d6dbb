/*
 * Shows an engine parameter as a toggle state and writes clicks back to it. ElementChanged enables
 * the button once an element is bound and picks the deferred flag that clicked later uses. Engine
 * values arrive in the typed handlers, which compare them with the on value and set the toggle
 * silently. A press opens a gesture in mouseDown, and mouseUp closes it only after the base class
 * has handled the release, so the write falls in between.
 */
#include "Vyr/UI/Widgets/ParamButton.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"
#include "Vyr/UI/Widgets/SettingsPanelHost.h"

namespace vyr
{
ParamButton::ParamButton(EngineProxy& proxy, const juce::String& name, const ValuePair& pair)
    : Button(name, {}), SimpleElementParameterView(proxy), values(pair)
{
    // The base class flips the toggle before it calls clicked, so clicked reads the new state.
    setClickingTogglesState(true);
    setName("ParamButton");
    setEnabled(false);
}

ParamButton::ParamButton(EngineProxy& proxy) : ParamButton(proxy, juce::String(), ValuePair{}) {}

ParamButton::ParamButton(EngineProxy& proxy, const String& path, unsigned id) : ParamButton(proxy)
{
    SetParameter(path, id);
}

// The pair is stored in all three types because the parameter's type is known only once it is
// bound: 0 and 2 become false and true, 0 and 2, 0.0 and 2.0.
ParamButton::ParamButton(EngineProxy& proxy, const String& path, unsigned id, int offValue, int onValue)
    : ParamButton(proxy, juce::String(),
                  ValuePair{offValue != 0, onValue != 0, offValue, onValue, static_cast<float>(offValue),
                            static_cast<float>(onValue)})
{
    SetParameter(path, id);
}

// The int pair drops the fraction: an on value of 2.5 is stored as int 2 and bool true.
ParamButton::ParamButton(EngineProxy& proxy, const String& path, unsigned id, float offValue, float onValue)
    : ParamButton(proxy, juce::String("ParamButton"),
                  ValuePair{offValue != 0.0f, onValue != 0.0f, static_cast<int>(offValue),
                            static_cast<int>(onValue), offValue, onValue})
{
    SetParameter(path, id);
}

ParamButton::~ParamButton()
{
    // Closes a gesture that is still open when the button goes away in mid-press. The stored
    // pointer is compared with the bound element before it is dereferenced, as it may be stale.
    if (gestureOpen && gestureElement != nullptr && GetElement() == gestureElement)
        GetEngineProxy().ParameterGestureEnd.Emit(*gestureElement, gestureId);
    settingsPanel.reset();
}

void ParamButton::SetAlwaysVisible(bool flag)
{
    alwaysVisible = flag;
    // While an element is bound the flag is only stored; it next matters in ElementChanged.
    if (GetElement() == nullptr)
        setVisible(flag);
}

void ParamButton::ElementChanged(const ElementChange& change)
{
    SimpleElementParameterView::ElementChanged(change);
    if (GetElement() == nullptr)
    {
        if (!alwaysVisible)
            setVisible(false);
        setEnabled(false);
        return;
    }
    setEnabled(true);
    if (!alwaysVisible)
        setVisible(true);
    if (const ParameterDescriptionBase* description = FindValueDescription(GetResolvedId(), GetTypeTag()))
    {
        // A tooltip that is already there stays, whether an owner or an earlier binding set it.
        if (getTooltip().isEmpty())
            setTooltip(description->displayName.ToJuceString());
        deferred = !description->HasFlag(ParameterFlag::immediate);
    }
    // Applied after the description's flag so that the override wins.
    if (deferredOverride.has_value())
        deferred = *deferredOverride;
    Refresh();
}

void ParamButton::ShowValue(bool on)
{
    // A change shown during a press would alter the state that the release is about to toggle. The
    // value is dropped, not kept for later.
    if (isMouseButtonDown(false))
        return;
    // Without a notification clicked does not run, so a value coming from the engine is not
    // written back to it.
    setToggleState(on, juce::dontSendNotification);
}

void ParamButton::BoolParameterChanged(const ParameterChange<bool>& change)
{
    ShowValue(change.value == values.boolOn);
}

void ParamButton::IntParameterChanged(const ParameterChange<int>& change)
{
    ShowValue(change.value == values.intOn);
}

void ParamButton::FloatParameterChanged(const ParameterChange<float>& change)
{
    // The comparison is exact, and anything but the on value counts as off: with an on value of
    // 1.0, 0.99 shows as off.
    ShowValue(change.value == values.floatOn);
}

void ParamButton::clicked()
{
    Element* element = GetElement();
    if (element == nullptr)
        return;
    const bool on = getToggleState();
    const unsigned id = GetResolvedId();
    switch (GetTypeTag())
    {
    case ParameterType::Float:
        element->SetParameterDeferred(id, on ? values.floatOn : values.floatOff, deferred);
        break;
    case ParameterType::Int:
        element->SetParameterDeferred(id, static_cast<std::int32_t>(on ? values.intOn : values.intOff),
                                      deferred);
        break;
    case ParameterType::Bool:
        element->SetParameterDeferred(id, on ? values.boolOn : values.boolOff, deferred);
        break;
    default:
        break;
    }
}

void ParamButton::mouseDown(const juce::MouseEvent& event)
{
    // Returns before the base class sees the press, so a popup-menu click opens no gesture.
    if (IsPopupMenuClick(event.mods))
    {
        if (GetElement() != nullptr)
            OpenSettingsPanel(*this, settingsPanel, GetEngineProxy(), GetPath(), GetResolvedId(),
                              GetTypeTag(), event.mods.isAltDown(), true);
        return;
    }
    // The gestureOpen test keeps a second press before the release from emitting another begin.
    if (Element* element = GetElement(); element != nullptr && !gestureOpen)
    {
        GetEngineProxy().ParameterGestureBegin.Emit(*element, GetResolvedId());
        gestureOpen = true;
        gestureElement = element;
        gestureId = GetResolvedId();
    }
    Button::mouseDown(event);
}

void ParamButton::mouseUp(const juce::MouseEvent& event)
{
    // The click, and with it the write in clicked, happens inside this call, so the gesture's end
    // has to come after it.
    Button::mouseUp(event);
    if (gestureOpen)
    {
        // Cleared before the signal goes out, so that a mouseUp reached from a listener cannot
        // emit a second end.
        gestureOpen = false;
        // A gesture ends on what it began on, and only while that element is still bound (alive).
        if (gestureElement != nullptr && GetElement() == gestureElement)
            GetEngineProxy().ParameterGestureEnd.Emit(*gestureElement, gestureId);
        gestureElement = nullptr;
    }
}

void ParamButton::paintOverChildren(juce::Graphics& g)
{
    if (!isEnabled() && dimWhenDisabled)
        g.fillAll(juce::Colours::grey.withAlpha(0.5f));
}
} // namespace vyr
