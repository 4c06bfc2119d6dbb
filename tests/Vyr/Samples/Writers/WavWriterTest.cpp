/*
 * Checks WAV output in three ways: samples are saved and loaded again, written bytes are taken
 * apart chunk by chunk, and saves that must fail are examined for what they leave behind. Input
 * samples come from a formula, so expected values can be worked out by hand. For byte checks,
 * WavWriterBytes renders into memory, WavWriterChunks walks the result and WavWriterFind picks the
 * chunk whose fields are then read at fixed offsets. A complete write goes header, frames, Finish,
 * and the tests look at the bytes or at IsGood only after Finish.
 */
#include "Vyr/Samples/Writers/WavWriter.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/Readers/RiffChunk.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/Writers/SampleFileSaver.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>

namespace
{
using vyr::MemorySample;
using vyr::MemorySampleImpl;
using vyr::SampleFileFormat;
using vyr::SampleInfo;
using vyr::SampleWriter;
using vyr::WavWriter;

/** Value of frame f, channel c in the writer tests: a decaying alternating ramp that reaches both limits. */
float WavWriterValue(uint32_t f, uint32_t c)
{
    // Full scale in both directions appears at once: 1.0 on the first channel and -1.0 on the
    // others.
    if (f == 0)
        return c == 0 ? 1.0f : -1.0f;
    // Neighbouring frames and channels have opposite signs, so a shift by one is easy to notice.
    // Frame 30 of channel 1 gives 1110 + 11 = 1121, remainder 121, and 31 is odd, so the value is
    // -0.121.
    const float sign = ((f + c) & 1u) != 0 ? -1.0f : 1.0f;
    return sign * static_cast<float>((f * 37u + c * 11u) % 1000u) / 1000.0f;
}

std::unique_ptr<MemorySample> WavWriterSample(const SampleInfo& info)
{
    // One zeroed guard frame precedes the audio and two follow it; frame f therefore starts at
    // channels * (f + 1).
    const uint32_t values = info.channels * (info.frames + 3);
    if (info.bitsPerSample == 16)
    {
        auto* data = static_cast<short*>(std::calloc(values, sizeof(short)));
        // Rounding with a factor of 32767 maps 1.0 to 32767 and -1.0 to -32767, so -32768 does not
        // occur in this input.
        for (uint32_t f = 0; f < info.frames; ++f)
            for (uint32_t c = 0; c < info.channels; ++c)
                data[info.channels * (f + 1) + c] =
                    static_cast<short>(std::lround(WavWriterValue(f, c) * 32767.0f));
        return std::make_unique<MemorySampleImpl<short>>(info, data);
    }
    // All other depths keep unrounded floats in memory, including 8 and 24 bits. The sample stays
    // a precise reference for what the writer's conversion loses.
    auto* data = static_cast<float*>(std::calloc(values, sizeof(float)));
    for (uint32_t f = 0; f < info.frames; ++f)
        for (uint32_t c = 0; c < info.channels; ++c)
            data[info.channels * (f + 1) + c] = WavWriterValue(f, c);
    return std::make_unique<MemorySampleImpl<float>>(info, data);
}

/** The bytes a WAV writer produces for the sample (or, without one, for the header alone). */
std::vector<uint8_t> WavWriterBytes(const SampleInfo& info, const MemorySample* sample, bool sampler = true)
{
    juce::MemoryOutputStream memory;
    {
        vyr::DefaultOutputStream stream(&memory, false);
        WavWriter writer(&stream, 0, sampler);
        // With a sample, its own description is written and the info argument goes unused. Without
        // one, the header is written from info and no frames follow.
        if (sample != nullptr)
            vyr::WriteSampleFile(writer, *sample);
        else
            writer.WriteHeader(info);
        writer.Finish();
        EXPECT_TRUE(writer.IsGood());
    }
    const auto* begin = static_cast<const uint8_t*>(memory.getData());
    return std::vector<uint8_t>(begin, begin + memory.getDataSize());
}

uint32_t WavWriterU32(const std::vector<uint8_t>& bytes, size_t at)
{
    // Copied byte by byte because the offset need not be aligned for a 32-bit read. Nothing checks
    // the range: at + 4 must not exceed the size. The value is taken in the machine's byte order,
    // which has to be little-endian to match the file.
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

uint16_t WavWriterU16(const std::vector<uint8_t>& bytes, size_t at)
{
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

// payload is an offset into the whole file, just past the chunk's 8-byte header. size is the
// stored length, without that header or a padding byte.
struct WavWriterChunk
{
    size_t payload;
    uint32_t size;
};

/** The top-level chunks of a RIFF/WAVE file in order, by id. */
std::vector<std::pair<std::string, WavWriterChunk>> WavWriterChunks(const std::vector<uint8_t>& bytes)
{
    std::vector<std::pair<std::string, WavWriterChunk>> chunks;
    // Skips "RIFF", the 32-bit file size and "WAVE".
    size_t at = 12;
    // Only the 8-byte header has to fit. A chunk whose payload runs past the end is still listed,
    // and the walk then stops.
    while (at + 8 <= bytes.size())
    {
        const std::string id(reinterpret_cast<const char*>(bytes.data() + at), 4);
        const uint32_t size = WavWriterU32(bytes, at + 4);
        chunks.push_back({id, {at + 8, size}});
        // Chunks start at even offsets, so an odd payload is followed by one byte that its size
        // does not count. The 7-byte "inst" chunk advances the walk by 8 + 7 + 1 = 16.
        at += 8 + size + (size & 1u);
    }
    return chunks;
}

// Returns the first chunk with the id, which must be all four characters, as in "fmt " with its
// blank. If there is none, the test is marked failed but goes on with offset 0, so checks that
// follow may fail as well.
WavWriterChunk WavWriterFind(const std::vector<uint8_t>& bytes, const char* id)
{
    for (const auto& [name, chunk] : WavWriterChunks(bytes))
        if (name == id)
            return chunk;
    ADD_FAILURE() << "no chunk " << id;
    return {0, 0};
}

std::unique_ptr<MemorySample> WavWriterReadBack(const std::string& path)
{
    // The file is loaded whole into memory and the reader works on that copy, so the file on disk
    // is not read through the reader's stream. Returns null if no reader accepts the data.
    std::unique_ptr<vyr::SampleReader> reader(
        vyr::SampleReader::Create(vyr::Path(path.c_str()),
                                  vyr::test::MemoryStream(
                                      [&]
                                      {
                                          juce::MemoryBlock block;
                                          juce::File(path).loadFileAsData(block);
                                          const auto* begin = static_cast<const uint8_t*>(block.getData());
                                          return std::vector<uint8_t>(begin, begin + block.getSize());
                                      }())
                                      .release(),
                                  0, true));
    if (reader == nullptr)
        return nullptr;
    return std::unique_ptr<MemorySample>(reader->LoadIntoMemory());
}
} // namespace

TEST(WavWriter, EveryDepthAndChannelCountReadsBackThroughTheReaders)
{
    struct Case
    {
        uint32_t bits;
        uint32_t channels;
        float tolerance;
    };
    // Readers scale 8-bit values by 1/128 where the writer uses 127: up to 1.5 steps apart.
    const Case cases[] = {{8, 1, 1.5f / 127.0f},
                          {8, 2, 1.5f / 127.0f},
                          {16, 1, 1.0f / 32767.0f},
                          {16, 2, 1.0f / 32767.0f},
                          {24, 2, 1.0e-6f},
                          {24, 6, 1.0e-6f},
                          {32, 1, 0.0f},
                          {32, 3, 0.0f}};
    vyr::test::ScratchFolder folder;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.bits << " bits, " << test.channels << " channels");
        // An odd frame count makes the 8-bit mono data 301 bytes long, an odd chunk size.
        SampleInfo info(SampleInfo::FormatWav, test.channels, 301, test.bits, 48000.0f);
        info.rootKey = 48;
        info.fineTune = -5;
        info.lowKey = 36;
        info.highKey = 72;
        info.playbackOptions.start = 3;
        info.playbackOptions.stop = 290;
        info.playbackOptions.loopEnabled = true;
        // The loop end is given as the frame after the last one, but the file stores the last
        // frame itself. Reading 200 back shows that writer and reader undo each other's
        // adjustment.
        info.playbackOptions.loop = vyr::SampleLoop(vyr::SampleLoop::Forward, 100, 200);
        const auto sample = WavWriterSample(info);
        // Depth and channel count are both in the name, so no case overwrites another's file.
        const std::string path =
            folder.File("depth" + std::to_string(test.bits) + "_" + std::to_string(test.channels) + ".wav");
        ASSERT_TRUE(vyr::SaveSampleFile(juce::File(path), *sample, SampleFileFormat::Wav));

        const auto back = WavWriterReadBack(path);
        ASSERT_NE(back, nullptr);
        const SampleInfo& read = back->GetInfo();
        EXPECT_EQ(read.channels, test.channels);
        EXPECT_EQ(read.frames, 301u);
        EXPECT_EQ(read.bitsPerSample, test.bits);
        EXPECT_FLOAT_EQ(read.sampleRate, 48000.0f);
        EXPECT_EQ(read.rootKey, 48);
        EXPECT_EQ(read.fineTune, -5);
        EXPECT_EQ(read.lowKey, 36);
        EXPECT_EQ(read.highKey, 72);
        EXPECT_TRUE(read.playbackOptions.loopEnabled);
        EXPECT_EQ(read.playbackOptions.loop.start, 100u);
        EXPECT_EQ(read.playbackOptions.loop.end, 200u);
        EXPECT_EQ(read.playbackOptions.start, 3u);
        EXPECT_EQ(read.playbackOptions.stop, 290);
        // The largest difference is collected and checked once, so a broken conversion gives one
        // message instead of up to 1806 for six channels.
        float worst = 0.0f;
        for (uint32_t f = 0; f < 301; ++f)
            for (uint32_t c = 0; c < test.channels; ++c)
            {
                float original = 0.0f;
                float value = 0.0f;
                sample->GetValue(f, c, original);
                back->GetValue(f, c, value);
                worst = std::max(worst, std::fabs(value - original));
            }
        EXPECT_LE(worst, test.tolerance);
    }
}

