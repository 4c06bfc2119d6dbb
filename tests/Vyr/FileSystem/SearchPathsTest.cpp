#include "Vyr/FileSystem/SearchPaths.h"

#include "PreferencesTestSupport.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/SearchPathsEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
const char* const kKey = "SoundBanksFolders";

struct EntryFlags
{
    std::string path;
    bool recursive;
    bool indexed;
    bool needsToBeIndexed;
    bool automount;

    bool operator==(const EntryFlags&) const = default;
};

std::vector<EntryFlags> Describe(const std::vector<SearchPaths::Entry>& entries)
{
    std::vector<EntryFlags> flags;
    for (const SearchPaths::Entry& entry : entries)
        flags.push_back({entry.path.ToString().ToStdString(), entry.recursive, entry.indexed,
                         entry.needsToBeIndexed, entry.automount});
    return flags;
}

void PrintTo(const EntryFlags& f, std::ostream* os)
{
    *os << f.path << " r" << f.recursive << " i" << f.indexed << " n" << f.needsToBeIndexed << " a"
        << f.automount;
}

TEST(SearchPathsText, ReadsBothStoredForms)
{
    struct Case
    {
        const char* text;
        std::vector<EntryFlags> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"/Banks/One;/Banks/Two",
         {{"/Banks/One", false, true, true, true}, {"/Banks/Two", false, true, true, true}}},
        {";/Banks/One;;", {{"/Banks/One", false, true, true, true}}},
        {"<SearchPaths><folder path=\"/a\"/></SearchPaths>", {{"/a", false, true, true, true}}},
        {"<SearchPaths><folder path=\"/a\" indexed=\"0\"/></SearchPaths>",
         {{"/a", false, false, true, true}}},
        {"<SearchPaths><folder path=\"/a\" recursive=\"true\" automount=\"false\"/></SearchPaths>",
         {{"/a", false, true, true, true}}}, // words are no numbers: defaults
        {"<SearchPaths><folder path=\"/a\" recursive=\"2\" indexed=\"0\" needsToBeIndexed=\"0\" "
         "automount=\"0\"/>"
         "</SearchPaths>",
         {{"/a", true, false, false, false}}},
        {"<SearchPaths><folder/><folder path=\"\"/><other path=\"/x\"/><folder path=\" /b \"/></SearchPaths>",
         {{" /b ", false, true, true, true}}}, // no path: skipped; the text is kept as it is
        {"<SearchPaths>", {{"<SearchPaths>", false, true, true, true}}}, // not XML: the older form
        {"<Other/>", {{"<Other/>", false, true, true, true}}},           // another root: the older form
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(SearchPaths::ParseEntries(c.text)), c.expected) << c.text;
}

TEST(SearchPathsText, PrintsTheXmlFormAndReadsItBack)
{
    const std::vector<SearchPaths::Entry> entries{
        SearchPaths::Entry(Path("/Banks/Tom & \"Jerry\" <1>"), true, false, true, false),
        SearchPaths::Entry(Path("/Banks/Two"), false, true, true, true),
    };
    const std::string text = SearchPaths::PrintEntries(entries).ToStdString();
    EXPECT_EQ(
        text,
        "<SearchPaths>\n"
        "    <folder path=\"/Banks/Tom &amp; &quot;Jerry&quot; &lt;1&gt;\" recursive=\"1\" indexed=\"0\" "
        "needsToBeIndexed=\"0\" automount=\"1\"/>\n"
        "    <folder path=\"/Banks/Two\" recursive=\"0\" indexed=\"1\" needsToBeIndexed=\"1\" "
        "automount=\"1\"/>\n"
        "</SearchPaths>\n");
    EXPECT_EQ(Describe(SearchPaths::ParseEntries(String(text))), Describe(entries));
    // The constructor takes automount before needsToBeIndexed.
    EXPECT_TRUE(entries[0].automount);
    EXPECT_FALSE(entries[0].needsToBeIndexed);
}

