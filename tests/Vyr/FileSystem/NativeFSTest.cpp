/*
 * Runs a native volume over a real temporary folder and checks its listings, links, attributes,
 * streams, creation, deletion and path translation. The tests prepare the disk through the folder
 * helper, act through full paths that the mounted volume resolves, and look at the disk again
 * through the helper, so the volume's own answers are not the only evidence. Some tests call the
 * volume directly instead, and then the path is relative to its root. The fixture's members build
 * on one another, so their declaration order matters.
 */
#include "Vyr/FileSystem/NativeFS.h"

#include "VolumeTestSupport.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using vyr::NativeFS;
using vyr::Path;
using vyr::PathAttributes;
using vyr::String;
using vyr::Volume;
using vyr::test::ScopedMount;
using vyr::test::TempFolder;
using vyr::test::Text;

namespace
{
/** A native volume over a fresh temporary folder, mounted for the test so that paths reach it. */
class NativeVolume : public testing::Test
{
  protected:
    NativeVolume()
        : base_(folder_.GetPathText()),
          volume_(std::make_shared<NativeFS>(folder_.GetFile().getFileName().toRawUTF8(), Path(base_.c_str()),
                                             Volume::MediaFixedDisk)),
          mount_(volume_)
    {
    }

    // Turns "a/b.wav" into base_ + "/a/b.wav". An empty argument would leave a trailing slash, so
    // tests that mean the root itself build Path(base_.c_str()) instead.
    Path At(const std::string& relative) const { return Path((base_ + "/" + relative).c_str()); }
    std::string ReadBack(const char* relative) const
    {
        // Reads through JUCE and not through the volume. A missing file also reads as an empty
        // string, so an expected text must not be empty if it is to prove that the file exists.
        return folder_.Child(relative).loadFileAsString().toStdString();
    }
    static bool Write(vyr::OutputStream& stream, const char* text)
    {
        // The length leaves out the terminating null, so the file holds exactly the visible
        // characters.
        return stream.Write(text, static_cast<int>(std::char_traits<char>::length(text)));
    }
    // Returns the entries with the base folder cut off, so expectations do not depend on where the
    // temporary folder lies. The order in which a file system hands out entries is unspecified,
    // hence the sort.
    std::vector<std::string> ListSorted(const Path& folder) const
    {
        std::vector<Path> entries;
        folder.List(entries);
        std::vector<std::string> texts;
        // With a base of 6 characters, "/tmp/t/a/b.wav" becomes "/a/b.wav". The min keeps substr
        // from throwing when an entry is shorter than the base: it then gives an empty text, which
        // fails the comparison instead.
        for (const Path& entry : entries)
            texts.push_back(Text(entry).substr(std::min(base_.size(), Text(entry).size())));
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    // Members are built in this order and destroyed in reverse: base_ needs folder_, volume_ needs
    // both, and mount_ needs volume_. The mount therefore goes before the folder it leads to.
    TempFolder folder_;
    std::string base_;
    std::shared_ptr<NativeFS> volume_;
    ScopedMount mount_;
};
} // namespace

TEST_F(NativeVolume, FieldsAndRootPath)
{
    EXPECT_EQ(volume_->GetKind(), Volume::KindNative);
    EXPECT_EQ(volume_->GetMediaType(), Volume::MediaFixedDisk);
    EXPECT_TRUE(volume_->IsReadable() && volume_->IsWritable() && volume_->IsValid());
    EXPECT_FALSE(volume_->IsFavorite());
    // The fixture has already mounted the volume, so a mount alone does not count as a use.
    EXPECT_EQ(volume_->GetUseCount(), 0);
    EXPECT_EQ(volume_->GetDisplayName(), volume_->GetName());
    EXPECT_EQ(Text(volume_->GetRootPath()), base_);
    // The root "/" must keep its slash and not be trimmed to an empty path.
    EXPECT_EQ(Text(NativeFS("/", Path("/"), Volume::MediaFixedDisk).GetRootPath()), "/");
    EXPECT_EQ(Text(NativeFS("Disc", Path("/media/disc"), Volume::MediaOpticalDisc).GetRootPath()),
              "/media/disc");
    // Compares addresses: the path must resolve to the mounted object itself, even though no file
    // "x" exists.
    EXPECT_EQ(At("x").GetVolume().get(), volume_.get());
}

TEST_F(NativeVolume, ListsDirectEntriesWithoutHiddenOnes)
{
    folder_.WriteFile("a/b.wav", "x");
    folder_.WriteFile("a/sub/deep.wav", "x");
    folder_.WriteFile("a/.DS_Store", "x");
    folder_.Child("a/.git").createDirectory();

    // deep.wav is missing from the result because a listing goes one level down only; the two dot
    // names are missing because they are hidden.
    EXPECT_EQ(ListSorted(At("a")), (std::vector<std::string>{"/a/b.wav", "/a/sub"}));
    EXPECT_EQ(ListSorted(Path(base_.c_str())), (std::vector<std::string>{"/a"}));
    // Listing a file or a missing folder gives no entries.
    EXPECT_TRUE(ListSorted(At("a/b.wav")).empty());
    EXPECT_TRUE(ListSorted(At("missing")).empty());

    // The volume itself lists by local path, in its root path's naming.
    std::vector<Path> entries;
    // The argument has neither the base nor a leading slash, yet the entry comes back as a full
    // path that can be used as it is.
    volume_->List(Path("a/sub"), entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Text(entries[0]), base_ + "/a/sub/deep.wav");
}

TEST_F(NativeVolume, SymbolicLinksAreFollowed)
{
    folder_.WriteFile("target/inner.wav", "linked");
    ASSERT_EQ(symlink(folder_.Child("target").getFullPathName().toRawUTF8(),
                      folder_.Child("link").getFullPathName().toRawUTF8()),
              0);
    // The entries are named under the link, not under the folder it points at, so a caller stays
    // inside the path it asked for.
    EXPECT_EQ(ListSorted(At("link")), (std::vector<std::string>{"/link/inner.wav"}));
    // The attributes describe what the link leads to: a folder, not a file or some third kind.
    const PathAttributes attributes = At("link").GetAttributes();
    EXPECT_TRUE(attributes.exists && attributes.isDirectory && !attributes.isFile);
    std::unique_ptr<vyr::InputStream> stream = At("link/inner.wav").CreateInputStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->ReadEntireStreamAsString().ToStdString(), "linked");

