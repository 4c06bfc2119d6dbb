// The AIFF writer: the factory's format 1, the chunk layout for each depth, loop and musical length, the rate
// as an 80-bit value, the signed 8-bit data with its pad byte, and files that read back through libsndfile
// and the chunk walk with the description they were written from.
#include "Vyr/Samples/Writers/AiffWriter.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::AiffWriter;
using vyr::MemorySample;
using vyr::MemorySampleImpl;
using vyr::SampleFileFormat;
using vyr::SampleInfo;
using vyr::SampleLoop;
using vyr::SampleWriter;

// A chunk as the walk finds it. The default value, with an empty id and size 0, stands for a chunk
// that is not in the file.
struct AiffChunk
{
    std::string id;
    std::size_t offset = 0; // of the payload
    uint32_t size = 0;
};

// AIFF stores numbers with the high byte first. The caller must make sure that four bytes exist
// from at on, since no bounds are checked.
uint32_t AiffU32(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

uint16_t AiffU16(const std::vector<uint8_t>& b, std::size_t at)
{
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// Starts at 12, past "FORM", the size and the form type of four bytes each. A chunk's size leaves
// out its 8-byte header and its pad byte, so both are added to reach the next one: a size of 11
// moves on by 8 + 11 + 1 = 20.
std::vector<AiffChunk> AiffChunks(const std::vector<uint8_t>& bytes)
{
    std::vector<AiffChunk> chunks;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        AiffChunk chunk{std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4),
                        at + 8, AiffU32(bytes, at + 4)};
        chunks.push_back(chunk);
        at += 8 + chunk.size + (chunk.size & 1u);
    }
    return chunks;
}

// Returns the first match. A missing chunk has offset 0, so reading through it would land in the
// file header; callers check size or id where absence matters.
AiffChunk AiffFind(const std::vector<uint8_t>& bytes, const std::string& id)
{
    for (const AiffChunk& chunk : AiffChunks(bytes))
        if (chunk.id == id)
            return chunk;
    return {};
}

// Builds a sample with a repeatable pattern. The buffer has one frame before the first and two
// after the last, hence frames + 3; the pattern fills just the real frames and calloc leaves the
// others at zero. For 2 channels and 100 frames that is 206 values with the pattern in 2 to 201.
// Depths other than 16 bits are held as floats.
std::unique_ptr<MemorySample> AiffSample(const SampleInfo& info)
{
    const uint32_t values = info.channels * (info.frames + 3);
    if (info.bitsPerSample == 16)
    {
        auto* data = static_cast<short*>(std::calloc(values, sizeof(short)));
        // The unsigned subtraction may wrap, and the cast to short brings the negative value back:
        // i = 1 gives 977 - 15000 = -14023. The values stay within -15000 to 14999.
        for (uint32_t i = info.channels; i < info.channels * (info.frames + 1); ++i)
            data[i] = static_cast<short>((i * 977) % 30000 - 15000);
        return std::make_unique<MemorySampleImpl<short>>(info, data);
    }
    auto* data = static_cast<float*>(std::calloc(values, sizeof(float)));
    // Spans -1.0 to 0.999, inside full scale: i = 2 gives 1.954 - 1 = 0.954.
    for (uint32_t i = info.channels; i < info.channels * (info.frames + 1); ++i)
        data[i] = static_cast<float>((i * 977) % 2000) / 1000.0f - 1.0f;
    return std::make_unique<MemorySampleImpl<float>>(info, data);
}

// Writes the sample through the factory's AIFF writer and returns the file's bytes. Finish has to
// follow the data, and the state is checked after it so that a failure while finishing counts too.
std::vector<uint8_t> AiffBytes(const MemorySample& sample)
{
    juce::MemoryOutputStream memory;
    {
        vyr::DefaultOutputStream stream(&memory, false);
        const std::unique_ptr<SampleWriter> writer(SampleWriter::Create(&stream, 0, SampleFileFormat::Aiff));
        EXPECT_NE(writer, nullptr);
        vyr::WriteSampleFile(*writer, sample);
        writer->Finish();
        EXPECT_TRUE(writer->IsGood());
    }
    const auto* begin = static_cast<const uint8_t*>(memory.getData());
    return std::vector<uint8_t>(begin, begin + memory.getDataSize());
}