TEST(WavWriter, ConvertsValuesAsTheFileFormatsStoreThem)
{
    // WAV stores 8 bits unsigned around 128. 0.5 gives 63.5, rounded to 64, so 192; -0.5 mirrors
    // it at 64. A value of 3.0 is limited to 255.
    const std::pair<float, int> wav8[] = {{1.0f, 255}, {-1.0f, 1},  {0.0f, 128},
                                          {0.5f, 192}, {-0.5f, 64}, {3.0f, 255}};
    for (const auto& [value, stored] : wav8)
        EXPECT_EQ(vyr::ConvertSampleTo8Bit(value, true), stored) << value;
    // With false the result is signed around 0: -1.0 becomes -127, which is 0x81 as a byte.
    EXPECT_EQ(vyr::ConvertSampleTo8Bit(1.0f, false), 0x7F);
    EXPECT_EQ(vyr::ConvertSampleTo8Bit(-1.0f, false), 0x81);
    EXPECT_EQ(vyr::ConvertSampleTo8Bit(0.0f, false), 0);
    // The 24 bits sit in the upper three bytes of a 32-bit word, so shifting right by 8 gives the
    // value with its sign. The range is uneven: -1.0 reaches -8388608, but 1.0 has to stop at
    // 8388607.
    EXPECT_EQ(vyr::ConvertSampleTo24BitWord(1.0f) >> 8, 8388607);
    EXPECT_EQ(vyr::ConvertSampleTo24BitWord(-1.0f) >> 8, -8388608);
    EXPECT_EQ(vyr::ConvertSampleTo24BitWord(0.5f) >> 8, 4194304);

    // The same values through the writer, as little-endian bytes after the data position.
    SampleInfo info(SampleInfo::FormatWav, 1, 3, 24, 44100.0f);
    const float values[3] = {1.0f, -1.0f, 0.5f};
    juce::MemoryOutputStream memory;
    vyr::DefaultOutputStream stream(&memory, false);
    WavWriter writer(&stream, 0, true);
    writer.WriteHeader(info);
    writer.WriteFrames(values, 3, 0);
    writer.Finish();
    const auto* bytes = static_cast<const uint8_t*>(memory.getData()) + writer.GetDataPosition();
    // 8388607 is 0x7FFFFF and becomes FF FF 7F with the lowest byte first; -8388608 becomes 00 00
    // 80, and 4194304 becomes 00 00 40.
    const uint8_t expected[9] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x00, 0x40};
    EXPECT_EQ(std::memcmp(bytes, expected, 9), 0);
}

