#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/Readers/MultiFileSampleReader.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <gtest/gtest.h>
#include <sndfile.h>

using namespace vyr;
using namespace vyr::test;

namespace
{
std::vector<int16_t> Constant(uint32_t frames, uint32_t channels, int16_t value)
{
    std::vector<int16_t> values(std::size_t{frames} * channels, value);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            values[std::size_t{f} * channels + c] = static_cast<int16_t>(value + c);
    return values;
}

class MultiFileReader : public ::testing::Test
{
  protected:
    MultiFileReader() : root_(std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk))
    {
        InstallVolumeSampleReaders();
    }

    /** A 16-bit file in the scratch folder whose channel c holds value + c in every frame. */
    void Part(const std::string& name, uint32_t channels, uint32_t frames, int16_t value)
    {
        WriteFile(folder_.File(name),
                  BuildWav(channels, frames, 44100, Constant(frames, channels, value), {}));
    }

    std::shared_ptr<SampleReader> Open(const std::string& splitName) const
    {
        return Path(folder_.File(splitName).c_str()).CreateSampleReader();
    }

    /** Frame f of the whole sample, as 16-bit values. */
    static std::vector<int16_t> Frames(SampleReader& reader, uint32_t frames)
    {
        const SampleInfo info = reader.ReadInfo();
        std::vector<int16_t> values(std::size_t{frames} * info.channels, 0x5555);
        reader.Seek(0);
        const uint32_t got = reader.ReadFrames(values.data(), frames, 0);
        values.resize(std::size_t{got} * info.channels);
        return values;
    }

    ScratchFolder folder_;
    std::shared_ptr<NativeFS> root_;
    ScopedMount mount_{root_};
};
} // namespace

TEST_F(MultiFileReader, TwoMonoPartsMakeAStereoSample)
{
    Part("pad.L.wav", 1, 20, 100);
    Part("pad.R.wav", 1, 20, 200);
    for (const char* name : {"*pad.L.wav*pad.R.wav", "**pad.L.wav**pad.R.wav"})
    {
        std::shared_ptr<SampleReader> reader = Open(name);
        ASSERT_NE(reader, nullptr) << name;
        EXPECT_EQ(reader->GetKind(), SampleReader::KindMultiFile);
        EXPECT_EQ(reader->GetPath().ToString(), name);
        const SampleInfo info = reader->ReadInfo();
        EXPECT_EQ(info.channels, 2u);
        EXPECT_EQ(info.frames, 20u);
        EXPECT_EQ(info.format, SampleInfo::FormatMultiFile);
        EXPECT_EQ(info.partFormats, (std::vector<int32_t>{0, 0}));
        EXPECT_FALSE(info.stereoPairFiles);
        std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
        float left = 0.0f;
        float right = 0.0f;
        sample->GetValue(7, 0, left);
        sample->GetValue(7, 1, right);
        EXPECT_EQ(left, 100.0f / 32768.0f);
        EXPECT_EQ(right, 200.0f / 32768.0f);
    }
}

TEST_F(MultiFileReader, PartsThatCannotBeReadGiveNoReader)
{
    Part("a.L.wav", 1, 10, 1);
    Part("b.wav", 2, 10, 1);
    EXPECT_EQ(Open("*a.L.wav*missing.wav"), nullptr);
    EXPECT_EQ(Open("*a.L.wav*b.wav*a.L.wav"), nullptr);
    EXPECT_EQ(Open("***"), nullptr);

    const Path folder(folder_.Get().c_str());
    try
    {
        MultiFileSampleReader reader(Path("*a.L.wav*missing.wav"),
                                     {folder.GetChild(Path("a.L.wav")), folder.GetChild(Path("missing.wav"))},
                                     true);
        ADD_FAILURE() << "a missing part was accepted";
    }
    catch (const SampleException& e)
    {
        EXPECT_EQ(e.GetMessage(), "Could not found file in splitted sample");
    }
    try
    {
        MultiFileSampleReader reader(Path("*a.L.wav*b.wav*a.L.wav"),
                                     {folder.GetChild(Path("a.L.wav")), folder.GetChild(Path("b.wav")),
                                      folder.GetChild(Path("a.L.wav"))},
                                     true);
        ADD_FAILURE() << "a stereo part was accepted";
    }
    catch (const SampleException& e)
    {
        EXPECT_EQ(e.GetMessage(), "Splitted files are not mono");
    }
}

TEST_F(MultiFileReader, PiecesNamingOtherFoldersAreRefused)
{
    Part("a.wav", 1, 10, 1);
    WriteFile(folder_.File("sub/b.wav"), BuildWav(1, 10, 44100, Ramp(10, 1), {}));
    EXPECT_NE(Open("*a.wav*a.wav"), nullptr);
    EXPECT_EQ(Open("*a.wav*..*a.wav"), nullptr);
    EXPECT_EQ(Open("*a.wav*.*a.wav"), nullptr);
    EXPECT_EQ(CreateSplitSampleReader(Path(folder_.Get().c_str()), "*a.wav*sub/b.wav"), nullptr);
    EXPECT_EQ(CreateSplitSampleReader(Path(folder_.Get().c_str()), "*a.wav*sub\\b.wav"), nullptr);
}

