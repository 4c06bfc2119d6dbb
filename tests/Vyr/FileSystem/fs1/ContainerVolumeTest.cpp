// A version-1 sound bank as a volume: recognised by its first bytes, mounted as "$" + its file name,
// listed and read through ordinary paths, whole or in part files; on a writable scratch mount it creates,
// writes and deletes.
#include "VersionOneTestSupport.h"

#include "Vyr/FileSystem/MultiFile.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Utils/OutputStream.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
using test::VersionOneEntry;
using test::VersionOneOptions;

class VersionOneVolume : public test::VersionOneBankTest
{
  protected:
    // The order is deliberately unsorted, and the trailing slash in "Samples/Drums/" makes a
    // folder without files.
    const std::vector<VersionOneEntry> entries_{{"Samples/b.wav", "bee"},
                                                {"Samples/a.wav", "ay"},
                                                {"Samples/Drums/", ""},
                                                {"Programs/Lead.vyrp", "<Program/>"},
                                                {"Readme.txt", "0123456789"}};
};

TEST_F(VersionOneVolume, OnlyFilesBeginningWithEitherMagicAreContainers)
{
    VyrFSVolumeCreator creator;
    // The size is given apart from the bytes because the first case holds a zero byte. "VyrF" is
    // one byte short of the magic, and "VyrFX" differs in its fifth byte.
    const struct
    {
        const char* bytes;
        size_t size;
        bool container;
    } cases[] = {{"VyrFS\0rest", 10, true}, {"VYR Sxyz", 8, true}, {"VYF2....", 8, false},
                 {"VyrF", 4, false},       {"VyrFX", 5, false},   {"", 0, false}};
    for (const auto& c : cases)
    {
        test::WriteBytes(Bank(), std::string(c.bytes, c.size));
        EXPECT_EQ(c.container, creator.CanOpen(test::PathOfFile(Bank()))) << std::string(c.bytes, c.size);
    }
    EXPECT_FALSE(creator.CanOpen(test::PathOfFile(folder_.Child("missing.vyf"))));
    // A folder on disk has no first bytes to look at and must be refused, not opened.
    EXPECT_FALSE(creator.CanOpen(test::PathOfFile(folder_.GetFile())));
}

TEST_F(VersionOneVolume, TheRootListsTheSameForBothSpellingsHidesDotDotAndAppends)
{
    std::unique_ptr<VyrFS> volume = WriteAndMount(entries_);
    ASSERT_TRUE(volume->IsValid());
    EXPECT_TRUE(volume->IsVersionOneContainer());
    EXPECT_EQ("Bank.vyf", volume->GetName().ToStdString());
    EXPECT_EQ("Bank", volume->GetDisplayName().ToStdString());
    std::vector<Path> listed;
    volume->List(Path(), listed);
    EXPECT_EQ((std::vector<std::string>{"Programs", "Readme.txt", "Samples"}), test::FileNames(listed));
    // Listed paths are complete ones that start with the volume's name, although the volume was
    // asked with a local path. Programs comes first even though the entries began with Samples.
    EXPECT_EQ("$Bank.vyf/Programs", listed[0].ToString().ToStdString());
    std::vector<Path> again;
    volume->List(Path("/"), again);
    EXPECT_EQ(test::FileNames(listed), test::FileNames(again));
    // List adds to the vector without clearing it: 3 names are there already and 3 more make 6.
    // Callers that reuse a vector have to empty it themselves.
    volume->List(Path("/"), again);
    EXPECT_EQ(6u, again.size());
    std::vector<Path> samples;
    volume->List(Path("Samples/"), samples);
    // Capitals sort before small letters here, so Drums precedes a.wav. No ".." shows up in the
    // listing.
    EXPECT_EQ((std::vector<std::string>{"Drums", "a.wav", "b.wav"}), test::FileNames(samples));
    std::vector<Path> nothing;
    // Listing a file or a missing path leaves the vector as it was.
    volume->List(Path("Readme.txt"), nothing);
    volume->List(Path("Missing"), nothing);
    EXPECT_TRUE(nothing.empty());
}

