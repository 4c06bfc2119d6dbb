// Reading a container file's data: plain windows and 512-byte enciphered blocks, positions, block edges,
// several threads at once, and streams that outlive their file system.
#include "BankBuilder/BankBuilder.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"

#include "Vyr/FileSystem/Ciphers/Crypter.h"
#include "Vyr/FileSystem/fs2/FileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vyr::fs2
{
namespace
{
// Packs seeded noise into a container in a temporary folder, opens it through a FileSystem and
// compares what the streams return with the bytes that went in. The same seed gives the same noise
// in each test, so a misplaced or wrongly deciphered byte shows up as a mismatch. Open turns a
// path into a stream or null, and ReadAll and ReadAt take bytes from that stream. The container
// has to be written before a FileSystem is built on it, and the content cipher set before a
// content file is opened.
std::string Noise(size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = char(generator());
    return bytes;
}

// Null has two causes here: the look-up gave no file, or the file itself declined to make a
// stream, as a content file does without a usable cipher.
std::unique_ptr<juce::InputStream> Open(FileSystem& fs, const std::string& path)
{
    const std::shared_ptr<File> file = Handle<File>(fs.lookup(path)).get();
    return file == nullptr ? nullptr : file->createInputStream();
}

// Reads on from the stream's current position and does not rewind, so a second pass over the same
// stream needs setPosition(0) first. A zero or negative result ends the loop.
std::string ReadAll(juce::InputStream& stream, int piece = 97)
{
    std::string out;
    std::vector<char> buffer(static_cast<size_t>(piece));
    for (;;)
    {
        const int got = stream.read(buffer.data(), piece);
        if (got <= 0)
            return out;
        out.append(buffer.data(), size_t(got));
    }
}

std::string ReadAt(juce::InputStream& stream, juce::int64 position, int count)
{
    // The marker keeps a refused position apart from an accepted one with nothing left to read,
    // which gives an empty string.
    if (!stream.setPosition(position))
        return "<no position>";
    std::string out(size_t(count), '\0');
    // One read call, cut to what it delivered. The clamp matters because a negative result cast to
    // size_t would ask resize for an enormous string.
    out.resize(size_t(std::max(0, stream.read(out.data(), count))));
    return out;
}

class ContainerStreams : public testing::Test
{
  protected:
    // The number after an entry's bytes is its kind: 0 (left out) is plain, 1 is enciphered
    // without needing the content cipher, 2 needs it. Tests that read content.bin must repeat the
    // cipher name and key set here.
    test::BankLayout Write(uint32_t version)
    {
        test::BankOptions options;
        options.version = version;
        options.contentCipherName = "stream";
        options.contentKey = "content key";
        return test::WriteBank(file_,
                               {{"plain.bin", long_}, {"empty.bin", ""}, {"header.bin", long_, 1},
                                {"thousand.bin", long_.substr(0, 1000), 1}, {"content.bin", long_, 2},
                                {"other.bin", Noise(3000, 2), 1}},
                               options);
    }

    // Declared before file_, whose initializer calls folder_.Child; members are initialized in
    // declaration order.
    test::TempFolder folder_;
    juce::File file_ = folder_.Child("Streams.vyf");
    std::string long_ = Noise(1300, 1);
};

TEST_F(ContainerStreams, EncipheredBlocksUseTheirOffsetFromVersionThreeAndZeroBefore)
{
    for (uint32_t version : {2u, 3u})
    {
        SCOPED_TRACE(version);
        const test::BankLayout layout = Write(version);
        const uint64_t offset = layout.dataOffsets.at("thousand.bin");
        // 1000 bytes take two whole 512-byte blocks, hence 1024 stored bytes. substr shortens
        // silently at the end of the file, so the size is asserted before the blocks are
        // deciphered in place.
        const std::string stored = test::ReadBytes(file_).substr(offset, 1024);
        ASSERT_EQ(stored.size(), 1024u);

        FileSystem fs(file_, true);
        std::unique_ptr<Crypter> cipher = FileSystem::SelectCipher("Streams", version);
        std::string plain = stored;
        // Each block is deciphered on its own, with a count of 64 for its 512 bytes. From version
        // 3 the last argument is the block's offset in the container, so the second block gets
        // offset + 512; in version 2 both blocks get 0.
        for (uint64_t block = 0; block < 2; ++block)
            cipher->Decrypt(plain.data() + block * 512, plain.data() + block * 512, 64,
                            version >= 3 ? offset + block * 512 : 0);
        EXPECT_EQ(plain.substr(0, 1000), long_.substr(0, 1000));

        std::unique_ptr<juce::InputStream> stream = Open(fs, "thousand.bin");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->getTotalLength(), 1000);
        // Ten bytes are asked for at 999 but one is left: the length is the file's 1000, and the
        // 24 padding bytes of the last block must not appear.
        EXPECT_EQ(ReadAt(*stream, 999, 10), long_.substr(999, 1));
        EXPECT_EQ(ReadAt(*stream, 1000, 10), "");
        EXPECT_TRUE(stream->isExhausted());
    }
}

TEST_F(ContainerStreams, EveryKindReadsBackWholeAndAcrossBlockEdges)
{
    Write(3);
    FileSystem fs(file_, true);
    fs.setContentCipher("stream", "content key");
    for (const char* path : {"plain.bin", "header.bin", "content.bin"})
    {
        SCOPED_TRACE(path);
        std::unique_ptr<juce::InputStream> stream = Open(fs, path);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->getTotalLength(), 1300);
        EXPECT_EQ(ReadAll(*stream), long_);
        // From 500: 12 bytes of the first block, all of the second, 76 of the third.
        EXPECT_EQ(ReadAt(*stream, 500, 600), long_.substr(500, 600));
        EXPECT_EQ(ReadAt(*stream, 511, 2), long_.substr(511, 2));
        // The piece sizes fall below, on and just above the block size. With 511 the second read
        // starts one byte before an edge and crosses it; with 513 the first read already does.
        for (int size : {1, 7, 511, 512, 513})
        {
            stream->setPosition(0);
            EXPECT_EQ(ReadAll(*stream, size), long_) << size;
        }
    }
}

