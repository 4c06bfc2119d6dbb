#pragma once

#include "Vyr/FileSystem/Path.h"

#include <memory>

namespace vyr
{
class Element;
class ElementLoadListener;
class Volume;

/** What every volume does for LoadElement unless it replaces it: the file at the volume-local path becomes a
    new program, recognised by its content. It is offered to the converters in order (the older sampler's
    programs, legacy multis, legacy presets, bare samples), then read as a zipped program document (the
    archive's first entry, which replaces what a converter made), then as a plain program document. The
    program is named after the file (without the extension of a program file), records its path, takes the
    bank's description on a version-1 container, and is not marked modified.

    Null, with the listener told why, when nothing reads the file. The program belongs to no engine; the
    caller owns it and puts it into a part under the part's lock.

    Threads: the caller's (the message thread or a program-loading thread); takes no engine lock. */
std::shared_ptr<Element> LoadVolumeElement(Volume& volume, const Path& localPath, bool streaming,
                                           ElementLoadListener* listener);

/** Installs LoadVolumeElement as the volumes' default, keeping the installed sample reader. Once at
    start-up, before other threads use volumes. */
void InstallVolumeElementLoader();
} // namespace vyr
