/*
 * Checks how FileSearch::LocateFiles turns a list of names into full paths below a start folder.
 * Each item pairs a path with a found flag; a hit rewrites the path and sets the flag in place,
 * and the call returns true once no item is left unfound. The fixture runs the search on an
 * in-memory tree whose listing order is fixed, while the last test uses real folder links on disk.
 */
#include "Vyr/FileSystem/FileSearch.h"

#include "FolderWalkTestVolume.h"
#include "PreferencesTestSupport.h"
#include "VolumeTestSupport.h"

#include "Vyr/FileSystem/NativeFS.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vyr
{
namespace
{
using test::ScopedMount;
using test::Text;
using test::TreeVolume;

class FileSearchTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        volume_ = std::make_shared<TreeVolume>("SearchTree");
        mount_ = std::make_unique<ScopedMount>(volume_);
        // The order of these calls is the order in which the folders list their entries, and the
        // expected hits depend on it: Root/Sub must come before Root/Other for its a.wav to win.
        volume_->AddFile("Root/top.wav");
        volume_->AddFile("Root/Sub/a.wav");
        volume_->AddFile("Root/Sub/Deeper/b.wav");
        volume_->AddFile("Root/Other/a.wav"); // a second a.wav, later in listing order
        volume_->AddFile("Root/Split/one.wav");
        volume_->AddFile("Root/Split/two.wav");
    }

    std::shared_ptr<TreeVolume> volume_;
    std::unique_ptr<ScopedMount> mount_;
    const Path root_{"$SearchTree/Root"};
};

TEST_F(FileSearchTest, FindsItemsInTheFolderAndBelowOnlyWhenRecursive)
{
    std::vector<FileSearch::Item> items{{Path("top.wav"), false}, {Path("a.wav"), false}};
    EXPECT_FALSE(FileSearch::LocateFiles(root_, items, false));
    EXPECT_TRUE(items[0].second); // found in the folder itself, kept although the search failed
    EXPECT_EQ(Text(items[0].first), "$SearchTree/Root/top.wav");
    EXPECT_FALSE(items[1].second);
    EXPECT_EQ(Text(items[1].first), "a.wav");

    // The same list goes in again: top.wav is already marked found, so only a.wav is still wanted.
    EXPECT_TRUE(FileSearch::LocateFiles(root_, items, true));
    EXPECT_EQ(Text(items[1].first), "$SearchTree/Root/Sub/a.wav"); // depth-first, first in listing order
}

TEST_F(FileSearchTest, SearchesDeeperFoldersAndRelativeItems)
{
    // An item may carry folders of its own. "Deeper/b.wav" is no path below Root itself, but it
    // matches once the search stands in Root/Sub.
    std::vector<FileSearch::Item> items{{Path("b.wav"), false}, {Path("Deeper/b.wav"), false}};
    EXPECT_TRUE(FileSearch::LocateFiles(root_, items, true));
    EXPECT_EQ(Text(items[0].first), "$SearchTree/Root/Sub/Deeper/b.wav");
    EXPECT_EQ(Text(items[1].first), "$SearchTree/Root/Sub/Deeper/b.wav");
}

TEST_F(FileSearchTest, SplitSampleIsFoundByItsFirstPartFile)
{
    // The hit puts the folder in front of the whole split text, not just the first part. The
    // second item fails although two.wav exists, because gone.wav does not.
    std::vector<FileSearch::Item> items{{Path("*one.wav*two.wav"), false},
                                        {Path("*gone.wav*two.wav"), false}};
    EXPECT_FALSE(FileSearch::LocateFiles(root_, items, true));
    EXPECT_TRUE(items[0].second);
    EXPECT_EQ(Text(items[0].first), "$SearchTree/Root/Split/*one.wav*two.wav");
    EXPECT_FALSE(items[1].second);
}

TEST_F(FileSearchTest, AlreadyFoundItemsEndTheSearchAtOnce)
{
    std::vector<FileSearch::Item> items{{Path("/elsewhere/x.wav"), true}};
    // An unchanged count shows that the volume was never asked for a listing.
    const int before = volume_->listings;
    EXPECT_TRUE(FileSearch::LocateFiles(root_, items, true));
    EXPECT_EQ(volume_->listings, before);
    EXPECT_EQ(Text(items[0].first), "/elsewhere/x.wav");

    // With nothing to look for the search succeeds, even in a folder that does not exist.
    std::vector<FileSearch::Item> none;
    EXPECT_TRUE(FileSearch::LocateFiles(Path("$SearchTree/Missing"), none, true));
}

TEST_F(FileSearchTest, EmptyNamesAndMissingFilesAreNotFound)
{
    // An empty name would make the folder itself the answer.
    std::vector<FileSearch::Item> items{{Path(""), false}, {Path("*"), false}, {Path("nowhere.wav"), false}};
    EXPECT_FALSE(FileSearch::LocateFiles(root_, items, true));
    for (const FileSearch::Item& item : items)
        EXPECT_FALSE(item.second) << Text(item.first);
}

TEST(FileSearchNative, FolderLinkLoopsEnd)
{
    ScopedMount root(std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk));
    test::ScratchFolder scratch("vyr-search-links");
    std::filesystem::create_directories(scratch / "r/a");
    // Both links lead back to r/a, so following them blindly would double the paths at each level.
    std::filesystem::create_directory_symlink("../a", scratch / "r/a/l1");
    std::filesystem::create_directory_symlink("../a", scratch / "r/a/l2");
    std::filesystem::create_directories(scratch / "r/z");
    test::WriteWholeFile(scratch / "r/z/found.wav", "x");

    // The absent name keeps the search going through the whole tree, so it has to end by itself;
    // found.wav in r/z shows that the loop does not hide later folders.
    std::vector<FileSearch::Item> items{{Path("found.wav"), false}, {Path("absent.wav"), false}};
    EXPECT_FALSE(FileSearch::LocateFiles(Path(String((scratch / "r").string())), items, true));
    EXPECT_TRUE(items[0].second);
    EXPECT_FALSE(items[1].second);
}
} // namespace
} // namespace vyr
