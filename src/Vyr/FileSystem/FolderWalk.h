#pragma once

#include "Vyr/FileSystem/Path.h"

#include <string>
#include <vector>

namespace vyr
{
/** Folder listings in the order the browsers show them, and the steps between their entries: the next or
    previous entry of a folder, and the next or previous file under a root folder (the next-program and
    previous-program arrows). Everything goes through Path, so it works alike on every kind of volume.

    Name order compares stems first (the text up to the extension's dot) with String's natural, case-folded
    comparison, so "piano.vyrp" comes before "piano 2.vyrp" and "piano 10.vyrp" after "piano 9.vyrp".
    Folders-first order moves folders (the virtual root "$" counts as one) before the other entries and
    keeps the order inside each group; with both, folders come first, each group sorted by name.

    Threads: any thread but the audio thread (lists folders and allocates); no lock of its own. */
class FolderWalk
{
  public:
    /** The name order: stems, then whole texts, naturally and case-folded; byte order breaks what is
        still a tie, so that a listing's order never depends on the volume's. */
    static bool NameOrderLess(const Path& a, const Path& b);

    /** Sorts a listing by name and/or moves its folders first (name order applied first). */
    static void SortListing(std::vector<Path>& entries, bool sortByName, bool foldersFirst);
    /** The same on a listing that knows its entries' kinds (folders-first reads no attributes). */
    static void SortListing(std::vector<ListedPath>& entries, bool sortByName, bool foldersFirst);

    /** The entry after path in its parent folder's listing, skipping names that begin with '.'. False
        for the last entry and for a path that is not in the listing. */
    static bool GetNextSibling(const Path& path, Path& result, bool sortByName, bool foldersFirst);
    /** The entry before path, likewise. */
    static bool GetPreviousSibling(const Path& path, Path& result, bool sortByName, bool foldersFirst);

    /** The next file after start in a depth-first walk of root's tree in listing order; false at the end
        (no wrap-around, and nothing beside root is visited). The descent into a folder skips only "."
        and "..", the steps between siblings skip every name that begins with '.', so the answer may be a
        hidden file met on a descent; callers that do not want one walk on from it. result receives start
        first and keeps it unless an answer is found. A folder reached again through a link is not entered
        twice, and the walk takes time linear in the entries it meets. */
    static bool FindNextFile(const Path& start, Path& result, const Path& root, bool sortByName,
                             bool foldersFirst);
    /** The previous file, likewise (the mirror walk). */
    static bool FindPreviousFile(const Path& start, Path& result, const Path& root, bool sortByName,
                                 bool foldersFirst);

    /** Where a path leads: on a native disk (also through favourite places) its canonical native path,
        links followed as far as the path exists; elsewhere its text with favourite places resolved and
        "." and ".." applied, without a trailing '/'. Two folders with the same key hold the same
        entries. */
    static std::string GetLocationKey(const Path& path);
    /** Whether inner is outer itself or lies inside it (by location keys). */
    static bool IsSameOrInside(const Path& inner, const Path& outer);
};
} // namespace vyr
