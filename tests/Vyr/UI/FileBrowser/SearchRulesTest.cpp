// The search rules: the operators' conditions run on a real older index (bound values, case, wildcards,
// quotes), the attribute table, the "+" menu, and the rule list's editors through adds, edits and removes.
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include "Vyr/Database/FileDatabase.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/UI/FileBrowser/Search/SearchAttribute.h"
#include "Vyr/UI/FileBrowser/Search/SearchFilteringHeader.h"
#include "Vyr/UI/FileBrowser/Search/SearchRuleComponent.h"
#include "Vyr/UI/FileBrowser/Search/SearchRulesComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::FileBrowserPumpUntil;
using test::FileBrowserSandbox;

// Follows search rules from their parts to their effect. A rule joins an attribute key, an
// operator and a value; BuildCondition turns it into SQL text with a placeholder and a list of
// values, which the condition tests run against a small index. The list tests go through the
// user's controls instead: a menu result adds a rule, its row's editor changes it, and a button
// removes it. Two counters record the list's signals, so the tests also see when an action must
// stay silent. Operators are looked up by name, and their order in the attribute table decides the
// ids in the operator box.
SearchSpecification SearchRule(const std::string& key, const std::string& operatorName, const std::string& value)
{
    return SearchSpecification(key, FindSearchRuleOperator(operatorName), value);
}

/** An older index of a few files whose names try the operators' corners. */
class SearchRuleIndex
{
  public:
    explicit SearchRuleIndex(const FileBrowserSandbox& sandbox)
        : database(sandbox.Child("rules.db").getFullPathName().toStdString())
    {
        const char* const rows[][3] = {{"Piano Grand", "Instrument", "Bank A"}, {"piano soft", "Instrument", "Bank B"},
                                       {"", "Sound", "Bank A"},               {"Bass_1", "Loop", "Bank A"},
                                       {"Bass21", "Loop", "Bank B"},          {"It's", "Sound", "Bank B"}};
        // Paths count from 0 while the file ids used for the tags below count from 1: "/file3" is
        // the fourth row, "Bass_1".
        int index = 0;
        for (const auto& row : rows)
        {
            sqlite3x::sqlite3_command insert(database.connection,
                                             "insert into vsb_file (name, filepath, type, volume) values (?, ?, ?, ?)");
            insert.bind(1, std::string(row[0]));
            insert.bind(2, "/file" + std::to_string(index++));
            insert.bind(3, std::string(row[1]));
            insert.bind(4, std::string(row[2]));
            insert.executenonquery();
        }
        database.connection.executenonquery("insert into vsb_tag (name) values ('warm'), ('dark')");
        // The ids rely on a new database numbering its rows from 1 in the order of insertion.
        // "Piano Grand" gets both tags and "piano soft" gets "dark"; the other files stay
        // untagged. They must still match "doesn't contains", which works only if the view gives
        // them an empty text: in SQL, a NULL fails NOT LIKE as well.
        database.connection.executenonquery("insert into vsb_file_tag (file_id, tag_id) values (1, 1), (1, 2), (2, 2)");
    }

    // Runs the rule as a search would, with its condition in the where clause, and returns the
    // names in order of insertion.
    std::vector<std::string> Names(const SearchSpecification& rule)
    {
        const DatabaseCondition condition = rule.BuildCondition();
        sqlite3x::sqlite3_command select(database.connection, "select name from vsb_searchview where " +
                                                                  condition.GetParameterText() + " order by id");
        // SQLite numbers its parameters from 1, the vector its values from 0. Binding keeps the
        // value out of the SQL text, so a quote in it cannot end a string.
        for (size_t i = 0; i < condition.GetValues().size(); ++i)
            select.bind(static_cast<int>(i) + 1, condition.GetValues()[i]);
        std::vector<std::string> names;
        sqlite3x::sqlite3_cursor cursor = select.executecursor();
        while (cursor.step())
            names.push_back(cursor.getstring(0));
        return names;
    }

