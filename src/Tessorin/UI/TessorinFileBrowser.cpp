#include "Tessorin/UI/TessorinFileBrowser.h"

#include "Tessorin/UI/TzrFileBrowserPreview.h"

#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Loading/AsyncProgramLoader.h"

namespace tzr
{
namespace
{
vyr::FileBrowser::Options TessorinFileBrowserOptions()
{
    vyr::FileBrowser::Options options;
    options.mode = 0;
    options.volumeGroups = {1, 0, 2};
    return options;
}
} // namespace

TessorinFileBrowser::TessorinFileBrowser(vyr::EngineProxy& proxy, const vyr::String& part)
    : vyr::FileBrowser(proxy, TessorinFileBrowserOptions()), engineProxy(proxy), partPath(part)
{
    vyr::ConfigFile* store = proxy.GetConfigFile();
    if (store == nullptr)
        store = vyr::ConfigFileHolder::Instance().Get();
    if (store != nullptr)
        autoClose = std::make_unique<vyr::ConfigFile::Value<bool>>(*store, kAutoCloseKey, true);
}

TessorinFileBrowser::~TessorinFileBrowser() = default;

vyr::FileBrowserPreview* TessorinFileBrowser::CreatePreview()
{
    return new TzrFileBrowserPreview();
}

void TessorinFileBrowser::OnFileChosen(const vyr::Path& path)
{
    vyr::FileBrowser::OnFileChosen(path);
    // The loader deletes itself when done; the proxy's end cancels it. Its window gets no parent: with
    // automatic closing the page (and this browser) goes at once, while the window stays.
    (new vyr::AsyncProgramLoader(engineProxy, "Loading", nullptr))->LoadInto(partPath, path, false);
    if (autoClose == nullptr || autoClose->Get())
        closeRequested.Emit(true);
}
} // namespace tzr
