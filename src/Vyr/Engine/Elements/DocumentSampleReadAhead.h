#pragma once

namespace tinyxml2
{
class XMLElement;
}

namespace vyr
{
class Path;

/** Starts the system reading, all at once, the ends of the sample files a document's elements name
    ("SamplePath", with "SampleName" appended in older documents; relative paths from baseFolder), where
    headers and metadata chunks lie. The elements then open their files one after the other without each
    waiting for the disk in turn. Files that are missing or not native are skipped: the elements report
    them as they load.

    Threads: the loading thread. */
void ReadAheadDocumentSamples(const tinyxml2::XMLElement& root, const Path& baseFolder, bool legacyPaths);
} // namespace vyr
