// The search page: the queries it writes (conditions, full-text expressions with the words bound, rules,
// value lists and the tag cloud), the searches they give on a real index, and opening a result whose bank
// has to be mounted from the sound-bank folders.
#include "Vyr/UI/Library/LibraryBrowserTestSupport.h"

#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/FileBrowser/Search/FileDatabaseView.h"
#include "Vyr/UI/FileBrowser/Search/ResultsView.h"
#include "Vyr/UI/FileBrowser/Search/SearchAttribute.h"
#include "Vyr/UI/FileBrowser/Search/SearchRulesComponent.h"
#include "Vyr/UI/FileBrowser/Search/SimpleTableList.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyr
{
namespace
{
// Runs the search page on an index database in the fixture's scratch folder. A test fills the
// tables with SQL, sets words, conditions, rules or list selections through the page's own
// controls, and compares the query text and the bound values that come out. Where results matter,
// it pumps the message loop until the search has settled and then reads the rows. Reported errors
// and opened or selected paths are collected in lists, so a test can also show that nothing was
// reported.
struct DatabaseViewErrors : ErrorListener
{
    void ErrorReported(Error* error) override
    {
        entries.push_back(error->GetContext().ToStdString() + ": " + error->GetDetail().ToStdString());
    }
    std::vector<std::string> entries;
};

struct DatabaseViewSignals : Trackable
{
    void Opened(const Path& path) { opened.push_back(path.ToString().ToStdString()); }
    void Selected(const Path& path, bool) { selected.push_back(path.ToString().ToStdString()); }
    std::vector<std::string> opened;
    std::vector<std::string> selected;
};

class FileDatabaseViewTest : public test::LibraryBrowserFixture
{
  protected:
    void SetUp() override
    {
        test::LibraryBrowserFixture::SetUp();
        // The proxy is told of a listener that is declared after it and so destroyed before it,
        // which is why TearDown has to remove it again.
        proxy.AddErrorListener(&errors);
    }
    void TearDown() override
    {
        proxy.RemoveErrorListener(&errors);
        test::LibraryBrowserFixture::TearDown();
    }

    std::unique_ptr<FileDatabaseView> MakeView(FileDatabaseViewParts parts = FileDatabaseViewParts())
    {
        // The parts decide which optional pieces the page has: the rules test and the value list
        // test pass different sets. The signals are connected here, so paths from a view made by
        // this method land in the same recorder.
        auto view = std::make_unique<FileDatabaseView>(proxy, (scratch / "index.db").string(), parts);
        view->setBounds(0, 0, 600, 500);
        view->fileOpened.Connect(&signals, &DatabaseViewSignals::Opened);
        view->fileSelected.Connect(&signals, &DatabaseViewSignals::Selected);
        return view;
    }

    static void Fill(FileDatabaseView& view)
    {
        // Meant for a new index, where the rows get the ids 1 to 4 in this order. The tag links
        // below use those numbers: "warm" (1) is on files 1 and 2, "dark" (2) on files 2 and 3.
        view.GetDatabase().connection.executenonquery(
            "insert into vsb_file (name, filepath, type, rating, volume) values "
            "('Grand Piano', '/x/Grand Piano.vyrp', 'Instrument', 0, 'A'), "
            "('Piano Loop', '/x/Piano Loop.wav', 'Loop', 5, 'B'), "
            "('Bass_1 a-b', '/x/Bass_1 a-b.wav', 'Loop', 0, 'A'), "
            "('It''s OR', '/x/Its.vyrp', 'Sound', 0, 'B')");
        view.GetDatabase().connection.executenonquery("insert into vsb_tag (name) values ('warm'), ('dark')");
        view.GetDatabase().connection.executenonquery(
            "insert into vsb_file_tag (file_id, tag_id) values (1, 1), (2, 1), (2, 2), (3, 2)");
    }

    static void Type(FileDatabaseView& view, const char* text)
    {
        // The second argument sends the editor's change message, so the page reacts as it does to
        // typing; without it the text would change silently.
        view.GetQuickSearchEditor().setText(text, true);
    }

    /** The names the results show once the page's search has settled. */
    static std::vector<std::string> SearchNames(FileDatabaseView& view)
    {
        ResultsView& results = view.GetResultsView();
        // The first pump lets a change that was just made start its search; otherwise the wait
        // could end at once on the previous rows. The last pump handles messages still queued when
        // the search stops.
        PumpLibraryMessages();
        PumpLibraryUntil([&] { return !results.IsSearchPending() && !results.IsSearching(); });
        PumpLibraryMessages();
        std::vector<std::string> names;
        for (const SearchResult& row : results.GetResults())
            names.push_back(row.columns[SearchResult::kName]);
        return names;
    }

    EngineProxy proxy{nullptr, nullptr, false};
    DatabaseViewErrors errors;
    DatabaseViewSignals signals;
};

// The typed words appear in the query just as this one placeholder. The trailing space counts,
// because whole query texts are compared.
const char* const kMatch = "id IN (SELECT file_id FROM vsb_search WHERE vsb_search MATCH ?) ";

TEST_F(FileDatabaseViewTest, TheFullQueriesAndTheSortColumn)
{
    auto view = MakeView();
    EXPECT_EQ(view->BuildSearchQuery().text, "SELECT * FROM vsb_searchview order by id asc ;");
    // The header's column id picks the field to sort by and the flag the direction: 1 with true
    // gives "name asc", and 7 with false gives "Volume desc" further down.
    view->GetResultsTable().getHeader().setSortColumnId(1, true);
    EXPECT_EQ(view->BuildSearchQuery().text, "SELECT * FROM vsb_searchview order by name asc ;");
    EXPECT_TRUE(view->BuildSearchQuery().values.empty());
    view->SetSearchCondition("type='Loop'");
    view->GetResultsTable().getHeader().setSortColumnId(7, false);
    EXPECT_EQ(view->BuildSearchQuery().text, "SELECT * FROM vsb_searchview WHERE (type='Loop') order by Volume desc ;");
}

TEST_F(FileDatabaseViewTest, TypedWordsAreOneBoundPrefixExpression)
{
    auto view = MakeView();
    Fill(*view);
    view->GetResultsTable().getHeader().setSortColumnId(1, true);
    struct Case
    {
        const char* typed;
        std::string expression;
        std::vector<std::string> found;
    };
    // A space ends a word and each word gets a star, so "gra pia" becomes "gra* pia* " and needs
    // both. Two spaces end two empty words and give "* * ", which finds nothing, while " pia"
    // gives "* pia* " and still finds both pianos. Quote characters are dropped. A word with a
    // dash, colon or bracket, or the operator OR in capitals, is put in double quotes with its
    // star inside; a lower-case "or" is an ordinary word and stays bare.
    const std::vector<Case> cases{
        {"gra pia", "gra* pia* ", {"Grand Piano"}},
        {"pia", "pia* ", {"Grand Piano", "Piano Loop"}},
        // "Its.vyrp" of the file path holds the word without the quote.
        {"it's", "its* ", {"It's OR"}},
        {"\"it\"s", "its* ", {"It's OR"}},
        {"  ", "* * ", {}},
        {" pia", "* pia* ", {"Grand Piano", "Piano Loop"}},
        // Words the full-text syntax would read as operators or column filters stay plain words.
        {"a-b", "\"a-b*\" ", {"Bass_1 a-b"}},
        {"OR", "\"OR*\" ", {"It's OR"}},
        {"name:gra", "\"name:gra*\" ", {}},
        {"(", "\"(*\" ", {}},
        {"x') or 1=1; drop table vsb_file; --", "\"x)*\" or* 1=1;* drop* table* vsb_file;* \"--*\" ", {}},
    };
    for (const Case& c : cases)
    {
        Type(*view, c.typed);
        const SearchQuery query = view->BuildSearchQuery();
        // The query text is the same for every case, even the one that contains SQL; just the
        // bound value changes.
        EXPECT_EQ(query.text, std::string("SELECT * FROM vsb_searchview WHERE ") + kMatch + "order by name asc ;")
            << c.typed;
        EXPECT_EQ(query.values, std::vector<std::string>{c.expression}) << c.typed;
        EXPECT_EQ(SearchNames(*view), c.found) << c.typed;
    }
    // With no text there is no match condition, so all four files come back.
    Type(*view, "");
    EXPECT_EQ(SearchNames(*view).size(), 4u);
    EXPECT_TRUE(errors.entries.empty());
}

TEST_F(FileDatabaseViewTest, AConditionWithWordsAndRules)
{
    auto view = MakeView(FileDatabaseViewParts{false, true, true});
    Fill(*view);
    // "pia" alone matches two files, but just "Piano Loop" has a rating other than 0, so the two
    // conditions joined by AND leave one row.
    view->SetSearchCondition("rating!=0");
    Type(*view, "pia");
    EXPECT_EQ(view->BuildSearchQuery().text,
              std::string("SELECT * FROM vsb_searchview WHERE (rating!=0) AND ") + kMatch + "order by id asc ;");
    EXPECT_EQ(SearchNames(*view), std::vector<std::string>{"Piano Loop"});

    view->SetSearchCondition("");
    Type(*view, "");
    const std::vector<SearchAttribute>& attributes = GetSearchAttributes();
    view->GetRules().AddRule(SearchSpecification("type", attributes[2].operators[0], "Loop"));
    // This operator compares with LIKE and puts percent signs around the value, so "'; --" is
    // bound as "%'; --%". Its quote and semicolon stay data and do not reach the query text.
    view->GetRules().AddRule(SearchSpecification("name", attributes[1].operators[2], "'; --"));
    const SearchQuery query = view->BuildSearchQuery();
    EXPECT_EQ(query.text, "SELECT * FROM vsb_searchview WHERE (type = ?) AND (name LIKE ?) order by id asc ;");
    EXPECT_EQ(query.values, (std::vector<std::string>{"Loop", "%'; --%"}));
    EXPECT_TRUE(SearchNames(*view).empty());
    // The rule list grows with its rows.
    EXPECT_EQ(view->GetRules().getHeight(), 3 * 24);
}

TEST_F(FileDatabaseViewTest, ValueListsNarrowTheExpressionAndTheTagCloudCounts)
{
    auto view = MakeView(FileDatabaseViewParts{true, false, true});
    Fill(*view);
    // The lists are, in order, the types, the volumes and the tag cloud.
    const auto& lists = view->GetColumnLists();
    ASSERT_EQ(lists.size(), 3u);
    for (const auto& list : lists)
        list->SetQuery("", {});
    view->UpdateQuery();
    PumpLibraryMessages();
    EXPECT_EQ(lists[0]->GetRows(), (std::vector<juce::String>{"Instrument", "Loop", "Sound"}));
    EXPECT_EQ(lists[2]->GetRows(), (std::vector<juce::String>{"warm", "dark"}));

    lists[0]->selectRow(0);
    // The last argument keeps the earlier selection, so rows 0 and 1 are both chosen and their
    // values are joined with OR.
    lists[0]->selectRow(1, false, false);
    std::string expression;
    ASSERT_TRUE(view->BuildFullTextExpression(1, expression));
    EXPECT_EQ(expression, "type:Instrument OR type:Loop ");
    // A list is not narrowed by its own selection: the type query binds nothing and goes on
    // offering all three types, while the volumes and the tags after it use the expression.
    EXPECT_EQ(view->BuildColumnValuesQuery(0).values, std::vector<std::string>{});
    EXPECT_EQ(view->BuildColumnValuesQuery(1).text,
              std::string("select distinct volume from vsb_searchview WHERE ") + kMatch + ";");
    EXPECT_EQ(view->BuildColumnValuesQuery(2).text,
              "select vsb_tag.name as tag, count(*) as c from vsb_file_tag, vsb_tag where vsb_file_tag.tag_id = "
              "vsb_tag.id  and vsb_file_tag.file_id IN (SELECT file_id FROM vsb_search WHERE vsb_search MATCH ?) "
              "group by tag order by c desc;");
    PumpLibraryMessages();
    EXPECT_EQ(lists[0]->GetRows().size(), 3u);
    // Loops only: files 2 and 3, whose tags are dark twice and warm once.
    lists[0]->selectRow(1);
    PumpLibraryMessages();
    EXPECT_EQ(lists[0]->GetRows().size(), 3u);
    EXPECT_EQ(lists[2]->GetRows(), (std::vector<juce::String>{"dark", "warm"}));
    // The two loops are file 2 in volume B and file 3 in volume A.
    EXPECT_EQ(lists[1]->GetRows(), (std::vector<juce::String>{"B", "A"}));

    view->SetSearchCondition("rating!=0");
    // The condition names columns of the search view, which the tag query does not read. It
    // therefore enters as a second list of file ids beside the full-text match, and the counts
    // cover files that satisfy both.
    EXPECT_EQ(view->BuildColumnValuesQuery(2).text,
              "select vsb_tag.name as tag, count(*) as c from vsb_file_tag, vsb_tag where vsb_file_tag.tag_id = "
              "vsb_tag.id  and vsb_file_tag.file_id IN (SELECT file_id FROM vsb_search WHERE vsb_search MATCH ?) "
              "AND vsb_file_tag.file_id IN (SELECT id FROM vsb_searchview WHERE (rating!=0) ) group by tag order "
              "by c desc;");
}

TEST_F(FileDatabaseViewTest, OpeningMountsABankFromTheSecondFolderOnce)
{
    // The bank is written to B while A is searched first, so opening it works only if the search
    // goes on to the second folder.
    WriteLibraryBank("Second.vyf", {{"Lead", {}, {}}}, "B");
    SetLibraryFolders({"A", "B"});
    auto view = MakeView();
    ResultsView& results = view->GetResultsView();
    results.OnSearchResults({});
    SearchResult row;
    row.columns[SearchResult::kFilePath] = "$Second.vyf/Instruments/Lead.vyrp";
    SearchResult missing;
    missing.columns[SearchResult::kFilePath] = "$Missing.vyf/Instruments/Lead.vyrp";
    SearchResult parent;
    // Here the volume name is "..", which must end as a bank that was not found and not as a step
    // to the parent folder.
    parent.columns[SearchResult::kFilePath] = "$../x.vyrp";
    results.OnSearchResults({row, missing, parent});
    PumpLibraryMessages();

    results.selectRow(0);
    EXPECT_EQ(signals.selected, std::vector<std::string>{"$Second.vyf/Instruments/Lead.vyrp"});
    // Selecting a row reports its path but mounts nothing; the bank is mounted when the row is
    // opened.
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("Second.vyf"), nullptr);

    results.returnKeyPressed(0);
    EXPECT_EQ(signals.opened, std::vector<std::string>{"$Second.vyf/Instruments/Lead.vyrp"});
    const std::shared_ptr<Volume> mounted = VFSHolder::GetInstance()->GetVolumeByName("Second.vyf");
    ASSERT_NE(mounted, nullptr);
    results.returnKeyPressed(0);
    EXPECT_EQ(signals.opened.size(), 2u);
    // The same volume object after the second opening shows that the mounted bank was used again
    // and not mounted a second time.
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("Second.vyf"), mounted);
    EXPECT_TRUE(errors.entries.empty());

    results.returnKeyPressed(1);
    results.returnKeyPressed(2);
    // Both openings fail, so the count stays at two: a path is signalled as opened only after its
    // bank could be mounted, and each failure adds one error.
    EXPECT_EQ(signals.opened.size(), 2u);
    EXPECT_EQ(errors.entries, (std::vector<std::string>{
                                  "Loading: Unable to mount the Volume named 'Missing.vyf' (File not found)",
                                  "Loading: Unable to mount the Volume named '..' (File not found)"}));
    // The volume holder is shared by the whole process, so a bank left mounted here would still be
    // there for later tests.
    VFSHolder::GetInstance()->Unmount(mounted.get());
}
} // namespace
} // namespace vyr
