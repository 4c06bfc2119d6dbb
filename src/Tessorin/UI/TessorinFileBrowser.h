#pragma once

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/UI/FileBrowser/FileBrowser.h"
#include "Vyr/Utils/String.h"

#include <memory>

namespace tzr
{
/** The product's file browser of the browser page: a chosen file is loaded as the program of the part the
    page was opened for (on a loader thread), and with "Browser.autoclose" on the page then asks to close,
    keeping what it loaded. Message thread. */
class TessorinFileBrowser : public vyr::FileBrowser
{
  public:
    static constexpr const char* kAutoCloseKey = "Browser.autoclose";

    TessorinFileBrowser(vyr::EngineProxy& proxy, const vyr::String& partPath);
    ~TessorinFileBrowser() override;

    void OnFileChosen(const vyr::Path& path) override;
    /** The facts of the selected file (a bank's description and pictures, a sample's format and length). */
    vyr::FileBrowserPreview* CreatePreview() override;

  private:
    vyr::EngineProxy& engineProxy;
    vyr::String partPath;
    /** Null without a preferences store (then the page closes after a load, the default). */
    std::unique_ptr<vyr::ConfigFile::Value<bool>> autoClose;
};
} // namespace tzr
