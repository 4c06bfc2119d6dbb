#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/*  The script parameters a block changed, announced to the message thread by one post for all of them
    instead of one per parameter. Listeners read the parameter's value when told, so the latest value is all
    they need: a parameter changed in several blocks before the message thread gets to it is announced once,
    with the value it has then.

    Parameters are known by their binding index (the widget's place in its manager's list) below kCapacity;
    the caller announces the others one by one, as before. Memory is fixed, in the object.

    Threads: Mark and Commit on the thread that runs the script's block; Take on the message thread. A mark
    set after Take cleared the posted flag is either seen by that Take or asks for a post of its own, so no
    change is ever left unannounced. */
class ScriptParameterNotices
{
  public:
    static constexpr std::size_t kCapacity = 1024;

    /** Notes that the parameter of that binding index changed; false (nothing noted) at or beyond the
        capacity. */
    bool Mark(std::size_t index, ParameterId id) noexcept
    {
        if (index >= kCapacity)
            return false;
        ids[index].store(id, std::memory_order_relaxed);
        staged[index / kWordBits] |= std::uint64_t{1} << (index % kWordBits);
        stagedWords = index / kWordBits + 1 > stagedWords ? index / kWordBits + 1 : stagedWords;
        return true;
    }

    /** Hands the marks noted since the last call to the message thread's side; true when a post must carry
        them there (none is waiting to be delivered in the channel of that epoch), which the caller then
        makes, or clears by Unpost when the post could not be made. */
    bool Commit(std::uint32_t channelEpoch) noexcept
    {
        bool any = false;
        for (std::size_t word = 0; word < stagedWords; ++word)
            if (staged[word] != 0)
            {
                marks[word].fetch_or(staged[word]);
                staged[word] = 0;
                any = true;
            }
        stagedWords = 0;
        if (postedEpoch != channelEpoch)
        {
            // A post left in a channel that was deleted since went with it.
            postedEpoch = channelEpoch;
            unposted = false;
            posted.store(true);
            return true;
        }
        if (!any && !unposted)
            return false;
        unposted = false;
        return !posted.exchange(true);
    }

    /** The post Commit asked for was refused: the next Commit asks again. */
    void Unpost() noexcept
    {
        posted.store(false);
        unposted = true;
    }

    /** Calls announce(id) for every parameter marked since the last Take, clearing its mark. */
    template <typename Announce> void Take(Announce&& announce)
    {
        // Cleared first: a mark committed from here on either shows below or makes its own post.
        posted.store(false);
        for (std::size_t word = 0; word < kWords; ++word)
        {
            std::uint64_t bits = marks[word].exchange(0);
            while (bits != 0)
            {
                const auto bit = static_cast<std::size_t>(__builtin_ctzll(bits));
                bits &= bits - 1;
                announce(ids[word * kWordBits + bit].load(std::memory_order_relaxed));
            }
        }
    }

  private:
    static constexpr std::size_t kWordBits = 64;
    static constexpr std::size_t kWords = kCapacity / kWordBits;

    std::array<std::atomic<ParameterId>, kCapacity> ids{};
    std::array<std::atomic<std::uint64_t>, kWords> marks{};
    std::atomic<bool> posted{false};
    // The block's thread alone.
    std::array<std::uint64_t, kWords> staged{};
    std::size_t stagedWords = 0;
    bool unposted = false;
    std::uint32_t postedEpoch = 0;
};
} // namespace vyr
