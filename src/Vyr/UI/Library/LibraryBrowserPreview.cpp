/*
 * Answers each preview and mount request with false, leaving its arguments unused.
 */
#include "Vyr/UI/Library/LibraryBrowser.h"

namespace vyr
{
bool LibraryBrowser::handlePreview(vyr::EngineProxy&, const vyr::Path&, bool)
{
    return false;
}

bool LibraryBrowser::MountVolumeOfPath(vyr::EngineProxy&, const vyr::Path&, bool)
{
    return false;
}
} // namespace vyr
