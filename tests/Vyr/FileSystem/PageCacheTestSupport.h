#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr::test
{
/** Whether the system's cache holds the page of the file at each offset, read in full; empty when that
    cannot be asked. */
inline std::vector<bool> PagesInCache(const std::string& name, const std::vector<std::int64_t>& offsets)
{
    std::vector<bool> held;
    const int descriptor = ::open(name.c_str(), O_RDONLY);
    if (descriptor < 0)
        return held;
    struct stat status
    {
    };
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

/** The file's pages written out and dropped from the system's cache; false when its first page stays
    (a file system that keeps files in memory). */
inline bool DropFromCache(const std::string& name)
{
    const int descriptor = ::open(name.c_str(), O_RDONLY);
    if (descriptor < 0)
        return false;
    ::fdatasync(descriptor);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
    const std::vector<bool> first = PagesInCache(name, {0});
    return !first.empty() && !first[0];
}

/** PagesInCache once every page asked for is there, or after ten seconds: the disk answers a read-ahead
    when it does. */
inline std::vector<bool> PagesInCacheOnceRead(const std::string& name,
                                              const std::vector<std::int64_t>& offsets)
{
    const std::vector<bool> all(offsets.size(), true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (PagesInCache(name, offsets) != all && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return PagesInCache(name, offsets);
}
} // namespace vyr::test