    FileDatabase database;
};

using Names = std::vector<std::string>;

TEST(SearchRuleConditions, EachOperatorSelectsItsFilesWithTheValueBound)
{
    FileBrowserSandbox sandbox;
    SearchRuleIndex index(sandbox);
    // The third file's name is empty on purpose. It is what separates "all" from "named" and gives
    // "is" with an empty value something to find.
    const Names all{"Piano Grand", "piano soft", "", "Bass_1", "Bass21", "It's"};
    const Names named{"Piano Grand", "piano soft", "Bass_1", "Bass21", "It's"};
    struct Case
    {
        const char* key;
        const char* op;
        const char* value;
        Names expected;
    };
    // With an empty value the LIKE patterns consist of "%" alone, which matches any text, even an
    // empty one: "contains" finds all files and its negation none. In "s_1" the wildcard takes the
    // "_" of "Bass_1" and the "2" of "Bass21".
    const std::vector<Case> cases{
        // An empty value, as a new rule has.
        {"name", "is", "", {""}},
        {"name", "is not", "", named},
        {"name", "contains", "", all},
        {"name", "begins with", "", all},
        {"name", "ends with", "", all},
        {"name", "doesn't contains", "", {}},
        // Case: the patterns ignore it, "is" does not.
        {"name", "contains", "PIANO", {"Piano Grand", "piano soft"}},
        {"name", "is", "piano grand", {}},
        {"name", "is", "Piano Grand", {"Piano Grand"}},
        {"name", "is not", "Piano Grand", {"piano soft", "", "Bass_1", "Bass21", "It's"}},
        {"name", "doesn't contains", "piano", {"", "Bass_1", "Bass21", "It's"}},
        {"name", "begins with", "bass", {"Bass_1", "Bass21"}},
        {"name", "ends with", "SOFT", {"piano soft"}},
        // "_" stays a wildcard of one character; quotes and SQL text are matched as typed.
        {"name", "contains", "s_1", {"Bass_1", "Bass21"}},
        {"name", "is", "It's", {"It's"}},
        {"name", "contains", "'", {"It's"}},
        {"name", "is", "x' or '1'='1", {}},
        {"name", "contains", "\") or 1=1 --", {}},
        {"type", "is", "Loop", {"Bass_1", "Bass21"}},
        {"tags", "contains", "warm", {"Piano Grand"}},
        {"tags", "doesn't contains", "dark", {"", "Bass_1", "Bass21", "It's"}},
        {"volume", "is not", "Bank A", {"piano soft", "Bass21", "It's"}},
        {"filepath", "ends with", "/file3", {"Bass_1"}},
    };
    // The expected names are compared in order too, so each list above must follow the order of
    // insertion.
    for (const Case& c : cases)
        EXPECT_EQ(index.Names(SearchRule(c.key, c.op, c.value)), c.expected) << c.key << " " << c.op << " " << c.value;
}

TEST(SearchRuleConditions, TheTextNamesTheColumnAndOneParameter)
{
    // The operator puts its wildcards around the value and not into the text: "it's" becomes
    // "%it's%" for "contains", and "A" becomes "A%" for "begins with". The apostrophe is not
    // doubled, since the value is bound.
    const DatabaseCondition contains = SearchRule("name", "contains", "it's").BuildCondition();
    EXPECT_EQ(contains.GetParameterText(), "(name LIKE ?)");
    EXPECT_EQ(contains.GetValues(), std::vector<std::string>{"%it's%"});
    const DatabaseCondition begins = SearchRule("volume", "begins with", "A").BuildCondition();
    EXPECT_EQ(begins.GetParameterText(), "(volume LIKE ?)");
    EXPECT_EQ(begins.GetValues(), std::vector<std::string>{"A%"});
    EXPECT_EQ(SearchRule("type", "is not", "x").BuildCondition().GetParameterText(), "(type != ?)");
    EXPECT_EQ(SearchRule("tags", "doesn't contains", "x").BuildCondition().GetParameterText(), "(tags NOT LIKE ?)");
    // A rule of no known attribute or operator names no column and matches nothing.
    EXPECT_EQ(SearchRule("name; drop table vsb_file", "is", "x").BuildCondition().GetParameterText(), "(0 = 1)");
    EXPECT_EQ(SearchSpecification("name", {"nope", {"=", "", ""}}, "x").BuildCondition().GetParameterText(),
              "(0 = 1)");
    // The comparison comes from the operator table, whatever a rule's copy holds.
    EXPECT_EQ(SearchSpecification("name", {"is", {"; drop", "", ""}}, "x").BuildCondition().GetParameterText(),
              "(name = ?)");
}

