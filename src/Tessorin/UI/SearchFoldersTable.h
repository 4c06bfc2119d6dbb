#pragma once

#include "Vyr/FileSystem/SearchPathsEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class ConfigFile;
}

namespace tzr
{
/*  The table of sound-bank search folders: one row per folder with a folder picker, the "indexed",
    "recursive" and "automount" toggles and a delete button, and an empty last row whose picker adds a
    folder. It is its own model. The list is read when the table is made and written back, whole, when it is
    destroyed (its window closes).

    Threads: message thread. */
class SearchFoldersTable : public juce::TableListBox,
                           private juce::TableListBoxModel,
                           private juce::FilenameComponentListener,
                           private juce::Button::Listener
{
  public:
    /** Edits the list under key in the shared preferences. */
    explicit SearchFoldersTable(const vyr::String& key);
    /** Edits the list under key in store (which must outlive the table). */
    SearchFoldersTable(vyr::ConfigFile* store, const vyr::String& key);
    /** Writes the list back. */
    ~SearchFoldersTable() override;

    const vyr::SearchPathsEditor& GetEditor() const noexcept { return editor; }

    /** The width the columns take, for a window that shows the whole table. */
    static int GetPreferredWidth();

  private:
    void SetUpColumns();

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected,
                                             juce::Component* existing) override;
    void filenameComponentChanged(juce::FilenameComponent* picker) override;
    void buttonClicked(juce::Button* button) override;

    vyr::SearchPathsEditor editor;
};

/** Opens the table in a box over `target` (a button of the editor); closing the box writes the list back.
    Threads: message thread. */
void ShowSearchFoldersTable(juce::Component& target);
} // namespace tzr
