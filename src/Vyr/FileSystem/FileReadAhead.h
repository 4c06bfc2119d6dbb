#pragma once

#include "Vyr/FileSystem/Path.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vyr
{
/** Asks the system to read the first headBytes and the last tailBytes of each native regular file into its
    cache and returns without waiting for the disk: the reads of many files then overlap instead of waiting
    for each other when the files are opened one after the other. Paths that name no native regular file are
    left out. A hint only: nothing is read into the process and nothing is reported.

    Threads: any thread but the audio thread (file-system calls). */
void ReadAheadFileEnds(const std::vector<Path>& paths, std::int64_t headBytes, std::int64_t tailBytes);

/** ReadAheadFileEnds on a thread of its own, so that the caller goes on at once: the system's work of
    setting up the reads (its cache pages, the requests) is then not the caller's. The paths are resolved to
    native files before the constructor returns; the thread is joined when the object goes (or at once when
    no thread can be started).

    Threads: made and destroyed on one thread, any but the audio thread. */
class BackgroundReadAhead
{
  public:
    BackgroundReadAhead(const std::vector<Path>& paths, std::int64_t headBytes, std::int64_t tailBytes);
    ~BackgroundReadAhead();

    BackgroundReadAhead(const BackgroundReadAhead&) = delete;
    BackgroundReadAhead& operator=(const BackgroundReadAhead&) = delete;

  private:
    std::thread thread_;
};
} // namespace vyr