TEST(WavWriter, TwentyFourBitRunsConvertAsEachValueAlone)
{
    // A run long enough for the writer's four-at-a-time conversion, with its edge cases among ordinary
    // values.
    std::vector<float> values = {1.0f,
                                 -1.0f,
                                 0.5f,
                                 -0.5f,
                                 1.5f,
                                 -2.0f,
                                 0.0f,
                                 -0.0f,
                                 1e-9f,
                                 -1e-9f,
                                 0.99999f,
                                 -0.99999f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    // The fixed seed gives the same values on each run, so a failing index can be looked at again.
    std::mt19937 random(3);
    // The range goes beyond full scale on both sides, so limiting also happens among ordinary
    // values.
    std::uniform_real_distribution<float> uniform(-1.2f, 1.2f);
    // 1001 is one more than a multiple of four, which leaves a single value after the last full
    // group.
    while (values.size() < 1001)
        values.push_back(uniform(random));
    SampleInfo info(SampleInfo::FormatWav, 1, static_cast<uint32_t>(values.size()), 24, 44100.0f);
    juce::MemoryOutputStream memory;
    vyr::DefaultOutputStream stream(&memory, false);
    WavWriter writer(&stream, 0, true);
    writer.WriteHeader(info);
    writer.WriteFrames(values.data(), static_cast<uint32_t>(values.size()), 0);
    writer.Finish();
    const auto* bytes = static_cast<const uint8_t*>(memory.getData()) + writer.GetDataPosition();
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const auto word = static_cast<uint32_t>(vyr::ConvertSampleTo24BitWord(values[i]));
        // The lowest byte of the word is dropped and the other three are laid out lowest first.
        // For 0.5 the upper bytes hold 0x400000, giving 00 00 40. The single-value conversion is
        // the reference here, so this test finds differences between the two paths, not errors
        // they share.
        const uint8_t expected[3] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                                     static_cast<uint8_t>(word >> 24)};
        ASSERT_EQ(std::memcmp(bytes + 3 * i, expected, 3), 0) << i << " " << values[i];
    }
}

