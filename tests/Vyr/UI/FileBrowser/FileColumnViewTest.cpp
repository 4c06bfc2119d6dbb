// The file column view over real folders and a mounted sound bank: listing order and names, showing a
// path, column widths, the row menu by volume kind, favourites, deletion through the file's own volume and
// the drag text.
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/FileSystem/PathFilter.h"
#include "Vyr/UI/FileBrowser/FileColumnView.h"
#include "Vyr/UI/FileBrowser/FileColumnViewItem.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::FileBrowserSandbox;

// Checks the column view by building it over a temporary folder or a mounted bank and calling the
// methods of the view and its items directly, with no message pump. Small helpers turn rows and
// menus into lists of strings, so a test can compare a whole listing at once. Many tests address
// rows by number and so depend on the fixture's sorted listing, in which row 0 is the folder "a"
// and row 3 the file "B 2.vyrp". Native files are reached by full paths, bank files by paths that
// begin with "$Bank.vyf".
std::vector<std::string> FileColumnNames(const ColumnViewItem& item)
{
    std::vector<std::string> names;
    for (const auto& child : item.GetChildren())
        names.push_back(static_cast<FileColumnViewItem&>(*child).GetDisplayText().toStdString());
    return names;
}

// A row number past the end throws from at() and fails the test instead of reading beyond the
// list. The cast relies on the view's children being file items.
FileColumnViewItem& FileColumnChild(const ColumnViewItem& item, size_t index)
{
    return static_cast<FileColumnViewItem&>(*item.GetChildren().at(index));
}

// Separators become "-", so an expected list also fixes where they stand.
std::vector<std::string> FileColumnMenuTexts(const juce::PopupMenu& menu)
{
    std::vector<std::string> texts;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        texts.push_back(it.getItem().isSeparator ? "-" : it.getItem().text.toStdString());
    return texts;
}

// The test framework builds this fixture anew for each test, so files that one test deletes are
// back for the next.
class FileColumnViewTest : public testing::Test
{
  protected:
    FileColumnViewTest()
    {
        sandbox.MakeFolder("list/a");
        sandbox.MakeFolder("list/c");
        sandbox.WriteFile("list/b 10.vyrp");
        sandbox.WriteFile("list/B 2.vyrp");
        // A folder whose name looks like a file with an extension: it has to sort among the
        // folders and keep its full name when extensions are hidden.
        sandbox.MakeFolder("list/Sets.v2");
        sandbox.WriteFile("list/.hidden");
        bankFile = sandbox.WriteBank("Bank.vyf", {{"Instruments/Keys/Piano.vyrp", "p"},
                                                   {"Instruments/Keys/Organ.vyrp", "o"},
                                                   {"Presets/Lead.vyrp", "l"}});
        String error;
        EXPECT_TRUE(Path(bankFile.getFullPathName().toRawUTF8()).Mount(true, error)) << error.CStr();
        // Tracked by its mount name, so the sandbox unmounts the bank before it deletes the folder
        // that holds the bank file.
        sandbox.Track("Bank.vyf");
    }

    std::unique_ptr<FileColumnView> MakeView(const Path& root, bool ratings = false)
    {
        auto view = std::make_unique<FileColumnView>(root, new PathFilter(true, true, false), 0, ratings);
        view->setSize(900, 300);
        return view;
    }

    FileBrowserSandbox sandbox;
    juce::File bankFile;
};

TEST_F(FileColumnViewTest, ListsFoldersFirstInNaturalOrderIgnoringCase)
{
    auto view = MakeView(sandbox.PathOf("list"));
    // "Sets.v2" follows "c" because case is ignored; by character code the capital S would come
    // first. "B 2" precedes "b 10" because the digits compare as numbers; as text, "1" would sort
    // before "2". The file ".hidden" is not listed.
    EXPECT_EQ(FileColumnNames(*view->GetRootFileItem()),
              (std::vector<std::string>{"a", "c", "Sets.v2", "B 2.vyrp", "b 10.vyrp"}));
}

TEST_F(FileColumnViewTest, HiddenExtensionsKeepFolderNames)
{
    sandbox.WriteFile("list/Piano.vyrp");
    auto view = MakeView(sandbox.PathOf("list"));
    view->SetShowExtensions(false);
    const std::vector<std::string> names = FileColumnNames(*view->GetRootFileItem());
    EXPECT_NE(std::find(names.begin(), names.end(), "Piano"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Sets.v2"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Piano.vyrp"), names.end());
}

