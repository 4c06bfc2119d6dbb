#pragma once

#include "Vyr/FileSystem/FileReadAhead.h"

#include <memory>

namespace tinyxml2
{
class XMLElement;
}

namespace vyr
{
/** Starts the system reading, all at once, the ends of the sample files a document's elements name
    ("SamplePath", with "SampleName" appended in older documents; relative paths from baseFolder; purged
    samples left out), where headers, metadata chunks and the heads streamed voices start from lie. The
    elements then open their files one after the other without each waiting for the disk in turn. Files
    that are missing or not native are skipped: the elements report them as they load. The hints are given
    on a thread of their own, joined when the returned object goes (keep it while the document loads); null
    when the document names no file.

    Threads: the loading thread. */
std::unique_ptr<BackgroundReadAhead> ReadAheadDocumentSamples(const tinyxml2::XMLElement& root,
                                                              const Path& baseFolder, bool legacyPaths);
} // namespace vyr
