#pragma once

#include "Vyr/Database/FileDatabase.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/FileBrowser/Search/SearchQuery.h"
#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace vyr
{
class EngineProxy;
class QuickSearchEditor;
class ResultsView;
class SearchRulesComponent;
class SimpleTableList;

/** Which parts of the search page are built and laid out; fixed for the page's life. */
struct FileDatabaseViewParts
{
    bool columnLists = false;
    bool rules = false;
    bool quickSearch = true;
};

/** The file browser's search page over the older file index: a quick-search line, a rule editor and value
    lists (both off unless asked for) above the results. From the chosen predefined search's condition
    (program text from the volume tree's table), the typed words, the selected list values and the rules it
    builds the queries of the results and the lists; every user or stored value is a bound parameter.
    Opening a result first mounts its sound bank from the sound-bank folders when needed.

    The page's own connection (the message thread's) serves the favourite toggles and the value lists and
    reports its changes; the results' search thread opens one of its own. Threads: the message thread. */
class FileDatabaseView : public juce::Component, public juce::TextEditor::Listener, public Trackable,
                         public juce::AsyncUpdater
{
  public:
    /** Opens the index at databasePath (throws sqlite3x::database_error when it cannot). */
    FileDatabaseView(EngineProxy& proxy, const std::string& databasePath, FileDatabaseViewParts parts = FileDatabaseViewParts());
    ~FileDatabaseView() override;

    void SetSearchCondition(const std::string& condition);
    void SetRowHeight(int height);
    juce::TableListBox& GetResultsTable();
    ResultsView& GetResultsView() noexcept { return *results; }
    SearchRulesComponent& GetRules() noexcept { return *rules; }
    juce::TextEditor& GetQuickSearchEditor();
    const std::vector<std::shared_ptr<SimpleTableList>>& GetColumnLists() const noexcept { return columnLists; }
    FileDatabase& GetDatabase() noexcept { return database; }
    void GrabQuickSearchFocus();
    /** The typed text without its single and double quotes. */
    std::string GetQuickSearchText() const;

    SearchQuery BuildSearchQuery() const;
    SearchQuery BuildColumnValuesQuery(size_t listIndex) const;
    /** The full-text expression of the typed words and the selected values of the first listCount lists;
        false when there is none. */
    bool BuildFullTextExpression(size_t listCount, std::string& expression) const;
    /** Mounts the bank of a result path when it is not mounted; reports a failure under "Loading". */
    bool EnsureVolumeMounted(const Path& path);
    void UpdateQuery();

    void resized() override;
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed(juce::TextEditor&) override {}
    void textEditorFocusLost(juce::TextEditor&) override {}
    void handleAsyncUpdate() override;

    SignalN<dummy_mutex, const Path&, bool> fileSelected;
    SignalN<dummy_mutex, const Path&> fileOpened;

  private:
    void SetColumnLists(const std::vector<std::string>& names);
    void OnListSelectionChanged(SimpleTableList* list);
    void OnFileSelected(const Path& path, bool flag);
    void OnFileOpened(const Path& path);
    void OnRulesRowsChanged(SearchRulesComponent*);
    /** Appends the search condition, the full-text and the rules clauses of the first listCount lists. */
    void AppendConditions(SearchQuery& query, size_t listCount) const;
    /** The rules' conditions joined by "AND ", their values appended to values. */
    std::string BuildRulesCondition(std::vector<std::string>& values) const;

    EngineProxy& engineProxy;
    FileDatabase database;
    int rowHeight = 20;
    std::string searchCondition;
    const FileDatabaseViewParts parts;
    juce::Font font;
    std::unique_ptr<ResultsView> results;
    std::unique_ptr<QuickSearchEditor> quickSearch;
    std::unique_ptr<juce::Label> searchLabel;
    std::unique_ptr<SearchRulesComponent> rules;
    std::vector<std::shared_ptr<SimpleTableList>> columnLists;
};
} // namespace vyr
