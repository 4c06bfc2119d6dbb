/*
 * Checks that MultiFile presents a row of numbered part files as one continuous stream. A logical
 * position is mapped to a part and an offset by the part size, so reads and writes may cross from
 * one part into the next within a call. The fixture mounts a temporary folder and reaches the
 * parts in two ways, through MultiFile and directly on disk, so that each side checks the other.
 * Writers are closed or flushed before their parts are read back.
 */
#include "Vyr/FileSystem/MultiFile.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "VolumeTestSupport.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace
{
using vyr::MultiFile;
using vyr::Path;

// Small enough for a few thousand bytes to span several parts.
constexpr uint64_t kPartSize = 1000;

/** Bytes that differ from position to position, so a byte read from the wrong place shows. */
std::string Pattern(size_t length, size_t start = 0)
{
    // Multiplying by 7 alone would repeat every 256 bytes; the slowly growing quotient breaks
    // that, so position 0 gives 0 but position 256 gives 1. With start set, the result equals that
    // stretch of a longer pattern: Pattern(400, 1000) continues Pattern(1000).
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(((start + i) * 7 + (start + i) / 251) & 0xFF);
    return bytes;
}

class MultiFileTest : public ::testing::Test
{
  protected:
    MultiFileTest()
        : volume_(std::make_shared<vyr::NativeFS>(folder_.GetFile().getFileName().toRawUTF8(),
                                                  Path(folder_.GetPathText().c_str()), vyr::Volume::MediaFixedDisk)),
          mount_(volume_)
    {
    }

    Path Base() const { return Path((folder_.GetPathText() + "/Strings.vyf").c_str()); }
    // An empty suffix names the base file itself, which is part 0.
    juce::File Part(const std::string& suffix) const { return folder_.Child(("Strings.vyf" + suffix).c_str()); }

    void WritePart(const std::string& suffix, const std::string& bytes) const
    {
        Part(suffix).replaceWithData(bytes.data(), bytes.size());
    }
    std::string ReadPart(const std::string& suffix) const
    {
        juce::MemoryBlock block;
        Part(suffix).loadFileAsData(block);
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    }
    /** Parts of 1,000, 1,000 and 100 bytes holding Pattern(2100). */
    void WriteThreeParts() const
    {
        const std::string all = Pattern(2100);
        WritePart("", all.substr(0, 1000));
        WritePart("1", all.substr(1000, 1000));
        WritePart("2", all.substr(2000));
    }
    // Reads until a call returns 0. A short count is not taken as the end, and chunk must be
    // positive or nothing is read.
    static std::string ReadAll(MultiFile& file, int chunk)
    {
        std::string out;
        std::vector<char> buffer(static_cast<size_t>(chunk));
        for (;;)
        {
            const int got = file.Read(buffer.data(), chunk);
            if (got == 0)
                return out;
            out.append(buffer.data(), static_cast<size_t>(got));
        }
    }

    // The order of these members matters: the volume is built from the folder's path and the mount
    // from the volume. They are destroyed in reverse, so the mount goes before the folder does.
    vyr::test::TempFolder folder_;
    std::shared_ptr<vyr::NativeFS> volume_;
    vyr::test::ScopedMount mount_;
};
} // namespace

TEST_F(MultiFileTest, NamesPartsAfterTheBaseFile)
{
    // Part 0 keeps the bare name; later numbers follow the extension without padding.
    EXPECT_EQ(MultiFile::PartPath(Path("/a/Strings.vyf"), 0).ToString().ToStdString(), "/a/Strings.vyf");
    EXPECT_EQ(MultiFile::PartPath(Path("/a/Strings.vyf"), 1).ToString().ToStdString(), "/a/Strings.vyf1");
    EXPECT_EQ(MultiFile::PartPath(Path("/a/Strings.vyf"), 12).ToString().ToStdString(), "/a/Strings.vyf12");
}

TEST_F(MultiFileTest, ReadsAcrossPartBoundaries)
{
    WriteThreeParts();
    const std::string all = Pattern(2100);
    // The third argument opens for writing and the fourth, used with it, appends; with both false
    // only input parts exist.
    MultiFile file(Base(), kPartSize, false, false);
    EXPECT_EQ(file.GetNumInputParts(), 3u);
    EXPECT_EQ(file.GetNumOutputParts(), 0u);
    EXPECT_EQ(file.GetLength(), 2100);

    // 50 bytes at 990: 10 from the end of part 0, 40 from the start of part 1, in one call.
    char buffer[50] = {};
    ASSERT_TRUE(file.Seek(990));
    EXPECT_EQ(file.Read(buffer, 50), 50);
    EXPECT_EQ(std::string(buffer, 50), all.substr(990, 50));
    EXPECT_EQ(file.GetPosition(), 1040);

    // These are the last and first bytes around each boundary, and the last byte of the file.
    for (const uint64_t position : {999u, 1000u, 1999u, 2000u, 2099u})
    {
        char byte = 0;
        file.Seek(position);
        EXPECT_EQ(file.Read(&byte, 1), 1) << position;
        EXPECT_EQ(byte, all[position]) << position;
    }

    // The sizes lie below, at and above the part size; 4096 asks for more than the whole file and
    // gets 2,100 bytes.
    for (const int chunk : {1, 7, 999, 1000, 1001, 4096})
    {
        file.Seek(0);
        EXPECT_EQ(ReadAll(file, chunk), all) << chunk;
        EXPECT_EQ(file.GetPosition(), 2100) << chunk;
    }
}

