/*
 * Follows sample files from a path on a mounted native volume through the installed loader to a
 * reader and into memory. The fixture mounts the root folder and installs the readers, then the
 * tests write files into a scratch folder and open them by absolute path. One test works on the
 * process-wide default loaders directly, without the fixture.
 */
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleReader.h"

#include <gtest/gtest.h>

using namespace vyr;
using namespace vyr::test;

namespace
{
class VolumeSampleReaders : public ::testing::Test
{
  protected:
    // Runs after the members are initialised, so the volume is already mounted here.
    VolumeSampleReaders() { InstallVolumeSampleReaders(); }

    ScratchFolder folder_;
    // Declared before mount_, whose initialiser takes it.
    std::shared_ptr<NativeFS> root_ = std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk);
    ScopedMount mount_{root_};
};
} // namespace

TEST_F(VolumeSampleReaders, WavOnANativeVolumeLoadsIntoMemory)
{
    const std::vector<int16_t> ramp = Ramp(300, 2);
    // The first byte of an "inst" chunk is the root key, which comes back as info.rootKey.
    const std::vector<uint8_t> inst{62, 0, 0, 10, 100, 1, 127};
    WriteFile(folder_.File("take.wav"), BuildWav(2, 300, 48000, ramp, {{"inst", inst}}));
    std::shared_ptr<SampleReader> reader = Path(folder_.File("take.wav").c_str()).CreateSampleReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetPath().ToString(), "take.wav");
    std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
    const SampleInfo& info = sample->GetInfo();
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.frames, 300u);
    EXPECT_EQ(info.sampleRate, 48000.0f);
    EXPECT_EQ(info.rootKey, 62);
    EXPECT_EQ(info.sourcePath, "take.wav");
    const short* data = static_cast<const short*>(sample->GetRawData());
    // One frame precedes frame 0 in the raw data, so the right value of frame 299 lies at 2 + 598
    // + 1 = 601, against 599 in ramp.
    EXPECT_EQ(data[2 + 299 * 2 + 1], ramp[299 * 2 + 1]);
}

TEST_F(VolumeSampleReaders, SplitNameInTheSameFolderLoadsAsOneSample)
{
    WriteFile(folder_.File("a.L.wav"), BuildWav(1, 64, 44100, std::vector<int16_t>(64, 1000), {}));
    WriteFile(folder_.File("a.R.wav"), BuildWav(1, 64, 44100, std::vector<int16_t>(64, -1000), {}));
    // Just the first part of the split name carries the folder; the second is looked up beside it.
    std::shared_ptr<SampleReader> reader =
        Path(folder_.File("*a.L.wav*a.R.wav").c_str()).CreateSampleReader();
    ASSERT_NE(reader, nullptr);
    std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
    EXPECT_EQ(sample->GetInfo().channels, 2u);
    EXPECT_EQ(sample->GetInfo().frames, 64u);
    EXPECT_EQ(sample->GetInfo().format, SampleInfo::FormatMultiFile);
    float frame[2] = {};
    sample->ReadFrame(63, frame);
    EXPECT_EQ(frame[0], 1000.0f / 32768.0f);
    EXPECT_EQ(frame[1], -1000.0f / 32768.0f);
}

TEST_F(VolumeSampleReaders, FoldersAndUnreadableFilesGiveNoReader)
{
    WriteFile(folder_.File("sub/x.txt"), std::vector<uint8_t>(100, 'x'));
    EXPECT_EQ(Path(folder_.File("sub").c_str()).CreateSampleReader(), nullptr);
    EXPECT_EQ(Path(folder_.File("sub/x.txt").c_str()).CreateSampleReader(), nullptr);
    EXPECT_EQ(Path(folder_.File("missing.wav").c_str()).CreateSampleReader(), nullptr);
    // A split name whose parts do not exist must give null as well, not a reader that fails later.
    EXPECT_EQ(Path(folder_.File("*missing.L.wav*missing.R.wav").c_str()).CreateSampleReader(), nullptr);
}

TEST(VolumeSampleReadersInstall, KeepsTheElementLoader)
{
    Volume::DefaultLoaders loaders;
    bool called = false;
    loaders.loadElement = [&](Volume&, const Path&, bool, ElementLoadListener*)
    {
        called = true;
        return std::shared_ptr<Element>();
    };
    Volume::SetDefaultLoaders(loaders);
    InstallVolumeSampleReaders();
    const Volume::DefaultLoaders installed = Volume::GetDefaultLoaders();
    EXPECT_TRUE(static_cast<bool>(installed.createSampleReader));
    ASSERT_TRUE(static_cast<bool>(installed.loadElement));
    // Drops the lambda, which refers to the local called, before that variable goes out of scope.
    // The install that follows leaves the sample readers in place for later tests.
    Volume::SetDefaultLoaders({});
    InstallVolumeSampleReaders();
    EXPECT_FALSE(called);
}
