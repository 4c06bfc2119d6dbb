#pragma once

#include "Vyr/FileSystem/Path.h"

#include <utility>
#include <vector>

namespace vyr
{
/** Looks for files that a document needs and does not find at their stored paths (missing samples).

    Threads: any thread but the audio thread (lists folders and allocates); no lock of its own. */
class FileSearch
{
  public:
    /** A file to find: a file name or relative path before the search, its full path once found; the flag
        tells that it was found. */
    using Item = std::pair<Path, bool>;

    /** Looks in folder, and with recursive in its sub-folders depth-first in listing order, for every
        item whose flag is clear: an item is found in a folder when the folder's child made with the item's
        whole path exists. An item whose name begins with '*' names the part files of a split sample; it is
        found where its first part file exists, and takes the folder plus its whole '*' name. Items found
        keep their new paths and flags also when the search fails. True when every item is found (at once
        when they all were already). A folder reached again through a link is searched once. */
    static bool LocateFiles(const Path& folder, std::vector<Item>& items, bool recursive);
};
} // namespace vyr