// Keeps the table's order, because the test compares positions as well as names.
std::vector<std::string> OperatorNames(const SearchAttribute& attribute)
{
    std::vector<std::string> names;
    for (const SearchRuleOperator& op : attribute.operators)
        names.push_back(op.name);
    return names;
}

TEST(SearchAttributes, TheTableOffersItsOperatorsInBoxOrder)
{
    const std::vector<SearchAttribute>& attributes = GetSearchAttributes();
    ASSERT_EQ(attributes.size(), 7u);
    const Names six{"is", "is not", "contains", "doesn't contains", "ends with", "begins with"};
    const Names exact{"is", "is not"};
    const std::vector<std::tuple<std::string, std::string, Names>> expected{
        {"id", "id", {}},           {"name", "Name", six},
        {"type", "Type", exact},    {"description", "Description", six},
        {"tags", "Tags", {"contains", "doesn't contains"}},
        {"filepath", "Filepath", six}, {"volume", "SoundBank", exact}};
    // The positions are part of the contract: the menu's and the operator box's ids are the
    // position plus one, so moving an entry changes what an id selects.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(attributes[i].key, std::get<0>(expected[i]));
        EXPECT_EQ(attributes[i].label, std::get<1>(expected[i]));
        EXPECT_EQ(OperatorNames(attributes[i]), std::get<2>(expected[i])) << attributes[i].key;
        EXPECT_EQ(attributes[i].defaultOperator, 0);
    }
    // Comparing addresses shows that the lookup returns the table's own entry and not a copy.
    EXPECT_EQ(&FindSearchAttribute("tags"), &attributes[4]);
    // The lookup is by exact case. An unknown key yields an entry with an empty key and no
    // operators, so a caller can test for it without a null check.
    EXPECT_TRUE(FindSearchAttribute("Tags").key.empty());
    EXPECT_TRUE(FindSearchAttribute("nothing").operators.empty());
}

/** A shown rule list of row height 26 that counts its announcements. */
struct SearchRulesHarness : Trackable
{
    SearchRulesHarness()
    {
        list.setRowHeight(26);
        // A list box makes components just for the rows in view. At 26 pixels a row, this height
        // has room for the few rules the tests add, so each row gets its editor.
        list.setBounds(0, 0, 500, 300);
        list.setVisible(true);
        list.SpecificationsChanged.Connect(this, &SearchRulesHarness::OnSpecifications);
        list.RowsChanged.Connect(this, &SearchRulesHarness::OnRows);
    }
    void OnSpecifications() { ++announcements; }
    void OnRows(SearchRulesComponent* from)
    {
        EXPECT_EQ(from, &list);
        ++rowChanges;
    }
    // Looks the editor up on each call, since a removal changes which rule a row shows. Throws for
    // a row that does not exist or has no editor, so a test stops there instead of using a null
    // pointer.
    SearchRuleComponent& Editor(size_t row)
    {
        SearchRuleComponent* editor = list.GetRows().at(row).editor;
        if (editor == nullptr)
            throw std::runtime_error("no editor for the row");
        return *editor;
    }
    // Hands over the result that the menu would give, so that no popup has to open.
    void Add(int menuResult) { list.GetHeader().ApplyAddMenuResult(menuResult); }
    /** Types text and presses Return in a row's value field. */
    void Enter(size_t row, const char* text)
    {
        SearchRuleComponent& editor = Editor(row);
        editor.GetValueField().setText(text, true);
        // Calls the handler directly, so the field needs no keyboard focus.
        editor.textEditorReturnKeyPressed(editor.GetValueField());
    }

