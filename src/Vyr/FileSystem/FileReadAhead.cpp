/*
 * Tells the kernel which ends of files will soon be read, in two steps: paths become native file
 * names, then each file is opened, hinted and closed. The first step runs on the calling thread in
 * both entry points, so the worker thread holds only strings and numbers of its own and shares no
 * state with the caller.
 */
#include "Vyr/FileSystem/FileReadAhead.h"

#include "Vyr/FileSystem/NativeFS.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr
{
namespace
{
std::vector<std::string> NativeNames(const std::vector<Path>& paths)
{
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const Path& path : paths)
    {
        const juce::File file = NativeFS::FileOf(path);
        if (file != juce::File())
            names.push_back(file.getFullPathName().toStdString());
    }
    return names;
}

void ReadAheadNativeFiles(const std::vector<std::string>& names, std::int64_t headBytes,
                          std::int64_t tailBytes)
{
    if (headBytes <= 0)
        return;
    for (const std::string& name : names)
    {
        // Not blocking: a pipe opened for reading would wait for a writer.
        const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat status
        {
        };
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        {
            ::posix_fadvise(descriptor, 0, static_cast<off_t>(headBytes), POSIX_FADV_WILLNEED);
            // With a head of 100 and a tail of 30, a file of 1000 bytes gets its tail hint at 970.
            // One of 120 gets it at 100 instead of 90, so the head is not asked for twice, and one
            // of 100 or less is covered by the head alone.
            if (tailBytes > 0 && status.st_size > headBytes)
                ::posix_fadvise(
                    descriptor,
                    static_cast<off_t>(std::max<std::int64_t>(status.st_size - tailBytes, headBytes)),
                    static_cast<off_t>(tailBytes), POSIX_FADV_WILLNEED);
        }
        ::close(descriptor);
    }
}
} // namespace

void ReadAheadFileEnds(const std::vector<Path>& paths, std::int64_t headBytes, std::int64_t tailBytes)
{
    ReadAheadNativeFiles(NativeNames(paths), headBytes, tailBytes);
}

BackgroundReadAhead::BackgroundReadAhead(const std::vector<Path>& paths, std::int64_t headBytes,
                                         std::int64_t tailBytes)
{
    std::vector<std::string> names = NativeNames(paths);
    if (names.empty() || headBytes <= 0)
        return;
    try
    {
        // The names are moved out before the thread is started, so the handler below cannot rely
        // on them and resolves the paths again.
        thread_ = std::thread([names = std::move(names), headBytes, tailBytes]
                              { ReadAheadNativeFiles(names, headBytes, tailBytes); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the hints are given here.
        ReadAheadNativeFiles(NativeNames(paths), headBytes, tailBytes);
    }
}

BackgroundReadAhead::~BackgroundReadAhead()
{
    // Destroying a std::thread that is still joinable would end the program. When none was started
    // there is nothing to join.
    if (thread_.joinable())
        thread_.join();
}
} // namespace vyr