TEST_F(ContainerStreams, PositionsBeyondTheEndAreRefusedAndEmptyFilesAreExhausted)
{
    Write(3);
    FileSystem fs(file_, true);
    for (const char* path : {"plain.bin", "header.bin"})
    {
        SCOPED_TRACE(path);
        std::unique_ptr<juce::InputStream> stream = Open(fs, path);
        ASSERT_TRUE(stream->setPosition(10));
        // The end itself, 1300, is a valid position and one past it is not. A refused move leaves
        // the stream where it was, at 10.
        EXPECT_FALSE(stream->setPosition(1301));
        EXPECT_FALSE(stream->setPosition(-1));
        EXPECT_EQ(stream->getPosition(), 10);
        EXPECT_TRUE(stream->setPosition(1300));
        EXPECT_TRUE(stream->isExhausted());
    }
    std::unique_ptr<juce::InputStream> empty = Open(fs, "empty.bin");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isExhausted());
    char byte = 0;
    EXPECT_EQ(empty->read(&byte, 1), 0);
}

TEST_F(ContainerStreams, ContentFilesNeedTheirCipher)
{
    Write(3);
    FileSystem fs(file_, true);
    // A missing or unknown cipher shows when the file is opened, not later as bad data.
    EXPECT_EQ(Open(fs, "content.bin"), nullptr);
    fs.setContentCipher("no such cipher", "content key");
    EXPECT_EQ(Open(fs, "content.bin"), nullptr);
    fs.setContentCipher("stream", "");
    EXPECT_EQ(Open(fs, "content.bin"), nullptr);
    // A wrong key is not detected: the stream opens as usual and delivers other bytes. The earlier
    // refusals do not stick either, as the same file system now opens the file.
    fs.setContentCipher("stream", "a wrong key");
    std::unique_ptr<juce::InputStream> wrong = Open(fs, "content.bin");
    ASSERT_NE(wrong, nullptr);
    EXPECT_NE(ReadAll(*wrong), long_);
}

TEST_F(ContainerStreams, TwoThreadsReadTheirFilesAsOneThreadWould)
{
    Write(3);
    FileSystem fs(file_, true);
    fs.setContentCipher("stream", "content key");
    const std::vector<std::string> paths{"plain.bin", "header.bin", "content.bin", "other.bin"};
    std::vector<std::string> alone;
    for (const std::string& path : paths)
        alone.push_back(ReadAll(*Open(fs, path), 61));

    for (int round = 0; round < 20; ++round)
    {
        // Sized before the threads start, so each thread assigns to elements of its own and the
        // vector never reallocates under them.
        std::vector<std::string> together(paths.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < 2; ++i)
        {
            // Thread 0 reads paths 0 and 2, thread 1 reads 1 and 3, in pieces of 61 and 62 bytes.
            // The index is captured by value because the loop changes it while the threads run.
            threads.emplace_back([&, i]
                                 {
                                     for (size_t p = i; p < paths.size(); p += 2)
                                         together[p] = ReadAll(*Open(fs, paths[p]), 61 + int(i));
                                 });
        }
        // Joined before the comparison: the threads write into together, and a failed ASSERT
        // returns from the test, where destroying a joinable thread would end the process.
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(together, alone) << round;
    }
}

TEST_F(ContainerStreams, AStreamKeepsReadingAfterItsFileSystemIsGone)
{
    Write(3);
    std::vector<std::unique_ptr<juce::InputStream>> streams;
    {
        // The inner scope destroys the file system before the first read, so the streams have to
        // hold whatever they need of it themselves.
        FileSystem fs(file_, true);
        fs.setContentCipher("stream", "content key");
        streams.push_back(Open(fs, "plain.bin"));
        streams.push_back(Open(fs, "header.bin"));
        streams.push_back(Open(fs, "content.bin"));
    }
    for (auto& stream : streams)
    {
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(ReadAll(*stream), long_);
    }
}
} // namespace
} // namespace vyr::fs2
