#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace vyr
{
/*  A pop-up menu of a folder's contents: sub-folders become sub-menus, wanted files become items, and an
    item's id turns back into its file's path. Entries under the current path are ticked. Callers share one
    id counter across the menus they build, so ids never collide.

    Threads: message thread (folders are listed synchronously). */
class FilePopupMenu : public juce::PopupMenu
{
  public:
    using Filter = std::function<bool(const Path&)>;

    /** Every path. */
    static bool AnyFile(const Path& path);
    /** Paths whose file name does not begin with ".". */
    static bool VisibleFiles(const Path& path);

    /** An empty current path ticks nothing. */
    explicit FilePopupMenu(const Path& currentPath = Path());

    /** Appends the folder's sub-folders (as sub-menus, filled the same way) and then its files whose
        extension is in the ";"-separated list (case ignored; ".*" takes any; empty: every file, shown
        under its whole name). Items take ids from nextId on, which advances. A folder that cannot be listed
        adds nothing. */
    void AddFolder(int& nextId, const Path& folder, const String& extensions, const Filter& filter = AnyFile);

    /** The item's path; empty for an id this menu does not hold (0: a dismissed menu). */
    Path GetPath(int itemId) const;
    int GetNumItemPaths() const noexcept { return static_cast<int>(itemPaths.size()); }

  private:
    void Fill(juce::PopupMenu& target, int& nextId, const Path& folder, const String& extensions,
              const Filter& filter);

    std::map<int, Path> itemPaths;
    Path currentPath;
};
} // namespace vyr
