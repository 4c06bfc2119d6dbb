/*
 * Tests how SampleReader::Create picks a reader, who owns the stream, and what happens when a
 * header and its bytes disagree. Files come from the fixture builders as byte vectors and reach
 * the readers through a JUCE memory stream or a WatchedStream, which can show its deletion and
 * misstate its length. Damaged input is turned away at one of several stages: Create returns null,
 * ReadInfo throws, or missing frames load as silence. The tests fix which stage applies to which
 * damage.
 */
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/Readers/LibSndFileSampleReader.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleFixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <memory>

using namespace vyr;
using namespace vyr::test;

namespace
{
/** Counts its own deletion, so that a test can see who deleted a stream. */
class WatchedStream : public InputStream
{
  public:
    // The flag is held by reference and written in the destructor, so the test's variable must
    // outlive the stream.
    WatchedStream(std::vector<uint8_t> bytes, bool& deleted) : bytes_(std::move(bytes)), deleted_(deleted) {}
    ~WatchedStream() override { deleted_ = true; }

    // Clamps to the end and reports success. This keeps position_ <= bytes_.size(), on which the
    // unsigned subtraction in Read depends.
    bool Seek(uint64_t position) override
    {
        position_ = std::min<uint64_t>(position, bytes_.size());
        return true;
    }
    int64_t GetPosition() override { return static_cast<int64_t>(position_); }
    bool IsExhausted() override { return position_ >= bytes_.size(); }
    bool Skip(int64_t count) override
    {
        return Seek(static_cast<uint64_t>(static_cast<int64_t>(position_) + count));
    }
    int64_t GetLength() override
    {
        // Zero means that no length was stated, so the real size is reported. Reads go by the real
        // bytes in both cases.
        return statedLength_ != 0 ? statedLength_ : static_cast<int64_t>(bytes_.size());
    }
    /** Reports a length other than the bytes it holds. */
    void SetStatedLength(std::size_t length) { statedLength_ = static_cast<int64_t>(length); }
    int Read(void* destination, int size) override
    {
        // A negative size counts as zero, and a request past the end is cut to what is left, so
        // the result can be smaller than size or 0.
        const auto n = static_cast<int>(
            std::min<uint64_t>(static_cast<uint64_t>(std::max(size, 0)), bytes_.size() - position_));
        std::memcpy(destination, bytes_.data() + position_, static_cast<std::size_t>(n));
        position_ += static_cast<uint64_t>(n);
        return n;
    }

  private:
    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
    int64_t statedLength_ = 0;
    bool& deleted_;
};

// Null when no reader accepts the bytes. The stream is released into Create, whose last argument
// hands over ownership.
std::unique_ptr<SampleReader> ReaderFor(const std::vector<uint8_t>& bytes, const char* name = "a.wav")
{
    return std::unique_ptr<SampleReader>(
        SampleReader::Create(Path(name), MemoryStream(bytes).release(), 0, true));
}
} // namespace

TEST(SampleReader, SixteenBitFileLoadsWithGuardFrames)
{
    const std::vector<int16_t> ramp = Ramp(100, 2);
    auto reader = ReaderFor(BuildWav(2, 100, 44100, ramp, {}));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetKind(), SampleReader::KindLibSndFile);
    std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
    // The cast shows which storage was chosen: 16-bit files stay as shorts. It gives null for
    // another type, so the assertion has to come before the data is touched.
    auto* sixteen = dynamic_cast<MemorySampleImpl<short>*>(sample.get());
    ASSERT_NE(sixteen, nullptr);
    const short* data = sixteen->GetData();
    // One silent guard frame comes first. In stereo it fills indices 0 and 1, so the audio starts
    // at index 2.
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 0);
    for (std::size_t i = 0; i < 200; ++i)
        ASSERT_EQ(data[2 + i], ramp[i]) << i;
    // The 200 samples end at index 201. Two more silent stereo frames follow, at 202 to 205.
    for (std::size_t i = 202; i < 206; ++i)
        EXPECT_EQ(data[i], 0) << i;
}

TEST(SampleReader, TwentyFourBitFileLoadsAsFloats)
{
    // These values are exact in 24 bits, so the comparison below is not disturbed by rounding.
    const std::vector<float> frames{0.5f, -0.25f, 0.125f, 0.0f};
    auto reader = ReaderFor(WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, frames));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ReadInfo().bitsPerSample, 24u);
    std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
    ASSERT_NE(dynamic_cast<MemorySampleImpl<float>*>(sample.get()), nullptr);
    float value = 0.0f;
    sample->GetValue(1, 0, value);
    EXPECT_FLOAT_EQ(value, -0.25f);
}

