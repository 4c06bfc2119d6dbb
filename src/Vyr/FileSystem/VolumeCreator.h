#pragma once

#include "Vyr/FileSystem/Path.h"

#include <memory>

namespace vyr
{
class Volume;

/** Recognises a container file by its first bytes and makes its volume.

    Threads: any; creators are registered at start-up and keep no state that changes afterwards. */
class VolumeCreator
{
  public:
    virtual ~VolumeCreator() = default;

    /** Whether the file is of this creator's format. */
    virtual bool CanOpen(const Path& path) = 0;
    /** A new, unmounted volume of the file, or null. It may come back not valid, with its error text set. */
    virtual std::unique_ptr<Volume> CreateVolume(const Path& path, bool readOnly) = 0;
};
} // namespace vyr
