#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <system_error>
#include <thread>

namespace vyr
{
/** The most parts RunInParts splits a pass into. */
inline constexpr std::size_t kMaxPassParts = 4;

/** Runs work(begin, end, part) over [0, count): in `parts` (at most kMaxPassParts) parts at once, all but the
    first on threads of their own, when count is at least `minimum` (one core alone does not reach the
   memory's bandwidth on a long pass over a buffer); otherwise in one part on the caller. The parts meet at
   multiples of `grain`; a part whose thread cannot be started runs on the caller. Returns when all of it is
   done. work must not throw. Threads: any but the audio thread (starting a thread allocates). */
template <typename Work>
void RunInParts(std::size_t count, std::size_t minimum, std::size_t grain, std::size_t parts,
                const Work& work)
{
    parts = std::clamp<std::size_t>(parts, 1, kMaxPassParts);
    if (count < minimum || grain == 0 || count / parts < grain)
        parts = 1;
    const std::size_t step =
        count / parts / std::max<std::size_t>(grain, 1) * std::max<std::size_t>(grain, 1);
    const auto bounds = [&](std::size_t part) { return part + 1 == parts ? count : step * (part + 1); };
    std::array<std::thread, kMaxPassParts> threads;
    for (std::size_t part = 1; part < parts; ++part)
    {
        try
        {
            threads[part] = std::thread([&work, part, begin = step * part, end = bounds(part)]
                                        { work(begin, end, part); });
        }
        catch (const std::system_error&)
        {
            work(step * part, bounds(part), part);
        }
    }
    work(std::size_t{0}, bounds(0), std::size_t{0});
    for (std::thread& thread : threads)
        if (thread.joinable())
            thread.join();
}
} // namespace vyr