    // A recursive delete removes the link, never what it points at.
    EXPECT_TRUE(At("link").Delete(true));
    // exists() looks through links, so it would be true while both link and target stood. False
    // here, with the target still present in the next check, means that the link itself is gone.
    EXPECT_FALSE(folder_.Child("link").exists());
    EXPECT_TRUE(folder_.Child("target/inner.wav").existsAsFile());
}

TEST_F(NativeVolume, ListingWithKindsAgreesWithEachEntrysAttributes)
{
    folder_.WriteFile("a/b.wav", "x");
    folder_.WriteFile("a/sub/deep.wav", "x");
    folder_.WriteFile("a/.hidden", "x");
    // For a link, the directory entry's own type does not tell whether it leads to a folder. This
    // one does, and the dangling one below leads nowhere, so the two cover both outcomes.
    ASSERT_EQ(symlink(folder_.Child("a/sub").getFullPathName().toRawUTF8(),
                      folder_.Child("a/folder-link").getFullPathName().toRawUTF8()),
              0);
    ASSERT_EQ(symlink(folder_.Child("a/nowhere").getFullPathName().toRawUTF8(),
                      folder_.Child("a/dangling").getFullPathName().toRawUTF8()),
              0);

    std::vector<vyr::ListedPath> listed;
    At("a").ListWithKinds(listed);
    std::vector<Path> plain;
    At("a").List(plain);
    // Fatal on a mismatch, since the kinds compared below mean little if the two listings differ.
    ASSERT_EQ(listed.size(), plain.size()) << "the same entries, hidden ones left out";
    for (const vyr::ListedPath& entry : listed)
        EXPECT_EQ(entry.isDirectory, entry.path.GetAttributes().isDirectory) << Text(entry.path);

    // Volumes without a listing of their own give the kinds from the attributes.
    listed.clear();
    // The qualified name skips the override in NativeFS and runs the base class's version on the
    // same folder.
    volume_->Volume::ListWithKinds(Path("a"), listed);
    ASSERT_EQ(listed.size(), plain.size());
    // The two folders are "sub" and "folder-link". b.wav is a file, and the dangling link has no
    // folder behind it.
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const auto& e) { return e.isDirectory; }), 2);
}

