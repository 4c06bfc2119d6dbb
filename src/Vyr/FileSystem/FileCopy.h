#pragma once

#include "Vyr/FileSystem/Path.h"

namespace vyr
{
/** Copies files and folder trees between paths of any volumes, through their streams.

    A copy never reads what it writes: a file is not copied onto itself, and a folder is not copied into
    itself or into a folder inside it (the copy would meet its own output and grow without end). On a native
    disk each file is written aside and moved over its destination once complete, so a failed copy leaves
    the file that was there; other volumes (none of the product's is writable) are written in place.

    Threads: any thread but the audio thread (file I/O); no lock of its own. */
class FileCopy
{
  public:
    /** Copies one existing file (not a folder) over destination. True when every byte arrived; false, creating nothing, for a folder, a missing file or the source itself, and false
        at the first failed read or write. */
    static bool CopyFileTo(const Path& source, const Path& destination);

    /** Copies a file, or with recursive the contents of a folder into the folder destination (which is not
        created here; its sub-folders are). Goes on after failures and reports them at the end: false when
        anything was not copied. A source that cannot be read leaves its destination untouched; a folder
        source without recursive copies nothing. */
    static bool CopyTo(const Path& source, const Path& destination, bool recursive);
};
} // namespace vyr
