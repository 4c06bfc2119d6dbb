/*
 * Resolves paths against mounted volumes and checks the text, flags and calls that come out. The
 * fixture mounts a native root, a fake resource volume and favourites that point into it or at
 * each other. The first part of a path picks the volume, and the rest reaches that volume as the
 * local path, which the fake notes in its asked list. The last test does without the fixture and
 * mounts container files from a temporary folder through a registered creator. Volumes, creators,
 * default loaders and the out-of-memory handler are held process-wide, so the tests also have to
 * mind what they leave behind.
 */
#include "VolumeTestSupport.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VolumeCreator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

using vyr::Path;
using vyr::String;
using vyr::VFSHolder;
using vyr::Volume;
using vyr::test::FakeVolume;
using vyr::test::ScopedMount;
using vyr::test::TempFolder;
using vyr::test::Text;

namespace
{
/** The volumes these tests resolve against: "/", a resource volume with a few known entries, and
    favourites pointing into it (one chain, one cycle). */
class PathResolution : public testing::Test
{
  protected:
    // Fields are initialised in the order they are declared, not in the order of this list, so
    // each volume has to be declared before the mount that takes it. Otherwise the mount would be
    // built from a pointer that does not exist yet.
    PathResolution()
        : resource_(std::make_shared<FakeVolume>("Resource", Volume::KindResource, "Resource")),
          root_(std::make_shared<vyr::NativeFS>("/", Path("/"), Volume::MediaFixedDisk)), rootMount_(root_),
          resourceMount_(resource_),
          favorite_(std::make_shared<FakeVolume>("Fav", Volume::KindFavorite, "$Resource/progs")),
          favoriteMount_(favorite_),
          chained_(std::make_shared<FakeVolume>("FavChain", Volume::KindFavorite, "$Fav/deeper")),
          chainedMount_(chained_),
          loopA_(std::make_shared<FakeVolume>("LoopA", Volume::KindFavorite, "$LoopB/a")),
          loopAMount_(loopA_),
          loopB_(std::make_shared<FakeVolume>("LoopB", Volume::KindFavorite, "$LoopA/b")), loopBMount_(loopB_)
    {
        // MakeRelativeTo depends on these entries: "progs" and "progs/sub" count as folders when
        // used as a reference, while "progs/p.vyrp" counts as a file whose parent folder is the
        // starting point.
        resource_->folders = {"progs", "progs/sub"};
        resource_->files = {"progs/p.vyrp", "a.wav"};
    }

    // Kept as a FakeVolume pointer so that tests can read asked and set onLoadElement on the very
    // volume that is mounted.
    std::shared_ptr<FakeVolume> resource_;
    std::shared_ptr<vyr::NativeFS> root_;
    ScopedMount rootMount_;
    ScopedMount resourceMount_;
    std::shared_ptr<FakeVolume> favorite_;
    ScopedMount favoriteMount_;
    std::shared_ptr<FakeVolume> chained_;
    ScopedMount chainedMount_;
    std::shared_ptr<FakeVolume> loopA_;
    ScopedMount loopAMount_;
    std::shared_ptr<FakeVolume> loopB_;
    ScopedMount loopBMount_;
};

/** Makes volumes of files ending in ".vfstest" whose first line says how: "valid", "invalid: <text>". */
class TextVolumeCreator : public vyr::VolumeCreator
{
  public:
    // GetExtension keeps the dot, so the text compared here needs it too.
    bool CanOpen(const Path& path) override { return path.GetExtension() == String(".vfstest"); }
    std::unique_ptr<Volume> CreateVolume(const Path& path, bool) override
    {
        // The stream comes through the path itself, so the volume holding the file has to be
        // mounted before a container in it can be opened.
        std::unique_ptr<vyr::InputStream> stream = path.CreateInputStream();
        if (stream == nullptr)
            return nullptr;
        const std::string line = stream->ReadLine().ToStdString();
        auto volume = std::make_unique<FakeVolume>(path.GetFileName().CStr(), Volume::KindContainer);
        // rfind with position 0 is a prefix test. For "invalid: Wrong checksum" the colon is at 7,
        // and the text starts at 9, after the blank. Without a colon substr starts at the line's
        // end, which is allowed and gives an empty reason.
        if (line.rfind("invalid", 0) == 0)
            volume->SetStatus(
                false,
                String(line.substr(line.find(':') == std::string::npos ? line.size() : line.find(':') + 2)));
        return volume;
    }
};

void RegisterTextVolumeCreatorOnce()
{
    // A function-local static is initialised once per process, so a repeated run of the test does
    // not register a second creator. The holder takes ownership, and the creator stays registered
    // after the test ends.
    static const bool registered = []
    {
        VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<TextVolumeCreator>());
        return true;
    }();
    (void)registered;
}
} // namespace

