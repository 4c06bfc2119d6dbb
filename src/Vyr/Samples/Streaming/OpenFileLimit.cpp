/*
 * Raises the process's soft RLIMIT_NOFILE to its hard value on the first call; when a system call
 * fails, the limit stays.
 */
#include "Vyr/Samples/Streaming/OpenFileLimit.h"

#include <mutex>

#include <sys/resource.h>

namespace vyr
{
void RaiseOpenFileLimit() noexcept
{
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
            return;
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    });
}
} // namespace vyr
