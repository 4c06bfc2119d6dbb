#include "StreamingFixture.h"

#include "Vyr/Samples/Streaming/SampleDataBlock.h"
#include "Vyr/Samples/Streaming/StreamingClock.h"

#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <vector>

using namespace vyr;
using namespace vyr::test;

namespace
{
/** A signal that fills every bit of every coding: a ramp through the whole range, different a channel. */
std::vector<float> LayoutSignal(uint32_t channels, uint32_t frames, float scale = 1.0f)
{
    std::vector<float> signal(std::size_t{channels} * frames);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = scale * (static_cast<float>((i * 7919u) % 65521u) / 32760.5f - 1.0f);
    return signal;
}

/** The frames libsndfile gives for the file when it opens it by its path, from frame start on: what every
    reader of the file delivered before streams learned where the frames lie. */
std::vector<uint8_t> FramesByLibraryPath(const std::string& file, uint64_t start, uint64_t count,
                                         bool is16Bit)
{
    SF_INFO info{};
    SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &info);
    if (handle == nullptr)
        return {};
    std::vector<uint8_t> bytes(count * static_cast<uint64_t>(info.channels) * (is16Bit ? 2 : 4));
    sf_seek(handle, static_cast<sf_count_t>(start), SEEK_SET);
    const sf_count_t got =
        is16Bit
            ? sf_readf_short(handle, reinterpret_cast<short*>(bytes.data()), static_cast<sf_count_t>(count))
            : sf_readf_float(handle, reinterpret_cast<float*>(bytes.data()), static_cast<sf_count_t>(count));
    sf_close(handle);
    bytes.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) *
                 static_cast<uint64_t>(info.channels) * (is16Bit ? 2 : 4));
    return bytes;
}

/** A block's frames as interleaved bytes, whether the block is interleaved or planar. */
std::vector<uint8_t> LayoutBlockBytes(const SampleDataBlock& block)
{
    const std::size_t value = block.is16Bit ? 2 : 4;
    std::vector<uint8_t> bytes(block.frames * block.channels * value);
    for (uint64_t frame = 0; frame < block.frames; ++frame)
        for (uint64_t channel = 0; channel < block.channels; ++channel)
        {
            const auto* from =
                block.interleaved
                    ? static_cast<const uint8_t*>(block.GetInterleavedData()) +
                          (frame * block.channels + channel) * value
                    : static_cast<const uint8_t*>(block.GetChannelData(channel)) + frame * value;
            std::memcpy(bytes.data() + (frame * block.channels + channel) * value, from, value);
        }
    return bytes;
}

class StreamedFileLayoutTest : public StreamingTest
{
  protected:
    /** The block at position read through a stream of its own, which ends (closing the sample's file) once
        the block is read; the cache is emptied first, so the block comes from the file. */
    std::vector<uint8_t> ReadThroughNewStream(const std::shared_ptr<StreamedSample>& sample,
                                              uint64_t position, bool& delivered)
    {
        Engine().PostSettingsChanged();
        WaitUntilIdle();
        const int32_t stream = Engine().RegisterStream(sample);
        std::vector<uint8_t> bytes;
        {
            BlockRequestRef request = ReadPooled(sample, position, stream);
            delivered = request->GetDelivered() != nullptr;
            if (delivered)
                bytes = LayoutBlockBytes(*request->GetDelivered());
        }
        Engine().UnregisterStream(stream, StreamingClock::Now());
        WaitUntilIdle();
        return bytes;
    }
};
} // namespace