// The volume name is matched with or without the dollar, so "Resource" alone is the volume's root
// and leaves an empty local path.
TEST_F(PathResolution, LocalPathIsTheTextAfterTheRoot)
{
    struct Case
    {
        const char* path;
        const char* local;
    };
    const Case cases[] = {
        {"$Resource/images/a.png", "images/a.png"},
        {"$Resource", ""},
        {"$Resource/", ""},
        {"Resource", ""},
        {"/Users/x", "Users/x"},
        {"$/Users/x", "Users/x"},
        {"/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(Path(c.path).GetLocalPath()), c.local) << c.path;
    // No volume is called "nowhere", so there is no root to cut off and the text comes back whole.
    EXPECT_EQ(Text(Path("nowhere/x").GetLocalPath()), "nowhere/x");
}

// The dollar is dropped only where the rest is a path of the native file system. "$Resource/x"
// needs it to name its volume, and "$Nowhere/x" finds no volume at all, so both stay as they are.
TEST_F(PathResolution, StripDollarOnlyOnNativeVolumes)
{
    const char* cases[][2] = {{"$/Users/x", "/Users/x"},
                              {"$Resource/x", "$Resource/x"},
                              {"/x", "/x"},
                              {"$Nowhere/x", "$Nowhere/x"}};
    for (const auto& c : cases)
    {
        Path path(c[0]);
        path.StripDollarOnNativeVolume();
        EXPECT_EQ(Text(path), c[1]) << c[0];
    }
}

// With keepRoot, ".." stops at the volume root: "$Resource/a/../../../c" uses one step to leave a,
// loses the other two and gives "$Resource/c". Without it the root is dropped and surplus steps
// stay in front, so "a/../../b" becomes "../b". Empty parts in the middle and a trailing slash
// survive, as "$Resource/a//b/" shows.
TEST_F(PathResolution, Normalise)
{
    struct Case
    {
        bool keepRoot;
        const char* path;
        const char* normalised;
    };
    const Case cases[] = {
        {true, "$Resource/a/./b/../c", "$Resource/a/c"},
        {true, "$Resource/..", "$Resource/"},
        {true, "$Resource/a/b/../../c", "$Resource/c"},
        {true, "$Resource/a/../../../c", "$Resource/c"},
        {true, "/Users/x/../../..", "/"},
        {true, "/Users/./x/../y", "/Users/y"},
        {true, "$Resource/a//b/", "$Resource/a//b/"},
        {true, "nowhere/../x", "x"},
        {false, "./../a/./b", "../a/b"},
        {false, "a/../../b", "../b"},
        {false, "../..", "../.."},
        {false, "/a/b", "a/b"},
        {false, "a/b/..", "a"},
        {false, "", ""},
        // Names that end in dots are folders like any other.
        {false, "Loops../..", ""},
        {false, "a/b.../../c", "a/c"},
        {false, "../x../..", ".."},
        {true, "$Resource/x../../y", "$Resource/y"},
        // A path that lands on a volume keeps its root as one that began there.
        {true, "b/../$Resource//x", "$Resource/x"},
    };
    for (const Case& c : cases)
    {
        Path path(c.path);
        path.Normalise(c.keepRoot);
        EXPECT_EQ(Text(path), c.normalised) << c.path << (c.keepRoot ? " keeping the root" : "");
    }
}

// Each favourite is replaced by its target until a volume of another kind is reached:
// "$FavChain/a.wav" becomes "$Fav/deeper/a.wav" and then "$Resource/progs/deeper/a.wav". A bare
// "$Fav" has an empty local path, which leaves the slash at the end of the result.
TEST_F(PathResolution, ResolveFollowsFavouritesToTheirTargets)
{
    const char* cases[][2] = {
        {"$Fav/x/a.wav", "$Resource/progs/x/a.wav"},
        {"$Fav", "$Resource/progs/"},
        {"$FavChain/a.wav", "$Resource/progs/deeper/a.wav"},
        {"$Resource/x", "$Resource/x"},
        {"nowhere/x", "nowhere/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(Path(c[0]).Resolve()), c[1]) << c[0];

    // Favourites that point at each other end the walk instead of recursing without end.
    const Path looped = Path("$LoopA/x").Resolve();
    // The walk may stop on either volume of the cycle, so only the prefix common to LoopA and
    // LoopB is checked.
    EXPECT_TRUE(looped.ToString().StartsWith("$Loop")) << Text(looped);
}

// The walk starts in the reference's folder. From "/a/x/y/p.vyrp" two steps up reach "/a", so
// "/a/b/c.wav" becomes "./../../b/c.wav". Paths that share no first folder are refused, except
// when the target lies directly in the volume root, as "/a.wav" does. Favourites are resolved
// before comparing, which puts "$Fav/a.wav" beside p.vyrp. The reference "missing/p" is no known
// folder and is treated like a file.
TEST_F(PathResolution, MakeRelativeTo)
{
    struct Case
    {
        const char* path;
        const char* reference;
        bool made;
        const char* result;
    };
    const Case cases[] = {
        {"/Users/me/Sounds/a.wav", "/Users/me/Sounds/p.vyrp", true, "./a.wav"},
        {"/Users/me/Sounds/a.wav", "/Users/me/Other/p.vyrp", true, "./../Sounds/a.wav"},
        {"/a/b/c.wav", "/a/x/y/p.vyrp", true, "./../../b/c.wav"},
        {"/a.wav", "/b/p.vyrp", true, "./../a.wav"},
        {"/x/a.wav", "/b/p.vyrp", false, "/x/a.wav"},
        {"$Resource/a.wav", "$Resource/progs/p.vyrp", true, "./../a.wav"},
        {"$Resource/x/a.wav", "$Resource/progs/p.vyrp", false, "$Resource/x/a.wav"},
        {"$Resource/progs", "$Resource/progs", true, "./"},
        {"$Resource/progs/", "$Resource/progs", true, "./"},
        {"$Resource/progs/p.vyrp", "$Resource/progs/p.vyrp", true, "./"},
        {"$Resource/progs/sub/a.wav", "$Resource/progs", true, "./sub/a.wav"},
        {"$Resource/a.wav", "$Resource/progs/sub", true, "./../../a.wav"},
        {"$Resource/a.wav", "$Resource/missing/p", true, "./../a.wav"},
        {"$Fav/a.wav", "$Resource/progs/p.vyrp", true, "./a.wav"},
        {"$Other/a.wav", "$Resource/progs/p.vyrp", false, "$Other/a.wav"},
    };
    for (const Case& c : cases)
    {
        // MakeRelativeTo rewrites the path in place, so each case needs a fresh one. After a
        // refusal the path must still hold its original text.
        Path path(c.path);
        EXPECT_EQ(path.MakeRelativeTo(Path(c.reference)), c.made) << c.path << " against " << c.reference;
        EXPECT_EQ(Text(path), c.result) << c.path << " against " << c.reference;
    }
}

TEST_F(PathResolution, OperationsReachTheVolumeWithTheLocalPath)
{
    const Path path("$Resource/progs/p.vyrp");
    EXPECT_TRUE(path.GetAttributes().isFile);
    EXPECT_EQ(path.CreateInputStream(), nullptr);
    EXPECT_EQ(path.CreateOutputStream(false), nullptr);
    EXPECT_TRUE(path.CreateDirectory(true));
    EXPECT_TRUE(path.Delete(false));
    std::vector<Path> entries;
    Path("$Resource/progs").List(entries);
    // An assertion that ends the test here, because entries[0] is read next.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Text(entries[0]), "$Resource/progs/listed");
    // Five calls above use the file path: attributes, input stream, output stream, directory and
    // delete. List then adds "progs". The comparison is exact, so an extra query to the volume, or
    // a changed order, fails as well.
    std::vector<std::string> expected(5, "progs/p.vyrp");
    expected.push_back("progs");
    EXPECT_EQ(resource_->asked, expected);
}

TEST_F(PathResolution, WithoutAVolumeOnlyTheVirtualRootAnswers)
{
    // "$" belongs to no volume but still answers as an existing, writable entry that is both file
    // and directory.
    const vyr::PathAttributes root = Path("$").GetAttributes();
    EXPECT_TRUE(root.exists && root.isDirectory && root.isFile && root.isWritable);
    const vyr::PathAttributes none = Path("$Nowhere/x").GetAttributes();
    EXPECT_FALSE(none.exists || none.isDirectory || none.isFile || none.isWritable);

    const Path nowhere("$Nowhere/x");
    EXPECT_EQ(nowhere.CreateInputStream(), nullptr);
    EXPECT_EQ(nowhere.CreateOutputStream(true), nullptr);
    EXPECT_FALSE(nowhere.CreateDirectory(true));
    EXPECT_FALSE(nowhere.Delete(true));
    EXPECT_EQ(nowhere.CreateSampleReader(), nullptr);
    EXPECT_EQ(nowhere.LoadElement(true, nullptr), nullptr);
    EXPECT_EQ(Text(nowhere.GetAbsolutePath()), "$Nowhere/x");
    std::vector<Path> entries;
    nowhere.List(entries);
    EXPECT_TRUE(entries.empty());

    // The vector can be used again because listing the unknown path left it empty. Listing "$"
    // gives one entry for each mounted volume, and the native root appears as "/" without a
    // dollar.
    Path("$").List(entries);
    std::vector<std::string> texts;
    for (const Path& entry : entries)
        texts.push_back(Text(entry));
    for (const char* expected : {"/", "$Resource", "$Fav", "$FavChain"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    // Compared with the holder's own count, since volumes mounted outside this fixture would be
    // listed too.
    EXPECT_EQ(texts.size(), VFSHolder::GetInstance()->GetVolumes().size());
}

// The native volume also tidies the text: "/usr/./lib/" loses both the "." part and the trailing
// slash, which Normalise on its own would keep.
TEST_F(PathResolution, AbsolutePathComesFromTheVolume)
{
    EXPECT_EQ(Text(Path("$Resource/images/a.png").GetAbsolutePath()), "Resource/images/a.png");
    EXPECT_EQ(Text(Path("/usr/./lib/").GetAbsolutePath()), "/usr/lib");
}

TEST_F(PathResolution, LoadElementRunningOutOfMemoryWarnsAndGivesNothing)
{
    // The handler is a lambda without captures, so it can only count in a static. The reset on the
    // following line matters when the test runs more than once in a process.
    static int warnings = 0;
    warnings = 0;
    vyr::Path::SetOutOfMemoryHandler([] { ++warnings; });
    resource_->onLoadElement = [] { throw std::bad_alloc(); };
    EXPECT_EQ(Path("$Resource/a.wav").LoadElement(true, nullptr), nullptr);
    EXPECT_EQ(warnings, 1);
    // The handler outlives the test unless it is taken away. The checks above are EXPECTs, so a
    // failed one still gets here.
    vyr::Path::SetOutOfMemoryHandler(nullptr);
}

TEST_F(PathResolution, DefaultLoadersAreReachedThroughTheVolume)
{
    std::string askedFor;
    Volume* askedOf = nullptr;
    Volume::DefaultLoaders loaders;
    // The loader captures locals by reference, so it has to be replaced before this test returns.
    // That is done right after the one call that needs it.
    loaders.createSampleReader = [&](Volume& volume, const Path& local)
    {
        askedOf = &volume;
        askedFor = Text(local);
        return std::shared_ptr<vyr::SampleReader>();
    };
    Volume::SetDefaultLoaders(loaders);
    EXPECT_EQ(Path("$Resource/s/a.wav").CreateSampleReader(), nullptr);
    Volume::SetDefaultLoaders({});
    EXPECT_EQ(askedOf, resource_.get());
    EXPECT_EQ(askedFor, "s/a.wav");
}

TEST(PathMount, ErrorTextsTellWhyAFileDidNotMount)
{
    RegisterTextVolumeCreatorOnce();
    TempFolder folder;
    // The folder is mounted as a volume of its own, since the fixture's "/" is not there to serve
    // these paths.
    ScopedMount disk(std::make_shared<vyr::NativeFS>(
        folder.GetPathText().c_str(), Path(folder.GetPathText().c_str()), Volume::MediaFixedDisk));
    folder.WriteFile("Good.vfstest", "valid\n");
    folder.WriteFile("Bad.vfstest", "invalid: Wrong checksum\n");
    folder.WriteFile("Mute.vfstest", "invalid\n");
    folder.WriteFile("song.wav", "RIFF");
    const std::string base = folder.GetPathText();

    struct Case
    {
        const char* name;
        bool mounted;
        const char* error;
    };
    // Three sources of error text are told apart: no such file, no volume made or no reason given,
    // and a reason given by the volume itself. "Good.vfstest" comes twice on purpose, because
    // mounting a mounted file must succeed without an error.
    const Case cases[] = {
        {"missing.vfstest", false, "Unable to mount the Volume from '%1' (File not found)"},
        {"song.wav", false, "Unable to mount the Volume from '%1' (Invalid file)"},
        {"Bad.vfstest", false, "Wrong checksum"},
        {"Mute.vfstest", false, "Unable to mount the Volume from '%1' (Invalid file)"},
        {"Good.vfstest", true, ""},
        {"Good.vfstest", true, ""}, // already mounted
    };
    for (const Case& c : cases)
    {
        const std::string text = base + "/" + c.name;
        const Path path(text.c_str());
        String error;
        EXPECT_EQ(path.Mount(true, error), c.mounted) << c.name;
        std::string expected = c.error;
        // "%1" stands for the full path of the file, which is known only once the temporary folder
        // exists.
        if (const size_t at = expected.find("%1"); at != std::string::npos)
            expected.replace(at, 2, text);
        EXPECT_EQ(error.ToStdString(), expected) << c.name;
    }

    // A mounted container is found under its file name. This shared pointer keeps the volume alive
    // through the Unmount below.
    std::shared_ptr<Volume> good = VFSHolder::GetInstance()->GetVolumeByName("Good.vfstest");
    ASSERT_NE(good, nullptr);
    // Has to come before the last lookup, which shows that CreateVolume makes a volume without
    // mounting it.
    EXPECT_TRUE(VFSHolder::GetInstance()->Unmount(good.get()));
    EXPECT_TRUE(Path((base + "/Good.vfstest").c_str()).CanMount());
    EXPECT_FALSE(Path((base + "/song.wav").c_str()).CanMount());
    EXPECT_NE(Path((base + "/Good.vfstest").c_str()).CreateVolume(true), nullptr);
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("Good.vfstest"), nullptr) << "created, not mounted";
}
