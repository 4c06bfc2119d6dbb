#include "Vyr/FileSystem/PreferencesFileLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vyr
{
namespace
{
// Holders keep the lock only for one small read and write, so a short poll finds it free quickly.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
} // namespace

PreferencesFileLock::PreferencesFileLock(const std::string& lockFilePath, int timeoutMilliseconds)
{
    descriptor_ = ::open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor_ < 0)
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;)
    {
        if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0)
        {
            locked_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(kPollInterval);
    }
}

PreferencesFileLock::~PreferencesFileLock()
{
    if (descriptor_ < 0)
        return;
    if (locked_)
        ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
}
} // namespace vyr
