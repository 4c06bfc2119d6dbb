/*
 * Setters store the new state in atomics and queue an update; ApplyToComponent later reads those
 * atomics on the message thread and passes them to the JUCE viewport. Values are read when the
 * entry is applied, so after several quick changes the view ends at the newest one.
 */
#include "Vyr/Script/ScriptUI/Viewport.h"

#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

namespace vyr::ScriptUI
{
Viewport::Viewport(const String& name) : Widget(name)
{
    SetSize(350, 95);
    SetShowLabel(false);
}

void Viewport::SetContent(Widget* widget)
{
    // Release pairs with the acquire in GetContent: a thread that sees the new pointer also sees
    // what was written to the widget before this call.
    content.store(widget, std::memory_order_release);
    QueueUpdate();
}

void Viewport::SetViewPosition(int x, int y)
{
    viewX.store(x, std::memory_order_relaxed);
    viewY.store(y, std::memory_order_relaxed);
    Queue(kViewPositionUpdate);
}

void Viewport::SetScrollBarThickness(int thickness)
{
    scrollBarThickness.store(thickness, std::memory_order_relaxed);
    QueueUpdate();
}

std::shared_ptr<WidgetWrapper> Viewport::CreateComponent(EngineProxy&, const String&)
{
    return std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(),
                                           std::make_shared<ViewportComponent>());
}

void Viewport::ApplyToComponent(WidgetWrapper& wrapper, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(wrapper, entry);
    auto* view = dynamic_cast<ViewportComponent*>(wrapper.GetContent());
    if (view == nullptr)
        return;
    if (entry.kind == kViewPositionUpdate)
    {
        view->setViewPosition(GetViewX(), GetViewY());
        return;
    }
    if (view->getScrollBarThickness() != GetScrollBarThickness())
        view->setScrollBarThickness(GetScrollBarThickness());
}

ViewportComponent::ViewportComponent()
{
    colourChanged();
}

void ViewportComponent::colourChanged()
{
    // Colours are set on the viewport, but a scroll bar looks them up on itself, so they are
    // copied over. Setting a bar's colour notifies that bar, not this component, and so does not
    // recurse.
    for (juce::ScrollBar* bar : {&getVerticalScrollBar(), &getHorizontalScrollBar()})
        for (const int id : {juce::ScrollBar::backgroundColourId, juce::ScrollBar::thumbColourId,
                             juce::ScrollBar::trackColourId})
            bar->setColour(id, findColour(id));
    juce::Viewport::colourChanged();
}
} // namespace vyr::ScriptUI
