#pragma once

#include <cstddef>
#include <system_error>
#include <thread>

namespace vyr
{
/** Runs work(begin, end) over [0, count): in two halves at once, the second on a thread of its own, when
   count is at least `minimum` (one core alone does not reach the memory's bandwidth on a long pass over a
   buffer); otherwise, or when no thread can be started, all of it on the caller. The halves meet at a
   multiple of `grain`. Returns when all of it is done. work must not throw. Threads: any but the audio thread
   (starting a thread allocates). */
template <typename Work>
void RunInTwoHalves(std::size_t count, std::size_t minimum, std::size_t grain, const Work& work)
{
    if (count >= minimum && grain > 0 && count / 2 >= grain)
    {
        const std::size_t middle = count / 2 / grain * grain;
        try
        {
            std::thread second([&work, middle, count] { work(middle, count); });
            work(std::size_t{0}, middle);
            second.join();
            return;
        }
        catch (const std::system_error&)
        {
            // No thread: the caller does it all.
        }
    }
    work(std::size_t{0}, count);
}
} // namespace vyr
