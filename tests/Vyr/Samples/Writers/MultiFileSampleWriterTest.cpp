// The split writer: one mono file per channel, written in pieces without gaps, every depth (8 bits included),
// and a save that cannot write every file keeps the old ones.
#include "Vyr/Samples/Writers/MultiFileSampleWriter.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::MemorySample;
using vyr::MemorySampleImpl;
using vyr::MultiFileSampleWriter;
using vyr::SampleFileFormat;
using vyr::SampleInfo;

/** Channel c of frame f: a value that names both. */
float SplitValue(uint32_t f, uint32_t c)
{
    // The remainder keeps values in [-0.5, 0.5), far from clipping. Frame 3 of channel 1 gives 21
    // + 3001 = 3022, so 0.1511 - 0.5 = -0.3489. The 3001 step between channels makes a swapped
    // channel show up as a wrong value.
    return static_cast<float>((f * 7 + c * 3001) % 20000) / 20000.0f - 0.5f;
}

std::unique_ptr<MemorySample> SplitSample(const SampleInfo& info)
{
    // Room for one zeroed guard frame before the audio and two after it, which is why frame f is
    // stored at index channels * (f + 1).
    const uint32_t values = info.channels * (info.frames + 3);
    // Only 16-bit samples are held as shorts. The 8, 24 and 32-bit ones are held as floats, so
    // reducing them to the file's depth is left to the writer.
    if (info.bitsPerSample == 16)
    {
        auto* data = static_cast<short*>(std::calloc(values, sizeof(short)));
        // Scaling by 32000 gives at most 16000 in magnitude, well inside a short. The cast drops
        // the fraction, so tests compare with the stored value, not with SplitValue.
        for (uint32_t f = 0; f < info.frames; ++f)
            for (uint32_t c = 0; c < info.channels; ++c)
                data[info.channels * (f + 1) + c] = static_cast<short>(SplitValue(f, c) * 32000.0f);
        return std::make_unique<MemorySampleImpl<short>>(info, data);
    }
    auto* data = static_cast<float*>(std::calloc(values, sizeof(float)));
    for (uint32_t f = 0; f < info.frames; ++f)
        for (uint32_t c = 0; c < info.channels; ++c)
            data[info.channels * (f + 1) + c] = SplitValue(f, c);
    return std::make_unique<MemorySampleImpl<float>>(info, data);
}

std::unique_ptr<MemorySample> ReadBack(const juce::File& file)
{
    auto* stream = new vyr::DefaultInputStream(new juce::FileInputStream(file), true);
    std::unique_ptr<vyr::SampleReader> reader(
        vyr::SampleReader::Create(vyr::Path(file.getFullPathName().toStdString()), stream, 0, true));
    // A missing reader is recorded without ending the function, so callers must check the result
    // for null.
    EXPECT_NE(reader, nullptr) << file.getFullPathName();
    return reader != nullptr ? std::unique_ptr<MemorySample>(reader->LoadIntoMemory()) : nullptr;
}

class MultiFileSampleWriterTest : public ::testing::Test
{
  protected:
    // The names depend on the channel number alone, so a second save in the same test targets the
    // files of the first. The format is passed separately because ".snd" does not tell it.
    std::vector<MultiFileSampleWriter::ChannelFile> Files(uint32_t channels, SampleFileFormat format)
    {
        std::vector<MultiFileSampleWriter::ChannelFile> files;
        for (uint32_t c = 0; c < channels; ++c)
            files.push_back(
                {vyr::Path(
                     folder.getChildFile("part" + juce::String(c) + ".snd").getFullPathName().toStdString()),
                 format});
        return files;
    }

    bool Save(const MemorySample& sample, const std::vector<MultiFileSampleWriter::ChannelFile>& files,
              std::string* error = nullptr)
    {
        // The order matters: header, frames, Finish. Success and the error text are read only
        // after Finish, so failures in that last step count too.
        MultiFileSampleWriter writer(files);
        writer.WriteHeader(sample.GetInfo());
        vyr::WriteSampleFrames(writer, sample);
        writer.Finish();
        if (error != nullptr)
            *error = writer.GetError().ToStdString();
        return writer.IsGood();
    }

    // Must stay declared above folder, whose initializer uses it; members are initialized in
    // declaration order. It supplies an unused name, at which a directory is then created.
    juce::TemporaryFile scratch;
    juce::File folder = [this]
    {
        const juce::File f = scratch.getFile();
        f.createDirectory();
        return f;
    }();
    // Runs before the members are destroyed. The recursive delete is needed because
    // TemporaryFile's own cleanup does not remove a directory that still has files in it.
    ~MultiFileSampleWriterTest() override { folder.deleteRecursively(); }
};

