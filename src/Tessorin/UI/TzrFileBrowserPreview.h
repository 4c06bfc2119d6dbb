#pragma once

#include "Tessorin/UI/FileInfoPanel.h"
#include "Vyr/UI/FileBrowser/FileBrowser.h"

namespace tzr
{
/** The file page's facts beside its columns: a file info panel with a sample's facts, shown for every path
    the browser selects. Message thread. */
class TzrFileBrowserPreview : public vyr::FileBrowserPreview
{
  public:
    TzrFileBrowserPreview();

    void ShowFile(const vyr::Path& path) override;
    void resized() override;

    const FileInfoPanel& GetPanel() const noexcept { return panel; }

  private:
    FileInfoPanel panel{true};
};
} // namespace tzr
