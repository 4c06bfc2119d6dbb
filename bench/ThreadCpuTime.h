#pragma once

#include <ctime>

namespace vyr::bench
{
/** The CPU time this thread has used, in seconds: what a benchmark that renders on its own thread spends,
    whatever else the shared machine runs meanwhile. */
inline double ThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}
} // namespace vyr::bench
