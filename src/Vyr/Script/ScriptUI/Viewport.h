#pragma once

#include "Vyr/Script/ScriptUI/Widget.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr::ScriptUI
{
/*  A widget that shows one content widget (as a rule a larger panel) in a scrolling window. The content is
   not owned; it takes effect at the next build of the view.

    Threads: as Widget. */
class Viewport : public Widget
{
  public:
    static constexpr int kDefaultScrollBarThickness = 10;

    explicit Viewport(const String& name);

    Widget* GetContent() const noexcept { return content.load(std::memory_order_acquire); }
    /** Full update. */
    void SetContent(Widget* widget);
    int GetViewX() const noexcept { return viewX.load(std::memory_order_relaxed); }
    int GetViewY() const noexcept { return viewY.load(std::memory_order_relaxed); }
    /** Queues a view-position update, always. */
    void SetViewPosition(int x, int y);
    int GetScrollBarThickness() const noexcept { return scrollBarThickness.load(std::memory_order_relaxed); }
    /** Full update, always. */
    void SetScrollBarThickness(int thickness);

    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;

  private:
    std::atomic<Widget*> content{nullptr};
    std::atomic<int> viewX{0}, viewY{0};
    std::atomic<int> scrollBarThickness{kDefaultScrollBarThickness};
};

/** A viewport's view: its scroll bars take the colours set on it. */
class ViewportComponent : public juce::Viewport
{
  public:
    ViewportComponent();
    void colourChanged() override;
};
} // namespace vyr::ScriptUI
