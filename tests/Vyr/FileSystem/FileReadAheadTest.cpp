#include "Vyr/FileSystem/FileReadAhead.h"

#include "VolumeTestSupport.h"
#include "Vyr/FileSystem/Path.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using vyr::Path;
using vyr::test::TempFolder;

namespace
{
constexpr std::int64_t kHead = 128 * 1024;
constexpr std::int64_t kTail = 16 * 1024;

/** Whether the system's cache holds the page of the file at each offset; empty when that cannot be asked. */
std::vector<bool> PagesInCache(const std::string& name, const std::vector<std::int64_t>& offsets)
{
    std::vector<bool> held;
    const int descriptor = ::open(name.c_str(), O_RDONLY);
    if (descriptor < 0)
        return held;
    struct stat status{};
    ::fstat(descriptor, &status);
    void* mapped = ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_SHARED, descriptor, 0);
    if (mapped != MAP_FAILED)
    {
        const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident(static_cast<size_t>((status.st_size + page - 1) / page));
        if (::mincore(mapped, static_cast<size_t>(status.st_size), resident.data()) == 0)
            for (const std::int64_t offset : offsets)
                held.push_back((resident[static_cast<size_t>(offset / page)] & 1) != 0);
        ::munmap(mapped, static_cast<size_t>(status.st_size));
    }
    ::close(descriptor);
    return held;
}

void DropFromCache(const std::string& name)
{
    const int descriptor = ::open(name.c_str(), O_RDONLY);
    if (descriptor < 0)
        return;
    ::fdatasync(descriptor);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
}

// The hint, given here or on its own thread, brings a file's first and last bytes into the system's cache
// with nothing read by the caller; by the time the background object is gone its thread has asked for them.
TEST(FileReadAhead, TheHeadAndTailOfAFileOutOfTheCacheAreInItOnceTheHintIsGiven)
{
    const std::vector<std::pair<const char*, std::function<void(const std::vector<Path>&)>>> ways = {
        {"here", [](const std::vector<Path>& paths) { vyr::ReadAheadFileEnds(paths, kHead, kTail); }},
        {"on its own thread", [](const std::vector<Path>& paths) { vyr::BackgroundReadAhead(paths, kHead, kTail); }},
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
        DropFromCache(native);
        const std::vector<bool> before = PagesInCache(native, ends);
        if (before.empty() || before[0])
            GTEST_SKIP() << "this file system keeps the file in its cache";
        give({Path(native.c_str())});
        // The disk answers when it does: the pages count once their reads are done.
        const std::vector<bool> all(ends.size(), true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (PagesInCache(native, ends) != all && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(PagesInCache(native, ends), all);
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
    { const vyr::BackgroundReadAhead background(paths, kHead, kTail); }
    EXPECT_EQ(folder.Child("sub/kept.txt").loadFileAsString(), "some bytes");
}
} // namespace