TEST_F(MultiFileTest, EndOfFileAndSeeksBeyondIt)
{
    WriteThreeParts();
    MultiFile file(Base(), kPartSize, false, false);
    EXPECT_FALSE(file.IsExhausted());
    char buffer[300];
    file.Seek(1950);
    EXPECT_EQ(file.Read(buffer, 300), 150); // the bytes up to the end
    EXPECT_TRUE(file.IsExhausted());
    EXPECT_EQ(file.Read(buffer, 300), 0);

    // Exhaustion follows the logical position: seeking back makes the bytes readable again.
    ASSERT_TRUE(file.Seek(0));
    EXPECT_FALSE(file.IsExhausted());

    // Seeking past the end succeeds; it is the read that finds nothing there.
    EXPECT_TRUE(file.Seek(5000));
    EXPECT_TRUE(file.IsExhausted());
    EXPECT_EQ(file.Read(buffer, 10), 0);

    // Skip counts from the current position: -100 from 100 lands exactly on 0, and one more step
    // back is refused and leaves the position alone.
    file.Seek(100);
    EXPECT_TRUE(file.Skip(-100));
    EXPECT_FALSE(file.Skip(-1));
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_TRUE(file.Skip(1500));
    EXPECT_EQ(file.GetPosition(), 1500);
    EXPECT_EQ(file.Read(buffer, 0), 0);
    EXPECT_EQ(file.Read(buffer, -5), 0);
}

TEST_F(MultiFileTest, AGapInTheNumberingEndsTheFile)
{
    WritePart("", Pattern(1000));
    WritePart("1", Pattern(400, 1000));
    // Part 2 is missing, so part 3 is not counted and the length is 1,000 + 400.
    WritePart("3", Pattern(1000));
    MultiFile file(Base(), kPartSize, false, false);
    EXPECT_EQ(file.GetNumInputParts(), 2u);
    EXPECT_EQ(file.GetLength(), 1400);
    EXPECT_EQ(ReadAll(file, 512), Pattern(1400));
}

TEST_F(MultiFileTest, APartThatCannotBeOpenedStopsReading)
{
    WritePart("", Pattern(1000));
    Part("1").createDirectory(); // exists, but is no file
    WritePart("2", Pattern(100));
    MultiFile file(Base(), kPartSize, false, false);
    // Parts are counted by existence, so the folder counts too. Reading stops before it and does
    // not go on with part 2, whose bytes would then appear at the wrong position.
    EXPECT_EQ(file.GetNumInputParts(), 3u);
    char buffer[2000];
    EXPECT_EQ(file.Read(buffer, 2000), 1000);
    // No reader may spin on it: the file counts as exhausted there.
    EXPECT_TRUE(file.IsExhausted());
}

TEST_F(MultiFileTest, AMissingBaseFileHasNoParts)
{
    MultiFile reader(Base(), kPartSize, false, false);
    char byte = 0;
    EXPECT_EQ(reader.GetLength(), 0);
    EXPECT_TRUE(reader.IsExhausted());
    EXPECT_EQ(reader.Read(&byte, 1), 0);

    // Appending does not create a missing base file, unlike writing afresh, so there is no part to
    // write to.
    MultiFile appender(Base(), kPartSize, true, true);
    EXPECT_EQ(appender.GetNumOutputParts(), 0u);
    EXPECT_FALSE(appender.Write("x", 1));
    EXPECT_FALSE(Part("").exists());
}

