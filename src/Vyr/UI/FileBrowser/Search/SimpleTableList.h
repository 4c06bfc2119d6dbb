#pragma once

#include "Vyr/Database/Database.h"
#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace vyr
{
/** A one-column list of the values a query returns (column 0 of every row), for narrowing a search to the
    selected values of one search-view column. The query runs on the message thread with its values bound;
    it runs again after every SetQuery and every change of the watched table made through the database's
    connection, coalesced by the asynchronous updater. Threads: the message thread; OnDatabaseUpdate on
    whichever thread changed the database. */
class SimpleTableList : public juce::ListBoxModel, public juce::ListBox, public Trackable, public juce::AsyncUpdater
{
  public:
    /** database must outlive the list. */
    SimpleTableList(Database* database, const juce::String& title, const std::string& watchedTable,
                    const std::string& columnName);
    ~SimpleTableList() override;

    void SetQuery(const std::string& text, const std::vector<std::string>& values);
    void OnDatabaseUpdate(const Database::UpdateParams& params);
    void Refresh();

    const std::string& GetColumnName() const noexcept { return columnName; }
    const std::vector<juce::String>& GetRows() const noexcept { return rows; }
    /** The texts of the selected rows in ascending row order; rows past the end are skipped. */
    std::vector<std::string> GetSelectedTexts() const;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void backgroundClicked(const juce::MouseEvent&) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void handleAsyncUpdate() override;

    SignalN<dummy_mutex, SimpleTableList*> selectionChanged;

  private:
    Database* database;
    const std::string columnName;
    std::string query;
    std::vector<std::string> queryValues;
    const std::string watchedTable;
    std::vector<juce::String> rows;
};
} // namespace vyr
