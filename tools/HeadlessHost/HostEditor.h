#pragma once

// Opening a plug-in's editor as a Linux VST3 host does: an X11 window as the parent, a plug-in frame that
// offers the host's run loop (the plug-in registers its X11 and message descriptors and timers there), a loop
// that serves them, and a screenshot of the window as a PNG file.

#include "Vst3Plugin.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vyr::host
{
class HostEditorWindow;

/** One open editor of an instance. Single-threaded: the calling thread is the host's UI thread. */
class HostEditor
{
  public:
    /** Opens the controller's "editor" view in a new window on the default X display; null with a message
        when there is no display, no view or the view refuses X11 embedding. */
    static std::unique_ptr<HostEditor> Open(Vst3Instance& instance, std::string& error);
    ~HostEditor();

    HostEditor(const HostEditor&) = delete;
    HostEditor& operator=(const HostEditor&) = delete;

    /** Serves the plug-in's descriptors and timers for that long. */
    void RunFor(std::chrono::milliseconds duration);
    /** Serves the plug-in until a pop-up it opened (a menu, a drop-down list) has been shown for `shownFor`,
        which menus need before they take a click; false when none showed within `longest` or it closed
        sooner. */
    bool WaitForPopup(std::chrono::milliseconds shownFor, std::chrono::milliseconds longest);
    /** The size the view asked for. */
    int GetWidth() const;
    int GetHeight() const;
    /** Presses and releases mouse button `button` (1 left, 3 right) at (x, y) of the window, through the X
        server's test extension as a user's click, serving the plug-in meanwhile. */
    void Click(int x, int y, int button);
    /** Drops the file (an absolute path) at (x, y) of the window as a file manager does, through XDND (see
        HostDrop.h), then serves the plug-in a little, as after a click, for what the drop starts; false
        with a message when the editor did not take the drop to its end. */
    bool Drop(int x, int y, const std::string& path, std::string& error);
    /** Writes what the window shows as an RGB PNG file; false with a message on failure. */
    bool WriteScreenshot(const std::string& path, std::string& error);

  private:
    HostEditor() = default;
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace vyr::host
