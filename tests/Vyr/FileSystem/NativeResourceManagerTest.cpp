/*
 * Writes small zip archives to a temporary folder and checks that the resource manager gives back
 * their entries byte for byte, or null where there is nothing to open. A manager is first pointed
 * at a file with SetArchiveFile; GetZipFile then supplies a reader shared by all threads, and
 * OpenEntry supplies independent streams that may outlive the manager. Further tests damage, move
 * or replace the archive, or read it from many threads at once. The last ones check how the
 * archive is located from the path of a binary inside its bundle.
 */
#include "Vyr/FileSystem/NativeResourceManager.h"
#include "Vyr/FileSystem/BundleLocation.h"

#include "Vyr/FileSystem/TestArchive.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vyr
{
namespace
{
class NativeResourceManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The list is both the source of the archive and the expected content. Later tests use
        // entries[0] and entries[1] by index, so the order matters. b.png is far larger than the
        // pieces read in the thread test, and empty.txt must open as a stream without bytes.
        entries = {
            {"images/a.png", test::PatternBytes(3000, 1), 0},
            {"images/b.png", test::PatternBytes(200000, 2), 9},
            {"scripts/Init.lua", "return 1\n", 6},
            {"empty.txt", "", 0},
        };
        archive = folder.Child("resource.zip");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its archive.
        ASSERT_TRUE(test::WriteTestArchive(archive, entries));
    }

    std::string ReadEntry(NativeResourceManager& manager, const char* name)
    {
        std::unique_ptr<InputStream> stream = manager.OpenEntry(name);
        // The marker keeps a missing entry apart from an empty one: for empty.txt, a null stream
        // gives "<null>" and fails against "".
        return stream != nullptr ? test::ReadAll(*stream) : std::string("<null>");
    }

    test::TempFolder folder;
    juce::File archive;
    std::vector<test::ArchiveEntry> entries;
};
} // namespace

TEST_F(NativeResourceManagerTest, OpensStoredAndCompressedEntriesByTheirExactName)
{
    NativeResourceManager manager;
    ASSERT_TRUE(manager.SetArchiveFile(archive));
    for (const test::ArchiveEntry& entry : entries)
        EXPECT_EQ(ReadEntry(manager, entry.name.c_str()), entry.content) << entry.name;

    // Names are the archive's own: exact bytes, letter case included, no folders, no normalising.
    for (const char* name : {"images/A.png", "Images/a.png", "images", "images/", "./images/a.png",
                             "/images/a.png", "missing", ""})
        EXPECT_EQ(manager.OpenEntry(name), nullptr) << name;
}

TEST_F(NativeResourceManagerTest, NothingOpensBeforeTheArchiveIsFound)
{
    NativeResourceManager manager;
    EXPECT_FALSE(manager.IsInitialised());
    EXPECT_EQ(manager.GetZipFile(), nullptr);
    EXPECT_EQ(manager.OpenEntry("images/a.png"), nullptr);

    // A file that does not exist is refused, and the manager stays as uninitialised as before the
    // call.
    EXPECT_FALSE(manager.SetArchiveFile(folder.Child("absent.zip")));
    EXPECT_FALSE(manager.IsInitialised());
    EXPECT_EQ(manager.OpenEntry("images/a.png"), nullptr);
}

TEST_F(NativeResourceManagerTest, AnArchiveThatCannotBeOpenedIsTriedAgainLater)
{
    NativeResourceManager manager;
    ASSERT_TRUE(manager.SetArchiveFile(archive));
    // moveFileTo moves the file on disk but leaves the File object alone, so "archive" still names
    // the old, now vacant path.
    const juce::File moved = folder.Child("moved.zip");
    ASSERT_TRUE(archive.moveFileTo(moved));
    // Setting the archive had succeeded, so the file is evidently opened later, on request. The
    // failed attempts here must not be remembered.
    EXPECT_EQ(manager.GetZipFile(), nullptr);
    EXPECT_EQ(manager.OpenEntry("empty.txt"), nullptr);

    // With the file back at the same path the manager recovers without a second SetArchiveFile.
    ASSERT_TRUE(moved.moveFileTo(archive));
    EXPECT_EQ(ReadEntry(manager, "scripts/Init.lua"), "return 1\n");
}

