#pragma once

#include <atomic>

namespace vyr
{
/** The editor's current user-interface scale (the user's preference with the display's scale), 1 until an
    editor sets it; image loading picks the resolution variants by it. Threads: set on the message thread,
    read from any. */
extern std::atomic<float> UIScaleFactor;
} // namespace vyr