TEST_F(NativeVolume, Attributes)
{
    folder_.WriteFile("f.wav", "x");
    folder_.Child("d").createDirectory();
    struct Case
    {
        const char* local;
        PathAttributes expected;
    };
    // The four flags stand for exists, isDirectory, isFile and isWritable, in that order. The
    // empty path is the volume's root. The last row is writable although its parent is missing
    // too, which agrees with output streams making the folders they need.
    const Case cases[] = {
        {"f.wav", {true, false, true, true}},
        {"d", {true, true, false, true}},
        {"", {true, true, false, true}},
        {"missing.wav", {false, false, false, true}}, // could be created: only writable
        {"missing/deeper.wav", {false, false, false, true}},
    };
    for (const Case& c : cases)
    {
        const PathAttributes a = volume_->GetAttributes(Path(c.local));
        EXPECT_EQ(a.exists, c.expected.exists) << c.local;
        EXPECT_EQ(a.isDirectory, c.expected.isDirectory) << c.local;
        EXPECT_EQ(a.isFile, c.expected.isFile) << c.local;
        EXPECT_EQ(a.isWritable, c.expected.isWritable) << c.local;
    }
}

TEST_F(NativeVolume, InputStreamsReadFilesOnly)
{
    folder_.WriteFile("f.txt", "hello");
    folder_.Child("d").createDirectory();
    std::unique_ptr<vyr::InputStream> stream = At("f.txt").CreateInputStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetLength(), 5);
    EXPECT_EQ(stream->ReadEntireStreamAsString().ToStdString(), "hello");
    // Linux lets a folder be opened for reading, so a null stream here is not a given: folders
    // have to be told apart from files.
    EXPECT_EQ(At("d").CreateInputStream(), nullptr);
    EXPECT_EQ(At("missing.txt").CreateInputStream(), nullptr);
}

TEST_F(NativeVolume, OutputStreamsTruncateUnlessAppending)
{
    // Each stream lives in its own block, so it is destroyed, and its data written out, before the
    // file is checked.
    folder_.WriteFile("f.txt", "hello");
    {
        std::unique_ptr<vyr::OutputStream> stream = At("f.txt").CreateOutputStream(true);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(Write(*stream, " world"));
    }
    EXPECT_EQ(ReadBack("f.txt"), "hello world");
    {
        // The file holds 11 bytes at this point. Without truncation the result would be "abllo
        // world" or an appended text, not "ab".
        std::unique_ptr<vyr::OutputStream> stream = At("f.txt").CreateOutputStream(false);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(Write(*stream, "ab"));
    }
    EXPECT_EQ(ReadBack("f.txt"), "ab");
    {
        std::unique_ptr<vyr::OutputStream> stream = At("f.txt").CreateOutputStream(false);
        ASSERT_NE(stream, nullptr);
    }
    EXPECT_EQ(folder_.Child("f.txt").getSize(), 0) << "opening without append leaves an empty file";
}

TEST_F(NativeVolume, OutputStreamsMakeTheirFolderAndReplaceAnEmptyFolder)
{
    {
        std::unique_ptr<vyr::OutputStream> stream = At("new/deeper/f.txt").CreateOutputStream(false);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(Write(*stream, "made"));
    }
    EXPECT_EQ(ReadBack("new/deeper/f.txt"), "made");

    // An empty folder in the way of a new file gives way to it, as nothing is lost by that.
    folder_.Child("empty").createDirectory();
    {
        std::unique_ptr<vyr::OutputStream> stream = At("empty").CreateOutputStream(false);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(Write(*stream, "file now"));
    }
    EXPECT_TRUE(folder_.Child("empty").existsAsFile());
    EXPECT_EQ(ReadBack("empty"), "file now");

    folder_.WriteFile("full/keep.txt", "kept");
    // A folder with content blocks the stream whether or not it appends, and its content must
    // survive both attempts.
    EXPECT_EQ(At("full").CreateOutputStream(false), nullptr);
    EXPECT_EQ(At("full").CreateOutputStream(true), nullptr);
    EXPECT_EQ(ReadBack("full/keep.txt"), "kept");
}

TEST_F(NativeVolume, CreateDirectoryMakesParentsAndAcceptsExistingFolders)
{
    EXPECT_TRUE(At("x/y/z").CreateDirectory(true));
    EXPECT_TRUE(folder_.Child("x/y/z").isDirectory());
    // The folder exists from the call above; finding it there counts as success.
    EXPECT_TRUE(At("x/y").CreateDirectory(true));
    folder_.WriteFile("file", "x");
    // A file already using the name makes the call fail.
    EXPECT_FALSE(At("file").CreateDirectory(true));
}