TEST_F(MultiFileReader, ShorterPartsReadAsSilenceAfterTheirEnd)
{
    Part("long.L.wav", 1, 30, 10);
    Part("short.R.wav", 1, 12, 20);
    std::shared_ptr<SampleReader> reader = Open("*long.L.wav*short.R.wav");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ReadInfo().frames, 30u);
    const std::vector<int16_t> frames = Frames(*reader, 30);
    ASSERT_EQ(frames.size(), 60u);
    EXPECT_EQ(frames[2 * 11 + 1], 20);
    EXPECT_EQ(frames[2 * 12 + 1], 0);
    EXPECT_EQ(frames[2 * 29], 10);

    // Seek moves every part: both start again at the same frame.
    reader->Seek(5);
    int16_t pair[2] = {};
    EXPECT_EQ(reader->ReadFrames(pair, 1, 0), 1u);
    EXPECT_EQ(pair[0], 10);
    EXPECT_EQ(pair[1], 20);
}

TEST_F(MultiFileReader, StereoPairPresentsFourChannels)
{
    Part("str(L).wav", 2, 8, 100);
    Part("str(R).wav", 2, 8, 300);
    std::shared_ptr<SampleReader> reader = Open("*str(L).wav*str(R).wav");
    ASSERT_NE(reader, nullptr);
    const SampleInfo info = reader->ReadInfo();
    EXPECT_EQ(info.channels, 4u);
    EXPECT_TRUE(info.stereoPairFiles);
    const std::vector<int16_t> frames = Frames(*reader, 8);
    EXPECT_EQ(std::vector<int16_t>(frames.begin(), frames.begin() + 4),
              (std::vector<int16_t>{100, 101, 300, 301}));
    void* channels[4] = {};
    EXPECT_EQ(reader->ReadFramesPlanar(channels, 8, 0), 0u);
}

TEST_F(MultiFileReader, LcrsPresentsSixChannels)
{
    Part("s.L.wav", 1, 8, 100);
    Part("s.R.wav", 1, 8, 200);
    Part("s.C.wav", 1, 8, 300);
    Part("s.S.wav", 1, 8, -401);
    std::shared_ptr<SampleReader> reader = Open("*s.L.wav*s.R.wav*s.C.wav*s.S.wav");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ReadInfo().channels, 6u);
    EXPECT_EQ(reader->ReadInfo().partFormats.size(), 6u);
    const std::vector<int16_t> frames = Frames(*reader, 8);
    EXPECT_EQ(std::vector<int16_t>(frames.begin(), frames.begin() + 6),
              (std::vector<int16_t>{100, 200, 300, 0, -200, -200}));
    void* channels[6] = {};
    EXPECT_EQ(reader->ReadFramesPlanar(channels, 8, 0), 0u);
}

TEST_F(MultiFileReader, BFormatDecodesToFourChannels)
{
    Part("b.W.wav", 1, 4, 10000);
    Part("b.X.wav", 1, 4, 2000);
    Part("b.Y.wav", 1, 4, 300);
    Part("b.Z.wav", 1, 4, 7);
    std::shared_ptr<SampleReader> reader = Open("*b.W.wav*b.X.wav*b.Y.wav*b.Z.wav");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ReadInfo().channels, 4u);
    const std::vector<int16_t> frames = Frames(*reader, 4);
    const auto term = [](double v) { return static_cast<float>(v * 0.3536); };
    const float w = term(10000);
    const float x = term(2000);
    const float y = term(300);
    EXPECT_EQ(frames[0], static_cast<int16_t>(w + x + y));
    EXPECT_EQ(frames[1], static_cast<int16_t>(w + x - y));
    EXPECT_EQ(frames[2], static_cast<int16_t>(w - x + y));
    EXPECT_EQ(frames[3], static_cast<int16_t>(w - x - y));
}

TEST_F(MultiFileReader, PartsOnBothSidesOfSixteenBitsAreRefused)
{
    Part("m.L.wav", 1, 64, 100);
    WriteFile(folder_.File("m.R.wav"),
              WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, std::vector<float>(64, 0.5f)));
    EXPECT_EQ(Open("*m.L.wav*m.R.wav"), nullptr);
    const Path folder(folder_.Get().c_str());
    try
    {
        MultiFileSampleReader reader(Path("*m.L.wav*m.R.wav"),
                                     {folder.GetChild(Path("m.L.wav")), folder.GetChild(Path("m.R.wav"))},
                                     true);
        ADD_FAILURE() << "a mixed set was accepted";
    }
    catch (const SampleException& e)
    {
        EXPECT_FALSE(e.GetMessage().IsEmpty());
    }
}

TEST_F(MultiFileReader, PlanarReadsOfMonoSetsFillOneBufferPerPart)
{
    Part("p.L.wav", 1, 10, 1);
    Part("p.R.wav", 1, 10, 2);
    std::shared_ptr<SampleReader> reader = Open("*p.L.wav*p.R.wav");
    ASSERT_NE(reader, nullptr);
    std::vector<int16_t> left(10, 0x5555);
    std::vector<int16_t> right(10, 0x5555);
    void* channels[2] = {left.data(), right.data()};
    // The parts' own reader cannot read planar: nothing arrives and the buffers are cleared.
    EXPECT_EQ(reader->ReadFramesPlanar(channels, 10, 0), 0u);
    EXPECT_EQ(left[9], 0);
    EXPECT_EQ(right[0], 0);
}
