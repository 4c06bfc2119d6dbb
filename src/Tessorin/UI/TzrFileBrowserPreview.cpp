/*
 * Hands each path given to ShowFile to a single info panel stretched over the whole component.
 */
#include "Tessorin/UI/TzrFileBrowserPreview.h"

namespace tzr
{
TzrFileBrowserPreview::TzrFileBrowserPreview()
{
    addAndMakeVisible(panel);
}

void TzrFileBrowserPreview::ShowFile(const vyr::Path& path)
{
    panel.SetFile(path);
}

void TzrFileBrowserPreview::resized()
{
    panel.setBounds(getLocalBounds());
}
} // namespace tzr
