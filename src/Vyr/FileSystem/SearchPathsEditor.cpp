/*
 * Keeps a working copy of the folder list while it is edited: the constructor loads it, the edit
 * calls change only entries_, and the destructor stores it whole, even when nothing was changed.
 * The edit calls return true when rows may have come or gone, so that the table is refreshed; a
 * replaced path or a set flag returns false.
 */
#include "Vyr/FileSystem/SearchPathsEditor.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"

#include <algorithm>

namespace vyr
{
SearchPathsEditor::SearchPathsEditor(const String& key)
    : SearchPathsEditor(ConfigFileHolder::Instance().Get(), key)
{
}

SearchPathsEditor::SearchPathsEditor(ConfigFile* store, const String& key)
    : store_(store), settingsKey_(key), entries_(SearchPaths::ReadEntries(store, key))
{
}

SearchPathsEditor::~SearchPathsEditor()
{
    if (store_ != nullptr)
        SearchPaths::WriteEntries(*store_, settingsKey_, entries_);
}

bool SearchPathsEditor::HasCellComponent(int row, int column) const noexcept
{
    if (row < 0 || row >= GetNumRows())
        return false;
    if (column == kPathColumn)
        return true;
    // Relies on the ids from kDeleteColumn to kAutomountColumn being contiguous, 2 to 5.
    return !IsAddRow(row) && column >= kDeleteColumn && column <= kAutomountColumn;
}

bool SearchPathsEditor::FolderPicked(int row, const String& pickerText, const Path& folder)
{
    if (row < 0)
        return false;
    // The picker names the working folder when its text is empty; only the text tells an emptied picker
    // from a picked working folder.
    const Path path = pickerText.Trim().IsEmpty() ? Path() : folder;
    const auto count = static_cast<int>(entries_.size());
    // With two entries, rows 0 and 1 replace a path and keep the flags; row 2 is the add row.
    if (row < count)
    {
        entries_[static_cast<std::size_t>(row)].path = path;
        if (!path.IsEmpty())
            return false;
        RemoveEmptyEntries();
        return true;
    }
    if (path.IsEmpty())
        return false;
    // Only the add row lies past the list; an entry is never put further out, which would leave empty rows.
    SearchPaths::Entry entry;
    entry.path = path;
    entries_.push_back(entry);
    return true;
}

bool SearchPathsEditor::ButtonClicked(int row, int column, bool toggleState)
{
    if (row < 0 || row >= static_cast<int>(entries_.size()) || column <= 0)
        return false;
    SearchPaths::Entry& entry = entries_[static_cast<std::size_t>(row)];
    switch (column)
    {
    case kDeleteColumn:
        // Deletion blanks the path and then sweeps. The sweep shifts or destroys what entry refers
        // to, so entry must not be used afterwards.
        entry.path = Path();
        RemoveEmptyEntries();
        return true;
    case kRecursiveColumn:
        entry.recursive = toggleState;
        return false;
    case kIndexedColumn:
        entry.indexed = toggleState;
        return false;
    case kAutomountColumn:
        entry.automount = toggleState;
        return false;
    default:
        return false;
    }
}

void SearchPathsEditor::RemoveEmptyEntries()
{
    // remove_if only moves the kept entries forward; erase then cuts off the leftover tail.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const SearchPaths::Entry& entry) { return entry.path.IsEmpty(); }),
                   entries_.end());
}
} // namespace vyr
