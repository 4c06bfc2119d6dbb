#pragma once

#include "Vyr/FileSystem/Path.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vyr
{
class EngineProxy;
class MyFileBrowser;

/** Asks for one file or one folder with a modal browser shown inside a component of the caller's window.
    Modal loops are off in this build, so Show returns at once and the answer comes to a callback once the
    user accepts or closes. The chooser is never shown itself. Threads: the message thread. */
class FileChooser : public juce::Component
{
  public:
    /** accepted, and the chosen path (unchanged when not accepted). */
    using Callback = std::function<void(bool accepted, const Path& path)>;

    FileChooser(EngineProxy& proxy, bool showFiles, bool showFolders);
    ~FileChooser() override;

    /** Shows the browser in parent over area (the whole parent when the area is empty), modally; done
        runs on the message thread when it ends, unless the chooser is gone by then. */
    void Show(juce::Component& parent, juce::Rectangle<int> area, Callback done);
    const Path& GetPath() const noexcept { return path; }
    MyFileBrowser& GetBrowser() noexcept { return *browser; }

  private:
    void Finish(int result);

    std::unique_ptr<MyFileBrowser> browser;
    Path path;
    Callback callback;
};
} // namespace vyr