TEST(WavWriter, OffsetWritesLandAfterTheValuesBefore)
{
    SampleInfo info(SampleInfo::FormatWav, 1, 200, 24, 44100.0f);
    std::vector<float> values(200, 0.25f);
    // Marks the first frame of the second write, so its place in the file can be recognised.
    values[100] = 0.5f;
    juce::MemoryOutputStream memory;
    vyr::DefaultOutputStream stream(&memory, false);
    WavWriter writer(&stream, 0, false);
    writer.WriteHeader(info);
    writer.WriteFrames(values.data(), 100, 0);
    // The last argument is an offset into the source, not the file: the same pointer is passed
    // again and values 100 to 199 are taken. In the file they are appended to what the first call
    // wrote.
    writer.WriteFrames(values.data(), 100, 100);
    writer.Finish();
    const auto* data = static_cast<const uint8_t*>(memory.getData());
    // Frame 100 fills bytes 300 to 302, and 302 holds its highest byte: 0x40 for 0.5. Byte 299 is
    // the highest byte of frame 99, 0x20 for 0.25. Together they pin the seam between the two
    // writes.
    EXPECT_EQ(data[writer.GetDataPosition() + 302], 0x40);
    EXPECT_EQ(data[writer.GetDataPosition() + 299], 0x20);
    const std::vector<uint8_t> bytes(data, data + memory.getDataSize());
    EXPECT_EQ(WavWriterFind(bytes, "data").size, 600u);
    // The size in the RIFF header leaves out the first 8 bytes, which are the id and the size
    // field itself.
    EXPECT_EQ(WavWriterU32(bytes, 4), bytes.size() - 8);
}