TEST_F(MultiFileSampleWriterTest, EachChannelGoesToItsOwnFileWithoutGaps)
{
    struct Case
    {
        uint32_t channels;
        uint32_t frames;
        uint32_t bits;
        SampleFileFormat format;
    };
    // Three cases run past frame 32768, and the 10-frame one stays far below it.
    for (const Case& c :
         {Case{2, 50000, 16, SampleFileFormat::Wav}, Case{2, 40000, 24, SampleFileFormat::Wav},
          Case{3, 10, 16, SampleFileFormat::Aiff}, Case{2, 33000, 8, SampleFileFormat::Wav}})
    {
        SampleInfo info(SampleInfo::FormatWav, c.channels, c.frames, c.bits, 44100.0f);
        const auto sample = SplitSample(info);
        ASSERT_TRUE(Save(*sample, Files(c.channels, c.format))) << c.bits;
        for (uint32_t channel = 0; channel < c.channels; ++channel)
        {
            const auto part = ReadBack(folder.getChildFile("part" + juce::String(channel) + ".snd"));
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->GetInfo().channels, 1u);
            ASSERT_EQ(part->GetInfo().frames, c.frames);
            EXPECT_EQ(part->GetInfo().bitsPerSample, c.bits);
            // Each tolerance is a little above one step of the depth: 1/127 is about 0.0079 for 8
            // bits, and 1/32768 about 0.00003 for 16 bits.
            const float tolerance = c.bits == 8 ? 0.01f : c.bits == 16 ? 1e-4f : 1e-6f;
            // Frames 32767 and 32768 lie on both sides of a power of two, where a lost or repeated
            // frame between pieces would shift the values. The last frame catches a cut-off end.
            for (const uint32_t f : {0u, 3u, 32767u, 32768u, c.frames - 1})
            {
                // With 10 frames only 0, 3 and 9 are compared.
                if (f >= c.frames)
                    continue;
                float expected = 0.0f;
                float read = 0.0f;
                sample->GetValue(f, channel, expected);
                part->GetValue(f, 0, read);
                EXPECT_NEAR(read, expected, tolerance)
                    << c.bits << " bits, channel " << channel << ", frame " << f;
            }
        }
    }
}

TEST_F(MultiFileSampleWriterTest, AFileThatCannotBeWrittenRefusesTheSaveAndKeepsTheOldFiles)
{
    SampleInfo info(SampleInfo::FormatWav, 2, 100, 16, 44100.0f);
    const auto sample = SplitSample(info);
    ASSERT_TRUE(Save(*sample, Files(2, SampleFileFormat::Wav)));
    const juce::File first = folder.getChildFile("part0.snd");
    const juce::int64 oldSize = first.getSize();

    // A different length makes a wrongly replaced file visible by its size: 5000 frames need 10000
    // data bytes per channel, against 200 before.
    SampleInfo longer(SampleInfo::FormatWav, 2, 5000, 16, 44100.0f);
    auto files = Files(2, SampleFileFormat::Wav);
    // The parent directory does not exist, so channel 1 cannot be written while channel 0 could
    // be. This shows that one writable target is not replaced on its own.
    files[1].path = vyr::Path(
        folder.getChildFile("missing folder").getChildFile("part1.snd").getFullPathName().toStdString());
    std::string error;
    EXPECT_FALSE(Save(*SplitSample(longer), files, &error));
    EXPECT_NE(error.find("part1.snd"), std::string::npos) << error;
    EXPECT_EQ(first.getSize(), oldSize) << "the first channel's old file stays";
    // The two entries are the files of the first save. Directories count as well, so creating
    // "missing folder" would also fail here.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2)
        << "no file left beside the targets";
}
TEST_F(MultiFileSampleWriterTest, AllocationsPerSaveDoNotGrowWithTheLength)
{
    // The values are gathered a piece at a time: a save of ten times the frames allocates as often.
    std::size_t counts[2] = {};
    for (const uint32_t bits : {8u, 16u, 24u, 32u})
        for (int k = 0; k < 2; ++k)
        {
            SampleInfo info(SampleInfo::FormatWav, 2, k == 0 ? 40000u : 400000u, bits, 44100.0f);
            const auto sample = SplitSample(info);
            // The sample and the file list are built before counting starts, so only the work
            // inside Save is measured.
            const auto files = Files(2, SampleFileFormat::Wav);
            vyr::test::AllocationCounter::Arm();
            const bool saved = Save(*sample, files);
            // Counting stops before the assertion, which may allocate for its own message.
            vyr::test::AllocationCounter::Disarm();
            ASSERT_TRUE(saved) << bits;
            counts[k] = vyr::test::AllocationCounter::Count();
            // counts[0] comes from the shorter save of the same depth, just before this one.
            if (k == 1)
                EXPECT_EQ(counts[1], counts[0]) << bits << " bits";
        }
}
} // namespace