TEST_F(FileColumnViewTest, ShowPathInsideTheRootSelectsEachStep)
{
    auto view = MakeView(Path("$Bank.vyf/Instruments"));
    // The root is already Instruments, so two steps remain: Keys in column 0 and the preset in
    // column 1.
    EXPECT_TRUE(view->ShowPath(Path("$Bank.vyf/Instruments/Keys/Piano.vyrp"), false));
    ASSERT_EQ(view->GetColumnCount(), 2);
    EXPECT_EQ(view->GetColumnList(0)->getSelectedRow(), 0);
    EXPECT_EQ(FileColumnNames(*view->GetRootFileItem()->GetChildren()[0]),
              (std::vector<std::string>{"Organ.vyrp", "Piano.vyrp"}));
    // Organ sorts before Piano, which puts Piano in row 1.
    EXPECT_EQ(view->GetColumnList(1)->getSelectedRow(), 1);
    EXPECT_EQ(view->GetCurrentPath(), Path("$Bank.vyf/Instruments/Keys/Piano.vyrp"));
}

TEST_F(FileColumnViewTest, ShowPathOutsideTheRootRebuildsItAtTheVolume)
{
    auto view = MakeView(sandbox.PathOf("list"));
    // The bank path does not lie under the native folder, so the view takes the bank's volume as
    // its new root. From there the path has three steps and needs three columns, where the test
    // above needed two.
    EXPECT_TRUE(view->ShowPath(Path("$Bank.vyf/Instruments/Keys/Piano.vyrp"), true));
    EXPECT_EQ(view->GetRootFileItem()->GetPath(), Path("$Bank.vyf"));
    ASSERT_EQ(view->GetColumnCount(), 3);
    EXPECT_EQ(view->GetColumnList(0)->getSelectedRow(), 0); // Instruments
    EXPECT_EQ(view->GetColumnList(1)->getSelectedRow(), 0); // Keys
    EXPECT_EQ(view->GetColumnList(2)->getSelectedRow(), 1); // Piano.vyrp
}

TEST_F(FileColumnViewTest, ShowPathOfAMissingLastPartIsFalse)
{
    auto view = MakeView(Path("$Bank.vyf"));
    EXPECT_FALSE(view->ShowPath(Path("$Bank.vyf/Instruments/Keys/Gone.vyrp"), false));
    // The steps before the missing one stay selected: column 1 still shows Keys as chosen although
    // the call returned false.
    EXPECT_EQ(view->GetColumnList(1)->getSelectedRow(), 0);
    EXPECT_FALSE(view->ShowPath(Path("$Bank.vyf/Nowhere/Keys"), false));
}

TEST_F(FileColumnViewTest, ColumnWidthsStayWithinTheLookAndFeelLimits)
{
    sandbox.WriteFile("widths/x");
    // 120 wide letters ask for more than the upper limit and the single "x" for less than the
    // lower one, so the widths come out as 300 and 150. The long name is row 0 because W sorts
    // before x.
    sandbox.WriteFile(("widths/" + std::string(120, 'W')).c_str());
    VyrLookAndFeel lookAndFeel;
    auto view = MakeView(sandbox.PathOf("widths"));
    view->setLookAndFeel(&lookAndFeel);
    const ColumnViewItem& root = *view->GetRootFileItem();
    EXPECT_EQ(FileColumnChild(root, 0).GetItemWidth(), 300);
    EXPECT_EQ(FileColumnChild(root, 1).GetItemWidth(), 150);
    view->setLookAndFeel(nullptr);
}