TEST_F(StreamedFileLayoutTest, AReopenedFileReadsTheFramesTheLibraryReadsByPathInEveryStreamedCoding)
{
    // Each stream of a sample that has none left opens its file again. After the first open, the file's
    // frames are read from where the library found them, without the header: the values must be the
    // library's own, for every coding, byte order and channel count the streaming path serves.
    struct Case
    {
        const char* file;
        int format;
        uint32_t channels;
        bool learned;
    };
    const Case cases[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, true},
        {"pcm16-mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, true},
        {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, true},
        {"pcm32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, true},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, true},
        {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, true},
        {"unsigned8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, true},
        {"extensible24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 3, true},
        {"big16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 2, true},
        {"big24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, 2, true},
        {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, true},
        {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, true},
        {"pcm32.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 2, true},
        {"float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, true},
        {"signed8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1, true},
        {"little16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 2, true},
        {"little24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE, 2, true},
        {"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, false},
        {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, false},
        {"pcm24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.file);
        const uint32_t frames = 5 * 4096 + 1234;
        const std::string file = folder_.File(test.file);
        WriteFile(file,
                  WriteSoundFile(test.format, test.channels, 44100, LayoutSignal(test.channels, frames)));
        const std::shared_ptr<StreamedSample> sample = Stream(Path(file.c_str()));
        ASSERT_NE(sample, nullptr);
        const uint64_t blockFrames = sample->GetBlockFrames();
        const uint64_t last = (frames - 1) / blockFrames * blockFrames;
        // The first stream, then streams that find the file closed: the head, a block further on, the last
        // (short) block, and the head again.
        for (const uint64_t position : {uint64_t{0}, 2 * blockFrames, last, uint64_t{0}})
        {
            SCOPED_TRACE(position);
            const uint64_t reopensBefore = Engine().GetLearnedReopenCount();
            bool delivered = false;
            const std::vector<uint8_t> got = ReadThroughNewStream(sample, position, delivered);
            ASSERT_TRUE(delivered);
            const std::vector<uint8_t> expected = FramesByLibraryPath(
                file, position, std::min<uint64_t>(blockFrames, frames - position), sample->Is16Bit());
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(got == expected) << "the streamed block differs from the library's frames";
            EXPECT_EQ(Engine().GetLearnedReopenCount() - reopensBefore, test.learned ? 1u : 0u)
                << "the file was not reopened as the case expects";
        }
    }
}

TEST_F(StreamedFileLayoutTest, AFileChangedOrCutShortUnderItsStreamsIsReadAsItIsNowOrGivesNoFrames)
{
    // What was learned of a file holds only while the file is the same: one rewritten with its frames
    // further on reads the new frames, one cut short is refused as at a first open (its data chunk runs past
    // its end, which the library must never be shown), and one cut short while a stream reads gives the
    // frames it still holds. None waits or crashes.
    const uint32_t frames = 4 * 8192;
    enum class Change
    {
        FramesMoved,
        CutShort,
        CutShortWhileOpen,
    };
    struct Case
    {
        const char* file;
        Change change;
    };
    for (const Case test : {Case{"moved.wav", Change::FramesMoved}, Case{"cut.wav", Change::CutShort},
                            Case{"cut-open.wav", Change::CutShortWhileOpen}})
    {
        SCOPED_TRACE(test.file);
        const std::string file = folder_.File(test.file);
        WriteFile(file, BuildWav(2, frames, 44100, Ramp(frames, 2), {}));
        const std::shared_ptr<StreamedSample> sample = Stream(Path(file.c_str()));
        ASSERT_NE(sample, nullptr);
        ASSERT_EQ(sample->GetBlockFrames(), 4096u);
        bool delivered = false;
        ReadThroughNewStream(sample, 0, delivered);
        ASSERT_TRUE(delivered);
        const uint64_t position = 2 * 4096;

        if (test.change == Change::FramesMoved)
        {
            // Other frames behind a chunk the first file did not have, in a file of another length.
            WriteFile(file, BuildWav(2, frames, 44100, Ramp(frames, 2, 3),
                                     {Chunk{"junk", std::vector<uint8_t>(36, 0)}}));
            const uint64_t reopensBefore = Engine().GetLearnedReopenCount();
            const std::vector<uint8_t> got = ReadThroughNewStream(sample, position, delivered);
            ASSERT_TRUE(delivered);
            EXPECT_EQ(Engine().GetLearnedReopenCount(), reopensBefore)
                << "the changed file was not opened anew";
            EXPECT_TRUE(got == FramesByLibraryPath(file, position, 4096, true))
                << "the old frames' place was read";
            // Learned again: the next stream reads the new file from where its frames now lie.
            const std::vector<uint8_t> again = ReadThroughNewStream(sample, 4096, delivered);
            ASSERT_TRUE(delivered);
            EXPECT_EQ(Engine().GetLearnedReopenCount(), reopensBefore + 1);
            EXPECT_TRUE(again == FramesByLibraryPath(file, 4096, 4096, true));
            continue;
        }
        if (test.change == Change::CutShort)
        {
            std::filesystem::resize_file(file, 44 + 4 * (position + 100));
            const std::vector<uint8_t> got = ReadThroughNewStream(sample, position, delivered);
            EXPECT_FALSE(delivered) << "a file whose data chunk runs past its end was read";
            EXPECT_TRUE(got.empty());
            continue;
        }
        // Cut while a stream holds the file open: the block across the cut ends at it, the one after is
        // empty, and the stream still ends.
        Engine().PostSettingsChanged();
        WaitUntilIdle();
        const int32_t stream = Engine().RegisterStream(sample);
        {
            BlockRequestRef first = ReadPooled(sample, 0, stream);
            ASSERT_NE(first->GetDelivered(), nullptr);
            std::filesystem::resize_file(file, 44 + 4 * (position + 100));
            BlockRequestRef across = ReadPooled(sample, position, stream);
            BlockRequestRef after = ReadPooled(sample, position + 4096, stream);
            ASSERT_NE(across->GetDelivered(), nullptr);
            ASSERT_NE(after->GetDelivered(), nullptr);
            EXPECT_EQ(across->GetDelivered()->frames, 100u);
            EXPECT_TRUE(LayoutBlockBytes(*across->GetDelivered()) ==
                        FramesByLibraryPath(file, position, 100, true));
            EXPECT_EQ(after->GetDelivered()->frames, 0u);
        }
        Engine().UnregisterStream(stream, StreamingClock::Now());
        WaitUntilIdle();
    }
}
