#include "Vyr/FileSystem/FolderWalk.h"

#include "FolderWalkTestVolume.h"
#include "PreferencesTestSupport.h"
#include "VolumeTestSupport.h"

#include "Vyr/FileSystem/NativeFS.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::Texts;
using test::ScopedMount;
using test::Text;
using test::TreeVolume;

TEST(FolderWalkOrder, NameOrderComparesStemsNaturallyAndFoldsCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"/p/piano.vyrp", "/p/piano 2.vyrp", true}, // stems first: "piano" before "piano 2"
        {"/p/piano 2.vyrp", "/p/piano.vyrp", false},
        {"/p/piano 9.vyrp", "/p/piano 10.vyrp", true}, // digit runs as numbers
        {"/p/a9.wav", "/p/A10.wav", true},             // case folded
        {"/p/B.wav", "/p/a.wav", false},
        {"/p/a.aif", "/p/a.wav", true}, // same stem: the whole text decides
        {"/p/A.wav", "/p/a.wav", true}, // a tie after folding: byte order
        {"/p/a.wav", "/p/A.wav", false},
        {"/p/a.wav", "/p/a.wav", false},
        {"/p.d/x", "/p.d/y", true}, // a dot before the last '/' is no extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderWalk::NameOrderLess(Path(c.a), Path(c.b)), c.less) << c.a << " < " << c.b;
}

class FolderWalkTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        volume_ = std::make_shared<TreeVolume>("WalkTree");
        mount_ = std::make_unique<ScopedMount>(volume_);
    }
    void TearDown() override { mount_.reset(); }

    TreeVolume& Tree() { return *volume_; }

    static Path At(const std::string& local) { return Path(String("$WalkTree/" + local)); }

    std::shared_ptr<TreeVolume> volume_;
    std::unique_ptr<ScopedMount> mount_;
};

TEST_F(FolderWalkTest, SortsFoldersFirstThenByName)
{
    for (const char* name : {"b.wav", "A10.wav", "a9.wav"})
        Tree().AddFile(std::string("f/") + name);
    Tree().AddFolder("f/z");

    std::vector<Path> entries;
    At("f").List(entries);
    FolderWalk::SortListing(entries, true, true);
    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"$WalkTree/f/z", "$WalkTree/f/a9.wav",
                                                        "$WalkTree/f/A10.wav", "$WalkTree/f/b.wav"}));

    entries.clear();
    At("f").List(entries);
    FolderWalk::SortListing(entries, false, true); // folders first keeps the volume's order otherwise
    EXPECT_EQ(Texts(entries), (std::vector<std::string>{"$WalkTree/f/z", "$WalkTree/f/b.wav",
                                                        "$WalkTree/f/A10.wav", "$WalkTree/f/a9.wav"}));

    // A listing that knows its kinds sorts alike.
    for (const bool byName : {true, false})
    {
        std::vector<vyr::ListedPath> listed;
        At("f").ListWithKinds(listed);
        FolderWalk::SortListing(listed, byName, true);
        entries.clear();
        At("f").List(entries);
        FolderWalk::SortListing(entries, byName, true);
        ASSERT_EQ(listed.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(Texts({listed[i].path}), Texts({entries[i]})) << "by name " << byName << ", entry " << i;
    }
}

TEST_F(FolderWalkTest, SiblingStepsSkipHiddenEntries)
{
    Tree().AddFile("f/.DS_Store");
    Tree().AddFile("f/a.wav");
    Tree().AddFile("f/.hidden.wav");
    Tree().AddFile("f/b.wav");
    Tree().AddFolder("f/sub");

    struct Case
    {
        const char* from;
        bool forward;
        const char* expected; // null: no sibling
    };
    const Case cases[] = {
        {"f/sub", true, "f/a.wav"},                                   // folders first; .DS_Store skipped
        {"f/a.wav", true, "f/b.wav"},     {"f/b.wav", true, nullptr}, // the last entry
        {"f/a.wav", false, "f/sub"},      {"f/sub", false, nullptr},
        {"f/missing.wav", true, nullptr}, // not in the listing
        {"f/a.wav/", true, "f/b.wav"},    // a trailing '/' still matches
    };
    for (const Case& c : cases)
    {
        Path result("unchanged");
        const bool found = c.forward ? FolderWalk::GetNextSibling(At(c.from), result, true, true)
                                     : FolderWalk::GetPreviousSibling(At(c.from), result, true, true);
        EXPECT_EQ(found, c.expected != nullptr) << c.from;
        EXPECT_EQ(Text(result), c.expected != nullptr ? Text(At(c.expected)) : "unchanged") << c.from;
    }
}

