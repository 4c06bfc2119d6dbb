#pragma once

#include "Vyr/FileSystem/SearchPaths.h"

#include <array>
#include <vector>

namespace vyr
{
class ConfigFile;

/** The editable list of sound-bank search folders behind the preferences page's table: one row per folder
    plus an empty last row for adding one, with a folder picker, a delete button and three flag toggles
    per row. The list is read when the editor is made and written back, whole, when it is destroyed
    (closing the page); nothing is written while editing. The table widget (in the user interface) shows
    the columns and texts given here and forwards its pickers and buttons to the edit calls, then updates
    its content when a call says so.

    Threads: the message thread. */
class SearchPathsEditor
{
  public:
    enum ColumnId
    {
        kPathColumn = 1,
        kDeleteColumn = 2,
        kRecursiveColumn = 3,
        kIndexedColumn = 4,
        kAutomountColumn = 5,
    };

    /** A column of the table; flags are JUCE's table-header column flags (1 visible, 2 resizable). */
    struct Column
    {
        int id;
        const char* header;
        int width;
        int minimumWidth;
        /** -1: no maximum. */
        int maximumWidth;
        int flags;
    };

    /** In the order they appear, left to right. */
    static constexpr std::array<Column, 5> kColumns{{
        {kPathColumn, "search path", 370, 150, -1, 3},
        {kIndexedColumn, "indexed", 60, 60, 60, 1},
        {kRecursiveColumn, "recursive", 60, 60, 60, 1},
        {kAutomountColumn, "automount", 80, 80, 80, 1},
        {kDeleteColumn, "", 30, 30, 30, 1},
    }};

    static constexpr const char* kComponentName = "SearchPaths";
    static constexpr const char* kPickerName = "Path";
    static constexpr const char* kEmptyPickerText = "Click ... to add a new Soundbank folder location";
    static constexpr const char* kDeleteButtonText = "X";
    static constexpr const char* kDeleteTooltip = "Delete this entry";
    static constexpr const char* kRecursiveTooltip =
        "When enabled, the folder will be scanned recursively (subfolders hierarchy). Use it with AutoMount";
    static constexpr const char* kIndexedTooltip =
        "When enabled, the folder will be available in the browser search";
    static constexpr const char* kAutomountTooltip =
        "When enabled, all iso/vyf available in this directory will be mounted at startup";

    /** Edits the list under key in the shared store. */
    explicit SearchPathsEditor(const String& key);
    /** Edits the list under key in store (null: nothing is read or written). The store must outlive the
        editor. */
    SearchPathsEditor(ConfigFile* store, const String& key);
    /** Writes the list back. */
    ~SearchPathsEditor();

    SearchPathsEditor(const SearchPathsEditor&) = delete;
    SearchPathsEditor& operator=(const SearchPathsEditor&) = delete;

    const std::vector<SearchPaths::Entry>& GetEntries() const noexcept { return entries_; }
    /** One row per entry and the add row. */
    int GetNumRows() const noexcept { return static_cast<int>(entries_.size()) + 1; }
    bool IsAddRow(int row) const noexcept { return row == static_cast<int>(entries_.size()); }
    /** Whether a cell shows a component: the picker on every row, the other columns on entry rows. */
    bool HasCellComponent(int row, int column) const noexcept;

    /** The picker of row changed: pickerText is what it shows, folder the folder it names. An empty text
        clears the row (removing it); on the add row a folder is appended with the default flags. A folder
        is taken as it is, the current working folder too. True when the table content changed. */
    bool FolderPicked(int row, const String& pickerText, const Path& folder);
    /** A button of a row was clicked: the delete button removes the row, a toggle sets its flag. True when
        the table content changed (rows removed); clicks outside the entry rows are ignored. */
    bool ButtonClicked(int row, int column, bool toggleState);

    /** Drops every entry without a path, keeping the others' order. */
    void RemoveEmptyEntries();

  private:
    ConfigFile* store_;
    String settingsKey_;
    std::vector<SearchPaths::Entry> entries_;
};
} // namespace vyr