TEST(SearchPathsText, ControlCharactersInPathsReadBackUnchanged)
{
    // A parser turns a raw carriage return into a line feed: it is written as a character reference.
    const std::vector<SearchPaths::Entry> entries{
        SearchPaths::Entry(Path("/Banks/Old\rNew"), false, true, true, true),
        SearchPaths::Entry(Path("/Banks/a\r\nb\tc\nd"), true, true, true, true),
    };
    const String printed = SearchPaths::PrintEntries(entries);
    EXPECT_EQ(printed.ToStdString().find('\r'), std::string::npos);
    EXPECT_NE(printed.ToStdString().find("Old&#13;New"), std::string::npos);
    EXPECT_EQ(Describe(SearchPaths::ParseEntries(printed)), Describe(entries));
    // The older form holds it raw; once printed it stays.
    const std::vector<SearchPaths::Entry> older = SearchPaths::ParseEntries(String("/Banks/Old\rNew;/B"));
    ASSERT_EQ(older.size(), 2u);
    EXPECT_EQ(Describe(SearchPaths::ParseEntries(SearchPaths::PrintEntries(older))), Describe(older));
}

class SearchPathsStoreTest : public ::testing::Test
{
  protected:
    ConfigFile store_{String(test::UniquePreferencesDomain("searchpaths"))};
};

TEST_F(SearchPathsStoreTest, AbsentListIsEmptyAndAnOlderListIsRewrittenAsXml)
{
    EXPECT_TRUE(SearchPaths::ReadEntries(&store_, kKey).empty());
    EXPECT_TRUE(SearchPaths::ReadEntries(nullptr, kKey).empty()); // no store yet

    store_.SetString(kKey, "/One;/Two");
    std::vector<SearchPaths::Entry> entries = SearchPaths::ReadEntries(&store_, kKey);
    ASSERT_EQ(entries.size(), 2u);
    SearchPaths::WriteEntries(store_, kKey, entries);
    const std::string stored = store_.GetString(kKey, String()).ToStdString();
    EXPECT_EQ(stored.rfind("<SearchPaths>", 0), 0u);
    EXPECT_EQ(Describe(SearchPaths::ReadEntries(&store_, kKey)), Describe(entries));
}

TEST_F(SearchPathsStoreTest, EditorRowsFollowTheListAndReachTheStoreOnlyWhenClosed)
{
    store_.SetString(kKey, "/One;/Two;/Three");
    {
        SearchPathsEditor editor(&store_, kKey);
        EXPECT_EQ(editor.GetNumRows(), 4);
        EXPECT_TRUE(editor.IsAddRow(3));

        EXPECT_FALSE(editor.ButtonClicked(2, SearchPathsEditor::kAutomountColumn, false));
        EXPECT_FALSE(editor.ButtonClicked(0, SearchPathsEditor::kRecursiveColumn, true));
        EXPECT_FALSE(editor.ButtonClicked(1, SearchPathsEditor::kIndexedColumn, false));
        EXPECT_EQ(Describe(editor.GetEntries()), (std::vector<EntryFlags>{{"/One", true, true, true, true},
                                                                     {"/Two", false, false, true, true},
                                                                     {"/Three", false, true, true, false}}));
        // Not written while editing.
        EXPECT_EQ(store_.GetString(kKey, String()).ToStdString(), "/One;/Two;/Three");

        // The delete button removes its row; the rows below move up.
        EXPECT_TRUE(editor.ButtonClicked(1, SearchPathsEditor::kDeleteColumn, false));
        EXPECT_EQ(Describe(editor.GetEntries()), (std::vector<EntryFlags>{{"/One", true, true, true, true},
                                                                     {"/Three", false, true, true, false}}));

        // Clicks outside the entry rows, or without a column, are ignored.
        for (const auto& [row, column] :
             {std::pair{-1, 3}, std::pair{2, 3}, std::pair{5, 2}, std::pair{0, 0}})
            EXPECT_FALSE(editor.ButtonClicked(row, column, false)) << row << "," << column;
        EXPECT_EQ(editor.GetEntries().size(), 2u);

        // Picking a folder on the add row appends it with the default flags; a new add row follows.
        EXPECT_TRUE(editor.FolderPicked(2, "/Four", Path("/Four")));
        EXPECT_EQ(editor.GetNumRows(), 4);
        EXPECT_EQ(Describe(editor.GetEntries()).back(), (EntryFlags{"/Four", false, true, true, true}));
        EXPECT_FALSE(editor.FolderPicked(3, "", Path("/ignored"))); // an empty add row changes nothing
        EXPECT_FALSE(editor.FolderPicked(-1, "/x", Path("/x")));
        EXPECT_EQ(editor.GetEntries().size(), 3u);
    }
    EXPECT_EQ(Describe(SearchPaths::ReadEntries(&store_, kKey)),
              (std::vector<EntryFlags>{{"/One", true, true, true, true},
                                  {"/Three", false, true, true, false},
                                  {"/Four", false, true, true, true}}));
}

