#pragma once

#include "Vyr/UI/FileBrowser/FileBrowser.h"

#include <functional>

namespace tzr
{
/*  The small file browser the editor lays over the multi page's effects area: a file chosen in it goes into
    the part it was opened for; "Close" ends it. The owner deletes it, later than the click that asks.

    Threads: message thread. */
class CompactFileBrowser : public vyr::FileBrowser
{
  public:
    CompactFileBrowser(vyr::EngineProxy& proxy, const vyr::String& partPath);

    const vyr::String& GetPartPath() const noexcept { return partPath; }

    /** Called when the browser has done its work (a file went into the part, or "Close"). */
    std::function<void()> onFinished;

    void OnFileChosen(const vyr::Path& path) override;

  private:
    void OnCloseRequested(bool accepted);

    vyr::EngineProxy& engineProxy;
    vyr::String partPath;
};
} // namespace tzr
