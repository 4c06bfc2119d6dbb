#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace vyr
{
/*  Seeds for the generators of voice states that do not depend on which other voices started before: a fixed
    mix of the voice's key, how often that key was played, and a salt per generator. The same notes in the
   same order therefore draw the same sequences, whatever else plays. Threads: the audio thread (voice
   starts). */
class VoiceSeeds
{
  public:
    /** The next seed for a voice of `key` (held to 0..127); `salt` tells a state's generators apart. */
    std::uint64_t Next(std::int32_t key, std::uint64_t salt) noexcept
    {
        const auto k = static_cast<std::size_t>(std::clamp(key, 0, 127));
        const std::uint64_t count = starts[k]++;
        // The golden ratio's and a murmur constant's bits spread neighbouring keys and counts apart.
        std::uint64_t x =
            (static_cast<std::uint64_t>(k) + 1) * 0x9E3779B97F4A7C15ULL ^ (count + 1) * 0xC2B2AE3D27D4EB4FULL;
        x ^= salt * 0x165667B19E3779F9ULL;
        x ^= x >> 31;
        return x;
    }
    /** Two seeds for one voice (a state with two generators), from one count. */
    void NextPair(std::int32_t key, std::uint64_t& first, std::uint64_t& second) noexcept
    {
        first = Next(key, 1);
        const auto k = static_cast<std::size_t>(std::clamp(key, 0, 127));
        --starts[k];
        second = Next(key, 2);
    }

  private:
    std::array<std::uint64_t, 128> starts{};
};
} // namespace vyr