TEST_F(FileColumnViewTest, MenuEntriesFollowTheVolumeKindAndFavouritesToggle)
{
    auto native = MakeView(sandbox.PathOf("list"));
    // Row 0 is the folder "a", which gets no delete entry; row 3 is a file and does.
    EXPECT_EQ(FileColumnMenuTexts(FileColumnChild(*native->GetRootFileItem(), 0).BuildMenu()),
              (std::vector<std::string>{"Show in File Manager"})); // a menu never starts with a separator
    EXPECT_EQ(FileColumnMenuTexts(FileColumnChild(*native->GetRootFileItem(), 3).BuildMenu()),
              (std::vector<std::string>{"Delete file", "-", "Show in File Manager"}));

    const juce::File database = sandbox.Child("library/TessorinV2.db");
    database.getParentDirectory().createDirectory();
    auto library = std::make_unique<DatabaseV2>(Path(database.getFullPathName().toRawUTF8()));
    const DatabaseV2::Volume bank = library->AddVolume("Bank.vyf");
    // The row stores the file's path in the same "$Bank.vyf/..." form that the view's item has,
    // since the favourite is found by that text.
    library->GetConnection().executenonquery("insert into vyr_file (name, filepath, volume_id) values ('Lead', "
                                             "'$Bank.vyf/Presets/Lead.vyrp', " +
                                             std::to_string(bank.id) + ")");
    // Ownership moves into the view below, so this pointer is taken first to read the rating
    // afterwards; it must not be used once the view is gone.
    DatabaseV2* libraryPointer = library.get();
    auto inBank = MakeView(Path("$Bank.vyf/Presets"));
    inBank->SetTagLibrary(std::move(library));
    FileColumnViewItem& lead = FileColumnChild(*inBank->GetRootFileItem(), 0);
    EXPECT_EQ(FileColumnMenuTexts(lead.BuildMenu()), (std::vector<std::string>{"Add to favorites"}));
    lead.HandleMenuResult(FileColumnViewItem::kAddFavourite);
    // Adding a favourite is stored as a rating of 5. The menu is built again for each check, so
    // its entry shows the state after the action.
    EXPECT_EQ(libraryPointer->FindDocument("$Bank.vyf/Presets/Lead.vyrp")->rating, 5);
    EXPECT_EQ(FileColumnMenuTexts(lead.BuildMenu()), (std::vector<std::string>{"Remove from favorites"}));
    lead.HandleMenuResult(FileColumnViewItem::kRemoveFavourite);
    EXPECT_EQ(FileColumnMenuTexts(lead.BuildMenu()), (std::vector<std::string>{"Add to favorites"}));
}

TEST_F(FileColumnViewTest, DeletingANativeFileDropsItsRow)
{
    auto view = MakeView(sandbox.PathOf("list"));
    std::vector<String> failures;
    struct Recorder : Trackable
    {
        std::vector<String>* into;
        void Failed(const String& text) { into->push_back(text); }
    } recorder;
    recorder.into = &failures;
    view->actionFailed.Connect(&recorder, &Recorder::Failed);
    // Row 3 is "B 2.vyrp". The same view must then list one row less, without being rebuilt by the
    // test.
    FileColumnChild(*view->GetRootFileItem(), 3).HandleMenuResult(FileColumnViewItem::kDeleteFile);
    EXPECT_FALSE(sandbox.Child("list/B 2.vyrp").exists());
    EXPECT_EQ(FileColumnNames(*view->GetRootFileItem()), (std::vector<std::string>{"a", "c", "Sets.v2", "b 10.vyrp"}));
    EXPECT_TRUE(failures.empty());
}

TEST_F(FileColumnViewTest, AFailedDeleteKeepsTheRowAndTouchesNoNativeNamesake)
{
    // A file of the same relative name in the working folder: a bank path handed to the native file system
    // would land on it.
    sandbox.WriteFile("cwd/Presets/Lead.vyrp", "keep me");
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    // The working folder belongs to the whole process, so it is changed just around the delete and
    // put back before the checks, one of which can leave the test early.
    sandbox.Child("cwd").setAsCurrentWorkingDirectory();
    auto view = MakeView(Path("$Bank.vyf/Presets"));
    std::vector<String> failures;
    struct Recorder : Trackable
    {
        std::vector<String>* into;
        void Failed(const String& text) { into->push_back(text); }
    } recorder;
    recorder.into = &failures;
    view->actionFailed.Connect(&recorder, &Recorder::Failed);
    FileColumnChild(*view->GetRootFileItem(), 0).HandleMenuResult(FileColumnViewItem::kDeleteFile);
    previous.setAsCurrentWorkingDirectory();
    EXPECT_TRUE(sandbox.Child("cwd/Presets/Lead.vyrp").exists());
    EXPECT_EQ(FileColumnNames(*view->GetRootFileItem()), (std::vector<std::string>{"Lead.vyrp"}));
    // Asserted rather than expected, because the next line reads the first entry.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_STREQ(failures[0].CStr(), "Unable to delete the file '$Bank.vyf/Presets/Lead.vyrp'");
}

TEST_F(FileColumnViewTest, DragTextIsThePrefixedPathUnlessDragsAreOff)
{
    auto view = MakeView(sandbox.PathOf("list"));
    FileColumnViewItem& first = FileColumnChild(*view->GetRootFileItem(), 0);
    EXPECT_EQ(first.GetDragSourceDescription(), "vyr::Path " + sandbox.PathOf("list/a").ToString().ToJuceString());
    // The item made earlier has to follow the switch, so the setting cannot be fixed when the row
    // is created.
    view->SetDragEnabled(false);
    EXPECT_TRUE(first.GetDragSourceDescription().isEmpty());
}

