#include "Tessorin/UI/Multi/CompactFileBrowser.h"

#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/Binding/EngineProxy.h"

namespace tzr
{
namespace
{
vyr::FileBrowser::Options CompactFileBrowserOptions()
{
    vyr::FileBrowser::Options options;
    options.mode = 0;
    options.volumeGroups = {vyr::Volume::KindContainer, vyr::Volume::KindFavorite, vyr::Volume::KindNative};
    return options;
}
} // namespace

CompactFileBrowser::CompactFileBrowser(vyr::EngineProxy& proxy, const vyr::String& path)
    : vyr::FileBrowser(proxy, CompactFileBrowserOptions()), engineProxy(proxy), partPath(path)
{
    closeRequested.Connect(this, &CompactFileBrowser::OnCloseRequested);
    vyr::Path program;
    if (engineProxy.GetPartProgramPath(partPath, program))
        SelectPath(program);
}

void CompactFileBrowser::OnFileChosen(const vyr::Path& path)
{
    vyr::FileBrowser::OnFileChosen(path);
    // The native-disk rule and unreadable files are the loader's to refuse: nothing then changes.
    if (engineProxy.LoadFileInto(partPath, path, false) && onFinished)
        onFinished();
}

void CompactFileBrowser::OnCloseRequested(bool)
{
    if (onFinished)
        onFinished();
}
} // namespace tzr
