#pragma once

#include "Vyr/Script/ScriptUI/ScriptCallback.h"
#include "Vyr/Script/ScriptUI/ScriptUITypes.h"
#include "Vyr/Utils/String.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

struct lua_State;

namespace tinyxml2
{
class XMLElement;
}

namespace vyr
{
class EngineProxy;
}

namespace vyr::ScriptUI
{
class WidgetManager;
class WidgetWrapper;
template <typename T> class ValueWidget;

/*  Base of every widget a script creates: the script-side model of one component. Setters store the value
   and, while a view shows the script, queue an update entry for the message thread; a full update is
   coalesced through the pending flag so that one is outstanding per widget.

    Every field the view reads is an atomic scalar or a published copy (texts, colours): the message thread
    never reads a value the script's thread is writing.

    Threads: setters, the message handlers, RegisterParameter, UpdatePersistence, SizeChanged and
    DisplayNameChanged on the thread that runs the script's Lua code (the loader while the main chunk runs,
    then the audio thread); ApplyToComponent, ApplyEventToComponent, CreateComponent and SetSizeFromView on
    the message thread; SaveState and LoadState on the saving and loading threads. */
class Widget
{
  public:
    /** Lua values of every widget class keep a pointer to this base. */
    using LuaRootClass = Widget;
    /** The colour slots every widget keeps room for. */
    static constexpr std::size_t kReservedColours = 5;

    explicit Widget(const String& name);
    virtual ~Widget();

    // The widget as a value widget of one type, or null: the element's parameter accessors ask on the audio
    // thread, where a dynamic_cast per change would compare type names.
    virtual ValueWidget<float>* AsFloatValueWidget() noexcept { return nullptr; }
    virtual ValueWidget<std::int32_t>* AsIntValueWidget() noexcept { return nullptr; }
    virtual ValueWidget<bool>* AsBoolValueWidget() noexcept { return nullptr; }

    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // ---- Slots (in their fixed order) ------------------------------------------------------------------