TEST_F(NativeResourceManagerTest, CorruptArchivesOpenNothingAndDoNotCrash)
{
    juce::MemoryBlock whole;
    ASSERT_TRUE(archive.loadFileAsData(whole));
    const std::string bytes(static_cast<const char*>(whole.getData()), whole.getSize());
    // A zip keeps its directory at the end. The first half therefore lacks the directory, while
    // the second half has it but with offsets that no longer fit the data. The other two cases
    // have no zip structure at all.
    const std::vector<std::string> corruptions = {
        "not a zip at all",
        bytes.substr(0, bytes.size() / 2),
        bytes.substr(bytes.size() / 2),
        std::string(),
    };
    for (size_t i = 0; i < corruptions.size(); ++i)
    {
        const juce::File corrupt = folder.Child("corrupt.zip");
        // JUCE deletes the file when given no bytes: an empty archive is created instead.
        ASSERT_TRUE(corruptions[i].empty()
                        ? corrupt.deleteFile() && corrupt.create().wasOk()
                        : corrupt.replaceWithData(corruptions[i].data(), corruptions[i].size()));
        // A new manager for each case, since the same path is rewritten and an earlier reader must
        // not answer for the new content.
        NativeResourceManager manager;
        // Setting asks only that the file exists; that it is no usable zip shows up when an entry
        // is opened.
        ASSERT_TRUE(manager.SetArchiveFile(corrupt));
        for (const test::ArchiveEntry& entry : entries)
        {
            // Whatever a damaged archive still yields must be the entry's own bytes or nothing.
            std::unique_ptr<InputStream> stream = manager.OpenEntry(entry.name.c_str());
            if (stream != nullptr)
            {
                const std::string read = test::ReadAll(*stream);
                // Damaged data may end early, so a shorter result passes, but a stream must not
                // give more bytes than the entry has. The index tells which corruption failed.
                EXPECT_LE(read.size(), entry.content.size()) << i << " " << entry.name;
            }
        }
    }
}

TEST_F(NativeResourceManagerTest, OneReaderServesEveryThreadAndOutlivesRepointing)
{
    NativeResourceManager manager;
    ASSERT_TRUE(manager.SetArchiveFile(archive));
    // Holding the reader keeps it alive, so equal pointers below mean the same object and not a
    // reused address.
    const std::shared_ptr<juce::ZipFile> reader = manager.GetZipFile();
    ASSERT_NE(reader, nullptr);
    std::shared_ptr<juce::ZipFile> fromOtherThread;
    // The join comes before the comparison, so the plain shared_ptr is written and read without a
    // race.
    std::thread([&] { fromOtherThread = manager.GetZipFile(); }).join();
    EXPECT_EQ(fromOtherThread, reader);

    // A stream keeps reading its own archive after the manager moves on, and after the manager dies.
    std::unique_ptr<InputStream> early;
    {
        NativeResourceManager shortLived;
        ASSERT_TRUE(shortLived.SetArchiveFile(archive));
        early = shortLived.OpenEntry("images/b.png");
        ASSERT_NE(early, nullptr);
        // The second archive uses the same entry name with other content, so a stream that
        // switched archives would be noticed.
        const juce::File other = folder.Child("other.zip");
        ASSERT_TRUE(test::WriteTestArchive(other, {{"images/b.png", "other", 0}}));
        ASSERT_TRUE(shortLived.SetArchiveFile(other));
        EXPECT_EQ(ReadEntry(shortLived, "images/b.png"), "other");
    }
    // By now the manager that opened this stream is destroyed and had been pointed elsewhere, so
    // the stream itself must keep its archive's reader alive.
    EXPECT_EQ(test::ReadAll(*early), entries[1].content);
}

