#pragma once

#include "Vyr/UI/Widgets/PathDragAndDropTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace vyr::ScriptUI
{
/*  The view of a script's drop area: takes the dragged paths its file format accepts, shows the dropping
    colour or picture while a drag is over it, and posts the first dropped path to the script in the
    component message. It lets mouse clicks through unless a path drag is over the page.

    Threads: message thread. */
class DnDAreaComponent : public juce::Component, public PathDragAndDropTarget
{
  public:
    /** The accepted kinds, as the script's FileFormat numbers them. */
    enum FileFormat : std::int32_t
    {
        Audio = 0,
        MIDI = 1,
        All = 2,
    };
    static constexpr std::int32_t kBackgroundColourId = 0x20023000;
    static constexpr std::int32_t kDroppingColourId = 0x20023001;

    DnDAreaComponent();

    void SetAcceptedFileFormat(std::int32_t format) { acceptedFormat = format; }
    void SetImage(const juce::Image& picture);
    void SetDroppingImage(const juce::Image& picture);
    bool IsHighlighted() const noexcept { return highlighted; }
    const juce::String& GetDroppedPath() const noexcept { return droppedPath; }

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    bool IsInterestedInPaths(const std::vector<Path>& paths) override;
    void PathDragEnter(const std::vector<Path>& paths, int x, int y) override;
    void PathDragExit(const std::vector<Path>& paths) override;
    void PathDragMove(const std::vector<Path>&, int, int) override {}
    void PathDropped(const std::vector<Path>& paths, int x, int y) override;

  private:
    void SetHighlighted(bool on);
    /** Whether the page says a path drag is over it (the widget manager's flag, under the view's lock). */
    bool IsPageDragActive();

    juce::String droppedPath;
    juce::Image image, droppingImage;
    bool highlighted = false;
    std::int32_t acceptedFormat = All;
};
} // namespace vyr::ScriptUI
