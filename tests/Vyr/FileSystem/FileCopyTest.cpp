/*
 * Copies files and folder trees through FileCopy and checks both the returned flag and the bytes
 * left at the destination. The fixture mounts two volumes, reached by path as $CopyFrom and
 * $CopyTo, and keeps hold of the volume objects so that a test can fill the source and look into
 * the target directly. The FileCopyNative tests mount the native file system at "/" instead and
 * work in scratch folders, since they need symbolic links and a real limit on file size.
 */
#include "Vyr/FileSystem/FileCopy.h"

#include "FolderWalkTestVolume.h"
#include "PreferencesTestSupport.h"
#include "VolumeTestSupport.h"

#include "Vyr/FileSystem/FavouriteVolume.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vyr
{
namespace
{
using test::ScopedMount;
using test::TreeVolume;

// Byte i is (i * 7 + 3) & 0xff: 3, 10, 17 and so on, reaching 255 at i = 36 and wrapping to 6 at i
// = 37. As 7 is odd, the sequence repeats only after 256 bytes, so data shifted by fewer bytes
// than that does not compare equal.
std::string CopyPattern(std::size_t count)
{
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
    return bytes;
}

class FileCopyTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        source_ = std::make_shared<TreeVolume>("CopyFrom");
        target_ = std::make_shared<TreeVolume>("CopyTo");
        sourceMount_ = std::make_unique<ScopedMount>(source_);
        targetMount_ = std::make_unique<ScopedMount>(target_);
    }
    // Runs after a failed ASSERT as well, so the mounts do not outlast the test. They go in the
    // reverse of the order in which SetUp made them, while the fixture still owns both volumes.
    void TearDown() override
    {
        targetMount_.reset();
        sourceMount_.reset();
    }

    std::shared_ptr<TreeVolume> source_;
    std::shared_ptr<TreeVolume> target_;
    std::unique_ptr<ScopedMount> sourceMount_;
    std::unique_ptr<ScopedMount> targetMount_;
};

TEST_F(FileCopyTest, CopiesFilesOfEverySizeBetweenVolumes)
{
    target_->AddFolder("out");
    // Nothing, a single byte, both sides of 4096, and a size that is no multiple of it: 70000 is
    // 17 * 4096 + 368, so a copy done in blocks of 4096 ends on a short one.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                                   std::size_t{4097}, std::size_t{70000}})
    {
        const std::string name = "f" + std::to_string(size) + ".bin";
        source_->AddFile(name, CopyPattern(size));
        // These 24 bytes are longer than the two smallest sources. Without truncation, copying the
        // 1-byte file would leave 23 old bytes behind it.
        target_->AddFile("out/" + name, "old content that must go");
        ASSERT_TRUE(
            FileCopy::CopyFileTo(Path(String("$CopyFrom/" + name)), Path(String("$CopyTo/out/" + name))));
        EXPECT_EQ(target_->Content("out/" + name), CopyPattern(size)) << size;

        // CopyTo gets a name that does not exist yet, so this half covers creating the destination
        // and the half above covers replacing it.
        const std::string other = "g" + std::to_string(size) + ".bin";
        ASSERT_TRUE(
            FileCopy::CopyTo(Path(String("$CopyFrom/" + name)), Path(String("$CopyTo/out/" + other)), false));
        EXPECT_EQ(target_->Content("out/" + other), CopyPattern(size)) << size;
    }
}

TEST_F(FileCopyTest, RefusesFoldersMissingFilesAndUnwritableDestinations)
{
    source_->AddFolder("folder");
    source_->AddFile("a.wav", "abc");
    EXPECT_FALSE(FileCopy::CopyFileTo(Path("$CopyFrom/folder"), Path("$CopyTo/folder")));
    EXPECT_FALSE(FileCopy::CopyFileTo(Path("$CopyFrom/missing.wav"), Path("$CopyTo/missing.wav")));
    EXPECT_FALSE(target_->HasFile("folder") || target_->HasFolder("folder") ||
                 target_->HasFile("missing.wav"));

    // This volume refuses a destination whose folder is missing. On the native file system the
    // same call makes the folder, as the last test here shows.
    EXPECT_FALSE(FileCopy::CopyFileTo(Path("$CopyFrom/a.wav"), Path("$CopyTo/no/such/folder/a.wav")));

    // A missing source leaves an existing destination untouched.
    target_->AddFile("keep.wav", "keep");
    EXPECT_FALSE(FileCopy::CopyTo(Path("$CopyFrom/missing.wav"), Path("$CopyTo/keep.wav"), false));
    EXPECT_EQ(target_->Content("keep.wav"), "keep");
}