TEST(WavWriter, HeaderOfAPlainStereoSample)
{
    SampleInfo info(SampleInfo::FormatWav, 2, 10, 16, 44100.0f);
    const auto sample = WavWriterSample(info);
    const std::vector<uint8_t> bytes = WavWriterBytes(info, sample.get());
    std::vector<std::string> order;
    for (const auto& chunk : WavWriterChunks(bytes))
        order.push_back(chunk.first);
    EXPECT_EQ(order, (std::vector<std::string>{"fmt ", "inst", "smpl", "data"}));

    const WavWriterChunk fmt = WavWriterFind(bytes, "fmt ");
    // A fatal check, because the offsets below rely on this layout. For 16-bit stereo a frame
    // takes 4 bytes, so the byte rate is 44100 * 4 = 176400.
    ASSERT_EQ(fmt.size, 16u);
    EXPECT_EQ(WavWriterU16(bytes, fmt.payload), 1);
    EXPECT_EQ(WavWriterU16(bytes, fmt.payload + 2), 2);
    EXPECT_EQ(WavWriterU32(bytes, fmt.payload + 4), 44100u);
    EXPECT_EQ(WavWriterU32(bytes, fmt.payload + 8), 176400u);
    EXPECT_EQ(WavWriterU16(bytes, fmt.payload + 12), 4);
    EXPECT_EQ(WavWriterU16(bytes, fmt.payload + 14), 16);
    EXPECT_EQ(WavWriterFind(bytes, "inst").size, 7u);

    const WavWriterChunk smpl = WavWriterFind(bytes, "smpl");
    // 36 fixed bytes plus 40 bytes of sampler data; without a loop there is no 24-byte loop record
    // between them.
    ASSERT_EQ(smpl.size, 76u);
    EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 28), 0u);  // loops
    EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 32), 40u); // sampler data
    // Ten 32-bit words make up the 40 bytes. Words 6 and 7, the crossfade switch and its effective
    // length, are zero because this sample has no loop.
    const uint32_t samplerData[10] = {2, 0, 10, 0, 1, 1, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 36 + 4 * i), samplerData[i]) << i;

    // The first frame follows the guard frame: ramp value 1.0 then -1.0.
    const WavWriterChunk data = WavWriterFind(bytes, "data");
    // 10 frames of 4 bytes. The guard frames stay out of the file; with them it would be 52.
    EXPECT_EQ(data.size, 40u);
    // The bytes are read as unsigned, so the cast is needed to get negative values back.
    EXPECT_EQ(static_cast<int16_t>(WavWriterU16(bytes, data.payload)), 32767);
    EXPECT_EQ(static_cast<int16_t>(WavWriterU16(bytes, data.payload + 2)), -32767);
}

TEST(WavWriter, FormatChunkByDepthAndChannels)
{
    struct Case
    {
        uint32_t bits;
        uint32_t channels;
        uint32_t size;
        uint16_t tag;
        uint32_t mask;
    };
    // 24-bit files use the 40-byte extensible format even in stereo, with tag 0xFFFE. The others
    // keep the 16-byte form, tagged 3 for float and 1 for integer PCM. The speaker mask is filled
    // for two and six channels and stays 0 for three.
    const Case cases[] = {{24, 6, 40, 0xFFFE, 0x3F},
                          {24, 3, 40, 0xFFFE, 0},
                          {24, 2, 40, 0xFFFE, 0x3},
                          {32, 2, 16, 3, 0},
                          {8, 1, 16, 1, 0}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.bits << " bits, " << test.channels << " channels");
        const std::vector<uint8_t> bytes =
            WavWriterBytes(SampleInfo(SampleInfo::FormatWav, test.channels, 4, test.bits, 44100.0f), nullptr);
        const WavWriterChunk fmt = WavWriterFind(bytes, "fmt ");
        ASSERT_EQ(fmt.size, test.size);
        EXPECT_EQ(WavWriterU16(bytes, fmt.payload), test.tag);
        // Only the long form has these fields. The 22 counts the bytes after the extension's own
        // size field: 40 - 18. The final 1 begins the subformat id and means integer PCM.
        if (test.size == 40)
        {
            EXPECT_EQ(WavWriterU16(bytes, fmt.payload + 16), 22);
            EXPECT_EQ(WavWriterU16(bytes, fmt.payload + 18), test.bits);
            EXPECT_EQ(WavWriterU32(bytes, fmt.payload + 20), test.mask);
            EXPECT_EQ(WavWriterU32(bytes, fmt.payload + 24), 1u);
        }
    }
}

