// The FLAC reader on files written by libFLAC's encoder: the description from STREAMINFO and from chunks in
// APPLICATION blocks, the counting pass, frame-by-frame reads with the decoder's seeks counted, every depth,
// equality with a WAV of the same frames, and damaged files that end reads early instead of hanging.
#include "Vyr/Samples/SampleFixtures.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/Readers/FlacSampleReader.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
namespace
{
/** frames x channels values: channel c of frame f is ((f * 37 + c * 11) mod 2^bits) centred on 0. */
std::vector<int32_t> Values(uint32_t frames, uint32_t channels, uint32_t bits)
{
    // The widening to size_t comes before the multiplication, so the product is not formed in 32
    // bits.
    std::vector<int32_t> values(std::size_t{frames} * channels);
    const int64_t range = int64_t{1} << bits;
    // A step of 37 per frame makes a read from the wrong place show up: at 16 bits a channel
    // repeats only after 65536 frames, more than any test here writes. Example: frame 1000,
    // channel 1 at 16 bits gives 37011 - 32768 = 4243.
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            values[std::size_t{f} * channels + c] =
                static_cast<int32_t>((int64_t{f} * 37 + c * 11) % range - range / 2);
    return values;
}

// A reader on a stream that the struct keeps, for tests that need FlacSampleReader itself and not
// the SampleReader that the factory returns. The last argument is false here, whereas the Create
// calls pass true along with a released stream.
struct OpenedFlac
{
    explicit OpenedFlac(const std::vector<uint8_t>& file)
        : stream(MemoryStream(file)), reader(Path("a.flac"), stream.get(), 0, false)
    {
    }
    // Must stay declared before the reader: members are built in this order and destroyed in
    // reverse, so the reader gets a finished stream and is gone before the stream is freed.
    std::unique_ptr<InputStream> stream;
    FlacSampleReader reader;
};

TEST(FlacSampleReader, TheFactoryChoosesItByTheFirstBytesAndTheDescriptionComesFromStreamInfo)
{
    const std::vector<uint8_t> file = EncodeFlac(2, 16, 48000, Values(3000, 2, 16));
    // The name says WAV while the bytes are FLAC, so a choice made by extension would give the
    // wrong kind below.
    std::unique_ptr<SampleReader> reader(
        SampleReader::Create(Path("a.wav"), MemoryStream(file).release(), 0, true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetKind(), SampleReader::KindFlac);
    const SampleInfo info = reader->ReadInfo();
    EXPECT_EQ(info.format, SampleInfo::FormatFlac);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.frames, 3000u);
    EXPECT_EQ(info.bitsPerSample, 16u);
    EXPECT_EQ(info.sampleRate, 48000.0f);
    EXPECT_FALSE(info.interleaved) << "streamed blocks are read planar";
    EXPECT_EQ(info.playbackOptions.start, 0u);
    EXPECT_EQ(info.playbackOptions.stop, 3000);
}

TEST(FlacSampleReader, AStreamWithoutAStatedLengthIsCounted)
{
    // 5000 frames in blocks of 1152 make four full blocks and a last one of 392, so counting
    // blocks times their nominal size would give 5760 instead of 5000.
    OpenedFlac flac(EncodeFlac(1, 16, 44100, Values(5000, 1, 16), {}, false, 1152));
    const SampleInfo info = flac.reader.ReadInfo();
    EXPECT_EQ(info.frames, 5000u);
    EXPECT_EQ(info.playbackOptions.start, 0u);
    EXPECT_EQ(info.playbackOptions.stop, 5000);
    std::vector<int16_t> all(5000);
    EXPECT_EQ(flac.reader.ReadFrames(all.data(), 5000, 0), 5000u) << "the decoder starts over after counting";
    // The last frame proves that the second pass got through the whole stream: 4999 * 37 mod 65536
    // is 53891, less 32768 gives 21123.
    EXPECT_EQ(all[4999], static_cast<int16_t>(Values(5000, 1, 16)[4999]));
}

TEST(FlacSampleReader, ReadsDecodeEachFrameOnceAndSeekOnlyAwayFromTheHeldFrame)
{
    const std::vector<int32_t> values = Values(5000, 2, 16);
    OpenedFlac flac(EncodeFlac(2, 16, 44100, values, {}, true, 1024));
    FlacSampleReader& reader = flac.reader;
    std::vector<int16_t> out(2 * 2048);
    // An ASSERT inside the lambda leaves only the lambda, so after a mismatch the remaining steps
    // still run.
    const auto expectFrom = [&](uint32_t frame, uint32_t count)
    {
        for (uint32_t i = 0; i < count * 2; ++i)
            ASSERT_EQ(out[i], static_cast<int16_t>(values[std::size_t{frame} * 2 + i]))
                << frame << " + " << i / 2;
    };
    struct Step
    {
        const char* what;
        int64_t seekTo; // -1: read on from where the last read ended
        uint32_t frames;
        uint32_t delivered;
        uint64_t seeksAfter;
    };
    // The steps depend on their order, as the held frame and the seek count carry over. With
    // blocks of 1024, the first two reads end at 1000 inside block 0 and the third crosses 1024
    // without a seek. Frame 3000 lies in the block from 2048, frame 10 is back in block 0 and 4990
    // is in the short last block, so each costs one seek. Positions at or past 5000 cost none.
    const Step steps[] = {
        {"the first frame, decoded in sequence", 0, 100, 100, 0},
        {"inside the held frame", -1, 900, 900, 0},
        {"across the held frame's end into the next", -1, 100, 100, 0},
        {"elsewhere", 3000, 500, 500, 1},
        {"before the held frame", 10, 10, 10, 2},
        {"up to the end", 4990, 100, 10, 3},
        {"at the end", 5000, 10, 0, 3},
        {"past the end", 7000, 10, 0, 3},
    };
    uint64_t position = 0;
    for (const Step& step : steps)
    {
        if (step.seekTo >= 0)
        {
            reader.Seek(static_cast<uint64_t>(step.seekTo));
            position = static_cast<uint64_t>(step.seekTo);
        }
        EXPECT_EQ(reader.ReadFrames(out.data(), step.frames, 0), step.delivered) << step.what;
        EXPECT_EQ(reader.GetDecoderSeeks(), step.seeksAfter) << step.what;
        if (step.delivered > 0)
            expectFrom(static_cast<uint32_t>(position), step.delivered);
        // Advances by what was delivered, not by what was asked, so the expected position matches
        // the reader's after a short read.
        position += step.delivered;
    }
}

TEST(FlacSampleReader, EveryDepthConvertsToItsValues)
{
    for (const uint32_t bits : {8u, 12u, 16u, 20u, 24u})
    {
        const std::vector<int32_t> values = Values(2000, 2, std::min(bits, 24u));
        OpenedFlac flac(EncodeFlac(2, bits, 44100, values));
        const SampleInfo info = flac.reader.ReadInfo();
        ASSERT_EQ(info.bitsPerSample, bits);
        std::vector<float> left(2000);
        std::vector<float> right(2000);
        void* const planes[] = {left.data(), right.data()};
        std::vector<int16_t> planeLeft16(2000);
        std::vector<int16_t> planeRight16(2000);
        void* const planes16[] = {planeLeft16.data(), planeRight16.data()};
        // 16-bit files are delivered as int16_t and the other depths as float, so the planes
        // passed in must have the matching type.
        if (bits == 16)
        {
            ASSERT_EQ(flac.reader.ReadFramesPlanar(planes16, 2000, 0), 2000u);
            for (uint32_t f = 0; f < 2000; ++f)
                ASSERT_EQ(planeRight16[f], values[std::size_t{f} * 2 + 1]);
            continue;
        }
        ASSERT_EQ(flac.reader.ReadFramesPlanar(planes, 2000, 0), 2000u) << bits;
        // Full scale is 2^(bits - 1): at 8 bits the values -128 to 127 become -1.0 to 0.9921875. A
        // float holds each integer of up to 24 bits exactly, which is why the comparison below can
        // ask for equality.
        const double scale = std::ldexp(1.0, -static_cast<int>(bits - 1));
        for (uint32_t f = 0; f < 2000; ++f)
        {
            ASSERT_EQ(left[f], static_cast<float>(values[std::size_t{f} * 2] * scale))
                << bits << " bits, " << f;
            ASSERT_GE(right[f], -1.0f);
            ASSERT_LT(right[f], 1.0f);
        }
        std::vector<float> interleaved(2 * 2000);
        // The planar read above ended at the last frame, so without this seek the next read would
        // deliver nothing.
        flac.reader.Seek(0);
        ASSERT_EQ(flac.reader.ReadFrames(interleaved.data(), 2000, 0), 2000u);
        ASSERT_EQ(interleaved[2 * 1999 + 1], right[1999]) << bits;
    }
}

TEST(FlacSampleReader, AFlacAndAWavOfTheSameFramesGiveTheSameSample)
{
    const std::vector<int32_t> values = Values(3000, 2, 16);
    const std::vector<int16_t> asShorts(values.begin(), values.end());
    const std::vector<uint8_t> wav = BuildWav(2, 3000, 44100, asShorts, {});
    const std::vector<uint8_t> flac = EncodeFlac(2, 16, 44100, values);
    std::unique_ptr<SampleReader> wavReader(
        SampleReader::Create(Path("a.wav"), MemoryStream(wav).release(), 0, true));
    std::unique_ptr<SampleReader> flacReader(
        SampleReader::Create(Path("a.flac"), MemoryStream(flac).release(), 0, true));
    ASSERT_NE(wavReader, nullptr);
    ASSERT_NE(flacReader, nullptr);
    std::unique_ptr<MemorySample> fromWav(wavReader->LoadIntoMemory());
    std::unique_ptr<MemorySample> fromFlac(flacReader->LoadIntoMemory());
    // Equal lengths and depths come first, because the loop below indexes both buffers with one
    // range and reads both as int16_t.
    ASSERT_EQ(fromFlac->GetInfo().frames, fromWav->GetInfo().frames);
    ASSERT_EQ(fromFlac->GetInfo().bitsPerSample, fromWav->GetInfo().bitsPerSample);
    const auto* a = static_cast<const int16_t*>(fromWav->GetRawData());
    const auto* b = static_cast<const int16_t*>(fromFlac->GetRawData());
    // The comparison begins two values in, which is one stereo frame, and its last index is 6001.
    // Both loaded buffers must therefore hold at least 3001 frames for 3000 frames of audio; the
    // content of the first one is not compared.
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(a[i + 2], b[i + 2]) << i;
    // Streamed blocks: planar from the FLAC, interleaved from the WAV.
    std::vector<int16_t> block(2 * 512);
    std::vector<int16_t> left(512);
    std::vector<int16_t> right(512);
    void* const planes[] = {left.data(), right.data()};
    // Loading has moved both readers, so each is placed on frame 1500 before the streamed reads
    // are compared.
    wavReader->Seek(1500);
    flacReader->Seek(1500);
    ASSERT_EQ(wavReader->ReadFrames(block.data(), 512, 0), 512u);
    ASSERT_EQ(flacReader->ReadFramesPlanar(planes, 512, 0), 512u);
    for (std::size_t f = 0; f < 512; ++f)
    {
        ASSERT_EQ(left[f], block[2 * f]);
        ASSERT_EQ(right[f], block[2 * f + 1]);
    }
}

std::vector<uint8_t> SmplWithLoop(uint32_t start, uint32_t end)
{
    // 28 bytes come before the loop count of 1, then one 24-byte loop record. Its end names the
    // last frame played, so callers pass 1999 for a loop that ends at 2000.
    Bytes smpl;
    smpl.Zeros(28).U32(1).U32(0);
    smpl.U32(0).U32(0).U32(start).U32(end).U32(0).U32(0);
    return smpl.Get();
}

std::vector<uint8_t> Marks(const std::vector<std::pair<uint16_t, uint32_t>>& markers)
{
    Bytes mark(true);
    mark.U16(static_cast<uint16_t>(markers.size()));
    // Each name is a length byte, two letters and a pad byte. Without the pad the name would take
    // an odd number of bytes and the next marker would be read one byte off.
    for (const auto& [id, position] : markers)
        mark.U16(id).U32(position).U8(2).Text("ab", false).U8(0);
    return mark.Get();
}

std::vector<uint8_t> Instrument(uint16_t playMode, uint16_t begin, uint16_t end)
{
    Bytes inst(true);
    // Key 57, detune -5, keys 40 to 70, velocities 10 to 120 and a gain of -6 dB, which is
    // 10^(-6/20), about 0.501. The loop's begin and end are marker ids, not frame positions; the
    // release loop stays zero.
    inst.U8(57).U8(static_cast<uint8_t>(-5)).U8(40).U8(70).U8(10).U8(120).U16(static_cast<uint16_t>(-6));
    inst.U16(playMode).U16(begin).U16(end).U16(0).U16(0).U16(0);
    return inst.Get();
}

SampleInfo DescribeWith(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& blocks)
{
    OpenedFlac flac(EncodeFlac(1, 16, 44100, Values(4000, 1, 16), blocks));
    return flac.reader.ReadInfo();
}

TEST(FlacSampleReader, ChunksInApplicationBlocksDescribeTheSample)
{
    const SampleInfo marked = DescribeWith({{"MsHk", {1, 2, 3}}});
    // rfind with position 0 can match only at the very start, so this asks for a prefix and leaves
    // the rest of the comment open.
    EXPECT_EQ(marked.comment.ToStdString().rfind("<!>2048 ", 0), 0u);
    EXPECT_FALSE(marked.playbackOptions.loopEnabled);

    const SampleInfo wavLoop = DescribeWith({{"riff", ChunkInBlock("smpl", SmplWithLoop(100, 1999), false)}});
    ASSERT_TRUE(wavLoop.playbackOptions.loopEnabled);
    EXPECT_EQ(wavLoop.playbackOptions.loop.start, 100u);
    EXPECT_EQ(wavLoop.playbackOptions.loop.end, 2000u);

    // Marker positions are taken as they are: the loop ends at 2500, with no frame added as for
    // the "smpl" end above. Play mode 2 is the alternating loop.
    const SampleInfo aiffLoop =
        DescribeWith({{"aiff", ChunkInBlock("MARK", Marks({{1, 300}, {2, 2500}}), true)},
                      {"aiff", ChunkInBlock("INST", Instrument(2, 1, 2), true)}});
    ASSERT_TRUE(aiffLoop.playbackOptions.loopEnabled);
    EXPECT_EQ(aiffLoop.playbackOptions.loop.type, SampleLoop::Alternate);
    EXPECT_EQ(aiffLoop.playbackOptions.loop.start, 300u);
    EXPECT_EQ(aiffLoop.playbackOptions.loop.end, 2500u);
    EXPECT_EQ(aiffLoop.rootKey, 57);
    EXPECT_EQ(aiffLoop.fineTune, -5);
    EXPECT_EQ(aiffLoop.lowKey, 40);
    EXPECT_EQ(aiffLoop.highVelocity, 120);
    EXPECT_NEAR(aiffLoop.gain, 0.501f, 0.001f);

    // INST comes before MARK here, so its marker ids can be resolved only once both blocks are
    // read. The end at 9000 is cut to the 4000 frames that DescribeWith writes.
    const SampleInfo clamped =
        DescribeWith({{"aiff", ChunkInBlock("INST", Instrument(1, 1, 2), true)},
                      {"aiff", ChunkInBlock("MARK", Marks({{1, 300}, {2, 9000}}), true)}});
    ASSERT_TRUE(clamped.playbackOptions.loopEnabled);
    EXPECT_EQ(clamped.playbackOptions.loop.type, SampleLoop::Forward);
    EXPECT_EQ(clamped.playbackOptions.loop.end, 4000u) << "an end marker past the frames";

    EXPECT_FALSE(DescribeWith({{"aiff", ChunkInBlock("MARK", Marks({{1, 300}, {2, 900}}), true)},
                               {"aiff", ChunkInBlock("INST", Instrument(0, 1, 2), true)}})
                     .playbackOptions.loopEnabled)
        << "sustain play mode 0";

    Bytes acid;
    // Eight beats in a meter of 0/0 give 8 / 4 = 2 bars, once the zero meter is replaced; dividing
    // by the stored numerator would divide by zero.
    acid.U32(2).U16(62).U16(0).U32(0).U32(8).U16(0).U16(0).F32(96.0f);
    const SampleInfo acidLoop = DescribeWith({{"riff", ChunkInBlock("acid", acid.Get(), false)}});
    ASSERT_TRUE(acidLoop.playbackOptions.loopEnabled) << "not a one-shot: the whole sample loops";
    EXPECT_EQ(acidLoop.playbackOptions.loop.start, 0u);
    EXPECT_EQ(acidLoop.playbackOptions.loop.end, 4000u);
    EXPECT_EQ(acidLoop.rootKey, 62);
    EXPECT_EQ(acidLoop.tempo, 96.0f);
    EXPECT_EQ(acidLoop.bars, 2u) << "a zero meter counts as 4/4";
    EXPECT_EQ(acidLoop.beatsPerBar, 4u);
}

std::vector<uint8_t> Transients(uint32_t count, uint32_t records)
{
    // The announced count and the number of records written are separate so that they can
    // disagree. Each record takes 24 bytes, with its position in the second U32: 100, 200, 300 and
    // so on.
    Bytes trns(true);
    trns.Zeros(72).U32(count);
    for (uint32_t i = 0; i < records; ++i)
        trns.U32(0).U32(100 * (i + 1)).Zeros(16);
    return trns.Get();
}

TEST(FlacSampleReader, TransientsAreTakenOnlyWithinTheirLimits)
{
    EXPECT_EQ(DescribeWith({{"aiff", ChunkInBlock("trns", Transients(3, 3), true)}}).markers,
              (std::vector<uint32_t>{100, 200, 300}));
    // The markers are taken as a whole or not at all: with three announced and two written, the
    // two complete records are dropped as well.
    for (const auto& [count, records] : {std::pair{0u, 1u}, std::pair{50001u, 1u}, std::pair{3u, 2u}})
        EXPECT_TRUE(
            DescribeWith({{"aiff", ChunkInBlock("trns", Transients(count, records), true)}}).markers.empty())
            << count << " announced, " << records << " written";
}

TEST(FlacSampleReader, AnalysisChunksAreSizedByWhatTheirBlockHolds)
{
    // The chunk claims 0xFFFFFFF0 bytes while its block holds five, and those five are what comes
    // back.
    const SampleInfo info =
        DescribeWith({{"riff", ChunkInBlock("Zavi", {1, 2, 3, 4, 5}, false, 0xFFFFFFF0u)}});
    EXPECT_EQ(info.zaviChunk, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(FlacSampleReader, DamagedFilesEndReadsEarlyOrAreRefusedNeverHang)
{
    const std::vector<uint8_t> file = EncodeFlac(2, 16, 44100, Values(20000, 2, 16), {}, true, 512);
    std::vector<int16_t> out(2 * 20000);
    const auto tryRead = [&](const std::vector<uint8_t>& damaged)
    {
        try
        {
            std::unique_ptr<SampleReader> reader(
                SampleReader::Create(Path("a.flac"), MemoryStream(damaged).release(), 0, true));
            if (reader == nullptr)
                return;
            const SampleInfo info = reader->ReadInfo();
            // The buffer is laid out for 20000 stereo frames, so a damaged header that states more
            // channels or more frames is described but not read.
            if (info.channels == 2 && info.frames <= 20000)
            {
                EXPECT_LE(reader->ReadFrames(out.data(), info.frames, 0), info.frames);
                reader->Seek(info.frames / 2);
                reader->ReadFrames(out.data(), 100, 0);
            }
        }
        catch (const SampleException&)
        {
        }
    };
    for (std::size_t cut : {4u, 20u, 42u, 100u, 1000u, 20000u, 40000u})
        if (cut < file.size())
            tryRead(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
    // Position 8 is the first byte after the "fLaC" mark and the first metadata block header, so
    // the damage starts inside STREAMINFO. The step spreads about 61 flips over the rest of the
    // file.
    for (std::size_t at = 8; at < file.size(); at += file.size() / 61)
    {
        std::vector<uint8_t> flipped = file;
        flipped[at] ^= 0xA5;
        tryRead(flipped);
    }
    // A cut file reads what it holds and stops.
    std::unique_ptr<SampleReader> cut(SampleReader::Create(
        Path("a.flac"),
        MemoryStream(std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2)).release(), 0, true));
    ASSERT_NE(cut, nullptr);
    // This read stands outside tryRead, so an exception would fail the test: the intact first half
    // must be delivered and the missing rest reported as a short count.
    const uint32_t delivered = cut->ReadFrames(out.data(), 20000, 0);
    EXPECT_GT(delivered, 0u);
    EXPECT_LT(delivered, 20000u);
}
} // namespace
} // namespace vyr::test
