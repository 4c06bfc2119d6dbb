/*
 * Reads a whole mount table file into memory on request and, if asked, holds a second descriptor
 * open just for change polling. The two are independent, so reading does not move the polled
 * descriptor.
 */
#include "Vyr/FileSystem/MountTableSource.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vyr
{
MountTableFile::MountTableFile(std::string path, bool watchable) : path_(std::move(path))
{
    // A failed open leaves -1, the same value as for a source that cannot be watched.
    if (watchable)
        changeDescriptor_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
}

MountTableFile::~MountTableFile()
{
    if (changeDescriptor_ >= 0)
        ::close(changeDescriptor_);
}

std::optional<std::string> MountTableFile::Read()
{
    // A fresh descriptor each time: /proc files report no size and are read to their end.
    const int descriptor = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    std::string text;
    char chunk[16384];
    for (;;)
    {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // Tested before appending, so the text never exceeds the limit; an oversized table is
        // refused whole, not cut short.
        if (got < 0 || text.size() + static_cast<size_t>(got) > kMaxTableBytes)
        {
            ::close(descriptor);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(chunk, static_cast<size_t>(got));
    }
    ::close(descriptor);
    return text;
}

int MountTableFile::GetChangeDescriptor()
{
    return changeDescriptor_;
}
} // namespace vyr