std::vector<std::string> AiffOrder(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> ids;
    for (const AiffChunk& chunk : AiffChunks(bytes))
        ids.push_back(chunk.id);
    return ids;
}

TEST(AiffWriter, RatesAsEightyBitValues)
{
    // The values are a 16-bit sign and exponent with bias 16383, then a 64-bit mantissa with an
    // explicit leading one. 16384 is 2 to the 14th, so the exponent is 16383 + 14 = 0x400D and the
    // mantissa is its top bit alone. Zero has no leading one and is written as ten zero bytes.
    const struct
    {
        double rate;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {44100.0, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {48000.0, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {16384.0, {0x40, 0x0D, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        const auto bytes = AiffWriter::ExtendedRate(c.rate);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.bytes) << c.rate;
    }
    // A rate that is not a number is refused by WriteHeader; the constructor takes no description
    // and cannot tell.
    SampleInfo broken(SampleInfo::FormatAiff, 1, 10, 16, std::numeric_limits<float>::quiet_NaN());
    juce::MemoryOutputStream memory;
    vyr::DefaultOutputStream stream(&memory, false);
    AiffWriter writer(&stream, 0);
    EXPECT_THROW(writer.WriteHeader(broken), vyr::SampleException);
}

TEST(AiffWriter, TheInstrumentGainIsWholeDecibelsAndZeroWithoutAUsableFactor)
{
    // The factor becomes 20 * log10(gain), rounded: 0.5 gives -6.02 and so -6, and 1e30 gives 600.
    // Zero, negative, infinite and NaN factors have no usable logarithm and must fall back to 0
    // dB.
    const struct
    {
        float gain;
        int16_t decibels;
    } cases[] = {{1.0f, 0},
                 {0.5f, -6},
                 {10.0f, 20},
                 {1e30f, 600},
                 {0.0f, 0},
                 {-2.0f, 0},
                 {std::numeric_limits<float>::infinity(), 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases)
    {
        SampleInfo info(SampleInfo::FormatAiff, 1, 10, 16, 44100.0f);
        info.gain = c.gain;
        const std::vector<uint8_t> bytes = AiffBytes(*AiffSample(info));
        const AiffChunk inst = AiffFind(bytes, "INST");
        // The gain follows six one-byte fields of the chunk. It is signed, so -6 is stored as
        // 0xFFFA and needs the cast before the comparison.
        EXPECT_EQ(static_cast<int16_t>(AiffU16(bytes, inst.offset + 6)), c.decibels) << c.gain;
    }
}

TEST(AiffWriter, ChunkLayoutByDepthLoopAndMusicalLength)
{
    SampleInfo plain(SampleInfo::FormatAiff, 2, 100, 16, 44100.0f);
    const std::vector<uint8_t> bytes = AiffBytes(*AiffSample(plain));
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "AIFF");
    EXPECT_EQ(AiffOrder(bytes), (std::vector<std::string>{"COMM", "INST", "APPL", "SSND"}));
    // Channels 2, frames 4, depth 2 and the 80-bit rate 10 make 18 bytes.
    EXPECT_EQ(AiffFind(bytes, "COMM").size, 18u);
    EXPECT_EQ(AiffFind(bytes, "APPL").size, 44u);
    const AiffChunk inst = AiffFind(bytes, "INST");
    EXPECT_EQ(AiffU16(bytes, inst.offset + 6), 0u) << "gain 1 is 0 dB";
    EXPECT_EQ(AiffU16(bytes, inst.offset + 8), 0u) << "no loop: play mode 0";
    EXPECT_EQ(AiffU16(bytes, inst.offset + 10), 0u);
    // The 8 bytes are the offset and block size fields ahead of the data; 100 frames of two 16-bit
    // channels take 400.
    EXPECT_EQ(AiffFind(bytes, "SSND").size, 8u + 400u);
    // The FORM size counts what follows it, so it leaves out its own 4 bytes and the 4 of "FORM".
    EXPECT_EQ(AiffU32(bytes, 4), bytes.size() - 8);

    // A depth of 32 bits is written as float, which needs the AIFC form with a compression type in
    // COMM.
    SampleInfo floats(SampleInfo::FormatAiff, 1, 50, 32, 48000.0f);
    const std::vector<uint8_t> aifc = AiffBytes(*AiffSample(floats));
    EXPECT_EQ(std::string(aifc.begin() + 8, aifc.begin() + 12), "AIFC");
    const AiffChunk comm = AiffFind(aifc, "COMM");
    // The 18 plain bytes, 4 for the type, a length byte, 14 letters and a pad byte: 18 + 4 + 1 +
    // 14 + 1 = 38. The length byte and the name are 15 bytes together, hence the pad at offset 37.
    ASSERT_EQ(comm.size, 38u);
    EXPECT_EQ(std::string(aifc.begin() + static_cast<std::ptrdiff_t>(comm.offset) + 18,
                          aifc.begin() + static_cast<std::ptrdiff_t>(comm.offset) + 22),
              "fl32");
    EXPECT_EQ(aifc[comm.offset + 22], 14);
    EXPECT_EQ(std::string(aifc.begin() + static_cast<std::ptrdiff_t>(comm.offset) + 23,
                          aifc.begin() + static_cast<std::ptrdiff_t>(comm.offset) + 37),
              "not compressed");
    EXPECT_EQ(aifc[comm.offset + 37], 0);

    for (const auto& [type, mode] : {std::pair{SampleLoop::Forward, 1}, std::pair{SampleLoop::Alternate, 2}})
    {
        SampleInfo looped(SampleInfo::FormatAiff, 1, 300, 24, 44100.0f);
        looped.playbackOptions.loopEnabled = true;
        looped.playbackOptions.loop = SampleLoop(type, 100, 200);
        const std::vector<uint8_t> file = AiffBytes(*AiffSample(looped));
        const AiffChunk mark = AiffFind(file, "MARK");
        // A 2-byte count, 26 bytes for the first marker and 24 for the second. The markers differ
        // in length, so the second cannot be found by doubling the first.
        ASSERT_EQ(mark.size, 52u);
        EXPECT_EQ(AiffU16(file, mark.offset), 2u);
        EXPECT_EQ(AiffU32(file, mark.offset + 4), 100u);
        // The second marker starts at 2 + 26 = 28 and its position follows a 2-byte id, at 30.
        EXPECT_EQ(AiffU32(file, mark.offset + 2 + 26 + 2), 200u);
        const AiffChunk instrument = AiffFind(file, "INST");
        EXPECT_EQ(AiffU16(file, instrument.offset + 8), mode);
        // The instrument names the loop's ends by marker id, 1 and 2, not by frame.
        EXPECT_EQ(AiffU16(file, instrument.offset + 10), 1u);
        EXPECT_EQ(AiffU16(file, instrument.offset + 12), 2u);
    }

    SampleInfo sliced(SampleInfo::FormatAiff, 1, 1000, 16, 44100.0f);
    // Two bars and one beat in 3/4 time, which makes the 2 * 3 + 1 = 7 beats expected in "basc"
    // below.
    sliced.SetMusicalLength(2, 1, 3, 4);
    sliced.markers = {0, 200, 400, 600, 800};
    // The "trns" chunk carries a creation time, so it is fixed to get a known value. The setting
    // is static and would outlast this test, hence the -1 straight after the file is built.
    AiffWriter::SetCreationTimeForTesting(1234567);
    const std::vector<uint8_t> loopFile = AiffBytes(*AiffSample(sliced));
    AiffWriter::SetCreationTimeForTesting(-1);
    const AiffChunk basc = AiffFind(loopFile, "basc");
    ASSERT_EQ(basc.size, 84u);
    EXPECT_EQ(AiffU32(loopFile, basc.offset + 4), 7u);
    EXPECT_EQ(AiffU16(loopFile, basc.offset + 12), 3u);
    EXPECT_EQ(AiffU16(loopFile, basc.offset + 14), 4u);
    const AiffChunk trns = AiffFind(loopFile, "trns");
    ASSERT_EQ(trns.size, 196u);
    EXPECT_EQ(AiffU32(loopFile, trns.offset + 8), 1234567u);
    EXPECT_EQ(AiffU32(loopFile, trns.offset + 72), 5u);
    // Marker entries start at 76 and take 24 bytes, with the position 4 bytes in. The third one is
    // read at 76 + 48 + 4 = 128 and holds 400.
    EXPECT_EQ(AiffU32(loopFile, trns.offset + 76 + 24 * 2 + 4), 400u);

    // Markers without a musical length must not bring in either of the two loop chunks.
    SampleInfo markersOnly(SampleInfo::FormatAiff, 1, 1000, 16, 44100.0f);
    markersOnly.markers = {0, 500};
    const std::vector<uint8_t> noLength = AiffBytes(*AiffSample(markersOnly));
    EXPECT_EQ(AiffFind(noLength, "basc").id, "");
    EXPECT_EQ(AiffFind(noLength, "trns").id, "");
}

TEST(AiffWriter, EightBitDataIsSignedAndPadded)
{
    SampleInfo info(SampleInfo::FormatAiff, 1, 3, 8, 22050.0f);
    // Six values for three frames: data[0] is the frame before the first, so the sample starts at
    // data[1].
    auto* data = static_cast<float*>(std::calloc(6, sizeof(float)));
    data[1] = -1.0f;
    data[2] = 1.0f;
    data[3] = 0.0f;
    const MemorySampleImpl<float> sample(info, data);
    const std::vector<uint8_t> bytes = AiffBytes(sample);
    const AiffChunk ssnd = AiffFind(bytes, "SSND");
    // The size is 8 + 3 = 11 and does not count the pad byte, though the file does contain it.
    ASSERT_EQ(ssnd.size, 11u);
    // -1.0 becomes -127 and 1.0 becomes 127, so the scale is symmetric and -128 is not reached by
    // full scale. Zero is 0x00 because the bytes are signed, unlike 8-bit WAV data.
    EXPECT_EQ(bytes[ssnd.offset + 8], 0x81);
    EXPECT_EQ(bytes[ssnd.offset + 9], 0x7F);
    EXPECT_EQ(bytes[ssnd.offset + 10], 0x00);
    EXPECT_EQ(bytes[ssnd.offset + 11], 0x00) << "the pad byte";
    EXPECT_EQ(bytes.size(), ssnd.offset + 12);
}

TEST(AiffWriter, TwentyFourBitRunsAreBigEndianWordsOfEachValue)
{
    const uint32_t frames = 1001;
    SampleInfo info(SampleInfo::FormatAiff, 1, frames, 24, 44100.0f);
    auto* data = static_cast<float*>(std::calloc(frames + 3, sizeof(float)));
    // The factor 1.1 pushes the peaks beyond full scale, so values that need limiting are covered
    // too.
    for (uint32_t i = 0; i < frames; ++i)
        data[i + 1] = std::sin(0.37f * static_cast<float>(i)) * 1.1f;
    // Frames 4 and 5, given the one frame that precedes the first. Values that are not finite have
    // to match the single-value conversion as well.
    data[5] = std::numeric_limits<float>::quiet_NaN();
    data[6] = -std::numeric_limits<float>::infinity();
    const MemorySampleImpl<float> sample(info, data);
    const std::vector<uint8_t> bytes = AiffBytes(sample);
    const AiffChunk ssnd = AiffFind(bytes, "SSND");
    ASSERT_EQ(ssnd.size, 8u + 3u * frames);
    for (uint32_t i = 0; i < frames; ++i)
    {
        // The 24 bits sit in the upper three bytes of the word, which is why the shifts are 24, 16
        // and 8 and the lowest byte is not compared.
        const auto word = static_cast<uint32_t>(vyr::ConvertSampleTo24BitWord(data[i + 1]));
        const std::size_t at = ssnd.offset + 8 + 3 * std::size_t{i};
        ASSERT_EQ(bytes[at], static_cast<uint8_t>(word >> 24)) << i;
        ASSERT_EQ(bytes[at + 1], static_cast<uint8_t>(word >> 16)) << i;
        ASSERT_EQ(bytes[at + 2], static_cast<uint8_t>(word >> 8)) << i;
    }
}

TEST(AiffWriter, FilesReadBackWithTheirDescription)
{
    // Runs the whole trip at each depth; 16 bits starts from short data and the others from
    // floats.
    for (const uint32_t bits : {8u, 16u, 24u, 32u})
    {
        SampleInfo info(SampleInfo::FormatAiff, 2, 777, bits, 48000.0f);
        info.rootKey = 50;
        info.lowKey = 30;
        info.highKey = 90;
        info.fineTune = -7;
        info.playbackOptions.loopEnabled = true;
        info.playbackOptions.loop = SampleLoop(SampleLoop::Forward, 10, 700);
        info.playbackOptions.start = 5;
        info.SetMusicalLength(1, 0, 4, 4);
        info.markers = {0, 300};
        // An odd length of three bytes, so a pad byte that slipped into the data would make the
        // vectors differ.
        info.zaviChunk = {1, 2, 3};
        const auto sample = AiffSample(info);
        const std::vector<uint8_t> bytes = AiffBytes(*sample);
        std::unique_ptr<vyr::SampleReader> reader(
            vyr::SampleReader::Create(vyr::Path("a.aif"), vyr::test::MemoryStream(bytes).release(), 0, true));
        ASSERT_NE(reader, nullptr) << bits;
        const SampleInfo back = reader->ReadInfo();
        EXPECT_EQ(back.format, SampleInfo::FormatAiff) << bits;
        EXPECT_EQ(back.channels, 2u) << bits;
        EXPECT_EQ(back.frames, 777u) << bits;
        EXPECT_EQ(back.sampleRate, 48000.0f) << bits;
        EXPECT_EQ(back.rootKey, 50) << bits;
        EXPECT_EQ(back.lowKey, 30) << bits;
        EXPECT_EQ(back.highKey, 90) << bits;
        EXPECT_TRUE(back.playbackOptions.loopEnabled) << bits;
        EXPECT_EQ(back.playbackOptions.loop.start, 10u) << bits;
        EXPECT_EQ(back.playbackOptions.loop.end, 700u) << bits;
        EXPECT_EQ(back.playbackOptions.start, 5u) << bits;
        EXPECT_EQ(back.beatsPerBar, 4u) << bits;
        EXPECT_EQ(back.markers, info.markers) << bits;
        EXPECT_EQ(back.zaviChunk, info.zaviChunk) << bits;
        // Uses the reader that has already delivered its description, so ReadInfo must not spoil
        // the later load.
        std::unique_ptr<MemorySample> loaded(reader->LoadIntoMemory());
        float original = 0.0f;
        float read = 0.0f;
        sample->GetValue(400, 1, original);
        loaded->GetValue(400, 1, read);
        // One 8-bit step is 1/127, about 0.008, so that depth needs the wider tolerance; a 16-bit
        // step is about 0.00003.
        EXPECT_NEAR(read, original, bits == 8 ? 0.01f : 1e-4f) << bits;
    }
}
} // namespace