TEST_F(FolderWalkTest, FindsNextAndPreviousFilesDepthFirst)
{
    // Listed in this order (no sorting below unless asked):
    //   r/a.wav  r/empty/  r/b.wav  r/s1/{x.wav, y.wav}  r/s2/{deep/z.wav}  r/c.wav
    // and beside the root: beside.wav
    Tree().AddFile("r/a.wav");
    Tree().AddFolder("r/empty");
    Tree().AddFile("r/b.wav");
    Tree().AddFile("r/s1/x.wav");
    Tree().AddFile("r/s1/y.wav");
    Tree().AddFile("r/s2/deep/z.wav");
    Tree().AddFile("r/c.wav");
    Tree().AddFile("beside.wav");

    struct Case
    {
        const char* start;
        bool forward;
        const char* expected; // null: the walk fails
    };
    const Case cases[] = {
        {"r/a.wav", true, "r/b.wav"},            // over an empty folder
        {"r/b.wav", true, "r/s1/x.wav"},         // into the next folder
        {"r/s1/y.wav", true, "r/s2/deep/z.wav"}, // from the last file of a folder, depth-first
        {"r/s2/deep/z.wav", true, "r/c.wav"},
        {"r/c.wav", true, nullptr},            // the last file: no wrap-around, nothing beside the root
        {"r/s1", true, "r/s1/x.wav"},          // a folder start descends
        {"r/c.wav", false, "r/s2/deep/z.wav"}, // the previous sibling is a folder: its last file
        {"r/s1/x.wav", false, "r/b.wav"},
        {"r/b.wav", false, "r/a.wav"},
        {"r/a.wav", false, nullptr}, // the first file
    };
    for (const Case& c : cases)
    {
        Path result;
        const bool found = c.forward
                               ? FolderWalk::FindNextFile(At(c.start), result, At("r"), false, false)
                               : FolderWalk::FindPreviousFile(At(c.start), result, At("r"), false, false);
        EXPECT_EQ(found, c.expected != nullptr) << c.start << (c.forward ? " next" : " previous");
        EXPECT_EQ(Text(result), Text(At(c.expected != nullptr ? c.expected : c.start))) << c.start;
    }
}

TEST_F(FolderWalkTest, WalkFollowsTheSortedOrder)
{
    Tree().AddFile("r/b.wav");
    Tree().AddFile("r/a10.wav");
    Tree().AddFile("r/a9.wav");
    Tree().AddFile("r/sub/x.wav");

    // Folders first and by name: sub/x.wav, a9.wav, a10.wav, b.wav.
    std::vector<std::string> walked;
    Path current = At("r/sub/x.wav");
    Path next;
    while (FolderWalk::FindNextFile(current, next, At("r"), true, true))
    {
        walked.push_back(Text(next));
        current = next;
    }
    EXPECT_EQ(walked,
              (std::vector<std::string>{Text(At("r/a9.wav")), Text(At("r/a10.wav")), Text(At("r/b.wav"))}));
}

TEST_F(FolderWalkTest, DescentMayLandOnAHiddenFile)
{
    Tree().AddFile("r/a.wav");
    Tree().AddFile("r/s/.hidden.wav");
    Tree().AddFile("r/s/x.wav");
    Path result;
    ASSERT_TRUE(FolderWalk::FindNextFile(At("r/a.wav"), result, At("r"), false, false));
    EXPECT_EQ(Text(result), Text(At("r/s/.hidden.wav")));
    // Walking on from it reaches the visible file.
    ASSERT_TRUE(FolderWalk::FindNextFile(result, result, At("r"), false, false));
    EXPECT_EQ(Text(result), Text(At("r/s/x.wav")));
}

TEST_F(FolderWalkTest, ManyEmptyFoldersDoNotMakeTheWalkExplode)
{
    // Each folder holds two empty folders and nothing comes after: the plain recursive walk retries the
    // rest of the tree for every entry it leaves, which takes about 3^40 steps here.
    Tree().AddFile("r/start.wav");
    for (int i = 0; i < 40; ++i)
    {
        const std::string folder = "r/f" + std::to_string(100 + i);
        Tree().AddFolder(folder + "/e1");
        Tree().AddFolder(folder + "/e2");
    }
    Path result;
    EXPECT_FALSE(FolderWalk::FindNextFile(At("r/start.wav"), result, At("r"), false, false));
    EXPECT_FALSE(FolderWalk::FindPreviousFile(At("r/f139/e2"), result, At("r/f139"), false, false));

    // A file at the very end is still found.
    Tree().AddFile("r/zz.wav");
    ASSERT_TRUE(FolderWalk::FindNextFile(At("r/start.wav"), result, At("r"), false, false));
    EXPECT_EQ(Text(result), Text(At("r/zz.wav")));
}