TEST_F(VersionOneVolume, AttributesOfFoldersFilesAndMissingPaths)
{
    std::unique_ptr<VyrFS> volume = WriteAndMount(entries_);
    // The empty path stands for the root and counts as a folder. "Samples/c.wav" is missing at its
    // last part, "Nothing/at/all" already at its first.
    test::ExpectReadOnlyAttributes(*volume, {{"Samples", true, true, true},      {"Samples/Drums", true, true, true},
                 {"Samples/a.wav", true, false, true}, {"Samples/c.wav", false, false, false},
                 {"", true, true, true},              {"Nothing/at/all", false, false, false}});
}

TEST_F(VersionOneVolume, PathsResolveThroughDotDotEntriesAndReadsPastTheEndGiveNothing)
{
    std::unique_ptr<VyrFS> volume = WriteAndMount(entries_);
    EXPECT_EQ("<Program/>", ReadFile(*volume, "Samples/../Programs/Lead.vyrp"));
    EXPECT_EQ("bee", ReadFile(*volume, "Samples/Drums/../b.wav"));
    EXPECT_EQ("<none>", ReadFile(*volume, "Samples"));
    std::unique_ptr<InputStream> stream = volume->CreateInputStream(Path("Readme.txt"));
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(10, stream->GetLength());
    // Seeking to 1000 in a 10-byte file succeeds. The end shows in the read, which returns 0 and
    // not an error, and in IsExhausted.
    ASSERT_TRUE(stream->Seek(1000));
    char buffer[16];
    EXPECT_EQ(0, stream->Read(buffer, sizeof buffer));
    EXPECT_TRUE(stream->IsExhausted());
}

TEST_F(VersionOneVolume, ABankWithoutAManifestMountsAndAnsweresDefaults)
{
    std::unique_ptr<VyrFS> volume = WriteAndMount(entries_);
    ASSERT_TRUE(volume->IsValid());
    EXPECT_EQ("<none>", ReadFile(*volume, VyrFS::kManifestName));
    // The third argument comes back when there is no manifest to look in.
    EXPECT_EQ("none", volume->GetManifestValue("Main", "ProductName", "none").ToStdString());
    VersionOneOptions options;
    options.manifestXml = "<Manifest><Main><ProductName>Keys</ProductName></Main></Manifest>";
    // The right-hand side runs while the old volume is still held, so the second bank gets a file
    // name of its own and does not overwrite the mounted one.
    volume = WriteAndMount(entries_, options, "Keys.vyf");
    EXPECT_EQ("Keys", volume->GetManifestValue("Main", "ProductName", "").ToStdString());
    std::vector<Path> listed;
    volume->List(Path(), listed);
    EXPECT_EQ(3u, listed.size()) << "the manifest is listed by no folder";
}

TEST_F(VersionOneVolume, TheOlderMagicAndPartFilesReadAsOneContainer)
{
    VersionOneOptions options;
    options.magic = "VYR S";
    // With the default geometry the header and tables alone take 295424 bytes, more than four
    // parts of 65536. The tables as well as the 300000 bytes of data therefore run across part
    // boundaries.
    options.partSize = 65536;
    const std::string big = test::PatternBytes(300000, 9);
    std::unique_ptr<VyrFS> volume = WriteAndMount({{"Samples/big.wav", big}, {"small", "s"}}, options);
    ASSERT_TRUE(volume->IsValid());
    EXPECT_TRUE(juce::File(MultiFile::PartPath(test::PathOfFile(Bank()), 5).ToString().ToJuceString()).existsAsFile());
    // The file under the bank's own name is the first part and holds exactly one part's worth of
    // bytes.
    EXPECT_EQ(65536, juce::File(Bank()).getSize());
    EXPECT_TRUE(big == ReadFile(*volume, "Samples/big.wav"));
    EXPECT_EQ("s", ReadFile(*volume, "small"));
    EXPECT_FALSE(volume->IsWritable());
    // The volume's size is that of the whole container, not of its first file.
    EXPECT_EQ(int64_t(layout_.length), volume->GetSize());
}

