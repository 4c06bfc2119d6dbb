#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/PathDragAndDropTarget.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vyr
{
class ScriptProcessor;
}

namespace vyr::ScriptUI
{
class Panel;
class ScriptUILnF;
class UIManager;
class ViewLink;
class Widget;
class WidgetWrapper;

/*  Shows the interface a script built: one component per widget under the main panel's, rebuilt whenever the
    script (re)loads, updated every 20 ms from the script's update ring, with a red frame while the script is
    in error. It reaches the script's managers only through the view link under its lock, so a reload on
    another thread never leaves it touching dying widgets; components are made, changed and released on the
    message thread only (a reload on another thread cuts the link there and hands the clearing and the
    rebuild over to the message thread).

    Threads: message thread, but for the three signal handlers, which run on the thread that emits them. */
class ScriptUIContent : public juce::Component,
                        public SimpleElementView,
                        private juce::Timer,
                        public Trackable,
                        private juce::AsyncUpdater,
                        public PathDragAndDropTarget
{
  public:
    static constexpr int kDefaultWidth = 720;
    static constexpr int kDefaultHeight = 480;
    static constexpr int kMinimumWidth = 120;
    static constexpr int kMinimumHeight = 55;
    static constexpr int kDrainIntervalMs = 20;
    static constexpr juce::uint32 kErrorFrameColour = 0xff8b0000;
    static constexpr float kErrorFrameThickness = 3.0f;

    ScriptUIContent(EngineProxy& proxy, const String& elementPath, bool limitToDefaultSize);
    ~ScriptUIContent() override;

    /** The size the script asks for (the hosting view's area is at least 720 x 480). */
    int GetScriptWidth() const;
    int GetScriptHeight() const;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    /** Applies what the script queued (the timer's work). */
    void ProcessWidgetUpdates();
    ScriptProcessor* GetProcessor() const noexcept { return processor; }
    std::size_t GetComponentCount() const noexcept { return components.size(); }
    /** The component built for a widget, null when none. */
    std::shared_ptr<WidgetWrapper> FindComponent(const Widget* widget) const;
    ScriptUILnF& GetScriptLookAndFeel() noexcept { return *lookAndFeel; }

  protected:
    void ElementChanged(const ElementChange& change) override;
    bool IsInterestedInPaths(const std::vector<Path>& paths) override;
    void PathDragEnter(const std::vector<Path>& paths, int x, int y) override;
    void PathDragExit(const std::vector<Path>& paths) override;
    void PathDragMove(const std::vector<Path>& paths, int x, int y) override;
    void PathDropped(const std::vector<Path>& paths, int x, int y) override;

  private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    void OnAboutToLoad(ScriptProcessor* element);
    void OnLoaded(ScriptProcessor* element);
    void OnErrorStateChanged(ScriptProcessor* element, bool hasError);

    void ClearContent();
    void RebuildContent(std::shared_ptr<ViewLink> viewLink);
    std::shared_ptr<WidgetWrapper> BuildComponent(Widget& widget, UIManager& uiManager);
    void CreateChildComponents(const Panel& panel, juce::Component& parent, UIManager& uiManager);
    void BuildChild(Widget& child, juce::Component& parent, UIManager& uiManager);
    /** Stops the timer, drops every component and detaches from the script's UI manager. */
    void ReleaseContent();
    void SetDragActive(bool active);
    /** The main panel's height, computed from its children when it is 0 (and written back). */
    static int ResolveHeight(Panel& mainPanel);

    std::unique_ptr<ScriptUILnF> lookAndFeel;
    /** The background gradient at the last painted size and pixel scale: copying it costs a fraction of
        filling the gradient again at every repaint. */
    juce::Image background;
    std::vector<std::pair<Widget*, std::shared_ptr<WidgetWrapper>>> components;
    ScriptProcessor* processor = nullptr;
    const bool limitToDefaultSize;
    std::uint32_t generation = 0;

    /** Guards the link and the work handed over from other threads. */
    mutable std::mutex handOverMutex;
    std::shared_ptr<ViewLink> link;
    std::shared_ptr<ViewLink> pendingLink;
    bool pendingClear = false;
    bool pendingRebuild = false;
};
} // namespace vyr::ScriptUI
