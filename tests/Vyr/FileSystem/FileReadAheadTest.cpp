#include "Vyr/FileSystem/FileReadAhead.h"

#include "PageCacheTestSupport.h"
#include "VolumeTestSupport.h"
#include "Vyr/FileSystem/Path.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using vyr::Path;
using vyr::test::DropFromCache;
using vyr::test::PagesInCacheOnceRead;
using vyr::test::TempFolder;

namespace
{
constexpr std::int64_t kHead = 128 * 1024;
constexpr std::int64_t kTail = 16 * 1024;

// The hint, given here or on its own thread, brings a file's first and last bytes into the system's cache
// with nothing read by the caller; by the time the background object is gone its thread has asked for them.
TEST(FileReadAhead, TheHeadAndTailOfAFileOutOfTheCacheAreInItOnceTheHintIsGiven)
{
    const std::vector<std::pair<const char*, std::function<void(const std::vector<Path>&)>>> ways = {
        {"here", [](const std::vector<Path>& paths) { vyr::ReadAheadFileEnds(paths, kHead, kTail); }},
        {"on its own thread",
         [](const std::vector<Path>& paths) { vyr::BackgroundReadAhead(paths, kHead, kTail); }},
    };
    TempFolder folder;
    const std::int64_t size = 4 * 1024 * 1024;
    const std::vector<std::int64_t> ends = {0, kHead - 1, size - kTail, size - 1};
    for (const auto& [name, give] : ways)
    {
        SCOPED_TRACE(name);
        const juce::File file = folder.Child((std::string(name) + ".wav").c_str());
        juce::MemoryBlock bytes(static_cast<size_t>(size), true);
        ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        const std::string native = file.getFullPathName().toStdString();
        if (!DropFromCache(native))
            GTEST_SKIP() << "this file system keeps the file in its cache";
        give({Path(native.c_str())});
        EXPECT_EQ(PagesInCacheOnceRead(native, ends), std::vector<bool>(ends.size(), true));
    }
}

// The hint opens what the paths name without waiting on any of them: a pipe with no writer, a folder, a
// missing file, a path that is no native one and an empty file are passed over.
TEST(FileReadAhead, TheHintPassesOverWhatIsNoRegularFileWithoutWaiting)
{
    TempFolder folder;
    const std::string base = folder.GetPathText();
    ASSERT_EQ(::mkfifo((base + "/pipe").c_str(), 0600), 0);
    folder.WriteFile("sub/kept.txt", "some bytes");
    folder.WriteFile("empty.wav", "");
    const std::vector<Path> paths = {
        Path((base + "/pipe").c_str()),      Path((base + "/sub").c_str()),
        Path((base + "/gone").c_str()),      Path("$NoSuchVolume/file.wav"),
        Path((base + "/empty.wav").c_str()), Path((base + "/sub/kept.txt").c_str()),
    };
    vyr::ReadAheadFileEnds(paths, kHead, kTail);
    {
        const vyr::BackgroundReadAhead background(paths, kHead, kTail);
    }
    EXPECT_EQ(folder.Child("sub/kept.txt").loadFileAsString(), "some bytes");
}
} // namespace
