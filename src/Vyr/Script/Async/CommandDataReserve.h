#pragma once

#include <cstddef>

namespace vyr
{
/*  Blocks of command data for the audio thread, reserved up front in a few sizes and handed out through
    lock-free stacks. A script that starts a command on the audio thread takes one of these for its data (a
    text to save, a sequence to write), never the shared data pool's lock: the thread holding that lock may
    have just lost its core, and the audio thread would then wait or give up, refusing a command although
    there is room. Data past the largest block is refused there with its own error (CommandData). A block
    is given back when its command goes, on whichever thread that is.

    Threads: Take and GiveBack on any thread; Prepare on any thread but the audio thread, before the first
    Take (a script's manager prepares as it is made). */
class CommandDataReserve
{
  public:
    /** The most bytes one block holds: the most data a command started on the audio thread carries. */
    static constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

    /** Makes the blocks, once. */
    static void Prepare();
    /** A free block of at least `size` bytes, 16-byte aligned; null when none of its size or above is free,
        `size` passes kLargestBlock or nothing was prepared. */
    static void* Take(std::size_t size) noexcept;
    /** Gives a block back; false (nothing done) for memory that is no block of the reserve. */
    static bool GiveBack(void* memory) noexcept;
    /** True when seven eighths or more of the blocks of some size are taken: handles no longer reachable
        may hold them, so a starter collects (as for the command slots). */
    static bool IsRunningLow() noexcept;
};
} // namespace vyr
