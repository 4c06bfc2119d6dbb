#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

#include <functional>
#include <set>
#include <utility>

namespace vyr
{
class Volume;

/** A save context of the file layer's own, for tools and tests: the members FileReference::PrepareForSave
    reads and fills, named and shaped as in the element save context (ElementIOContext), which the engine
    passes instead.

    Threads: owned by the thread that saves. */
struct FileReferenceContext
{
    /** A volume the document needs: a mounted sound-bank container (with a null name), or the name of one
        that is not mounted (with a null volume). The pointer is a key only, never followed. */
    using NeededVolume = std::pair<const Volume*, String>;

    /** By volume pointer, then by name (byte order). */
    struct NeededVolumeOrder
    {
        bool operator()(const NeededVolume& a, const NeededVolume& b) const
        {
            if (a.first != b.first)
                return std::less<const Volume*>()(a.first, b.first);
            return a.second < b.second;
        }
    };

    /** Referenced files are copied into destinationFolder (when it is not empty). */
    bool copyReferencedFiles = false;
    /** With copying: files of every volume are copied, not only those on native disks or on none. */
    bool copyFromEveryVolume = false;
    Path destinationFolder;
    /** Stored paths are made relative to referencePath (the document's file or folder) where they can be. */
    bool makePathsRelative = false;
    Path referencePath;

    /** A pair already recorded is ignored. */
    void AddNeededVolume(const Volume* volume, const String& name) { neededVolumes.emplace(volume, name); }
    std::set<NeededVolume, NeededVolumeOrder> neededVolumes;
};
} // namespace vyr
