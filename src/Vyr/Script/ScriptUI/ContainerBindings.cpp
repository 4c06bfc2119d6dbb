// Lua members of panels, viewports and wave views.
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"
#include "Vyr/Script/ScriptUI/WidgetColourAccessors.h"
#include "Vyr/Script/ScriptUI/Viewport.h"
#include "Vyr/Script/ScriptUI/WaveView.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace vyr::ScriptUI
{
namespace
{
/** Whether the target lies in the tree below the root (the root included): a panel's children and a
    viewport's content. A widget may sit in the tree more than once; each is walked once. */
bool TreeContains(Widget& root, const Widget& target)
{
    // An explicit stack instead of recursion, so deep nesting costs heap memory, not call stack.
    // The last child pushed is looked at first; the order doesn't affect the answer.
    std::vector<Widget*> pending{&root};
    // Searched linearly, so the cost grows with the square of the number of distinct widgets; it
    // runs once per add, not per paint.
    std::vector<Widget*> seen;
    while (!pending.empty())
    {
        Widget* widget = pending.back();
        pending.pop_back();
        // Tested before the children are pushed, so a target that is the root itself is found in
        // the first round.
        if (widget == &target)
            return true;
        // The same widget can be pushed by two parents before either copy is popped, so duplicates
        // are dropped here and not at the push.
        if (std::find(seen.begin(), seen.end(), widget) != seen.end())
            continue;
        seen.push_back(widget);
        // Other widget types are leaves here. A new container type needs its own branch, or a
        // cycle through it would go unnoticed.
        if (auto* panel = dynamic_cast<Panel*>(widget))
            for (Widget* child : panel->GetChildren())
                pending.push_back(child);
        else if (auto* viewport = dynamic_cast<Viewport*>(widget))
            if (Widget* content = viewport->GetContent())
                pending.push_back(content);
    }
    return false;
}

/** The component build walks the tree: a container placed inside itself would never end it. */
void RefuseCycle(Widget& container, Widget& added)
{
    // The search starts at the added widget and looks for the container. If panel A holds panel B,
    // adding A to B finds B below A and throws; adding A to A throws too, since the root counts.
    if (TreeContains(added, container))
        throw std::runtime_error("a widget cannot be added inside itself");
}

void PanelAdd(Panel& panel, Widget* widget)
{
    // Must come before the dereference below; a viewport, in contrast, takes nil.
    if (widget == nullptr)
        throw std::runtime_error("cannot add nil to a panel");
    // Throws before AddChild runs, so a refused widget leaves the panel unchanged.
    RefuseCycle(panel, *widget);
    panel.AddChild(widget);
}

String GetBackgroundImage(Panel& panel)
{
    return panel.GetBackgroundImage();
}
void SetBackgroundImage(Panel& panel, const String& name)
{
    panel.SetBackgroundImage(name);
}

void ViewportAdd(Viewport& viewport, Widget* widget)
{
    // There is no tree to search for nil, which goes on to SetContent as a null pointer. Otherwise
    // the check comes first, so a refused widget doesn't replace the present content.
    if (widget != nullptr)
        RefuseCycle(viewport, *widget);
    viewport.SetContent(widget);
}
int GetThickness(Viewport& viewport)
{
    return viewport.GetScrollBarThickness();
}
void SetThickness(Viewport& viewport, int thickness)
{
    viewport.SetScrollBarThickness(thickness);
}
void SetViewPosition(Viewport& viewport, int x, int y)
{
    viewport.SetViewPosition(x, y);
}

// The element pointer is passed on as it comes, null included.
void Bind(WaveView& view, Element* element)
{
    view.Bind(element);
}
String GetSample(WaveView& view)
{
    return view.GetSample();
}
void SetSample(WaveView& view, const String& path)
{
    view.SetSample(path);
}
} // namespace

// In Lua `__add` is the metamethod behind the plus operator, so a script places a child by adding
// it to the panel. The registration object is a temporary: it is destroyed at the end of the
// chained statement, before RegisterDynamicClass runs.
void RegisterPanelClass(lua_State* state)
{
    lua::ClassRegistration(state, lua::ClassOf<Panel>(), "Panel", &lua::ClassOf<Widget>())
        .Function<&PanelAdd>("__add")
        .Property<&GetBackgroundImage, &SetBackgroundImage>("backgroundImage")
        .Property<&GetColour<Panel::kBackgroundColourId>, &SetColour<Panel::kBackgroundColourId>>(
            "backgroundColour")
        .Global("Panel");
    lua::RegisterDynamicClass(state, typeid(Panel), lua::ClassOf<Panel>());
}

void RegisterViewportClass(lua_State* state)
{
    // The colour ids are template arguments below, so they must be compile-time constants. They
    // are JUCE's scroll bar ids, not ids of the viewport.
    constexpr std::int32_t thumb = juce::ScrollBar::thumbColourId;
    constexpr std::int32_t background = juce::ScrollBar::backgroundColourId;
    constexpr std::int32_t track = juce::ScrollBar::trackColourId;
    lua::ClassRegistration(state, lua::ClassOf<Viewport>(), "Viewport", &lua::ClassOf<Widget>())
        .Function<&ViewportAdd>("__add")
        .Property<&GetColour<thumb>, &SetColour<thumb>>("scrollBarThumbColour")
        .Property<&GetColour<background>, &SetColour<background>>("scrollBarBackgroundColour")
        .Property<&GetColour<track>, &SetColour<track>>("scrollBarTrackColour")
        .Property<&GetThickness, &SetThickness>("scrollBarThickness")
        .Function<&SetViewPosition>("setViewPosition")
        .Global("Viewport");
    lua::RegisterDynamicClass(state, typeid(Viewport), lua::ClassOf<Viewport>());
}

// Each colour property gets its own getter and setter instance, with the id fixed as a template
// argument. A getter and its setter must name the same id, or a script would read back a different
// colour from the one it wrote.
void RegisterWaveViewClass(lua_State* state)
{
    lua::ClassRegistration(state, lua::ClassOf<WaveView>(), "WaveView", &lua::ClassOf<Widget>())
        .Function<&Bind>("bind")
        .Property<&GetSample, &SetSample>("sample")
        .Property<&GetColour<WaveView::kPlaybackCursorColourId>,
                  &SetColour<WaveView::kPlaybackCursorColourId>>("playbackCursorColour")
        .Property<&GetColour<WaveView::kHiWaveColourId>, &SetColour<WaveView::kHiWaveColourId>>(
            "hiWaveColour")
        .Property<&GetColour<WaveView::kLowWaveColourId>, &SetColour<WaveView::kLowWaveColourId>>(
            "lowWaveColour")
        .Property<&GetColour<WaveView::kAxisColourId>, &SetColour<WaveView::kAxisColourId>>("axisColour")
        .Property<&GetColour<WaveView::kChannelSeparatorColourId>,
                  &SetColour<WaveView::kChannelSeparatorColourId>>("channelSeparatorColour")
        .Property<&GetColour<WaveView::kSampleNameColourId>, &SetColour<WaveView::kSampleNameColourId>>(
            "sampleNameColour")
        .Property<&GetColour<WaveView::kSampleNameBackgroundColourId>,
                  &SetColour<WaveView::kSampleNameBackgroundColourId>>("sampleNameBackgroundColour")
        .Global("WaveView");
    lua::RegisterDynamicClass(state, typeid(WaveView), lua::ClassOf<WaveView>());
}
} // namespace vyr::ScriptUI
