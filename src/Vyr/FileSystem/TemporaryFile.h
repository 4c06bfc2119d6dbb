#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

namespace vyr
{
/** Names for temporary files, each created at once so that no one else can take it.

    The files live in a folder of the current user that no one else may enter: "vyr-<user id>" (mode 0700)
    under $TMPDIR when that names an absolute folder, else under "/tmp". A folder of that name that is not
    a real folder owned by the user (someone else's, or a link) is never used; the process then makes a
    fresh private folder beside it. Each name is created with exclusive creation (mode 0600), so two callers
    never get the same file and nothing can be planted at a name between its choice and its use.

    Threads: any thread but the audio thread (file-system calls). */
class TemporaryFile
{
  public:
    /** The private temporary folder, made when missing; the null path when it cannot be made. */
    static Path GetTempDirectory();

    /** A new empty file "temp<suffix>", else "temp 1<suffix>", "temp 2<suffix>", ... in the private
        folder; the null path on failure. */
    static Path CreateTempFilePath(const String& suffix);

    /** Likewise with any base name ('/' in the base name or suffix becomes '_'). */
    static Path GetNonexistentChild(const String& baseName, const String& suffix);
};
} // namespace vyr
