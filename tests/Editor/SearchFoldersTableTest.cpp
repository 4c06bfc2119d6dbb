// The table of sound-bank search folders: its columns and cells, edits that reach the preferences only when
// the table closes, and the header's button that opens it from the editor.
#include "Editor/EditorTestSupport.h"

#include "Tessorin/UI/SearchFoldersTable.h"
#include "Tessorin/UI/TessorinHeader.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/SearchPaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
// The tests write this preference before they build a table, and pass the same key to the table
// and to ReadEntries, so all three must agree on it.
const vyr::String kSearchFoldersKey("SoundBanksFolders");

// Searches depth first by component name and tests the root before its children, so the root
// itself can be the answer. The pointer is borrowed and lasts only as long as the component it
// names.
juce::Component* FindSearchFoldersTable(juce::Component& root)
{
    if (root.getName() == vyr::SearchPathsEditor::kComponentName)
        return &root;
    for (juce::Component* child : root.getChildren())
        if (juce::Component* found = FindSearchFoldersTable(*child))
            return found;
    return nullptr;
}

// Starts from the desktop's top-level windows, not from the editor, because the opened table sits
// in a call-out box. Null means no window holds a table, and the last test waits for both
// outcomes.
juce::Component* FindSearchFoldersTableOnDesktop()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (juce::Component* found = FindSearchFoldersTable(*juce::Desktop::getInstance().getComponent(i)))
            return found;
    return nullptr;
}

class SearchFoldersTableTest : public ::testing::Test
{
  protected:
    // A fixture is built for each test, so each gets a store with its own random name and cannot
    // read folders left by another test or an earlier run.
    vyr::ConfigFile store{vyr::String(
        ("tzr.test.searchfolders." + std::to_string(juce::Random::getSystemRandom().nextInt64())).c_str())};
};

TEST_F(SearchFoldersTableTest, ShowsAColumnPerFlagAndARowPerFolderWithAnAddRow)
{
    // A semicolon separates the folders. These two, plus the row for adding one, make the three
    // rows expected below.
    store.SetString(kSearchFoldersKey, vyr::String("/Banks/One;/Banks/Two"));
    SearchFoldersTable table(&store, kSearchFoldersKey);
    table.setSize(SearchFoldersTable::GetPreferredWidth(), 200);
    // Cell components exist only for rows that are on screen, so the table needs its size and this
    // update before getCellComponent can return anything.
    table.updateContent();

    EXPECT_EQ(table.getName(), juce::String("SearchPaths"));
    // Collects the ids of the visible columns from left to right. The expected list is not in
    // numeric order: column 2, which holds the remove button, comes last.
    std::vector<int> ids;
    for (int index = 0; index < table.getHeader().getNumColumns(true); ++index)
        ids.push_back(table.getHeader().getColumnIdOfIndex(index, true));
    EXPECT_EQ(ids, (std::vector<int>{1, 4, 3, 5, 2}));
    EXPECT_EQ(table.getHeader().getColumnName(1), juce::String("search path"));
    EXPECT_EQ(table.getHeader().getColumnWidth(1), 370);
    EXPECT_EQ(table.GetEditor().GetNumRows(), 3);

    // getCellComponent takes the column id first and then the zero-based row, so (1, 1) is the
    // path cell of the second folder.
    auto* picker = dynamic_cast<juce::FilenameComponent*>(table.getCellComponent(1, 1));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getName(), juce::String("Path"));
    EXPECT_EQ(picker->getCurrentFile().getFullPathName(), juce::String("/Banks/Two"));
    auto* automount = dynamic_cast<juce::ToggleButton*>(table.getCellComponent(5, 0));
    ASSERT_NE(automount, nullptr);
    // The stored text names no flags, so a folder given as a bare path shows automount switched
    // on.
    EXPECT_TRUE(automount->getToggleState());
    EXPECT_EQ(automount->getTooltip(), juce::String(vyr::SearchPathsEditor::kAutomountTooltip));
    // The add row has a picker and nothing else.
    EXPECT_NE(dynamic_cast<juce::FilenameComponent*>(table.getCellComponent(1, 2)), nullptr);
    // The cast also gives null for a cell without a component, so this holds whether the add row's
    // remove cell is empty or filled with something other than a button.
    EXPECT_EQ(dynamic_cast<juce::Button*>(table.getCellComponent(2, 2)), nullptr);
}

TEST_F(SearchFoldersTableTest, EditsReachThePreferencesWhenTheTableCloses)
{
    store.SetString(kSearchFoldersKey, vyr::String("/Banks/One;/Banks/Two"));
    {
        // The inner scope sets the table's lifetime. Its destruction at the closing brace is what
        // writes the edits, so the stored entries can only be read after it.
        SearchFoldersTable table(&store, kSearchFoldersKey);
        table.setSize(SearchFoldersTable::GetPreferredWidth(), 200);
        table.updateContent();
        auto* remove = dynamic_cast<juce::Button*>(table.getCellComponent(2, 0));
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->getButtonText(), juce::String("X"));
        // triggerClick only posts a message, so the row count falls from 3 to 2 once the message
        // loop has run.
        remove->triggerClick();
        ASSERT_TRUE(test::PumpEditorMessagesUntil([&table] { return table.GetEditor().GetNumRows() == 2; }));

        // With the first folder gone, row 0 is /Banks/Two. The cell is fetched after the removal
        // because row components can be reused or replaced when the content changes.
        auto* automount = dynamic_cast<juce::ToggleButton*>(table.getCellComponent(5, 0));
        ASSERT_NE(automount, nullptr);
        automount->triggerClick();
        ASSERT_TRUE(
            test::PumpEditorMessagesUntil([&table] { return !table.GetEditor().GetEntries()[0].automount; }));
        // Nothing is written while the table is open.
        EXPECT_EQ(store.GetString(kSearchFoldersKey, vyr::String()).ToStdString(), "/Banks/One;/Banks/Two");
    }
    // Reads the preference back as entries, so the check covers the flags as well as the path: one
    // folder left, automount off, and the indexed flag untouched by the edit.
    const std::vector<vyr::SearchPaths::Entry> stored =
        vyr::SearchPaths::ReadEntries(&store, kSearchFoldersKey);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].path.ToString().ToStdString(), "/Banks/Two");
    EXPECT_FALSE(stored[0].automount);
    EXPECT_TRUE(stored[0].indexed);
}

TEST_F(SearchFoldersTableTest, TheHeadersSoundBanksButtonOpensTheTable)
{
    Tessorin product;
    // The caller owns the editor that JUCE returns. It is declared after the product, so it is
    // destroyed first even when an assertion leaves the test early.
    std::unique_ptr<TessorinUI> editor(dynamic_cast<TessorinUI*>(product.createEditorIfNeeded()));
    ASSERT_NE(editor, nullptr);
    editor->GetHeader().GetSoundBanksButton().triggerClick();
    ASSERT_TRUE(test::PumpEditorMessagesUntil([] { return FindSearchFoldersTableOnDesktop() != nullptr; }));

    // Climbs from the table to the box around it, because dismissing the box is what closes the
    // table. That also happens through the message loop, hence the second wait.
    auto* box = FindSearchFoldersTableOnDesktop()->findParentComponentOfClass<juce::CallOutBox>();
    ASSERT_NE(box, nullptr);
    box->dismiss();
    EXPECT_TRUE(test::PumpEditorMessagesUntil([] { return FindSearchFoldersTableOnDesktop() == nullptr; }));
    editor.reset();
}
} // namespace
} // namespace tzr