TEST_F(FileColumnViewTest, ActivationFollowsTheSelectionKind)
{
    for (int kind : {0, 1})
    {
        FileColumnView view(sandbox.PathOf("list"), new PathFilter(true, true, false), kind, false);
        std::vector<std::string> opened;
        struct Recorder : Trackable
        {
            std::vector<std::string>* into;
            void Opened(const Path& path) { into->push_back(path.GetFileName().ToStdString()); }
        } recorder;
        recorder.into = &opened;
        view.fileOpened.Connect(&recorder, &Recorder::Opened);
        // A folder and then a file are activated in both rounds. Kind 0 reports just the file "B
        // 2.vyrp" and kind 1 just the folder "a".
        FileColumnChild(*view.GetRootFileItem(), 0).ItemActivated();
        FileColumnChild(*view.GetRootFileItem(), 3).ItemActivated();
        EXPECT_EQ(opened, kind == 1 ? std::vector<std::string>{"a"} : std::vector<std::string>{"B 2.vyrp"});
    }
}

TEST_F(FileColumnViewTest, UnreadableFoldersAndLinkLoopsListWithoutHarm)
{
    sandbox.MakeFolder("bad/locked");
    sandbox.WriteFile("bad/locked/inner");
    sandbox.Child("bad/locked").setReadOnly(true);
    ::chmod(sandbox.Child("bad/locked").getFullPathName().toRawUTF8(), 0);
    // The link points back to its own parent, so "bad/loop/loop/loop" can be followed without end.
    // The results of the ShowPath calls are not checked; what counts is that they return.
    sandbox.Child("bad/loop").createSymbolicLink(sandbox.Child("bad"), true);
    auto view = MakeView(sandbox.PathOf("bad"));
    view->ShowPath(sandbox.PathOf("bad/loop/loop/loop"), false);
    view->ShowPath(sandbox.PathOf("bad/gone/deeper"), true);
    view->ShowPath(sandbox.PathOf("bad/locked/inner"), false);
    ::chmod(sandbox.Child("bad/locked").getFullPathName().toRawUTF8(), 0755);
    // The file can be looked up again now that the folder's mode is back to 0755, which an
    // ordinary user's cleanup needs as well to empty the folder.
    EXPECT_TRUE(sandbox.Child("bad/locked/inner").exists());
}

TEST_F(FileColumnViewTest, FoldersThatGoOrTurnIntoFilesAfterListingOpenEmpty)
{
    // Unlike a locked folder these hold for the superuser too: the rows were listed as folders, and the disk
    // changed before they were opened.
    sandbox.WriteFile("moving/gone/inner");
    sandbox.WriteFile("moving/now a file/inner");
    sandbox.WriteFile("moving/plain", "kept");
    auto view = MakeView(sandbox.PathOf("moving"));
    // Asserted, because the row numbers in the cases below rest on this order. It also makes sure
    // the rows are listed before the disk changes.
    ASSERT_EQ(FileColumnNames(*view->GetRootFileItem()),
              (std::vector<std::string>{"gone", "now a file", "plain"}));
    ASSERT_TRUE(sandbox.Child("moving/gone").deleteRecursively());
    ASSERT_TRUE(sandbox.Child("moving/now a file").deleteRecursively());
    sandbox.WriteFile("moving/now a file", "kept");

    const struct
    {
        const char* path;
        // Row of the path's first step. The third case was a plain file from the start and must
        // behave like the two that changed: no path below it and no children.
        size_t row;
    } cases[] = {{"moving/gone/inner", 0}, {"moving/now a file/inner", 1}, {"moving/plain/inner", 2}};
    for (const auto& step : cases)
    {
        SCOPED_TRACE(step.path);
        EXPECT_FALSE(view->ShowPath(sandbox.PathOf(step.path), false));
        EXPECT_TRUE(FileColumnChild(*view->GetRootFileItem(), step.row).GetChildren().empty());
    }
    // Trying to open a file as a folder must leave its content alone.
    EXPECT_EQ(sandbox.Child("moving/now a file").loadFileAsString(), "kept");
    EXPECT_EQ(sandbox.Child("moving/plain").loadFileAsString(), "kept");
}
} // namespace
} // namespace vyr