TEST_F(FileCopyTest, FailedWritesAreReported)
{
    source_->AddFile("big.bin", CopyPattern(20000));
    // A quarter of the 20000 bytes to be copied, so the failure comes after some data may already
    // have been written.
    target_->writeBudget = 5000;
    EXPECT_FALSE(FileCopy::CopyFileTo(Path("$CopyFrom/big.bin"), Path("$CopyTo/big.bin")));
    EXPECT_LT(target_->Content("big.bin").size(), 20000u); // stopped at the first failed write

    // Set again so that CopyTo starts with the same allowance, whatever the first copy left of it.
    target_->writeBudget = 5000;
    EXPECT_FALSE(FileCopy::CopyTo(Path("$CopyFrom/big.bin"), Path("$CopyTo/big2.bin"), false));
}

TEST_F(FileCopyTest, CopiesFolderTreesIntoTheDestination)
{
    source_->AddFile("tree/a.wav", "A");
    source_->AddFile("tree/sub/b.wav", "B");
    source_->AddFolder("tree/sub/empty");
    target_->AddFolder("dest");

    // The contents of the source folder land directly in the destination: tree/a.wav becomes
    // dest/a.wav, not dest/tree/a.wav. The empty folder has to be made for its own sake, as no
    // file inside it would bring it along.
    ASSERT_TRUE(FileCopy::CopyTo(Path("$CopyFrom/tree"), Path("$CopyTo/dest"), true));
    EXPECT_EQ(target_->Content("dest/a.wav"), "A");
    EXPECT_EQ(target_->Content("dest/sub/b.wav"), "B");
    EXPECT_TRUE(target_->HasFolder("dest/sub/empty"));

    // Without recursion a folder has nothing to copy.
    EXPECT_FALSE(FileCopy::CopyTo(Path("$CopyFrom/tree"), Path("$CopyTo/flat"), false));
    EXPECT_FALSE(target_->HasFile("flat"));
}

TEST_F(FileCopyTest, FolderIsNotCopiedIntoItself)
{
    source_->AddFile("tree/a.wav", "A");
    source_->AddFolder("tree/inner");
    // The count must not move during the three refused copies: the refusal comes from the paths
    // alone, before any folder of the source is listed.
    const int listingsBefore = source_->listings;
    EXPECT_FALSE(FileCopy::CopyTo(Path("$CopyFrom/tree"), Path("$CopyFrom/tree/inner"), true));
    EXPECT_FALSE(FileCopy::CopyTo(Path("$CopyFrom/tree"), Path("$CopyFrom/tree"), true));
    // The trailing slash and the "./" must not hide that the destination lies inside the source,
    // and "deeper" does not exist, so the check cannot depend on finding the destination.
    EXPECT_FALSE(FileCopy::CopyTo(Path("$CopyFrom/tree/"), Path("$CopyFrom/tree/./inner/deeper"), true));
    EXPECT_EQ(source_->listings, listingsBefore);
    EXPECT_FALSE(source_->HasFile("tree/inner/a.wav"));

    // A sibling whose name starts the same is not inside.
    source_->AddFolder("tree2");
    EXPECT_TRUE(FileCopy::CopyTo(Path("$CopyFrom/tree"), Path("$CopyFrom/tree2"), true));
    EXPECT_EQ(source_->Content("tree2/a.wav"), "A");
}

TEST_F(FileCopyTest, FileIsNotCopiedOntoItself)
{
    source_->AddFile("a.wav", "precious");
    // Opening the destination for writing would empty the very file about to be read, so sameness
    // has to be settled before anything is opened.
    EXPECT_FALSE(FileCopy::CopyFileTo(Path("$CopyFrom/a.wav"), Path("$CopyFrom/a.wav")));
    EXPECT_FALSE(FileCopy::CopyTo(Path("$CopyFrom/a.wav"), Path("$CopyFrom/./a.wav"), false));

    // Also when the destination reaches it through a favourite place.
    auto favourite = std::make_shared<Favorite>("CopyFav", Path("$CopyFrom"));
    // $CopyFav/a.wav leads to $CopyFrom/a.wav. The two texts differ, so comparing them unresolved
    // would let the copy through.
    ScopedMount mounted(favourite);
    EXPECT_FALSE(FileCopy::CopyFileTo(Path("$CopyFrom/a.wav"), Path("$CopyFav/a.wav")));
    EXPECT_EQ(source_->Content("a.wav"), "precious");
}

