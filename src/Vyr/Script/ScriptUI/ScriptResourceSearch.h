#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

#include <array>

namespace vyr
{
class Element;
}

namespace vyr::ScriptUI
{
/*  Where a file a script names is looked for, relative to the script element: the name itself, then the
    folders of the element's "ScriptPath", of its program's file, of the "PerformancePath" and of the
    "OriginalProgramPath". A relative name is looked up only inside those folders: one whose ".." segments
    climb out of its folder gives no candidate there.

    Threads: any but the audio thread (reads properties, touches the file system). */
namespace ScriptResourceSearch
{
inline constexpr std::size_t kCandidateCount = 5;
using Candidates = std::array<Path, kCandidateCount>;

/** The five places in their order, each normalised; the empty path where a rule does not apply. */
Candidates GetCandidates(const Element* scriptElement, const String& name);
/** The first candidate that exists, or the empty path. */
Path FindExisting(const Element* scriptElement, const String& name);
/** The first candidate that exists, or the name itself. */
Path FindOrName(const Element* scriptElement, const String& name);
/** Whether a relative name stays inside the folder it is joined to (no ".." past its start). */
bool StaysInside(const String& name);
} // namespace ScriptResourceSearch
} // namespace vyr::ScriptUI
