#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
using vyr::DefaultInputStream;
using vyr::DefaultOutputStream;

std::unique_ptr<DefaultInputStream> StreamOver(const std::string& bytes, int32_t byteOrder = 0)
{
    // The memory stream copies the bytes, because callers pass temporaries such as line + "\nnext"
    // and some keep the stream for later statements. The last argument makes the wrapper own the
    // memory stream, so nobody else may delete it.
    return std::make_unique<DefaultInputStream>(new juce::MemoryInputStream(bytes.data(), bytes.size(), true),
                                                byteOrder, true);
}

// Builds the string from pointer and size, so zero bytes in binary output are kept and do not end
// the text early.
std::string Written(const juce::MemoryOutputStream& memory)
{
    return std::string(static_cast<const char*>(memory.getData()), memory.getDataSize());
}

/** nullopt stands for the null string. */
void ExpectText(const vyr::String& actual, const std::optional<std::string>& expected)
{
    if (!expected)
    {
        // ToStdString cannot tell a null string from an empty one in the comparison, so null is
        // tested through IsNull.
        EXPECT_TRUE(actual.IsNull()) << "got \"" << actual.ToStdString() << "\"";
        return;
    }
    EXPECT_FALSE(actual.IsNull());
    EXPECT_EQ(actual.ToStdString(), *expected);
}

// A stream that claims to have data but never delivers any, as a failing device might.
class StalledStream : public vyr::InputStream
{
  public:
    bool Seek(uint64_t) override { return true; }
    int64_t GetPosition() override { return 0; }
    // Never exhausted although Read gives 0 bytes: a reader that loops until IsExhausted would
    // hang here, so it has to stop on the empty read.
    bool IsExhausted() override { return false; }
    bool Skip(int64_t) override { return true; }
    int64_t GetLength() override { return 100; }
    int Read(void*, int) override { return 0; }
};

// Reports its own destruction through a flag of the caller. The flag must outlive the object,
// because the destructor writes to it.
class TrackedInput : public juce::MemoryInputStream
{
  public:
    // The memory stream refers to the bytes without copying them, which is fine for a string
    // literal since it lives as long as the program.
    explicit TrackedInput(bool& destroyed) : juce::MemoryInputStream("abc", 3, false), destroyed_(destroyed)
    {
    }
    ~TrackedInput() override { destroyed_ = true; }

  private:
    bool& destroyed_;
};

class TrackedOutput : public juce::MemoryOutputStream
{
  public:
    explicit TrackedOutput(bool& destroyed) : destroyed_(destroyed) {}
    ~TrackedOutput() override { destroyed_ = true; }

  private:
    bool& destroyed_;
};

// An empty line reads as the null string, just like the end of the stream, so only IsExhausted
// tells the two apart. "\r\r\nx" shows how line ends are paired: the first \r ends an empty line,
// \r\n together end a second one, then "x" follows.
TEST(ByteStreamText, ReadLineSplitsAtEveryLineEnd)
{
    using Lines = std::vector<std::optional<std::string>>;
    const struct
    {
        // Input with a NUL needs the constructor that takes a length: "a\0b\nc" has 5 bytes, and
        // the plain literal would stop after "a". Its first line reads as "a", yet the bytes up to
        // \n are consumed, so the next line is "c".
        std::string input;
        Lines lines; // read in turn; the stream is exhausted afterwards
    } cases[] = {
        {"ab\r\nc", {"ab", "c"}},
        {"ab\rc", {"ab", "c"}},
        {"ab\n\n", {"ab", std::nullopt}},
        {"\r\r\nx", {std::nullopt, std::nullopt, "x"}},
        {"ab\r", {"ab"}},
        {std::string("a\0b\nc", 5), {"a", "c"}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.input));
        auto stream = StreamOver(c.input);
        for (const auto& line : c.lines)
            ExpectText(stream->ReadLine(), line);
        // For "ab\r" this also shows that a \r as the very last byte ends the line cleanly, with
        // no \n after it to look for.
        EXPECT_TRUE(stream->IsExhausted());
        ExpectText(stream->ReadLine(), std::nullopt);
    }
}

// The 600 characters span three chunks of 256, 256 and 88 bytes. As 256 is no multiple of 26, the
// chunks begin with different letters (a, w, s), so a lost, repeated or swapped chunk changes the
// text.
TEST(ByteStreamText, LongTextIsGatheredChunkByChunk)
{
    std::string line(600, 'x');
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<char>('a' + i % 26);
    ExpectText(StreamOver(line + "\nnext")->ReadLine(), line);
    ExpectText(StreamOver(line)->ReadString(), line);
    ExpectText(StreamOver(line)->ReadEntireStreamAsString(), line);

    // A NUL cuts only the 256-byte chunk it falls in: the rest of that chunk is lost, later chunks stay.
    std::string withNul = line;
    withNul[10] = '\0';
    // Ten characters survive from the first chunk and 344 from the later ones, 354 in all.
    const std::string expected = line.substr(0, 10) + line.substr(256);
    ExpectText(StreamOver(withNul + "\n")->ReadLine(), expected);
    ExpectText(StreamOver(withNul)->ReadEntireStreamAsString(), expected);
}

