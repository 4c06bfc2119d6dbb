#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/FileBrowser/Search/ResultSearchThread.h"
#include "Vyr/UI/FileBrowser/Search/SearchResult.h"
#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace vyr
{
class FileDatabase;

/** The results table of the search page: runs each query (SQL text with "?" parameters and their values)
    on its own search thread and shows the rows in the query's order, in the columns "name", "type"
    (hidden), "fav", "folder" (hidden) and "volume". A right-click toggles the selected files as favourites
    on the given database (the message thread's connection); a double-click or Return opens a file; the
    selection drags out as "vyr::Path " lines.

    A burst of SetQuery calls within the 10 ms timer starts one search; a query during a search stops that
    search (interrupting its statement) and starts on the first tick after it has ended.
    Threads: the message thread; rows arrive through the search thread (see ResultSearchThread). */
class ResultsView : public juce::TableListBoxModel,
                    public juce::TableListBox,
                    public juce::FileDragAndDropTarget,
                    public juce::Timer,
                    public juce::AsyncUpdater
{
  public:
    static constexpr int kFavouriteMenuItem = 4;

    /** database must outlive the view; its file is what the search thread opens. */
    explicit ResultsView(FileDatabase* database);
    ~ResultsView() override;

    void SetQuery(const std::string& text, const std::vector<std::string>& values);
    /** The font the cells are drawn and measured in (the owner's). */
    void SetFont(const juce::Font& newFont) { font = newFont; }
    /** Stops a search and closes the search thread's connection (before the index file is replaced). */
    void CloseSearchDatabase();

    void OnSearchResults(const std::vector<SearchResult>& rows);
    juce::String GetCellText(int columnId, int row) const;
    /** Flips the favourite mark of every selected row's file from its own state. */
    void ToggleSelectedFavourites();

    const std::vector<SearchResult>& GetResults() const noexcept { return results; }
    bool IsSearchPending() const noexcept { return searchPending; }
    bool IsSearching() const { return searchThread.isThreadRunning(); }

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& event) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent& event) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth(int columnId) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int) override {}
    void returnKeyPressed(int lastRowSelected) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
    void filesDropped(const juce::StringArray&, int, int) override {}
    void timerCallback() override;
    virtual void StartSearch();
    void handleAsyncUpdate() override;

    SignalN<dummy_mutex> sortChanged;
    SignalN<dummy_mutex, const Path&, bool> fileSelected;
    SignalN<dummy_mutex, const Path&> fileOpened;

  private:
    bool IsResultRow(int row) const noexcept { return row >= 0 && row < static_cast<int>(results.size()); }
    Path RowPath(int row) const;
    juce::String FolderText(const std::string& filePath) const;

    FileDatabase* fileDatabase;
    ResultSearchThread searchThread;
    std::string pendingQuery;
    std::vector<std::string> pendingValues;
    std::vector<SearchResult> results;
    bool searchPending = false;
    juce::Font font{14.0f};
};
} // namespace vyr
