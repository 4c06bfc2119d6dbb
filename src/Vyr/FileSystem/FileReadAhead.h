#pragma once

#include "Vyr/FileSystem/Path.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** Asks the system to read the first headBytes and the last tailBytes of each native regular file into its
    cache and returns without waiting for the disk: the reads of many files then overlap instead of waiting
    for each other when the files are opened one after the other. Paths that name no native regular file are left
    out. A hint only: nothing is read into the process and nothing is reported.

    Threads: any thread but the audio thread (file-system calls). */
void ReadAheadFileEnds(const std::vector<Path>& paths, std::int64_t headBytes, std::int64_t tailBytes);
} // namespace vyr