TEST(FileCopyNative, FolderWithLinkLoopIsCopiedOnce)
{
    ScopedMount root(std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk));
    test::ScratchFolder scratch("vyr-copy-links");
    std::filesystem::create_directories(scratch / "src/sub");
    std::filesystem::create_directories(scratch / "dest");
    test::WriteWholeFile(scratch / "src/sub/a.wav", "A");
    // The link's target is relative to src/sub, so "up" is src itself. A walk that simply followed
    // it would go on through src/sub/up/sub/up without end.
    std::filesystem::create_directory_symlink("..", scratch / "src/sub/up");

    const std::string base = scratch.Get().string();
    EXPECT_TRUE(FileCopy::CopyTo(Path(String(base + "/src")), Path(String(base + "/dest")), true));
    EXPECT_EQ(test::ReadWholeFile(scratch / "dest/sub/a.wav"), "A");
    // is_directory follows links, so this line alone would also accept a copied link. The next one
    // rules that out: through a link to "..", dest/sub/up/sub would be dest/sub and would exist.
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "dest/sub/up"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "dest/sub/up/sub"));

    // Into itself through the link: refused.
    EXPECT_FALSE(
        FileCopy::CopyTo(Path(String(base + "/src")), Path(String(base + "/src/sub/up/copy")), true));
    EXPECT_FALSE(std::filesystem::exists(scratch / "src/copy"));
}
TEST(FileCopyNative, AFailedCopyLeavesTheFileThatWasThere)
{
    ScopedMount root(std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk));
    auto source = std::make_shared<TreeVolume>("CopyFromTree");
    ScopedMount mounted(source);
    source->AddFile("big.bin", CopyPattern(20000));
    test::ScratchFolder scratch("vyr-copy-replace");
    const std::string base = scratch.Get().string();
    // file.bin is the target for CopyFileTo and tree/file.bin the one for the recursive CopyTo, so
    // both ways of replacing a file are tried.
    for (const char* name : {"file.bin", "tree/file.bin"})
    {
        std::filesystem::create_directories((scratch / name).parent_path());
        test::WriteWholeFile(scratch / name, "the file that was there");
    }
    const Path file(String(base + "/file.bin"));
    {
        // The limit holds only inside this block. The 20000-byte copies further down need it gone.
        test::ScopedFileSizeLimit full(5000);
        ASSERT_TRUE(full.Applied());
        EXPECT_FALSE(FileCopy::CopyFileTo(Path("$CopyFromTree/big.bin"), file));
        source->AddFile("tree/file.bin", CopyPattern(20000));
        EXPECT_FALSE(FileCopy::CopyTo(Path("$CopyFromTree/tree"), Path(String(base + "/tree")), true));
    }
    // Old bytes intact after a write that failed partway mean the new data did not go straight
    // into the existing file. The two entries counted next are file.bin and tree.
    EXPECT_EQ(test::ReadWholeFile(scratch / "file.bin"), "the file that was there");
    EXPECT_EQ(test::ReadWholeFile(scratch / "tree/file.bin"), "the file that was there");
    // Nothing written aside is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Get()), {}), 2);

    ASSERT_TRUE(FileCopy::CopyFileTo(Path("$CopyFromTree/big.bin"), file));
    EXPECT_EQ(test::ReadWholeFile(scratch / "file.bin"), CopyPattern(20000));
    // A missing folder is made, as the volume's own streams make it.
    ASSERT_TRUE(FileCopy::CopyFileTo(Path("$CopyFromTree/big.bin"), Path(String(base + "/new/file.bin"))));
    EXPECT_EQ(test::ReadWholeFile(scratch / "new/file.bin"), CopyPattern(20000));
}

} // namespace
} // namespace vyr