TEST(ByteStreamText, ReadStringStopsAfterTheNul)
{
    auto stream = StreamOver(std::string("abc\0def", 7));
    ExpectText(stream->ReadString(), "abc");
    // Three letters and the NUL are consumed, so the next string starts at "d".
    EXPECT_EQ(stream->GetPosition(), 4);
    ExpectText(stream->ReadString(), "def");
    ExpectText(stream->ReadString(), std::nullopt);

    // A leading NUL gives the null string although "x" is still unread: a null result from
    // ReadString does not prove that the stream has ended.
    ExpectText(StreamOver(std::string("\0x", 2))->ReadString(), std::nullopt);
}

TEST(ByteStreamText, ReadEntireStreamReadsWhatIsLeft)
{
    ExpectText(StreamOver("")->ReadEntireStreamAsString(), std::nullopt);

    auto stream = StreamOver("first\nrest of it");
    // Moves past "first" and its line end, so that the next call starts at position 6 and not at
    // the beginning.
    stream->ReadLine();
    ExpectText(stream->ReadEntireStreamAsString(), "rest of it");
    ExpectText(stream->ReadEntireStreamAsString(), std::nullopt);
}

TEST(ByteStreamText, ReadersEndWhenAStreamDeliversNothing)
{
    StalledStream stream;
    ExpectText(stream.ReadLine(), std::nullopt);
    ExpectText(stream.ReadString(), std::nullopt);
    ExpectText(stream.ReadEntireStreamAsString(), std::nullopt);
}

// The six bytes are read as a 16-bit and then a 32-bit value. Little-endian takes the first byte
// as the lowest, so 01 02 becomes 0x0201 and 03 04 05 06 becomes 0x06050403.
TEST(ByteStreamByteOrder, TypedReadsFollowTheByteOrderAndTextDoesNot)
{
    const std::string bytes("\x01\x02\x03\x04\x05\x06", 6);
    const struct
    {
        int32_t byteOrder;
        uint16_t first16;
        uint32_t next32;
    } cases[] = {
        {vyr::InputStream::kLittleEndian, 0x0201, 0x06050403},
        {vyr::InputStream::kBigEndian, 0x0102, 0x03040506},
        {7, 0x0102, 0x03040506}, // any value other than 0 is big-endian
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.byteOrder);
        auto stream = StreamOver(bytes, c.byteOrder);
        // The order is handed back as it was given: 7 stays 7 and is not turned into kBigEndian.
        EXPECT_EQ(stream->GetByteOrder(), c.byteOrder);
        uint16_t value16 = 0;
        uint32_t value32 = 0;
        ASSERT_TRUE(stream->ReadUInt16(value16));
        ASSERT_TRUE(stream->ReadUInt32(value32));
        EXPECT_EQ(value16, c.first16);
        EXPECT_EQ(value32, c.next32);

        // At the end a typed read fails and leaves the value alone.
        EXPECT_FALSE(stream->ReadUInt16(value16));
        EXPECT_EQ(value16, c.first16);

        ExpectText(StreamOver("ab\ncd", c.byteOrder)->ReadLine(), "ab");
    }
    // Without a byte order argument the stream is little-endian. No data is read, so a null stream
    // is enough here.
    EXPECT_EQ(DefaultInputStream(nullptr, false).GetByteOrder(), vyr::InputStream::kLittleEndian);
}

TEST(ByteStreamByteOrder, TypedWritesFollowTheByteOrderAndArrayWritersDoNot)
{
    for (const int32_t byteOrder : {vyr::OutputStream::kLittleEndian, vyr::OutputStream::kBigEndian})
    {
        SCOPED_TRACE(byteOrder);
        juce::MemoryOutputStream memory;
        // The wrapper must not own memory, which is a local object and is still read after the
        // writes.
        DefaultOutputStream stream(&memory, byteOrder, false);
        ASSERT_TRUE(stream.WriteUInt16(0x0102));
        ASSERT_TRUE(stream.WriteUInt32(0x03040506));
        const int16_t values16[] = {0x0102, 0x0304};
        const int32_t values32[] = {0x01020304};
        const float one = 1.0f; // 0x3F800000
        ASSERT_TRUE(stream.WriteInt16Array(values16, 2));
        ASSERT_TRUE(stream.WriteInt16ArraySwapped(values16, 2));
        ASSERT_TRUE(stream.WriteInt32Array(values32, 1));
        ASSERT_TRUE(stream.WriteInt32ArraySwapped(values32, 1));
        // The array writer also takes floats and reorders their four bytes without converting the
        // value: 1.0f comes out as 3F 80 00 00, not as the integer 1.
        ASSERT_TRUE(stream.WriteInt32ArraySwapped(&one, 1));

        const std::string typed = byteOrder == 0 ? std::string("\x02\x01\x06\x05\x04\x03", 6)
                                                 : std::string("\x01\x02\x03\x04\x05\x06", 6);
        // The same 20 bytes are expected in both rounds, four from each array call. The plain
        // writers put the low byte first and the swapped ones the high byte first, whatever order
        // the stream was given.
        const std::string arrays("\x02\x01\x04\x03"
                                 "\x01\x02\x03\x04"
                                 "\x04\x03\x02\x01"
                                 "\x01\x02\x03\x04"
                                 "\x3F\x80\x00\x00",
                                 20);
        EXPECT_EQ(Written(memory), typed + arrays);
    }
}

