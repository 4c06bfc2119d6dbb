#pragma once

#include <array>
#include <cstdint>

namespace vyr
{
/*  The rising halves of the grain windows the granular oscillators offer, 2^16 entries each (entry i is the
    gain at i / 65536 of a fade-in; the engines read a fade-out from the top down). Window 0 ("Triangle") has
    no table: the engines fade linearly.

    Threads: built once at registration, read-only afterwards. */
struct GrainWindowTables
{
    static constexpr int kBits = 16;
    static constexpr std::size_t kSize = std::size_t{1} << kBits;
    /** "Triangle", "Hanning", "Welch", "Squared". */
    static constexpr int kWindowCount = 4;

    GrainWindowTables();

    /** The table of a window value, null for "Triangle" and for values outside 0..3. */
    const float* Get(std::int32_t window) const noexcept;

    std::array<float, kSize> hanning{};
    std::array<float, kSize> welch{};
    std::array<float, kSize> squared{};
};
} // namespace vyr
