#pragma once

#include "Vyr/UI/FileBrowser/FileBrowser.h"

namespace vyr
{
/** The file chooser's browser: "OK" on an acceptable path and opening a file that is no sound bank end its
    modal state with 1, "Close" (or Escape) with 0. */
class MyFileBrowser : public FileBrowser
{
  public:
    using FileBrowser::FileBrowser;

    void OnFileChosen(const Path& path) override;
    void buttonClicked(juce::Button* button) override;
};
} // namespace vyr