TEST_F(VersionOneVolume, AWritableMountOfPartFilesGrowsIntoNewPartsAndReadsThemBack)
{
    // The new file's blocks lie past the last part: the container grows part by part, reads its own
    // writes back while mounted, and a read-only mount afterwards sees one container again.
    VersionOneOptions options;
    options.partSize = 65536;
    test::WriteVersionOneBank(Bank(), {{"Samples/old.wav", test::PatternBytes(100000, 3)}}, options);
    // Tables and old data take somewhat over 400000 bytes, which is fewer than seven parts.
    // Another 400000 bytes need several new ones, so part 8 can exist only if the container has
    // grown.
    const std::string grown = test::PatternBytes(400000, 5);
    {
        VyrFS volume(test::PathOfFile(Bank()), false);
        ASSERT_TRUE(volume.IsWritable());
        std::unique_ptr<OutputStream> stream = volume.CreateOutputStream(Path("Samples/new.wav"), false);
        ASSERT_NE(nullptr, stream);
        ASSERT_TRUE(stream->Write(grown.data(), int(grown.size())));
        // The stream is closed before the file is read back, so the read sees a finished write
        // while the same volume stays mounted.
        stream.reset();
        EXPECT_TRUE(grown == ReadFile(volume, "Samples/new.wav"));
    }
    EXPECT_TRUE(juce::File(MultiFile::PartPath(test::PathOfFile(Bank()), 8).ToString().ToJuceString()).existsAsFile());
    // Growth goes into new parts; the first keeps its 65536 bytes.
    EXPECT_EQ(65536, juce::File(Bank()).getSize());
    VyrFS volume(test::PathOfFile(Bank()), true);
    ASSERT_TRUE(volume.IsValid());
    EXPECT_TRUE(grown == ReadFile(volume, "Samples/new.wav"));
    EXPECT_TRUE(test::PatternBytes(100000, 3) == ReadFile(volume, "Samples/old.wav"));
}

TEST_F(VersionOneVolume, MountedThroughTheRegistryItsStreamsOutliveTheUnmount)
{
    // Creators are registered in a place shared by the whole process, hence the helper that does
    // it once.
    test::RegisterVolumeCreatorOnce<VyrFSVolumeCreator>();
    test::WriteVersionOneBank(Bank(), {{"Samples/big.wav", test::PatternBytes(20000)}});
    String error;
    ASSERT_TRUE(test::PathOfFile(Bank()).Mount(true, error)) << error.CStr();
    // The path carries the "$", while the registry is asked for the plain file name below.
    std::unique_ptr<InputStream> stream = Path("$Bank.vyf/Samples/big.wav").CreateInputStream();
    ASSERT_NE(nullptr, stream);
    char first[100];
    // 100 of the 20000 bytes are read first. The remaining 19900 lie partly in later blocks, so
    // they must still be fetched from the file after the unmount.
    ASSERT_EQ(100, stream->Read(first, 100));
    std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName("Bank.vyf");
    ASSERT_NE(nullptr, volume);
    EXPECT_TRUE(volume->IsVersionOneContainer());
    EXPECT_TRUE(VFSHolder::GetInstance()->Unmount(volume.get()));
    // Drops the last reference held here, which leaves the stream to keep alive whatever it reads
    // from.
    volume.reset();
    EXPECT_TRUE(test::PatternBytes(20000).substr(100) == test::ReadStream(*stream));
}

