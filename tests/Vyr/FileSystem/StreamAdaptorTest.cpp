/*
 * Checks the two adaptors that let JUCE code read from and write to engine streams. Two spy
 * streams play the engine side: one reads from memory, the other writes into a caller's string up
 * to a limit, and both set a caller's flag in their destructor. The tests drive the adaptor
 * through the JUCE interface and then look at the results, the string and the flag, which
 * therefore have to outlive the spy.
 */
#include "Vyr/FileSystem/JuceInputStream.h"
#include "Vyr/FileSystem/JuceOutputStream.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <gtest/gtest.h>

#include <string>

namespace vyr
{
namespace
{
/** An engine stream over memory that reports its own death and can refuse writes past a limit. */
class SpyInputStream : public DefaultInputStream
{
  public:
    // The memory stream keeps its own copy of the bytes, so a temporary such as "x" may be passed.
    SpyInputStream(const std::string& bytes, bool* destroyed)
        : DefaultInputStream(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), true),
          destroyed_(destroyed)
    {
    }
    ~SpyInputStream() override { *destroyed_ = true; }

  private:
    bool* destroyed_;
};

class LimitedOutputStream : public OutputStream
{
  public:
    LimitedOutputStream(std::string& sink, size_t limit, bool* destroyed)
        : sink_(sink), limit_(limit), destroyed_(destroyed)
    {
    }
    ~LimitedOutputStream() override { *destroyed_ = true; }

    void Flush() override { ++flushes; }
    bool Seek(uint64_t position) override
    {
        // A position equal to the size is allowed, for appending; beyond it, replace in Write
        // would throw std::out_of_range.
        if (position > sink_.size())
            return false;
        position_ = position;
        return true;
    }
    int64_t GetPosition() override { return static_cast<int64_t>(position_); }
    bool Write(const void* data, int size) override
    {
        // The limit applies to where the write would end: with limit 4, position 4 and size 1 the
        // end is 5, so it fails and leaves sink and position as they were.
        if (size < 0 || position_ + static_cast<size_t>(size) > limit_)
            return false;
        sink_.replace(position_, static_cast<size_t>(size), static_cast<const char*>(data),
                      static_cast<size_t>(size));
        position_ += static_cast<size_t>(size);
        return true;
    }

    int flushes = 0;

  private:
    std::string& sink_;
    size_t limit_;
    size_t position_ = 0;
    bool* destroyed_;
};
} // namespace

TEST(JuceInputStreamTest, JuceReadersSeeWhatTheEngineStreamHolds)
{
    bool destroyed = false;
    const std::string bytes = "first line\r\nsecond\rthird\n\x01\x02\x03\x04tail";
    JuceInputStream stream(new SpyInputStream(bytes, &destroyed), true);

    EXPECT_EQ(stream.getTotalLength(), static_cast<juce::int64>(bytes.size()));
    EXPECT_EQ(stream.ReadLine(), "first line");
    EXPECT_EQ(stream.ReadLine(), "second");
    EXPECT_EQ(stream.ReadLine(), "third");
    // 10 characters and CR LF make 12, 6 and a lone CR make 19, 5 and LF make 25. CR LF counts as
    // one line end, while a lone CR must not swallow the t after it.
    EXPECT_EQ(stream.getPosition(), 25);
    EXPECT_EQ(stream.readIntBigEndian(), 0x01020304);
    EXPECT_FALSE(stream.isExhausted());
    EXPECT_EQ(stream.readEntireStreamAsString(), "tail");
    EXPECT_TRUE(stream.isExhausted());

    // 6 plus 3 skipped gives 9, the last letter of the first line. The four raw bytes cross CR LF
    // unchanged and end at 13, which the refused seek must not move.
    ASSERT_TRUE(stream.setPosition(6));
    stream.skipNextBytes(3);
    char word[5] = {};
    EXPECT_EQ(stream.read(word, 4), 4);
    EXPECT_STREQ(word, "e\r\ns");
    EXPECT_FALSE(stream.setPosition(-1));
    EXPECT_EQ(stream.getPosition(), 13);
}

TEST(JuceInputStreamTest, OwnedFlagDecidesWhetherTheWrappedStreamDies)
{
    bool ownedDestroyed = false;
    {
        JuceInputStream owning(new SpyInputStream("x", &ownedDestroyed), true);
    }
    EXPECT_TRUE(ownedDestroyed);

    bool borrowedDestroyed = false;
    SpyInputStream borrowed("abc", &borrowedDestroyed);
    {
        JuceInputStream adaptor(&borrowed, false);
        // The adaptor must take just this byte from the shared stream; reading ahead would leave
        // less than bc for the direct read below.
        EXPECT_EQ(adaptor.readByte(), 'a');
    }
    EXPECT_FALSE(borrowedDestroyed);
    char rest[2] = {};
    EXPECT_EQ(borrowed.Read(rest, 2), 2);
    EXPECT_EQ(std::string(rest, 2), "bc");
}

TEST(JuceOutputStreamTest, JuceWritersReachTheEngineStreamWhichItOwns)
{
    std::string sink;
    bool destroyed = false;
    {
        auto* target = new LimitedOutputStream(sink, 1024, &destroyed);
        JuceOutputStream stream(target);
        EXPECT_TRUE(stream.writeString("ab"));
        EXPECT_TRUE(stream.writeIntBigEndian(0x31323334));
        // writeString adds a zero byte, so 3 bytes plus 4 for the integer give 7.
        EXPECT_EQ(stream.getPosition(), 7);
        EXPECT_TRUE(stream.setPosition(0));
        EXPECT_TRUE(stream.writeByte('A'));
        EXPECT_FALSE(stream.setPosition(-3));
        stream.flush();
        EXPECT_EQ(target->flushes, 1);
    }
    EXPECT_TRUE(destroyed);
    // The literal is split because \0 followed by 123 would be read as a longer octal escape, and
    // the length is given because the text holds a zero byte.
    EXPECT_EQ(sink, std::string("Ab\0"
                                "1234",
                                7));
}

TEST(JuceOutputStreamTest, AWriteTheEngineStreamRefusesFails)
{
    std::string sink;
    bool destroyed = false;
    JuceOutputStream limited(new LimitedOutputStream(sink, 4, &destroyed));
    EXPECT_TRUE(limited.write("abcd", 4));
    EXPECT_FALSE(limited.write("e", 1));

    // Without a target, writing and seeking report failure and flush simply returns.
    JuceOutputStream nothing(nullptr);
    EXPECT_FALSE(nothing.write("a", 1));
    EXPECT_FALSE(nothing.setPosition(0));
    nothing.flush();
}
} // namespace vyr
