#pragma once

#include "Vyr/FileSystem/Path.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
class Element;
class EngineProxy;

class LibraryBrowser : public juce::Component
{
  public:
    static bool handlePreview(EngineProxy& proxy, const Path& document, bool play);
    static bool MountVolumeOfPath(EngineProxy& proxy, const Path& path, bool report);
    static void LoadPreviewSample(const std::shared_ptr<Element>& preview, const Path& audio, bool play);
};
} // namespace vyr
