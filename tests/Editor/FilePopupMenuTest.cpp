// The file pop-up menu over a folder written by the test: sub-folders first, then the wanted files, in
// natural order without regard to case; ids shared across menus; extensions compared without case.
#include "Vyr/UI/FileBrowser/FilePopupMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tzr
{
namespace
{
using vyr::FilePopupMenu;

class FilePopupMenuTest : public ::testing::Test
{
  protected:
    FilePopupMenuTest()
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("FilePopupMenuTest", "");
        for (const char* name : {"b.arp", "A.ARP", "a10.arp", "a9.arp", "noext", "z.txt", ".hidden.arp",
                                 "sub.d/x.arp", "Empty/readme.txt"})
        {
            const juce::File file = folder.getChildFile(name);
            file.getParentDirectory().createDirectory();
            file.replaceWithText("x");
        }
    }
    ~FilePopupMenuTest() override { folder.deleteRecursively(); }

    vyr::Path Folder() const { return vyr::Path(vyr::String(folder.getFullPathName())); }
    vyr::Path In(const char* name) const
    {
        return vyr::Path(vyr::String(folder.getChildFile(name).getFullPathName()));
    }

    /** "text#id" for items, "text>" followed by the sub-menu in brackets, "*" after a ticked entry. */
    static std::string Describe(const juce::PopupMenu& menu)
    {
        std::string text;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const juce::PopupMenu::Item& item = it.getItem();
            if (!text.empty())
                text += " ";
            text += item.text.toStdString();
            if (item.subMenu != nullptr)
                text += ">[" + Describe(*item.subMenu) + "]";
            else
                text += "#" + std::to_string(item.itemID);
            if (item.isTicked)
                text += "*";
        }
        return text;
    }

    juce::File folder;
};

TEST_F(FilePopupMenuTest, FoldersComeFirstThenWantedFilesInNaturalOrderWithoutTheirExtension)
{
    FilePopupMenu menu;
    int nextId = 1;
    menu.AddFolder(nextId, Folder(), vyr::String(".arp"), FilePopupMenu::VisibleFiles);
    EXPECT_EQ(Describe(menu), "Empty>[] sub>[x#1] A#2 a9#3 a10#4 b#5");
    EXPECT_EQ(nextId, 6);
    EXPECT_EQ(menu.GetPath(2), In("A.ARP"));
    EXPECT_EQ(menu.GetPath(1), In("sub.d/x.arp"));
    EXPECT_TRUE(menu.GetPath(0).IsEmpty()) << "a dismissed menu";
    EXPECT_TRUE(menu.GetPath(6).IsEmpty());
}

TEST_F(FilePopupMenuTest, ExtensionListsTakeEveryFileOrTheNamedOnes)
{
    struct Case
    {
        const char* extensions;
        const char* expected;
    };
    const Case cases[] = {
        {".vyrp;.hvp;.*", "Empty>[readme#1] sub>[x#2] A#3 a9#4 a10#5 b#6 noext#7 z#8"},
        {"", "Empty>[readme.txt#1] sub.d>[x.arp#2] A.ARP#3 a9.arp#4 a10.arp#5 b.arp#6 noext#7 z.txt#8"},
        {".txt;.ARP", "Empty>[readme#1] sub>[x#2] A#3 a9#4 a10#5 b#6 z#7"},
    };
    for (const Case& c : cases)
    {
        FilePopupMenu menu;
        int nextId = 1;
        menu.AddFolder(nextId, Folder(), vyr::String(c.extensions), FilePopupMenu::VisibleFiles);
        EXPECT_EQ(Describe(menu), c.expected) << "'" << c.extensions << "'";
    }
}

TEST_F(FilePopupMenuTest, TheCurrentPathTicksItsFileAndTheFoldersAboveIt)
{
    FilePopupMenu menu(In("sub.d/x.arp"));
    int nextId = 10;
    menu.AddFolder(nextId, Folder(), vyr::String(".arp"), FilePopupMenu::VisibleFiles);
    EXPECT_EQ(Describe(menu), "Empty>[] sub>[x#10*]* A#11 a9#12 a10#13 b#14");
    FilePopupMenu second;
    second.AddFolder(nextId, In("sub.d"), vyr::String(".arp"));
    EXPECT_EQ(Describe(second), "x#15") << "ids continue across menus";
}

TEST_F(FilePopupMenuTest, AFolderThatCannotBeListedAddsNothing)
{
    FilePopupMenu menu;
    int nextId = 1;
    menu.AddFolder(nextId, In("absent"), vyr::String(".arp"));
    menu.AddFolder(nextId, In("b.arp"), vyr::String(".arp"));
    EXPECT_EQ(menu.getNumItems(), 0);
    EXPECT_EQ(nextId, 1);
}
} // namespace
} // namespace tzr