TEST_F(NativeVolume, DeleteRemovesFoldersOnlyWhenEmptyUnlessRecursive)
{
    folder_.WriteFile("f.txt", "x");
    folder_.Child("empty").createDirectory();
    folder_.WriteFile("full/inner/g.txt", "x");

    EXPECT_TRUE(At("f.txt").Delete(false));
    EXPECT_FALSE(folder_.Child("f.txt").exists());
    EXPECT_TRUE(At("empty").Delete(false));
    EXPECT_FALSE(folder_.Child("empty").exists());
    // The refusal must come before anything is removed: the file two levels down is checked next.
    EXPECT_FALSE(At("full").Delete(false));
    EXPECT_TRUE(folder_.Child("full/inner/g.txt").existsAsFile());
    EXPECT_TRUE(At("full").Delete(true));
    EXPECT_FALSE(folder_.Child("full").exists());
    // Deleting what is not there succeeds, since the wanted state already holds.
    EXPECT_TRUE(At("missing").Delete(false));
}

TEST_F(NativeVolume, AbsolutePathIsTheNativeFile)
{
    EXPECT_EQ(Text(volume_->GetAbsolutePath(Path("a/b.wav"))), base_ + "/a/b.wav");
    // The empty local path gives the root without a trailing slash.
    EXPECT_EQ(Text(volume_->GetAbsolutePath(Path(""))), base_);
    EXPECT_EQ(Text(At("a/b.wav").GetAbsolutePath()), base_ + "/a/b.wav");
}

TEST_F(NativeVolume, APathThatIsNotTextIsNotFound)
{
    // The disk holds these names, but a path from a document that is not valid UTF-8 is not text: it is not
    // found, neither passed on nor repaired into another name.
    folder_.WriteFile("f.wav", "x");
    // In UTF-8 the byte C9 must be followed by a continuation byte, and "t" is none, so the name
    // is invalid.
    const std::string latin1 = base_ + "/\xC9tude";
    // The folder "x" has to exist for the next two names to be a real test. With the stray byte
    // dropped, "x/..\xAF" would reach the base folder; with the overlong dots decoded, the last
    // name would reach f.wav. Both exist, so a repaired path would show up as found.
    ASSERT_TRUE(juce::File(juce::String(base_)).getChildFile("x").createDirectory().wasOk());
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the loop starts.
        std::ofstream(latin1) << "x";
    }
    for (const std::string& text : {latin1, base_ + "/x/..\xAF", base_ + "/x/\xC0\xAE\xC0\xAE/f.wav"})
    {
        // The braces make this an object; with parentheses the line would declare a function.
        const Path path{String(std::string_view(text))};
        const PathAttributes attributes = path.GetAttributes();
        EXPECT_FALSE(attributes.exists) << text;
        // Differs from a missing name that is valid text, which is reported as writable because it
        // could be created.
        EXPECT_FALSE(attributes.isWritable) << text;
        EXPECT_EQ(path.CreateInputStream(), nullptr) << text;
        EXPECT_EQ(path.CreateOutputStream(false), nullptr) << text;
        EXPECT_FALSE(path.CreateDirectory(true)) << text;
        EXPECT_TRUE(path.GetAbsolutePath().IsEmpty()) << text;
        String error;
        EXPECT_FALSE(path.Mount(false, error)) << text;
        EXPECT_NE(Text(Path(error)).find("(File not found)"), std::string::npos) << text;
    }
    EXPECT_TRUE(std::filesystem::exists(latin1)) << "nothing was removed";
    // Listed, the folder shows only the names that are text.
    EXPECT_EQ(ListSorted(Path(base_.c_str())), (std::vector<std::string>{"/f.wav", "/x"}));
    // Removed by its raw bytes through the standard library, the way it was created.
    std::filesystem::remove(latin1);
}

TEST_F(NativeVolume, SizeIsThatOfTheFileTheVolumeStandsOn)
{
    folder_.WriteFile("bank.bin", "12345");
    // A volume standing on a file of another volume (as a container does on its file).
    vyr::test::FakeVolume container("bank.bin", Volume::KindContainer, (base_ + "/bank.bin").c_str());
    // The container's third argument is a full path inside the mounted native volume, and the size
    // is that file's: "12345" is 5 bytes.
    EXPECT_EQ(container.GetSize(), 5);
    vyr::test::FakeVolume gone("gone.bin", Volume::KindContainer, (base_ + "/gone.bin").c_str());
    // A file that does not exist counts as size 0.
    EXPECT_EQ(gone.GetSize(), 0);
}