TEST_F(MultiFileTest, WritesSplitIntoParts)
{
    const std::string data = Pattern(2500);
    // 2500 crosses two boundaries in one call, 1000 ends exactly on them, and 999 and 1001 drift
    // across them. Each round writes over the parts left by the one before.
    for (const int chunk : {2500, 1, 999, 1000, 1001, 333})
    {
        {
            // The inner scope closes the writer before the parts are read from disk.
            MultiFile file(Base(), kPartSize, true, false);
            for (int offset = 0; offset < 2500; offset += chunk)
                ASSERT_TRUE(file.Write(data.data() + offset, std::min(chunk, 2500 - offset))) << chunk;
            EXPECT_EQ(file.GetPosition(), 2500);
            EXPECT_EQ(file.GetNumOutputParts(), 3u);
        }
        EXPECT_EQ(ReadPart(""), data.substr(0, 1000)) << chunk;
        EXPECT_EQ(ReadPart("1"), data.substr(1000, 1000)) << chunk;
        EXPECT_EQ(ReadPart("2"), data.substr(2000)) << chunk;
        EXPECT_FALSE(Part("3").exists());

        MultiFile reader(Base(), kPartSize, false, false);
        EXPECT_EQ(ReadAll(reader, 777), data) << chunk;
    }
}

TEST_F(MultiFileTest, FlushReachesEveryPart)
{
    const std::string data = Pattern(2500);
    MultiFile file(Base(), kPartSize, true, false);
    ASSERT_TRUE(file.Write(data.data(), 2500));
    // The first two parts are already full and left behind by the position, yet they have to be
    // flushed as well as the current one.
    file.Flush();
    // Still open: what is on disk now is what a crash would leave.
    EXPECT_EQ(ReadPart(""), data.substr(0, 1000));
    EXPECT_EQ(ReadPart("1"), data.substr(1000, 1000));
    EXPECT_EQ(ReadPart("2"), data.substr(2000));
}

TEST_F(MultiFileTest, WritingAfreshDeletesTheOldParts)
{
    WriteThreeParts();
    WritePart("4", "after the gap");
    {
        MultiFile file(Base(), kPartSize, true, false);
        // Opening alone deletes the old run of parts and creates an empty base file, before any
        // write.
        EXPECT_EQ(file.GetNumOutputParts(), 1u);
    }
    EXPECT_TRUE(Part("").existsAsFile());
    EXPECT_EQ(Part("").getSize(), 0);
    EXPECT_FALSE(Part("1").exists());
    EXPECT_FALSE(Part("2").exists());
    EXPECT_EQ(ReadPart("4"), "after the gap"); // parts after a gap are left alone
}

TEST_F(MultiFileTest, AppendingContinuesTheParts)
{
    WritePart("", Pattern(1000));
    WritePart("1", Pattern(200, 1000));
    {
        MultiFile file(Base(), kPartSize, true, true);
        EXPECT_EQ(file.GetNumOutputParts(), 2u);
        // Appending starts at position 0, not at the end, so the caller has to seek to the old
        // length first.
        EXPECT_EQ(file.GetPosition(), 0);
        ASSERT_TRUE(file.Seek(1200));
        const std::string more = Pattern(1000, 1200);
        // The first 800 bytes fill part 1 from 200 to 1,000, and the other 200 start a new part 2.
        ASSERT_TRUE(file.Write(more.data(), 1000));
    }
    EXPECT_EQ(ReadPart("1"), Pattern(1000, 1000));
    EXPECT_EQ(ReadPart("2"), Pattern(200, 2000));
    MultiFile reader(Base(), kPartSize, false, false);
    EXPECT_EQ(ReadAll(reader, 4096), Pattern(2200));
}

TEST_F(MultiFileTest, WritesThatCannotLandFail)
{
    {
        MultiFile file(Base(), kPartSize, true, false);
        // Only part 0 exists now, so part 1 is the next that may be created; position 2500 belongs
        // to part 2.
        ASSERT_TRUE(file.Write(Pattern(500).data(), 500));
        // A write beyond the next new part would leave a hole: refused, nothing moves.
        ASSERT_TRUE(file.Seek(2500));
        EXPECT_FALSE(file.Write("x", 1));
        EXPECT_EQ(file.GetPosition(), 2500);
        EXPECT_FALSE(Part("2").exists());
        EXPECT_FALSE(file.Write(nullptr, 1));
        EXPECT_FALSE(file.Write("x", -1));
        // An empty write succeeds even at this position, where a single byte was refused.
        EXPECT_TRUE(file.Write("x", 0));
    }
    MultiFile reader(Base(), kPartSize, false, false);
    EXPECT_FALSE(reader.Write("x", 1)); // opened for reading: no output parts

    // A part size of 0 cannot map a position to a part, so such a file has no parts, reads as
    // exhausted and refuses writes.
    MultiFile zero(Base(), 0, false, false);
    char byte = 0;
    EXPECT_EQ(zero.GetNumInputParts(), 0u);
    EXPECT_EQ(zero.Read(&byte, 1), 0);
    EXPECT_TRUE(zero.IsExhausted());
    MultiFile zeroWriter(Base(), 0, true, true);
    EXPECT_FALSE(zeroWriter.Write("x", 1));
}
