#pragma once

#include "Vyr/FileSystem/Path.h"

#include <functional>

namespace vyr
{
class OutputStream;

/** Writes a file through `write` and keeps it only when everything was written. On a native disk the file
    is written aside and moved over the path, so a failed export leaves no file and an old one untouched;
    on another writable volume it is written in place and removed again on failure. False for an empty path,
    a volume that cannot be written, or any failure. Threads: any but the audio thread. */
bool WriteExportFile(const Path& path, const std::function<bool(OutputStream&)>& write);
} // namespace vyr