TEST(WavWriter, LoopTuningAndTempoChunks)
{
    SampleInfo info(SampleInfo::FormatWav, 1, 2000, 16, 48000.0f);
    info.fineTune = -5;
    info.tempo = 120.0f;
    info.bars = 2;
    info.beats = 1;
    info.beatsPerBar = 3;
    info.beatUnit = 4;
    info.playbackOptions.loopEnabled = true;
    info.playbackOptions.loop = vyr::SampleLoop(vyr::SampleLoop::OneShot, 100, 1000);
    info.playbackOptions.loop.crossfadeEnabled = true;
    // Longer than the 100 frames that lie before the loop start. The file is expected to hold 100
    // as the effective length instead of 500.
    info.playbackOptions.loop.crossfadeLength = 500;
    const std::vector<uint8_t> bytes = WavWriterBytes(info, nullptr);

    // -5 as a signed byte.
    EXPECT_EQ(bytes[WavWriterFind(bytes, "inst").payload + 1], 0xFB);
    const WavWriterChunk smpl = WavWriterFind(bytes, "smpl");
    // 36 fixed bytes, one 24-byte loop record and 40 bytes of sampler data, which therefore starts
    // at offset 60 instead of 36.
    ASSERT_EQ(smpl.size, 100u);
    // The sample period in whole nanoseconds: 1000000000 / 48000 is 20833.3, and the fraction is
    // dropped.
    EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 8), 20833u);
    EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 16), 0xFFFFFFFBu);
    EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 28), 1u);
    EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 40), 34u);
    EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 44), 100u);
    // The loop covers frames 100 to 999. The file names the last frame played, while SampleLoop's
    // end is one past it.
    EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 48), 999u);
    EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 60 + 24), 1u);   // crossfade on
    EXPECT_EQ(WavWriterU32(bytes, smpl.payload + 60 + 28), 100u); // effective length

    const WavWriterChunk acid = WavWriterFind(bytes, "acid");
    ASSERT_EQ(acid.size, 24u);
    EXPECT_EQ(WavWriterU32(bytes, acid.payload), 3u);
    // The length in beats: 2 bars of 3 beats and 1 more make 7.
    EXPECT_EQ(WavWriterU32(bytes, acid.payload + 12), 7u);
    // The beat unit comes before the beats per bar, so a 3/4 measure is stored as 4, then 3.
    EXPECT_EQ(WavWriterU16(bytes, acid.payload + 16), 4);
    EXPECT_EQ(WavWriterU16(bytes, acid.payload + 18), 3);
    float tempo = 0.0f;
    std::memcpy(&tempo, bytes.data() + acid.payload + 20, 4);
    EXPECT_FLOAT_EQ(tempo, 120.0f);

    // A root key above MIDI's highest, 127, clears the flag with value 2, and the flags go from 3
    // to 1.
    info.rootKey = 200;
    const std::vector<uint8_t> highRoot = WavWriterBytes(info, nullptr);
    EXPECT_EQ(WavWriterU32(highRoot, WavWriterFind(highRoot, "acid").payload), 1u);
}

TEST(WavWriter, AnalysisChunksKeepTheirOrder)
{
    SampleInfo info(SampleInfo::FormatWav, 1, 4, 16, 44100.0f);
    info.lupexFirst = true;
    // Three bytes are an odd length, so the next chunk is found only if the writer adds the
    // padding byte.
    info.lupexChunk = {1, 2, 3};
    info.zaviChunk = {4, 5, 6, 7};
    auto order = [](const std::vector<uint8_t>& bytes)
    {
        std::vector<std::string> ids;
        for (const auto& chunk : WavWriterChunks(bytes))
            ids.push_back(chunk.first);
        return ids;
    };
    EXPECT_EQ(order(WavWriterBytes(info, nullptr)),
              (std::vector<std::string>{"fmt ", "inst", "smpl", "Lupx", "Zavi", "data"}));
    // An empty chunk is left out entirely, even though lupexFirst is still set.
    info.lupexChunk.clear();
    EXPECT_EQ(order(WavWriterBytes(info, nullptr)),
              (std::vector<std::string>{"fmt ", "inst", "smpl", "Zavi", "data"}));

    // Read back, the zavi bytes come through unchanged.
    info.lupexFirst = false;
    const auto sample = WavWriterSample(info);
    const SampleInfo read = vyr::test::ReadDescription(WavWriterBytes(info, sample.get()));
    EXPECT_EQ(read.zaviChunk, (std::vector<uint8_t>{4, 5, 6, 7}));

    juce::MemoryOutputStream memory;
    vyr::DefaultOutputStream stream(&memory, false);
    WavWriter writer(&stream, 0, true);
    writer.WriteHeader(info);
    // WriteHeader skips empty analysis data without complaint, but asking for the chunk directly
    // with no bytes is an error.
    EXPECT_THROW(writer.WriteLupexChunk({}), vyr::SampleException);
}

