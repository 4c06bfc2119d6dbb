#include "Vyr/UI/FileBrowser/Search/FileDatabaseView.h"

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/FileBrowser/Search/QuickSearchEditor.h"
#include "Vyr/UI/FileBrowser/Search/ResultsView.h"
#include "Vyr/UI/FileBrowser/Search/SearchRulesComponent.h"
#include "Vyr/UI/FileBrowser/Search/SimpleTableList.h"
#include "Vyr/UI/Library/LibraryBrowser.h"

#include <array>

namespace vyr
{
namespace
{
struct ColumnListKind
{
    const char* title;
    const char* watchedTable;
    const char* columnName;
};

constexpr std::array<ColumnListKind, 3> kColumnListKinds{{
    {"Type", "vsb_file", "type"},
    {"Volume", "vsb_file", "volume"},
    {"Tags", "vsb_tag", "tags"},
}};

/** ORDER BY columns by the results table's sort column id (0: none). */
constexpr std::array<const char*, 8> kSortColumns{"id", "name", "type", "description", "rating", "tags",
                                                  "filepath", "Volume"};

constexpr int kColumnListHeight = 150;
constexpr const char* kFullTextMatch = "id IN (SELECT file_id FROM vsb_search WHERE vsb_search MATCH ?) ";
constexpr const char* kVolumeNotFoundText = "Unable to mount the Volume named '%1' (File not found)";

/** Whether a typed word reads as a plain full-text term: characters the full-text syntax gives a meaning
    ("*", "^", ":", "(", ")", "-") or an operator keyword would change the query's form, or break it. */
bool IsPlainFullTextWord(const std::string& word)
{
    for (const char* keyword : {"OR", "AND", "NOT", "NEAR"})
    {
        if (word.rfind(keyword, 0) == 0)
            return false;
    }
    return word.find_first_of("*^:()-") == std::string::npos;
}

std::vector<std::string> SplitQuickSearch(const std::string& text)
{
    // A run of blanks is one separator; a leading or trailing blank still gives an empty piece.
    std::vector<std::string> pieces{""};
    bool inBlanks = false;
    for (char c : text)
    {
        if (c == ' ')
        {
            if (!inBlanks)
                pieces.emplace_back();
            inBlanks = true;
            continue;
        }
        inBlanks = false;
        pieces.back() += c;
    }
    return pieces;
}
} // namespace

FileDatabaseView::FileDatabaseView(EngineProxy& proxy, const std::string& databasePath,
                                   FileDatabaseViewParts shown)
    : engineProxy(proxy), database(databasePath), parts(shown)
{
    // The value lists refresh from the changes made on this connection.
    database.InstallHooks();

    results = std::make_unique<ResultsView>(&database);
    results->SetFont(font);
    addAndMakeVisible(*results);
    results->sortChanged.Connect(this, &FileDatabaseView::UpdateQuery);
    results->fileSelected.Connect(this, &FileDatabaseView::OnFileSelected);
    results->fileOpened.Connect(this, &FileDatabaseView::OnFileOpened);

    quickSearch = std::make_unique<QuickSearchEditor>();
    addAndMakeVisible(*quickSearch);

    searchLabel = std::make_unique<juce::Label>("Search Label", "Search");
    searchLabel->setFont(juce::Font(14.0f, juce::Font::bold));
    searchLabel->setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(*searchLabel);

    rules = std::make_unique<SearchRulesComponent>();
    rules->RowsChanged.Connect(this, &FileDatabaseView::OnRulesRowsChanged);
    rules->SpecificationsChanged.Connect(this, &FileDatabaseView::UpdateQuery);
    rules->setRowHeight(rowHeight + 4);
    addAndMakeVisible(*rules);

    if (parts.columnLists)
        SetColumnLists({"type", "volume", "tags"});

    quickSearch->addListener(this);
    quickSearch->setWantsKeyboardFocus(true);
    for (size_t i = 0; i < columnLists.size(); ++i)
    {
        const SearchQuery query = BuildColumnValuesQuery(i);
        columnLists[i]->SetQuery(query.text, query.values);
    }
}

FileDatabaseView::~FileDatabaseView()
{
    cancelPendingUpdate();
    quickSearch->removeListener(this);
    columnLists.clear();
    results.reset();
    quickSearch.reset();
    searchLabel.reset();
    rules.reset();
}

void FileDatabaseView::SetColumnLists(const std::vector<std::string>& names)
{
    for (const std::shared_ptr<SimpleTableList>& list : columnLists)
        removeChildComponent(list.get());
    columnLists.clear();
    for (const std::string& name : names)
    {
        for (const ColumnListKind& kind : kColumnListKinds)
        {
            if (name != kind.columnName)
                continue;
            auto list = std::make_shared<SimpleTableList>(&database, kind.title, kind.watchedTable, kind.columnName);
            list->setMultipleSelectionEnabled(true);
            list->selectionChanged.Connect(this, &FileDatabaseView::OnListSelectionChanged);
            addAndMakeVisible(*list);
            columnLists.push_back(std::move(list));
        }
    }
}

void FileDatabaseView::SetSearchCondition(const std::string& condition)
{
    searchCondition = condition;
    triggerAsyncUpdate();
}

void FileDatabaseView::SetRowHeight(int height)
{
    rowHeight = height;
    results->setRowHeight(rowHeight);
    rules->setRowHeight(rowHeight + 4);
    resized();
}

juce::TableListBox& FileDatabaseView::GetResultsTable()
{
    return *results;
}

juce::TextEditor& FileDatabaseView::GetQuickSearchEditor()
{
    return *quickSearch;
}

void FileDatabaseView::GrabQuickSearchFocus()
{
    quickSearch->grabKeyboardFocus();
}

std::string FileDatabaseView::GetQuickSearchText() const
{
    return quickSearch->getText().removeCharacters("'\"").toStdString();
}

bool FileDatabaseView::BuildFullTextExpression(size_t listCount, std::string& expression) const
{
    expression.clear();
    bool any = false;
    const std::string typed = GetQuickSearchText();
    if (!typed.empty())
    {
        any = true;
        for (const std::string& piece : SplitQuickSearch(typed))
        {
            // The quotes are gone, so a quoted phrase cannot be broken out of.
            if (IsPlainFullTextWord(piece))
                expression += piece + "* ";
            else
                expression += "\"" + piece + "*\" ";
        }
    }
    for (size_t i = 0; i < listCount && i < columnLists.size(); ++i)
    {
        bool first = true;
        for (const std::string& value : columnLists[i]->GetSelectedTexts())
        {
            any = true;
            if (!first)
                expression += "OR ";
            first = false;
            expression += columnLists[i]->GetColumnName() + ":" + value + " ";
        }
    }
    return any;
}

std::string FileDatabaseView::BuildRulesCondition(std::vector<std::string>& values) const
{
    std::string condition;
    for (const SearchSpecification& rule : rules->specifications)
    {
        const DatabaseCondition built = rule.BuildCondition();
        if (!condition.empty())
            condition += "AND ";
        condition += built.GetParameterText() + " ";
        values.insert(values.end(), built.GetValues().begin(), built.GetValues().end());
    }
    return condition;
}

void FileDatabaseView::AppendConditions(SearchQuery& query, size_t listCount) const
{
    bool hasWhere = false;
    if (!searchCondition.empty())
    {
        query.text += "WHERE (" + searchCondition + ") ";
        hasWhere = true;
    }
    std::string expression;
    if (BuildFullTextExpression(listCount, expression))
    {
        query.text += std::string(hasWhere ? "AND " : "WHERE ") + kFullTextMatch;
        query.values.push_back(expression);
        hasWhere = true;
    }
    const std::string rulesCondition = BuildRulesCondition(query.values);
    if (!rulesCondition.empty())
        query.text += std::string(hasWhere ? "AND " : "WHERE ") + rulesCondition;
}

SearchQuery FileDatabaseView::BuildSearchQuery() const
{
    SearchQuery query{"SELECT * FROM vsb_searchview ", {}};
    AppendConditions(query, columnLists.size());
    const juce::TableHeaderComponent& header = results->getHeader();
    const int sortColumn = header.getSortColumnId();
    const bool forwards = sortColumn == 0 || header.isSortedForwards();
    const char* column = sortColumn >= 0 && sortColumn < static_cast<int>(kSortColumns.size())
                             ? kSortColumns[static_cast<size_t>(sortColumn)]
                             : kSortColumns[0];
    query.text += std::string("order by ") + column + " " + (forwards ? "asc " : "desc ") + ";";
    return query;
}

SearchQuery FileDatabaseView::BuildColumnValuesQuery(size_t listIndex) const
{
    SearchQuery query;
    const std::string& column = columnLists.at(listIndex)->GetColumnName();
    if (column != "tags")
    {
        query.text = "select distinct " + column + " from vsb_searchview ";
        AppendConditions(query, listIndex);
        query.text += ";";
        return query;
    }
    query.text = "select vsb_tag.name as tag, count(*) as c from vsb_file_tag, vsb_tag where vsb_file_tag.tag_id = "
                 "vsb_tag.id ";
    std::string expression;
    if (BuildFullTextExpression(listIndex, expression))
    {
        query.text += " and vsb_file_tag.file_id IN (SELECT file_id FROM vsb_search WHERE vsb_search MATCH ?) ";
        query.values.push_back(expression);
    }
    const std::string rulesCondition = BuildRulesCondition(query.values);
    if (!rulesCondition.empty() || !searchCondition.empty())
    {
        query.text += "AND vsb_file_tag.file_id IN (SELECT id FROM vsb_searchview WHERE " + rulesCondition;
        if (!searchCondition.empty())
            query.text += std::string(rulesCondition.empty() ? "" : "AND ") + "(" + searchCondition + ") ";
        query.text += ") ";
    }
    query.text += "group by tag order by c desc;";
    return query;
}

void FileDatabaseView::UpdateQuery()
{
    const SearchQuery query = BuildSearchQuery();
    results->SetQuery(query.text, query.values);
    for (size_t i = 0; i < columnLists.size(); ++i)
    {
        const SearchQuery values = BuildColumnValuesQuery(i);
        columnLists[i]->SetQuery(values.text, values.values);
    }
}

void FileDatabaseView::OnListSelectionChanged(SimpleTableList* list)
{
    size_t index = 0;
    while (index < columnLists.size() && columnLists[index].get() != list)
        ++index;
    if (index == columnLists.size())
        return;
    const SearchQuery query = BuildSearchQuery();
    results->SetQuery(query.text, query.values);
    for (size_t i = index + 1; i < columnLists.size(); ++i)
    {
        const SearchQuery values = BuildColumnValuesQuery(i);
        columnLists[i]->SetQuery(values.text, values.values);
    }
}

void FileDatabaseView::OnFileSelected(const Path& path, bool flag)
{
    fileSelected.Emit(path, flag);
}

void FileDatabaseView::OnFileOpened(const Path& openedPath)
{
    const Path path = openedPath;
    if (EnsureVolumeMounted(path))
        fileOpened.Emit(path);
}

bool FileDatabaseView::EnsureVolumeMounted(const Path& path)
{
    if (path.GetVolume() != nullptr)
        return true;
    // The stored path is outside input: a name that is empty, "." or ".." would search the folders for
    // themselves or their parents.
    const String rest = path.ToString().Mid(1);
    const std::optional<std::uint32_t> slash = rest.IndexOf('/');
    const String name = slash.has_value() ? rest.Mid(0, *slash) : rest;
    if (!path.ToString().StartsWith("$") || name.IsEmpty() || name == "." || name == "..")
    {
        engineProxy.ReportError("Loading", String(kVolumeNotFoundText).Arg(name));
        return false;
    }
    return LibraryBrowser::MountVolumeOfPath(engineProxy, path, true);
}

void FileDatabaseView::textEditorTextChanged(juce::TextEditor&)
{
    triggerAsyncUpdate();
}

void FileDatabaseView::handleAsyncUpdate()
{
    UpdateQuery();
}

void FileDatabaseView::OnRulesRowsChanged(SearchRulesComponent*)
{
    resized();
}

void FileDatabaseView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int r = rowHeight;
    int y = 0;
    if (parts.quickSearch)
    {
        searchLabel->setBounds(0, 2, 100, r + 4);
        quickSearch->setBounds(100, 2, w - 102, r + 4);
        y = r + 8;
    }
    if (parts.rules)
    {
        const int height = (rules->getNumRows() + 1) * (r + 4);
        rules->setBounds(0, y, w, height);
        y += height;
    }
    if (parts.columnLists && !columnLists.empty())
    {
        const int n = static_cast<int>(columnLists.size());
        for (int i = 0; i < n; ++i)
            columnLists[static_cast<size_t>(i)]->setBounds(i * w / n, y, w / n, kColumnListHeight);
        y += kColumnListHeight;
    }
    results->setBounds(0, y, w, h - y);
}
} // namespace vyr
