#pragma once

namespace vyr
{
/** Every sample that streams keeps its file open while voices play it: raises the soft limit of open files
    to the hard limit, once per process (an unprivileged process cannot raise the hard limit on Linux).
    Threads: any. */
void RaiseOpenFileLimit() noexcept;
} // namespace vyr
