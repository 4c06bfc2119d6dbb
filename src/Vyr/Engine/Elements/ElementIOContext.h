#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

#include <set>
#include <utility>

namespace vyr
{
class Volume;

/** The options and the gathered facts of one save, handed to every element's SaveState. Made by the
    document writers and the plug-in state writer with every flag clear, empty paths and an empty set.
    Threads: the saving thread. */
class ElementIOContext
{
  public:
    /** A volume the saved elements draw from, with its name; ordered by the volume, then by the name. */
    using NeededVolume = std::pair<const Volume*, String>;

    /** Write the referenced files next to the document (collect). */
    bool copyReferencedFiles = false;
    /** Collect from every volume, not only native ones. */
    bool copyFromEveryVolume = false;
    /** Where collected files go; empty: in place. */
    Path destinationFolder;
    /** Write file references relative to referencePath where they share a leading component. */
    bool makePathsRelative = false;
    Path referencePath;
    /** Write the older sampler's format ("HalvaneProgram"): connections and mappers without their wrapper
        elements, processing elements' children without theirs, no connections of "Pitch". */
    bool legacyFormat = false;
    /** When not empty, a modulation holder writes only the connections whose source path contains it. */
    String connectionSourceFilter;
    /** Write the sample playback options even where they hold their defaults. */
    bool writePlaybackOptions = false;
    /** The user saves from the editor: elements may ask about their files (asynchronously, after the save). A
        host's state save leaves it clear and is never held up by a question. */
    bool mayAskUser = false;

    /** Records a volume; a pair already recorded is ignored. */
    void AddNeededVolume(const Volume* volume, const String& name) { neededVolumes.emplace(volume, name); }
    const std::set<NeededVolume>& GetNeededVolumes() const noexcept { return neededVolumes; }

  private:
    std::set<NeededVolume> neededVolumes;
};
} // namespace vyr