    /** A component's state reported back (message kind 0). */
    virtual void SyncFromComponent(const ComponentMessage& message);
    /** Copies fields onto the component; every override calls this first. */
    virtual void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry);
    virtual void HandleComponentEvent(const ComponentMessage&) {}
    virtual void ApplyEventToComponent(const UpdateEntry&, WidgetWrapper&) {}
    virtual void HandleComponentMessage(const ComponentMessage&) {}
    virtual void SaveState(tinyxml2::XMLElement&) {}
    virtual void LoadState(const tinyxml2::XMLElement&) {}
    virtual void RegisterParameter() {}
    virtual void UpdatePersistence() {}
    virtual void SizeChanged() {}
    /** The wrapper with the widget's view; null from the base. */
    virtual std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath);
    virtual void DisplayNameChanged() {}

    // ---- Script side -----------------------------------------------------------------------------------

    const String& GetName() const noexcept { return name; }
    String GetDisplayName() const { return *displayName.Get(); }
    String GetTooltip() const { return *tooltip.Get(); }
    String GetDisplayText() const { return *displayText.Get(); }
    /** The label text: the display name, or the name when that is empty. */
    String GetLabelText() const;

    void SetTooltip(const String& text);
    void SetDisplayName(const String& text);
    void SetDisplayText(const String& text);
    void SetX(int value);
    void SetY(int value);
    void SetPosition(int newX, int newY);
    void SetWidth(int value);
    void SetHeight(int value);
    void SetSize(int newWidth, int newHeight);
    void SetBounds(int newX, int newY, int newWidth, int newHeight);
    void SetVisible(bool value);
    void SetInterceptsMouseClicks(bool value);
    void SetEnabled(bool value);
    void SetShowLabel(bool value);
    void SetAlpha(float value);
    void SetPersistent(bool value);
    /** Replaces or appends the colour's text and queues a colour update, also for an unchanged text. */
    void SetColour(std::int32_t colourId, const String& text);
    /** The stored text, empty when the id was never set. */
    String GetColour(std::int32_t colourId) const;
    std::shared_ptr<const ColourList> GetColours() const { return colours.Get(); }

    int GetX() const noexcept { return x.load(std::memory_order_relaxed); }
    int GetY() const noexcept { return y.load(std::memory_order_relaxed); }
    int GetWidth() const noexcept { return width.load(std::memory_order_relaxed); }
    int GetHeight() const noexcept { return height.load(std::memory_order_relaxed); }
    bool IsVisible() const noexcept { return visible.load(std::memory_order_relaxed); }
    bool GetInterceptsMouseClicks() const noexcept
    {
        return interceptsClicks.load(std::memory_order_relaxed);
    }
    bool IsEnabled() const noexcept { return enabled.load(std::memory_order_relaxed); }
    bool GetShowLabel() const noexcept { return showLabel.load(std::memory_order_relaxed); }
    bool IsPersistent() const noexcept { return persistent; }
    float GetAlpha() const noexcept { return alpha.load(std::memory_order_relaxed); }
    bool IsUpdatePending() const noexcept { return updatePending.load(std::memory_order_acquire); }

    /** The `changed` callback: the value at the stack index of the state, kept by a registry reference. */
    void SetChanged(lua_State* state, int stackIndex);
    /** Pushes the callback, nil when none. */
    void PushChanged(lua_State* state) const;
    /** Calls the `changed` callback, when it is a function, with the widget, in the state that holds it and
        through the runtime's message handler. Throws LuaError with the handled message when it fails. */
    void CallChanged()
    {
        // Inline: most widgets a block changes have no callback.
        if (changed.IsSet())
            CallChangedWith(nullptr);
    }
    /** The same with a second argument, an index counted from 1. */
    void CallChanged(int index)
    {
        if (changed.IsSet())
            CallChangedWith(&index);
    }
    /** The same with a second argument, a Lua-owned ModifierKeys of the flags. */
    void CallChangedWithModifiers(int modifierFlags)
    {
        if (changed.IsSet())
            CallChangedWith(nullptr, &modifierFlags);
    }
    bool HasChanged() const noexcept { return changed.IsSet(); }

    /** Queues a full update unless one is outstanding. */
    void QueueUpdate();

    /** Widget name -> parameter or state name. */
    static String EscapeName(const String& text);
    /** "#RRGGBB", "AARRGGBB" (case-insensitive) or a JUCE colour name; nothing otherwise. */
    static std::optional<juce::Colour> ParseColour(const String& text);

    // ---- Manager and view ------------------------------------------------------------------------------

    WidgetManager* GetWidgetManager() const noexcept { return widgetManager; }
    void SetWidgetManager(WidgetManager* manager, int index) noexcept
    {
        widgetManager = manager;
        widgetIndex = index;
    }
    /** The widget's place in its manager: what component messages name. */
    int GetIndex() const noexcept { return widgetIndex; }

    /** Message thread only. */
    std::weak_ptr<WidgetWrapper> GetComponent() const { return component; }
    void SetComponent(const std::shared_ptr<WidgetWrapper>& wrapper) { component = wrapper; }

    /** The view's own size for the main panel: stored without queueing, since the view applies it itself
        (the update ring has one producer, the script's thread). Message thread. */
    void SetSizeFromView(int newWidth, int newHeight) noexcept;

  protected:
    /** Appends (kind, this, extra) to the update ring when a view shows the script. */
    void Queue(std::int32_t kind, std::int32_t extra = 0, double number = 0.0);
    bool IsViewShown() const noexcept;

  private:
    void CallChangedWith(const int* index, const int* modifierFlags = nullptr);

    WidgetManager* widgetManager = nullptr;
    int widgetIndex = -1;
    const String name;
    Published<String> displayName;
    Published<String> tooltip;
    Published<String> displayText;
    std::atomic<int> x{0}, y{0}, width{0}, height{0};
    std::atomic<bool> visible{true};
    std::atomic<bool> interceptsClicks{true};
    std::atomic<bool> enabled{true};
    std::atomic<bool> showLabel{true};
    bool persistent = true;
    std::atomic<float> alpha{1.0f};
    ScriptCallback changed;
    Published<ColourList> colours;
    std::atomic<bool> updatePending{false};
    std::weak_ptr<WidgetWrapper> component;
};
} // namespace vyr::ScriptUI
