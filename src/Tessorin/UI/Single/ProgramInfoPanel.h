#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/PathDragAndDropTarget.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tzr
{
class SimpleMacroKnobs;

/*  What the single page shows of the selected part's program, rebuilt once (asynchronously) after every
    change of the program: the script's own page, the loop view of a loop program, the macro page of a
    program with macros and its own background, or else the standard page (description and pictures), with
    the macro strip along the bottom when the program has macros. The content carries the script scale as a
    transform, and the panel tells the editor which content size it needs. Files dropped on it load into the
    selected part.

    Threads: message thread. */
class ProgramInfoPanel : public juce::Component,
                         public vyr::SimpleElementView,
                         public juce::AsyncUpdater,
                         public vyr::PathDragAndDropTarget,
                         public vyr::Trackable
{
  public:
    static constexpr int kReferenceWidth = 720;
    static constexpr int kReferenceHeight = 480;
    static constexpr int kMacroStripHeight = 90;

    explicit ProgramInfoPanel(vyr::EngineProxy& proxy);
    ~ProgramInfoPanel() override;

    /** Applies the script scale to the content, announces the content size and lays out again. */
    void OnScriptScalingChanged(float scale);

    juce::Component* GetContent() const noexcept { return content.get(); }
    SimpleMacroKnobs* GetMacroStrip() const noexcept { return macroStrip.get(); }
    bool IsDragHovering() const noexcept { return dragHover; }
    float GetScriptScale() const noexcept { return scriptScale; }

    void handleAsyncUpdate() override;

    bool IsInterestedInPaths(const std::vector<vyr::Path>& paths) override;
    void PathDragEnter(const std::vector<vyr::Path>& paths, int x, int y) override;
    void PathDragMove(const std::vector<vyr::Path>& paths, int x, int y) override;
    void PathDragExit(const std::vector<vyr::Path>& paths) override;
    void PathDropped(const std::vector<vyr::Path>& paths, int x, int y) override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    void SetDragHover(bool hover);

    juce::Image backgroundImage;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<SimpleMacroKnobs> macroStrip;
    bool dragHover = false;
    float scriptScale = 1.0f;
};
} // namespace tzr