TEST_F(FolderWalkTest, TheWalkNeverStepsOutOfItsRoot)
{
    // Files and folders beside the root, which a walk must not reach.
    Tree().AddFile("a.wav");
    Tree().AddFile("r/inside.wav");
    Tree().AddFile("r/more.wav");
    Tree().AddFile("s/beside.wav");
    Tree().AddFile("s/t.wav");
    Tree().AddFile("zz.wav");
    struct Case
    {
        const char* start;
        const char* root;
    };
    const Case cases[] = {
        {"r/gone", "r/gone"},             // a root that vanished, walked from itself
        {"r/inside.wav", "r/inside.wav"}, // a root that is a file
        {"s/beside.wav", "r"},            // a start outside the root
        {"s", "r"},
    };
    for (const Case& c : cases)
    {
        Path result;
        EXPECT_FALSE(FolderWalk::FindNextFile(At(c.start), result, At(c.root), true, true)) << c.start;
        EXPECT_FALSE(FolderWalk::FindPreviousFile(At(c.start), result, At(c.root), true, true)) << c.start;
        EXPECT_EQ(Text(result), Text(At(c.start)));
    }
    // The root itself, when it is a folder, is walked as before.
    Path result;
    ASSERT_TRUE(FolderWalk::FindNextFile(At("r"), result, At("r"), true, true));
    EXPECT_EQ(Text(result), Text(At("r/inside.wav")));
}

TEST_F(FolderWalkTest, DeepChainOfFoldersIsWalkedWithoutDeepRecursion)
{
    std::string deepest = "r";
    for (int i = 0; i < 2000; ++i)
        deepest += "/d";
    Tree().AddFile("r/a.wav");
    Tree().AddFile(deepest + "/bottom.wav");
    Path result;
    ASSERT_TRUE(FolderWalk::FindNextFile(At("r/a.wav"), result, At("r"), false, false));
    EXPECT_EQ(Text(result), Text(At(deepest + "/bottom.wav")));
}

TEST(FolderWalkNative, FolderLinkedTwiceIsNotEnteredAgain)
{
    ScopedMount root(std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk));
    test::ScratchFolder scratch("vyr-walk-links");
    std::filesystem::create_directories(scratch / "r/a");
    test::WriteWholeFile(scratch / "r/first.wav", "x");
    // Two links back to their own folder: following them blindly doubles the work at every level.
    std::filesystem::create_directory_symlink("../a", scratch / "r/a/l1");
    std::filesystem::create_directory_symlink("../a", scratch / "r/a/l2");

    const Path folder(String((scratch / "r").string()));
    Path result;
    EXPECT_FALSE(FolderWalk::FindNextFile(folder.GetChild(Path("first.wav")), result, folder, true, true));

    test::WriteWholeFile(scratch / "r/a/inside.wav", "x");
    ASSERT_TRUE(FolderWalk::FindNextFile(folder.GetChild(Path("first.wav")), result, folder, false, false));
    EXPECT_EQ(result.GetFileName(), String("inside.wav"));
}

TEST(FolderWalkNative, LocationKeysSeeThroughLinksAndDots)
{
    ScopedMount root(std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk));
    test::ScratchFolder scratch("vyr-walk-keys");
    std::filesystem::create_directories(scratch / "a/b");
    std::filesystem::create_directory_symlink("a", scratch / "link");
    const std::string base = scratch.Get().string();

    EXPECT_TRUE(FolderWalk::IsSameOrInside(Path(String(base + "/link/b")), Path(String(base + "/a"))));
    EXPECT_TRUE(
        FolderWalk::IsSameOrInside(Path(String(base + "/a/b/../b/new")), Path(String(base + "/a/b"))));
    EXPECT_TRUE(FolderWalk::IsSameOrInside(Path(String(base + "/a/")), Path(String(base + "/a"))));
    EXPECT_FALSE(FolderWalk::IsSameOrInside(Path(String(base + "/ab")), Path(String(base + "/a"))));
    EXPECT_FALSE(FolderWalk::IsSameOrInside(Path(String(base + "/a")), Path(String(base + "/a/b"))));
}
} // namespace
} // namespace vyr