TEST(SampleReader, FileTypesAndDepthsAreRecognised)
{
    // Interleaved for two channels, so 32 values make the 16 frames expected below.
    const std::vector<float> frames(32, 0.25f);
    const struct
    {
        const char* name;
        int format;
        int32_t formatCode;
        uint32_t bits;
    } cases[] = {
        {"unsigned 8-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, SampleInfo::FormatWav, 8},
        {"float WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SampleInfo::FormatWav, 32},
        {"16-bit AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SampleInfo::FormatAiff, 16},
        {"24-bit CAF", SF_FORMAT_CAF | SF_FORMAT_PCM_24, SampleInfo::FormatCaf, 24},
        {"FLAC by its own reader", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SampleInfo::FormatFlac, 16},
        {"other formats", SF_FORMAT_AU | SF_FORMAT_PCM_16, SampleInfo::FormatOther, 16},
    };
    for (const auto& c : cases)
    {
        // The name stays at the default "test.wav" for each case, so the format has to be
        // recognised from the contents and not from the extension.
        const SampleInfo info = ReadDescription(WriteSoundFile(c.format, 2, 44100, frames));
        EXPECT_EQ(info.format, c.formatCode) << c.name;
        EXPECT_EQ(info.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(info.channels, 2u) << c.name;
        EXPECT_EQ(info.frames, 16u) << c.name;
    }
}

TEST(SampleReader, UnreadableOwnedStreamIsDeleted)
{
    bool deleted = false;
    std::vector<uint8_t> noise(64, 0x5A);
    // Ownership passes even when the call fails: a refused stream is deleted by Create, so the
    // caller must not delete it again.
    EXPECT_EQ(SampleReader::Create(Path("x.wav"), new WatchedStream(noise, deleted), 0, true), nullptr);
    EXPECT_TRUE(deleted);

    bool kept = false;
    // This stream lives on the stack and is passed with false, so a refusal must leave it alone.
    WatchedStream stream(noise, kept);
    EXPECT_EQ(SampleReader::Create(Path("x.wav"), &stream, 0, false), nullptr);
    EXPECT_FALSE(kept);
    EXPECT_EQ(SampleReader::Create(Path("x.wav"), nullptr, 0, true), nullptr);
}

TEST(SampleReader, ReaderOwnsItsStreamUntilDeleted)
{
    bool deleted = false;
    // A raw pointer, because the reader takes it over. The flag is the way to see that the stream
    // stays alive after Create and goes with the reader.
    auto* stream = new WatchedStream(BuildWav(1, 10, 44100, Ramp(10, 1), {}), deleted);
    std::unique_ptr<SampleReader> reader(SampleReader::Create(Path("x.wav"), stream, 0, true));
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(deleted);
    reader.reset();
    EXPECT_TRUE(deleted);
}

TEST(SampleReader, SampleInsideALargerStreamReadsFromItsOffset)
{
    // 37 bytes of filler precede the WAV, so a reader that ignored the offset would meet no header
    // at position 0.
    std::vector<uint8_t> bytes(37, 0xEE);
    const std::vector<uint8_t> wav = BuildWav(1, 10, 22050, Ramp(10, 1), {});
    bytes.insert(bytes.end(), wav.begin(), wav.end());
    std::unique_ptr<SampleReader> reader(
        SampleReader::Create(Path("x.wav"), MemoryStream(bytes).release(), 37, true));
    ASSERT_NE(reader, nullptr);
    const SampleInfo info = reader->ReadInfo();
    EXPECT_EQ(info.frames, 10u);
    EXPECT_EQ(info.sampleRate, 22050.0f);
}

TEST(SampleReader, FramesTheReaderDoesNotDeliverLoadAsSilence)
{
    // A stream cut short behind its own stated length (a file truncated inside a container): the header
    // promises 1000 frames, 600 arrive.
    std::vector<uint8_t> bytes =
        WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, std::vector<float>(1000, 0.75f));
    // Taken before the cut, so the stream can go on claiming its full size. With the true length
    // the file would be refused, as in the truncation test below. The cut drops 400 mono frames of
    // 4 bytes each.
    const std::size_t statedLength = bytes.size();
    bytes.resize(bytes.size() - 400 * 4);
    bool deleted = false;
    auto* stream = new WatchedStream(bytes, deleted);
    stream->SetStatedLength(statedLength);
    std::unique_ptr<SampleReader> reader(SampleReader::Create(Path("cut.wav"), stream, 0, true));
    ASSERT_NE(reader, nullptr);
    std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
    ASSERT_EQ(sample->GetInfo().frames, 1000u);
    std::vector<float> values(1000);
    sample->ReadFrames(0, values.data(), 1000);
    // Frame 599 is the last one delivered and 600 the first missing one, so the checks sit on both
    // sides of the cut. The frame count stays at the promised 1000.
    EXPECT_EQ(values[0], 0.75f);
    EXPECT_EQ(values[599], 0.75f);
    for (uint32_t f = 600; f < 1000; ++f)
        ASSERT_EQ(values[f], 0.0f) << f;
}

TEST(SampleReader, TruncatedFileIsRefusedBeforeTheDecoder)
{
    // Its data chunk runs past the end of the file: no reader takes it, at any cut inside the audio.
    const std::vector<uint8_t> whole =
        WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, std::vector<float>(2000, 0.5f));
    // The uncut file must open, which ties the refusals below to the cuts.
    ASSERT_NE(ReaderFor(whole), nullptr);
    // The audio is 1000 stereo frames of 4 bytes, 4000 in total. The cuts take a single byte, an
    // odd number that ends inside a sample, and everything but one byte.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{801}, std::size_t{3999}})
    {
        std::vector<uint8_t> bytes = whole;
        bytes.resize(bytes.size() - cut);
        EXPECT_EQ(ReaderFor(bytes), nullptr) << cut;
    }
}

TEST(SampleReader, HeaderThatClaimsMoreDataThanTheStreamIsRefused)
{
    // An AIFF header may claim any frame count; its SSND chunk holds ten frames.
    std::vector<uint8_t> bytes = BuildAiff(2, 10, 44100, Ramp(10, 2), {});
    // Big-endian, as AIFF stores it: 0x20000000 claims 536870912 frames.
    const uint8_t huge[4] = {0x20, 0x00, 0x00, 0x00};
    // COMM payload: channels (2 bytes) then the frame count, at byte 12 + 8 + 2.
    std::memcpy(bytes.data() + 22, huge, 4);
    auto reader = ReaderFor(bytes, "a.aif");
    if (reader == nullptr)
        return; // the library refused it outright
    // Two outcomes are accepted once a reader exists: a sample of no more than the ten real
    // frames, or an exception that carries a message.
    try
    {
        std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
        EXPECT_LE(sample->GetInfo().frames, 10u);
    }
    catch (const SampleException& e)
    {
        EXPECT_FALSE(e.GetMessage().IsEmpty());
    }

    // A stream whose stated length is too short for the data its header claims.
    bool deleted = false;
    const std::vector<uint8_t> wav = BuildWav(2, 1000, 44100, Ramp(1000, 2), {});
    auto* stream = new WatchedStream(wav, deleted);
    // Built directly instead of through Create, so that the stream can be changed between Open and
    // ReadInfo.
    std::unique_ptr<SampleReader> general(new LibSndFileSampleReader(Path("x.wav"), stream, 0, true));
    ASSERT_TRUE(static_cast<LibSndFileSampleReader*>(general.get())->Open());
    // The 1000 stereo frames need 4000 bytes, more than the length now stated. Open has already
    // succeeded with the true length, so ReadInfo has to make the comparison itself.
    stream->SetStatedLength(1000);
    EXPECT_THROW(general->ReadInfo(), SampleException);
}

TEST(SampleReader, ReadInfoWithoutALibraryHandleThrows)
{
    // Without a stream there is nothing to open. ReadInfo must throw then, while both read calls
    // report zero frames and leave the null destination untouched.
    LibSndFileSampleReader reader(Path("x.wav"), nullptr, 0, false);
    EXPECT_FALSE(reader.Open());
    EXPECT_THROW(reader.ReadInfo(), SampleException);
    EXPECT_EQ(reader.ReadFrames(nullptr, 10, 0), 0u);
    EXPECT_EQ(reader.ReadFramesPlanar(nullptr, 10, 0), 0u);
}

TEST(SampleReader, CompressedHeaderThatClaimsFarMoreFramesThanItsBytesIsRefused)
{
    std::vector<uint8_t> flac =
        WriteSoundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, std::vector<float>(500, 0.25f));
    // The intact file must read correctly first, so the exception below can be put down to the
    // changed bytes.
    ASSERT_EQ(ReadDescription(flac, "a.flac").frames, 500u);
    // STREAMINFO's 36-bit total sample count ends the 8 bytes at file offset 18: claim 2^28 frames.
    ASSERT_GT(flac.size(), 26u);
    // The low half of this byte holds the top 4 bits of the count and is cleared. The high half
    // belongs to the bit depth and must stay, or the header would change in a second way. The next
    // four bytes, 10 00 00 00, then give 2^28 = 268435456 frames.
    flac[21] &= 0xF0;
    flac[22] = 0x10;
    flac[23] = 0x00;
    flac[24] = 0x00;
    flac[25] = 0x00;
    auto reader = ReaderFor(flac, "a.flac");
    // The reader still opens, since the header is well formed. The claim is refused when ReadInfo
    // weighs it against the size of the stream.
    ASSERT_NE(reader, nullptr);
    EXPECT_THROW(reader->ReadInfo(), SampleException);
}