    FileBrowserSandbox sandbox;
    SearchRulesComponent list;
    int announcements = 0;
    int rowChanges = 0;
};

TEST(SearchRulesList, ThePlusMenuOffersTheAttributesAndAddsAnnouncedRules)
{
    const juce::PopupMenu menu = SearchFilteringHeader::BuildAddMenu();
    std::vector<std::pair<int, std::string>> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.emplace_back(it.getItem().itemID, it.getItem().text.toStdString());
    // An id is the attribute's position in the table plus one: "Name" at 1 has 2 and "SoundBank"
    // at 6 has 7. The attribute "id" at 0 is not offered.
    EXPECT_EQ(items, (std::vector<std::pair<int, std::string>>{
                         {2, "Name"}, {3, "Type"}, {4, "Description"}, {5, "Tags"}, {6, "Filepath"}, {7, "SoundBank"}}));

    SearchRulesHarness harness;
    EXPECT_EQ(harness.list.getName(), "SearchRulesComponent");
    EXPECT_EQ(harness.list.getHeaderComponent()->getHeight(), 24);
    // 0 is what a popup menu returns when it is dismissed, and 1 would be the attribute "id".
    // Neither adds a rule or announces one.
    harness.Add(0);
    harness.Add(1);
    EXPECT_EQ(harness.list.getNumRows(), 0);
    EXPECT_EQ(harness.announcements, 0);

    harness.Add(2);
    ASSERT_EQ(harness.list.specifications.size(), 1u);
    EXPECT_EQ(harness.announcements, 1);
    EXPECT_EQ(harness.rowChanges, 1);
    EXPECT_EQ(harness.list.specifications[0].attributeKey, "name");
    EXPECT_EQ(harness.list.specifications[0].ruleOperator.name, "is");
    EXPECT_EQ(harness.list.specifications[0].value, "");
    harness.Add(5);
    ASSERT_EQ(harness.list.specifications.size(), 2u);
    // The default operator is the first in the attribute's own list, which is "contains" for
    // "Tags" and "is" for "Name".
    EXPECT_EQ(harness.list.specifications[1].ruleOperator.name, "contains");

    SearchRuleComponent& editor = harness.Editor(1);
    EXPECT_EQ(editor.GetAttributeLabel().getText(), "Tags");
    EXPECT_EQ(editor.GetOperatorBox().getNumItems(), 2);
    // The new editor's operator choice is announced later, as a user's would be; with an empty field it
    // applies nothing.
    const int before = harness.announcements;
    EXPECT_EQ(editor.GetOperatorBox().getText(), "contains");
    // Gives the delayed announcement time to arrive; comparing at once would prove nothing.
    test::FileBrowserPumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(harness.announcements, before);
}

