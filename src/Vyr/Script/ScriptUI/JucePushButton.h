#pragma once

#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/ExternalFileDragger.h"

#include <functional>
#include <memory>

namespace vyr
{
class Element;
}

namespace vyr::ScriptUI
{
class WidgetManager;

/*  The view of a script push button: a click posts an event for the script's side through its wrapper; the
    script's push shows the pressed look for a moment; a drag may carry a file out to the system, once per
    press. Copies of files on other volumes go to the process's private export folder.

    Threads: message thread. */
class JucePushButton : public vyr::Button, private juce::Timer
{
  public:
    static constexpr int kPressFeedbackMs = 100;

    JucePushButton(const juce::String& name, WidgetManager* manager);
    ~JucePushButton() override;

    void SetDragPath(const juce::String& path) { dragPath = path; }
    const juce::String& GetDragPath() const noexcept { return dragPath; }
    /** The pressed look, then the mouse's state after kPressFeedbackMs. */
    void ShowPress();
    /** Replaces the system drag (tests record the file instead). */
    void SetDragger(std::unique_ptr<ExternalFileDragger> replacement) { dragger = std::move(replacement); }

    /** Resolves dragPath and starts the drag of it or of its private copy; false when nothing was dragged. */
    bool StartFileDrag();

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;

  protected:
    void clicked() override;

  private:
    void timerCallback() override;

    WidgetManager* widgetManager;
    juce::String dragPath;
    bool dragStarted = false;
    std::unique_ptr<ExternalFileDragger> dragger;
};
} // namespace vyr::ScriptUI