TEST(WavWriter, FactoryRefusesUnknownFormatsAndNullStreams)
{
    juce::MemoryOutputStream memory;
    vyr::DefaultOutputStream stream(&memory, false);
    const std::unique_ptr<SampleWriter> wav(SampleWriter::Create(&stream, 0, SampleFileFormat::Wav));
    // The cast of a null pointer is null as well, so this covers both a refused format and a
    // writer of the wrong type.
    EXPECT_NE(dynamic_cast<WavWriter*>(wav.get()), nullptr);
    // A value without a writer yields null, not an exception, so callers have to check the result.
    EXPECT_EQ(SampleWriter::Create(&stream, 0, static_cast<SampleFileFormat>(2)), nullptr);
    EXPECT_EQ(SampleWriter::Create(nullptr, 0, SampleFileFormat::Wav), nullptr);
}

TEST(WavWriter, FailedSaveKeepsTheOldFileAndLeavesNothingBeside)
{
    vyr::test::ScratchFolder folder;
    const juce::File target(folder.File("keep.wav"));
    // Three bytes that are no sample file, so their size alone tells whether the target was
    // touched.
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    target.replaceWithData(old.data(), old.size());

    SampleInfo info(SampleInfo::FormatWav, 1, 50, 16, 44100.0f);
    const auto sample = WavWriterSample(info);
    // No writer for this format: nothing may reach the old file.
    EXPECT_FALSE(vyr::SaveSampleFile(target, *sample, static_cast<SampleFileFormat>(7)));
    juce::MemoryBlock kept;
    target.loadFileAsData(kept);
    EXPECT_EQ(kept.getSize(), 3u);
    // Hidden files count too: the file written aside must be gone.
    EXPECT_EQ(juce::File(folder.Get()).getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);

    // A folder where the file should go cannot be replaced.
    const juce::File folderTarget(folder.File("sub.wav"));
    folderTarget.createDirectory();
    EXPECT_FALSE(vyr::SaveSampleFile(folderTarget, *sample, SampleFileFormat::Wav));
    EXPECT_TRUE(folderTarget.isDirectory());

    // A good save replaces the old file whole.
    ASSERT_TRUE(vyr::SaveSampleFile(target, *sample, SampleFileFormat::Wav));
    // Parsing the bytes shows that the result is a complete WAV file with the new sample's 50
    // frames, with nothing left of the three old bytes.
    EXPECT_EQ(vyr::test::ReadDescription(
                  [&]
                  {
                      juce::MemoryBlock block;
                      target.loadFileAsData(block);
                      const auto* begin = static_cast<const uint8_t*>(block.getData());
                      return std::vector<uint8_t>(begin, begin + block.getSize());
                  }())
                  .frames,
              50u);
}

TEST(WavWriter, FailingStreamIsReported)
{
    /** Accepts the first bytes, then refuses every write: a full disk. */
    class WavWriterFullStream final : public vyr::OutputStream
    {
      public:
        void Flush() override {}
        // Seeking succeeds for any position and moves where the next write counts from. A writer
        // that goes back to complete its header can thus have writes accepted again after a
        // refusal, so the earlier failure has to be remembered.
        bool Seek(uint64_t position) override
        {
            position_ = static_cast<int64_t>(position);
            return true;
        }
        int64_t GetPosition() override { return position_; }
        bool Write(const void*, int size) override
        {
            // A write that would pass byte 64 is refused whole and leaves the position as it was.
            if (position_ + size > 64)
                return false;
            position_ += size;
            return true;
        }

      private:
        int64_t position_ = 0;
    };
    WavWriterFullStream stream;
    // 100 stereo frames of 3 bytes per value need 600 data bytes, far more than the stream takes.
    SampleInfo info(SampleInfo::FormatWav, 2, 100, 24, 44100.0f);
    const auto sample = WavWriterSample(info);
    WavWriter writer(&stream, 0, true);
    vyr::WriteSampleFile(writer, *sample);
    writer.Finish();
    // Checked after Finish, so the failure must still be reported at the end and not only by the
    // write that met it.
    EXPECT_FALSE(writer.IsGood());
}
