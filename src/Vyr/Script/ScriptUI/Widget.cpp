/*
 * Keeps a script widget's state and carries its changes to the view. Property setters store the
 * new value and, where the view has to follow, queue a small entry naming what changed;
 * ApplyToComponent reads the current fields when that entry is applied. Some properties have an
 * update kind of their own, while others share the full update, which updatePending keeps from
 * being queued again while one is waiting. Changes made in the view return through
 * SyncFromComponent, whose comparisons stop values that already match from being queued.
 */
#include "Vyr/Script/ScriptUI/Widget.h"

#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"

#include <lua.hpp>

namespace vyr::ScriptUI
{
Widget::Widget(const String& widgetName) : name(widgetName), tooltip(widgetName)
{
    ColourList reserved;
    reserved.reserve(kReservedColours);
    colours.Set(std::move(reserved));
}

Widget::~Widget() = default;

String Widget::GetLabelText() const
{
    const String shown = GetDisplayName();
    return shown.IsEmpty() ? name : shown;
}

// ---- Queueing ---------------------------------------------------------------------------------------------

bool Widget::IsViewShown() const noexcept
{
    const UIManager* ui = widgetManager != nullptr ? widgetManager->GetUIManager() : nullptr;
    return ui != nullptr && ui->IsViewAttached();
}

void Widget::Queue(std::int32_t kind, std::int32_t extra, double number)
{
    // An entry dropped here loses nothing: callers store the field first, and the next build reads
    // all fields. A true answer also proves that the widget manager and UI manager used below are
    // not null.
    if (!IsViewShown())
        return;
    widgetManager->GetUIManager()->PushUpdate(UpdateEntry{kind, this, extra, number});
}

void Widget::QueueUpdate()
{
    // The exchange lets only the first caller through. If a script changes the tooltip, the
    // enabled state and the label in a row, the first call sees false and queues an entry; the
    // other two see true and return, and the single update applies all three.
    if (updatePending.exchange(true, std::memory_order_acq_rel))
        return;
    // Without a view the flag stays set: the next build applies the widget in full and clears it.
    Queue(kFullUpdate);
}

// ---- Setters
// ------------------------------------------------------------------------------------------------

namespace
{
bool SameText(const String& a, const String& b)
{
    return a.View() == b.View();
}
} // namespace

void Widget::SetTooltip(const String& text)
{
    if (SameText(*tooltip.Get(), text))
        return;
    tooltip.Set(text);
    QueueUpdate();
}

void Widget::SetDisplayName(const String& text)
{
    if (SameText(*displayName.Get(), text))
        return;
    displayName.Set(text);
    Queue(kDisplayNameUpdate);
    // Runs after the name is stored, so an override that reads it gets the new text.
    DisplayNameChanged();
}

void Widget::SetDisplayText(const String& text)
{
    if (SameText(*displayText.Get(), text))
        return;
    displayText.Set(text);
    Queue(kDisplayTextUpdate);
}

void Widget::SetX(int value)
{
    if (GetX() == value)
        return;
    x.store(value, std::memory_order_relaxed);
    Queue(kPositionUpdate);
}

void Widget::SetY(int value)
{
    if (GetY() == value)
        return;
    y.store(value, std::memory_order_relaxed);
    Queue(kPositionUpdate);
}

void Widget::SetPosition(int newX, int newY)
{
    if (GetX() == newX && GetY() == newY)
        return;
    x.store(newX, std::memory_order_relaxed);
    y.store(newY, std::memory_order_relaxed);
    Queue(kPositionUpdate);
}

void Widget::SetWidth(int value)
{
    if (GetWidth() == value)
        return;
    width.store(value, std::memory_order_relaxed);
    // The hook comes after the store, so overrides see the new size. Setters that change both
    // dimensions store both first and call it once.
    SizeChanged();
    Queue(kSizeUpdate);
}

void Widget::SetHeight(int value)
{
    if (GetHeight() == value)
        return;
    height.store(value, std::memory_order_relaxed);
    SizeChanged();
    Queue(kSizeUpdate);
}

void Widget::SetSize(int newWidth, int newHeight)
{
    if (GetWidth() == newWidth && GetHeight() == newHeight)
        return;
    width.store(newWidth, std::memory_order_relaxed);
    height.store(newHeight, std::memory_order_relaxed);
    SizeChanged();
    Queue(kSizeUpdate);
}

void Widget::SetBounds(int newX, int newY, int newWidth, int newHeight)
{
    if (GetX() == newX && GetY() == newY && GetWidth() == newWidth && GetHeight() == newHeight)
        return;
    x.store(newX, std::memory_order_relaxed);
    y.store(newY, std::memory_order_relaxed);
    width.store(newWidth, std::memory_order_relaxed);
    height.store(newHeight, std::memory_order_relaxed);
    // Reached when any of the four values differs, so a pure move, say x from 0 to 10, also calls
    // SizeChanged and queues both entries.
    SizeChanged();
    Queue(kPositionUpdate);
    Queue(kSizeUpdate);
}

void Widget::SetSizeFromView(int newWidth, int newHeight) noexcept
{
    // The size comes from the view here, so nothing is queued back to it, and SizeChanged is not
    // called.
    width.store(newWidth, std::memory_order_relaxed);
    height.store(newHeight, std::memory_order_relaxed);
}

void Widget::SetVisible(bool value)
{
    if (IsVisible() == value)
        return;
    visible.store(value, std::memory_order_relaxed);
    Queue(kVisibleUpdate);
}

void Widget::SetInterceptsMouseClicks(bool value)
{
    if (GetInterceptsMouseClicks() == value)
        return;
    interceptsClicks.store(value, std::memory_order_relaxed);
    Queue(kInterceptsClicksUpdate);
}

void Widget::SetEnabled(bool value)
{
    if (IsEnabled() == value)
        return;
    enabled.store(value, std::memory_order_relaxed);
    QueueUpdate();
}

void Widget::SetShowLabel(bool value)
{
    if (GetShowLabel() == value)
        return;
    showLabel.store(value, std::memory_order_relaxed);
    QueueUpdate();
}

void Widget::SetAlpha(float value)
{
    if (GetAlpha() == value)
        return;
    alpha.store(value, std::memory_order_relaxed);
    Queue(kAlphaUpdate);
}

void Widget::SetPersistent(bool value)
{
    if (persistent == value)
        return;
    // Nothing is queued, since the view does not show this flag; the hook runs after the store so
    // that it can read the new value.
    persistent = value;
    UpdatePersistence();
}

void Widget::SetColour(std::int32_t colourId, const String& text)
{
    // The list is copied, changed and published whole, because the message thread may be walking
    // the old one; its shared pointer keeps that list alive. The text is stored unparsed and read
    // by ParseColour when applied.
    ColourList next = *colours.Get();
    bool found = false;
    for (ColourEntry& entry : next)
        if (entry.first == colourId)
        {
            entry.second = text;
            found = true;
            break;
        }
    if (!found)
        next.emplace_back(colourId, text);
    colours.Set(std::move(next));
    Queue(kColourUpdate);
}

String Widget::GetColour(std::int32_t colourId) const
{
    // The copy is held: a range over a temporary's pointee would outlive it.
    const std::shared_ptr<const ColourList> current = colours.Get();
    for (const ColourEntry& entry : *current)
        if (entry.first == colourId)
            return entry.second;
    return String("");
}

// ---- Lua callback
// ------------------------------------------------------------------------------------------

void Widget::SetChanged(lua_State* state, int stackIndex)
{
    changed.Set(state, stackIndex);
}

void Widget::PushChanged(lua_State* state) const
{
    changed.Push(state);
}

void Widget::CallChangedWith(const int* index, const int* modifierFlags)
{
    // The count must match what the lambda pushes: one value if either pointer is set, none
    // otherwise. With both set, only the index is passed.
    const int extra = index != nullptr || modifierFlags != nullptr ? 1 : 0;
    changed.Call(*this, extra,
                 [&](lua_State* state)
                 {
                     if (index != nullptr)
                         lua_pushinteger(state, *index);
                     else if (modifierFlags != nullptr)
                         lua::PushCopy(state, juce::ModifierKeys(*modifierFlags));
                 });
}

// ---- Message handling (script's thread) -------------------------------------------------------------------

void Widget::SyncFromComponent(const ComponentMessage& message)
{
    // These setters return early on equal values, so a message that only repeats the stored state
    // sends nothing back to the view.
    SetBounds(message.x, message.y, message.width, message.height);
    if (message.enabled != IsEnabled())
    {
        enabled.store(message.enabled, std::memory_order_relaxed);
        QueueUpdate();
    }
    SetVisible(message.visible);
    SetInterceptsMouseClicks(message.interceptsClicks);
    if (message.labelVisible != GetShowLabel())
    {
        showLabel.store(message.labelVisible, std::memory_order_relaxed);
        QueueUpdate();
    }
}

std::shared_ptr<WidgetWrapper> Widget::CreateComponent(EngineProxy&, const String&)
{
    // A plain widget has no view of its own; widgets that have one override this.
    return nullptr;
}

// ---- View (message thread)
// ----------------------------------------------------------------------------------

void Widget::ApplyToComponent(WidgetWrapper& wrapper, const UpdateEntry& entry)
{
    switch (entry.kind)
    {
    case kAlphaUpdate:
        wrapper.setAlpha(GetAlpha());
        return;
    case kVisibleUpdate:
        wrapper.setVisible(IsVisible());
        return;
    case kInterceptsClicksUpdate:
        // The first argument keeps the wrapper itself from taking clicks; the flag decides only
        // whether its children do. Clicks on an empty part of the wrapper reach what lies behind
        // it.
        wrapper.setInterceptsMouseClicks(false, GetInterceptsMouseClicks());
        return;
    case kColourUpdate:
        // Text that does not parse is skipped here and leaves the component's colour as it was,
        // whereas the full update below removes the colour, so that the look-and-feel's applies
        // again.
        if (juce::Component* content = wrapper.GetContent())
        {
            const std::shared_ptr<const ColourList> current = GetColours();
            for (const ColourEntry& colour : *current)
                if (const auto parsed = ParseColour(colour.second))
                    content->setColour(colour.first, *parsed);
            content->repaint();
        }
        return;
    case kSizeUpdate:
        wrapper.setSize(GetWidth(), GetHeight());
        return;
    case kPositionUpdate:
        wrapper.setTopLeftPosition(GetX(), GetY());
        return;
    case kDisplayNameUpdate:
        wrapper.SetLabelText(GetLabelText());
        return;
    case kDisplayTextUpdate:
        wrapper.SetDisplayText(GetDisplayText());
        return;
    // Every kind without a case above, including kinds handled by subclasses, goes on to the full
    // update.
    default:
        break;
    }

    // Cleared before any field is read: a change made meanwhile queues a new full update.
    updatePending.exchange(false, std::memory_order_seq_cst);
    wrapper.setBounds(GetX(), GetY(), GetWidth(), GetHeight());
    wrapper.setEnabled(IsEnabled());
    wrapper.setVisible(IsVisible());
    wrapper.setInterceptsMouseClicks(false, GetInterceptsMouseClicks());
    wrapper.setAlpha(GetAlpha());
    if (juce::Component* content = wrapper.GetContent())
    {
        if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*>(content))
            tooltipClient->setTooltip(GetTooltip().ToJuceString());
        const std::shared_ptr<const ColourList> current = GetColours();
        for (const ColourEntry& colour : *current)
        {
            if (const auto parsed = ParseColour(colour.second))
                content->setColour(colour.first, *parsed);
            else
                content->removeColour(colour.first);
        }
    }
    wrapper.SetDisplayText(GetDisplayText());
    // JUCE calls resized from setBounds only when the size changes, so a label switched on or off
    // at the same size needs the explicit call to be laid out.
    if (wrapper.IsLabelVisible() != GetShowLabel())
    {
        wrapper.SetLabelVisible(GetShowLabel());
        wrapper.resized();
    }
}

