#pragma once

#include "Vyr/Script/ScriptUI/Widget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <vector>

namespace vyr::ScriptUI
{
/*  A widget that holds child widgets (not owned: the manager owns every widget), places each new child on a
    grid of six 120-pixel columns and 25-pixel rows within 720 pixels, and draws a background colour or image.

    Threads: as Widget. The children list is copied by the view under its own lock. */
class Panel : public Widget
{
  public:
    /** The panel's background colour id (the script's backgroundColour). */
    static constexpr std::int32_t kBackgroundColourId = 0x4000001;
    /** The placement grid. */
    static constexpr int kGridMargin = 5;
    static constexpr int kColumnWidth = 120;
    static constexpr int kRowHeight = 25;
    static constexpr int kColumns = 6;
    static constexpr int kGridWidth = 720;

    explicit Panel(const String& name);

    /** Places the child (overwriting its position) and appends it. */
    void AddChild(Widget* child);
    std::vector<Widget*> GetChildren() const;
    /** (largest right edge + 5, largest bottom edge + 5) of the children with a size; (5, 5) without. */
    std::pair<int, int> GetChildrenExtent() const;

    String GetBackgroundImage() const { return *backgroundImage.Get(); }
    /** Always queues a full update. */
    void SetBackgroundImage(const String& name);

    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;

    /** Where a w x h child goes among the given rectangles: the first free grid cell; a child that fits no
        cell goes below the lowest of them. */
    static juce::Point<int> FindPlace(const std::vector<juce::Rectangle<int>>& taken, int w, int h);

  private:
    mutable std::mutex childrenMutex;
    std::vector<Widget*> children;
    Published<String> backgroundImage;
};

/** A panel's view: its background image, else a rounded fill in its background colour. */
class PanelComponent : public juce::Component
{
  public:
    PanelComponent();
    void paint(juce::Graphics& g) override;
    void colourChanged() override { repaint(); }

    const juce::Image& GetImage() const noexcept { return image; }
    /** Takes the image and repaints when it differs from the one held. */
    void SetImage(const juce::Image& newImage);

  private:
    juce::Image image;
};
} // namespace vyr::ScriptUI