TEST_F(NativeResourceManagerTest, ManyThreadsReadEntriesAtOnce)
{
    NativeResourceManager manager;
    ASSERT_TRUE(manager.SetArchiveFile(archive));
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    // Threads only count failures here; the test thread checks the total once all have been
    // joined.
    std::atomic<int> mismatches{0};
    // A starting gate: threads spin until all of them have been created, so their reads overlap
    // instead of running one after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop changes it while the thread runs. The rest is
        // captured by reference, which holds because the threads are joined before these locals
        // go.
        threads.emplace_back(
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int round = 0; round < kRounds; ++round)
                {
                    // Two entries open at once on one thread, read alternately in odd piece sizes, so that
                    // positions of different streams interleave within a thread as well as across threads.
                    const test::ArchiveEntry& first = entries[static_cast<size_t>((t + round) % 2)];
                    // When t + round is odd, both streams read b.png, so two positions in one
                    // entry must stay apart. When it is even, a.png is read beside it.
                    // Neighbouring threads are thus in opposite phases.
                    const test::ArchiveEntry& second = entries[1];
                    std::unique_ptr<InputStream> a = manager.OpenEntry(first.name.c_str());
                    std::unique_ptr<InputStream> b = manager.OpenEntry(second.name.c_str());
                    if (a == nullptr || b == nullptr)
                    {
                        ++mismatches;
                        continue;
                    }
                    std::string readA, readB;
                    char piece[1237];
                    for (;;)
                    {
                        const int gotA = a->Read(piece, 997);
                        // A negative result would turn into a huge size in the cast, so it is
                        // raised to 0 and nothing is appended.
                        readA.append(piece, static_cast<size_t>(std::max(gotA, 0)));
                        const int gotB = b->Read(piece, 1237);
                        readB.append(piece, static_cast<size_t>(std::max(gotB, 0)));
                        // The loop ends when neither stream gives more. With full pieces, a.png
                        // takes 4 reads (three of 997 bytes, then 9) and b.png takes 162, so the
                        // shorter stream is also read repeatedly past its end.
                        if (gotA <= 0 && gotB <= 0)
                            break;
                    }
                    if (readA != first.content || readB != second.content)
                        ++mismatches;
                }
            });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(NativeResourceManagerTest, TheProcessManagerIsOneObject)
{
    NativeResourceManager* first = NativeResourceManager::GetInstance();
    NativeResourceManager* second = nullptr;
    // Asked from a second thread, so an instance kept per thread would fail the comparison.
    std::thread([&] { second = NativeResourceManager::GetInstance(); }).join();
    EXPECT_EQ(first, second);
}

TEST(BundleLocationTest, FindsTheArchiveThreeLevelsAboveTheBinary)
{
    test::TempFolder folder;
    const juce::File bundle = folder.Child("Tessorin.vst3");
    const juce::File binary = bundle.getChildFile("Contents/x86_64-linux/Tessorin.so");
    // create() also makes the missing parent folders. An empty file is enough, as the bundle is
    // found from the path.
    ASSERT_TRUE(binary.create().wasOk());
    // Three steps up from the binary: x86_64-linux, Contents, then the .vst3 folder, which is the
    // bundle.
    EXPECT_EQ(BundleLocation::FindBundleForBinary(binary), bundle);
    // A bundle without its archive gives no archive.
    EXPECT_EQ(BundleLocation::FindResourceArchive(bundle), juce::File());

    const juce::File archive = bundle.getChildFile("Contents/Resources/resource.zip");
    ASSERT_TRUE(test::WriteTestArchive(archive, {{"a", "b", 0}}));
    EXPECT_EQ(BundleLocation::FindResourceArchive(bundle), archive);

    // A binary outside any bundle (no "Contents" three levels up) has none.
    const juce::File loose = folder.Child("lib/x86_64/plain/Tessorin.so");
    // This file lies just as deep, but two steps up is "x86_64" where "Contents" would have to be,
    // so depth alone does not make a bundle.
    ASSERT_TRUE(loose.create().wasOk());
    EXPECT_EQ(BundleLocation::FindBundleForBinary(loose), juce::File());
    EXPECT_EQ(BundleLocation::FindBundleForBinary(juce::File()), juce::File());
}

TEST(BundleLocationTest, TheLoaderNamesTheBinaryThatHoldsThisCode)
{
    const juce::File own = BundleLocation::GetOwnBinary();
    // The location differs from build to build, so this asks only for a file that exists.
    EXPECT_TRUE(own.existsAsFile()) << own.getFullPathName();
    // Linked statically into the test program, the code lies in the program itself.
    EXPECT_EQ(own, BundleLocation::GetHostExecutable());
}
} // namespace vyr
