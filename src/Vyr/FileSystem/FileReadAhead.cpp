#include "Vyr/FileSystem/FileReadAhead.h"

#include "Vyr/FileSystem/NativeFS.h"

#include <juce_core/juce_core.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr
{
void ReadAheadFileEnds(const std::vector<Path>& paths, std::int64_t headBytes, std::int64_t tailBytes)
{
    if (headBytes <= 0)
        return;
    for (const Path& path : paths)
    {
        const juce::File file = NativeFS::FileOf(path);
        if (file == juce::File())
            continue;
        // Not blocking: a pipe opened for reading would wait for a writer.
        const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat status{};
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        {
            ::posix_fadvise(descriptor, 0, static_cast<off_t>(headBytes), POSIX_FADV_WILLNEED);
            if (tailBytes > 0 && status.st_size > headBytes)
                ::posix_fadvise(descriptor,
                                static_cast<off_t>(std::max<std::int64_t>(status.st_size - tailBytes, headBytes)),
                                static_cast<off_t>(tailBytes), POSIX_FADV_WILLNEED);
        }
        ::close(descriptor);
    }
}
} // namespace vyr
