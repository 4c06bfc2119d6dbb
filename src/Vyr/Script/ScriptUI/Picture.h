#pragma once

#include "Vyr/Script/ScriptUI/StoreAndRefresh.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <atomic>

namespace vyr::ScriptUI
{
/*  What a script's bitmap image and SVG drawing share: the placement of the picture in the widget's bounds,
    whose names, like the placement, queue a refresh only when they change.

    Threads: as Widget; names are published copies, numbers atomics. */
class PictureWidget : public Widget
{
  public:
    /** Centred (36) plus only-reduce-in-size (256). */
    static constexpr int kDefaultPlacement = 292;

    explicit PictureWidget(const String& name) : Widget(name) { SetShowLabel(false); }

    int GetRectanglePlacement() const noexcept { return placement.load(std::memory_order_relaxed); }
    void SetRectanglePlacement(int value) { StoreWhenChanged(*this, placement, value); }

  private:
    std::atomic<int> placement{kDefaultPlacement};
};

/*  A script's bitmap image, with an optional picture while the mouse is over it. Until its size first changes
    (from the script, or from the first picture that loads) it takes the picture's natural size.

    Threads: as Widget. */
class Image : public PictureWidget
{
  public:
    explicit Image(const String& name) : PictureWidget(name) {}

    String GetImage() const { return *image.Get(); }
    String GetOverImage() const { return *overImage.Get(); }
    bool IsAutoSize() const noexcept { return autoSize.load(std::memory_order_relaxed); }
    void SetImage(const String& name) { StoreWhenChanged(*this, image, name); }
    void SetOverImage(const String& name) { StoreWhenChanged(*this, overImage, name); }

    void SizeChanged() override { autoSize.store(false, std::memory_order_relaxed); }
    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;

  private:
    Published<String> image, overImage;
    std::atomic<bool> autoSize{true};
};

/*  A script's SVG drawing, fitted into the widget's bounds with its placement.

    Threads: as Widget. */
class SVG : public PictureWidget
{
  public:
    explicit SVG(const String& name) : PictureWidget(name) {}

    String GetSvg() const { return *svg.Get(); }
    void SetSvg(const String& name) { StoreWhenChanged(*this, svg, name); }

    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;

  private:
    Published<String> svg;
};
} // namespace vyr::ScriptUI