TEST_F(VersionOneVolume, AWritableMountCreatesFoldersWithTheirParentsAndDeletesOnlyEmptyOnesWithoutTheFlag)
{
    test::WriteVersionOneBank(Bank(), {{"Keep/x", "x"}});
    {
        VyrFS volume(test::PathOfFile(Bank()), false);
        ASSERT_TRUE(volume.IsWritable());
        EXPECT_TRUE(volume.GetAttributes(Path("Keep/x")).isWritable);
        // The flag asks for missing parents to be created too. Without it the call for
        // "Missing/Inner" fails, because its parent does not exist.
        ASSERT_TRUE(volume.CreateDirectory(Path("Outer/Inner"), true));
        EXPECT_TRUE(volume.GetAttributes(Path("Outer")).isDirectory);
        EXPECT_TRUE(volume.GetAttributes(Path("Outer/Inner")).isDirectory);
        EXPECT_FALSE(volume.CreateDirectory(Path("Missing/Inner"), false));
        // Outer still holds Inner, so a delete without the flag is refused and must leave the
        // content untouched. With the flag the whole tree goes.
        EXPECT_FALSE(volume.Delete(Path("Outer"), false));
        EXPECT_TRUE(volume.GetAttributes(Path("Outer/Inner")).exists);
        EXPECT_TRUE(volume.Delete(Path("Outer"), true));
        EXPECT_FALSE(volume.GetAttributes(Path("Outer")).exists);
        EXPECT_FALSE(volume.GetAttributes(Path("Outer/Inner")).exists);
        // The stream is declared after the volume and is destroyed before it, so the write is
        // finished by the time the volume closes.
        std::unique_ptr<OutputStream> stream = volume.CreateOutputStream(Path("Keep/y"), false);
        ASSERT_NE(nullptr, stream);
        EXPECT_TRUE(stream->Write("why", 3));
    }
    {
        // A fresh mount has to find what the previous one wrote, and its own deletion is checked
        // by the third mount.
        VyrFS volume(test::PathOfFile(Bank()), false);
        ASSERT_TRUE(volume.Delete(Path("Keep/x"), false));
    }
    VyrFS volume(test::PathOfFile(Bank()), true);
    std::vector<Path> root;
    volume.List(Path(), root);
    EXPECT_EQ((std::vector<std::string>{"Keep"}), test::FileNames(root));
    std::vector<Path> kept;
    volume.List(Path("Keep"), kept);
    EXPECT_EQ((std::vector<std::string>{"y"}), test::FileNames(kept));
    EXPECT_EQ("why", ReadFile(volume, "Keep/y"));
    // A read-only mount refuses each kind of change: no output stream, no new folder, no deletion.
    EXPECT_EQ(nullptr, volume.CreateOutputStream(Path("Keep/z"), false));
    EXPECT_FALSE(volume.CreateDirectory(Path("New"), false));
    EXPECT_FALSE(volume.Delete(Path("Keep/y"), false));
}

TEST_F(VersionOneVolume, AShortWriteIntoALongerFileKeepsItsLength)
{
    test::WriteVersionOneBank(Bank(), {{"a", std::string(100, 'a')}});
    {
        VyrFS volume(test::PathOfFile(Bank()), false);
        // An existing file opened this way is not emptied. Writing starts at byte 0 and replaces
        // what it covers: 5 new bytes + 95 old ones = 100.
        std::unique_ptr<OutputStream> stream = volume.CreateOutputStream(Path("a"), false);
        ASSERT_NE(nullptr, stream);
        EXPECT_TRUE(stream->Write("bbbbb", 5));
    }
    VyrFS volume(test::PathOfFile(Bank()), true);
    EXPECT_EQ("bbbbb" + std::string(95, 'a'), ReadFile(volume, "a"));
}

TEST_F(VersionOneVolume, DeletedBlocksAreGivenOutAgain)
{
    // 600 blocks pass the 14 direct and 512 single indirect ones, so 74 hang on the double
    // indirect pointer. Besides the data, the file owns three pointer blocks: the single one, the
    // double one and one below it.
    test::WriteVersionOneBank(Bank(), {{"big", test::PatternBytes(600 * 4096)}});
    const int64_t before = juce::File(Bank()).getSize();
    {
        VyrFS volume(test::PathOfFile(Bank()), false);
        ASSERT_TRUE(volume.Delete(Path("big"), false));
        std::unique_ptr<OutputStream> stream = volume.CreateOutputStream(Path("again"), false);
        const std::string data = test::PatternBytes(600 * 4096, 1);
        ASSERT_TRUE(stream->Write(data.data(), int(data.size())));
    }
    // An equal size shows that the new file fitted into the freed blocks. Had deletion kept data
    // or pointer blocks back, the container would have had to grow.
    EXPECT_EQ(before, juce::File(Bank()).getSize());
    VyrFS volume(test::PathOfFile(Bank()), true);
    EXPECT_TRUE(test::PatternBytes(600 * 4096, 1) == ReadFile(volume, "again"));
}
} // namespace
} // namespace vyr