// With an odd count of 5001, pieces of any even size leave a shorter last piece. The values make
// neighbours differ and mostly have two different bytes: i = 1 gives 0x0102 and i = 2 gives
// 0x0203, so a missed swap or a slipped position shows.
TEST(ByteStreamByteOrder, SwappedArraysLongerThanOnePieceSwapEveryValue)
{
    std::vector<int16_t> values(5001);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int16_t>(i * 257 + 1);
    juce::MemoryOutputStream memory;
    DefaultOutputStream stream(&memory, false);
    ASSERT_TRUE(stream.WriteInt16ArraySwapped(values.data(), static_cast<int>(values.size())));
    const std::string bytes = Written(memory);
    ASSERT_EQ(bytes.size(), values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i)
    {
        // From i = 128 on, values can be negative as int16_t. The unsigned form keeps the shift
        // from dragging the sign along: i = 128 gives 0x8081, whose high byte is 0x80.
        const auto value = static_cast<uint16_t>(values[i]);
        ASSERT_EQ(static_cast<uint8_t>(bytes[2 * i]), value >> 8) << i;
        ASSERT_EQ(static_cast<uint8_t>(bytes[2 * i + 1]), value & 0xFF) << i;
    }
    // A negative count is refused, not taken as a huge or an empty write.
    EXPECT_FALSE(stream.WriteInt16ArraySwapped(values.data(), -1));
}

TEST(DefaultInputStream, MovesReadsAndMeasuresLikeTheWrappedStream)
{
    auto stream = StreamOver("0123456789");
    EXPECT_EQ(stream->GetLength(), 10);
    ASSERT_TRUE(stream->Seek(4));
    EXPECT_TRUE(stream->Skip(2));
    EXPECT_EQ(stream->GetPosition(), 6);
    EXPECT_TRUE(stream->Skip(-5));
    EXPECT_EQ(stream->GetPosition(), 1);
    // A refused move leaves the position where it was, so the reads below start at 1.
    EXPECT_FALSE(stream->Skip(-2)); // before the start
    EXPECT_EQ(stream->GetPosition(), 1);

    char buffer[16] = {};
    EXPECT_EQ(stream->Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "123");
    EXPECT_EQ(stream->Read(buffer, -1), 0);
    // The first read took "123" and the one with -1 moved nothing, which leaves the six characters
    // "456789".
    EXPECT_EQ(stream->Read(buffer, 16), 6); // fewer than asked at the end
    EXPECT_TRUE(stream->IsExhausted());
    EXPECT_EQ(stream->Read(buffer, 16), 0);

    // A wrapper around null acts like a stream that has ended. Owning null is harmless, since
    // deleting a null pointer does nothing.
    DefaultInputStream empty(nullptr, true);
    EXPECT_TRUE(empty.IsExhausted());
    EXPECT_EQ(empty.Read(buffer, 4), 0);
    EXPECT_FALSE(empty.Seek(0));
}

TEST(DefaultInputStream, DeletesTheWrappedStreamOnlyWhenItOwnsIt)
{
    bool destroyed = false;
    // Declared after the flag, so it is destroyed first and its destructor still finds the flag
    // alive.
    TrackedInput kept(destroyed);
    {
        DefaultInputStream stream(&kept, false);
        ExpectText(stream.ReadLine(), "abc");
    }
    EXPECT_FALSE(destroyed);

    bool ownedDestroyed = false;
    {
        DefaultInputStream stream(new TrackedInput(ownedDestroyed), true);
    }
    EXPECT_TRUE(ownedDestroyed);
}

// Overwriting in the middle does not shorten the data: "XY" replaces "cd" and leaves the position
// at 4. The seek to 6 is needed before "g" is appended, which would otherwise replace "e".
TEST(DefaultOutputStream, SeeksBackToPatchWhatItWrote)
{
    juce::MemoryOutputStream memory;
    {
        DefaultOutputStream stream(&memory, false);
        ASSERT_TRUE(stream.Write("abcdef", 6));
        EXPECT_EQ(stream.GetPosition(), 6);
        ASSERT_TRUE(stream.Seek(2));
        ASSERT_TRUE(stream.Write("XY", 2));
        ASSERT_TRUE(stream.Seek(6));
        ASSERT_TRUE(stream.Write("g", 1));
        // Writing zero bytes succeeds even from a null pointer, while a negative count fails.
        // Neither changes the output, which stays at seven characters.
        EXPECT_TRUE(stream.Write(nullptr, 0));
        EXPECT_FALSE(stream.Write("abc", -1));
        stream.Flush();
    }
    EXPECT_EQ(Written(memory), "abXYefg");

    bool destroyed = false;
    {
        DefaultOutputStream stream(new TrackedOutput(destroyed), true);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(DefaultOutputStream(nullptr, false).Write("a", 1));
}
} // namespace