TEST(SearchRulesList, EditsApplyOnReturnAndOperatorChoiceOnlyWithAValue)
{
    SearchRulesHarness harness;
    harness.Add(2);
    harness.Enter(0, "Piano");
    ASSERT_EQ(harness.list.specifications.size(), 1u);
    EXPECT_EQ(harness.list.specifications[0].value, "Piano");
    // One announcement came from adding the rule and one from Return.
    EXPECT_EQ(harness.announcements, 2);

    // Return on an empty field keeps the previous value in force.
    harness.Enter(0, "");
    EXPECT_EQ(harness.list.specifications[0].value, "Piano");
    EXPECT_EQ(harness.announcements, 2);

    // An operator choice with text applies at once ("contains" is id 3 of "Name").
    SearchRuleComponent& editor = harness.Editor(0);
    // Set without a notification, so the change of operator alone triggers what follows. It
    // applies the text in the field along with the operator.
    editor.GetValueField().setText("pia", false);
    // Sent synchronously, so the result can be checked on the next line without pumping messages.
    editor.GetOperatorBox().setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(harness.list.specifications[0].ruleOperator.name, "contains");
    EXPECT_EQ(harness.list.specifications[0].value, "pia");
    EXPECT_EQ(harness.announcements, 3);

    // Without text it applies nothing.
    editor.GetValueField().setText("", false);
    editor.GetOperatorBox().setSelectedId(6, juce::sendNotificationSync);
    EXPECT_EQ(harness.list.specifications[0].ruleOperator.name, "contains");
    EXPECT_EQ(harness.announcements, 3);

    // A quote typed in a value stays as typed.
    harness.Enter(0, "it's \"x\"");
    EXPECT_EQ(harness.list.specifications[0].value, "it's \"x\"");
    // The box still holds "begins with" from the choice that applied nothing above. Return with a
    // text now applies both, so the operator changes here too.
    EXPECT_EQ(harness.list.specifications[0].ruleOperator.name, "begins with");
}

TEST(SearchRulesList, EditorsStayOnTheirOwnRulesAcrossAddsAndRemoves)
{
    SearchRulesHarness harness;
    harness.Add(2);
    harness.Add(3);
    harness.Add(4);
    // Row 1 is left empty, so a value written to a neighbour's rule would show.
    harness.Enter(0, "first");
    harness.Enter(2, "third");
    EXPECT_EQ(harness.list.specifications[0].value, "first");
    EXPECT_EQ(harness.list.specifications[1].value, "");
    EXPECT_EQ(harness.list.specifications[2].value, "third");

    // Removing the first row through its button: the rows that remain edit the rules they show.
    harness.Editor(0).GetRemoveButton().triggerClick();
    // A triggered click is delivered later through the message loop, so the removal has to be
    // waited for.
    ASSERT_TRUE(FileBrowserPumpUntil([&] { return harness.list.getNumRows() == 2; }));
    // Three adds and one removal; the two values entered did not count as row changes.
    EXPECT_EQ(harness.rowChanges, 4);
    ASSERT_EQ(harness.list.specifications.size(), 2u);
    EXPECT_EQ(harness.Editor(0).GetAttributeLabel().getText(), "Type");
    EXPECT_EQ(harness.Editor(1).GetValueField().getText(), "third");
    // Row 0 now shows the former second rule. An editor still tied to its old position would write
    // to the wrong rule, which the keys below would reveal.
    harness.Enter(0, "Loop");
    harness.Enter(1, "desc");
    EXPECT_EQ(harness.list.specifications[0].attributeKey, "type");
    EXPECT_EQ(harness.list.specifications[0].value, "Loop");
    EXPECT_EQ(harness.list.specifications[1].attributeKey, "description");
    EXPECT_EQ(harness.list.specifications[1].value, "desc");

    // An editor that no row has removes nothing but still announces.
    SearchSpecification loose = SearchRule("name", "is", "");
    SearchRuleComponent stranger(harness.list, loose);
    const int announced = harness.announcements;
    harness.list.RemoveRule(&stranger);
    EXPECT_EQ(harness.list.getNumRows(), 2);
    EXPECT_EQ(harness.announcements, announced + 1);

    // Removing the last rules leaves an empty list, still announced.
    harness.list.RemoveRule(&harness.Editor(1));
    harness.list.RemoveRule(&harness.Editor(0));
    EXPECT_TRUE(harness.list.specifications.empty());
    // One announcement for the unknown editor and one for each of the two removals.
    EXPECT_EQ(harness.announcements, announced + 3);
    EXPECT_EQ(harness.list.getNumRows(), 0);
}
} // namespace
} // namespace vyr