// ---- Helpers
// ------------------------------------------------------------------------------------------------

String Widget::EscapeName(const String& text)
{
    // Replacements run in sequence: "Gain (dB)/L" becomes "Gain__x0028_dB_x0029__L". The result
    // cannot be turned back, and names may collide: "a b" and "a/b" both give "a_b".
    juce::String escaped = text.ToJuceString();
    escaped = escaped.replace(" ", "_").replace("/", "_").replace("<", "_").replace(">", "_");
    escaped = escaped.replace("(", "_x0028_").replace(")", "_x0029_");
    return String(escaped);
}

std::optional<juce::Colour> Widget::ParseColour(const String& text)
{
    juce::String digits = text.ToJuceString();
    if (digits.startsWithChar('#'))
        digits = digits.substring(1);
    digits = digits.toLowerCase();
    // Other lengths are not hex colours: "#abc" has three digits and falls through to the name
    // lookup.
    if ((digits.length() == 6 || digits.length() == 8) && digits.containsOnly("0123456789abcdef"))
    {
        // Six digits carry no alpha and are made opaque: "#FF8000" gives 0x00ff8000, then
        // 0xffff8000. Eight digits start with their own alpha. The 64-bit parse is needed because
        // eight digits can exceed a signed 32-bit integer.
        auto argb = static_cast<juce::uint32>(digits.getHexValue64());
        if (digits.length() == 6)
            argb |= 0xff000000u;
        return juce::Colour(argb);
    }
    // Marks an unknown name: fully transparent pink differs from the named pink, which is opaque,
    // so "pink" is still found.
    const juce::Colour fallback = juce::Colours::pink.withAlpha(static_cast<juce::uint8>(0));
    const juce::Colour named = juce::Colours::findColourForName(text.ToJuceString(), fallback);
    if (named != fallback)
        return named;
    return std::nullopt;
}
} // namespace vyr::ScriptUI
