#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
class Element;
class EngineProxy;

/*  The simple edit page's filter and drive menus: each choice applies to every keygroup a path matches. A
    keygroup keeps its filters and its drive as inserts named "Filter", "Filter 2" and "Drive"; choosing a
    type replaces that insert in its place, carrying its modulation connections and main values over, and
    a type the factory cannot make (an empty one included) removes it. A keygroup's first "Filter" is wired
    to its "Filter Env" at ratio 0.

    Each keygroup changes under its program's lock, then its chain's, which the audio thread only
    try-locks. Threads: message thread. */

/** slot 1 sets "Filter 2", any other "Filter"; mode and secondMode set the type's mode parameters. */
void SetKeygroupFilter(EngineProxy& proxy, const String& path, const String& type, int mode, int secondMode,
                       int slot);
void SetKeygroupDrive(EngineProxy& proxy, const String& path, const String& type);

/** "Filter", "Drive", "Filter 2", then every other insert, each present or not. */
bool IsCanonicalInsertOrder(Element& keygroup);
/** Rebuilds the insert list in that order; empty entries stay among the other inserts. */
void SortInsertsCanonically(Element& keygroup);
} // namespace vyr