TEST_F(SearchPathsStoreTest, PickingTheWorkingFolderKeepsTheRow)
{
    const Path workingFolder(String(std::filesystem::current_path().string()));
    store_.SetString(kKey, "/One;/Two");
    {
        SearchPathsEditor editor(&store_, kKey);
        // The user picks the folder the program happens to run in: a real choice, not an emptied picker.
        EXPECT_FALSE(editor.FolderPicked(0, workingFolder.ToString(), workingFolder));
        EXPECT_TRUE(editor.FolderPicked(2, workingFolder.ToString(), workingFolder));
        ASSERT_EQ(editor.GetEntries().size(), 3u);
        EXPECT_EQ(editor.GetEntries()[0].path, workingFolder);
        EXPECT_EQ(editor.GetEntries()[2].path, workingFolder);

        // An emptied picker (it then names the working folder too) removes its row.
        EXPECT_TRUE(editor.FolderPicked(0, "  ", workingFolder));
        ASSERT_EQ(editor.GetEntries().size(), 2u);
        EXPECT_EQ(editor.GetEntries()[0].path, Path("/Two"));
    }
    EXPECT_EQ(SearchPaths::ReadEntries(&store_, kKey).size(), 2u);
}

TEST_F(SearchPathsStoreTest, AnEmptyListShowsOnlyTheAddRow)
{
    SearchPathsEditor editor(&store_, kKey);
    EXPECT_EQ(editor.GetNumRows(), 1);
    EXPECT_TRUE(editor.HasCellComponent(0, SearchPathsEditor::kPathColumn));
    for (const int column : {2, 3, 4, 5})
        EXPECT_FALSE(editor.HasCellComponent(0, column));
    editor.FolderPicked(0, "/a", Path("/a"));
    for (const int column : {1, 2, 3, 4, 5})
        EXPECT_TRUE(editor.HasCellComponent(0, column));
    EXPECT_FALSE(editor.HasCellComponent(0, 6));
    EXPECT_FALSE(editor.HasCellComponent(2, 1));
}

TEST_F(SearchPathsStoreTest, StandardFoldersAreAddedOnce)
{
    std::optional<std::string> previous;
    if (const char* old = std::getenv("XDG_DATA_HOME"))
        previous = old;
    ::setenv("XDG_DATA_HOME", "/home/someone/.data", 1);

    EXPECT_EQ(SearchPaths::GetSystemSoundBanksFolder("Tessorin"), Path("/usr/share/tessorin/SoundBanks"));
    EXPECT_EQ(SearchPaths::GetUserSoundBanksFolder("Tessorin"),
              Path("/home/someone/.data/Tessorin/SoundBanks"));

    store_.SetString(kKey, "/Mine;/usr/share/tessorin/SoundBanks");
    EXPECT_TRUE(SearchPaths::AddStandardFolders(store_, "Tessorin"));
    EXPECT_EQ(Describe(SearchPaths::ReadEntries(&store_, kKey)),
              (std::vector<EntryFlags>{{"/Mine", false, true, true, true},
                                  {"/usr/share/tessorin/SoundBanks", false, true, true, true},
                                  {"/home/someone/.data/Tessorin/SoundBanks", false, true, true, true}}));
    EXPECT_TRUE(store_.GetBool("SoundBanksFolders.HasVYRSoundbanks", false));

    // The user removes them: they do not come back.
    store_.SetString(kKey, "/Mine");
    EXPECT_FALSE(SearchPaths::AddStandardFolders(store_, "Tessorin"));
    EXPECT_EQ(SearchPaths::ReadEntries(&store_, kKey).size(), 1u);

    ::unsetenv("XDG_DATA_HOME");
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    if (!home.empty())
    {
        EXPECT_EQ(SearchPaths::GetUserSoundBanksFolder("Tessorin").ToString().ToStdString(),
                  home + "/.local/share/Tessorin/SoundBanks");
    }
    if (previous)
        ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
}
} // namespace
} // namespace vyr
