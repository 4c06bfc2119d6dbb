/*
 * Copies the displayed voice's snapshot under the spin flag, then zeroes the counts if that voice
 * was forgotten, since Forget leaves the arrays filled.
 */
#include "Vyr/Oscillators/GrainDisplay.h"

#include <thread>

namespace vyr
{
GrainDisplaySnapshot GrainDisplay::Read() const noexcept
{
    while (busy.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    GrainDisplaySnapshot copy = snapshot;
    busy.clear(std::memory_order_release);
    if (displayed.load(std::memory_order_acquire) == nullptr)
    {
        copy.streamCount = 0;
        copy.grainCount = 0;
    }
    return copy;
}
} // namespace vyr
