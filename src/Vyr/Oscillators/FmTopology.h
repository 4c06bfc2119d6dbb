#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/** A short list of operator indices (0 to 3 for A to D), kept in the order rendering sums them. */
struct FmOperatorList
{
    std::array<std::int32_t, 4> items{};
    std::size_t count = 0;

    constexpr const std::int32_t* begin() const noexcept { return items.data(); }
    constexpr const std::int32_t* end() const noexcept { return items.data() + count; }
    constexpr bool empty() const noexcept { return count == 0; }
    constexpr std::int32_t front() const noexcept { return items[0]; }
};

/*  One routing of the four operators: who modulates each operator, and which operators are summed into the
    output. A modulator always has a higher index than the operator it modulates and D has no modulator, so
    rendering D, C, B, A in that order finds every modulator already rendered.

    The table is a constant: nothing builds it at start-up and the audio thread reads it without a lock. */
struct FmTopology
{
    std::array<FmOperatorList, 4> modulators{};
    FmOperatorList outputs{};

    static constexpr std::size_t kCount = 11;
    /** The routing of "Topology" index; an index outside the table (a value no parameter range lets through)
        gives routing 0. */
    static const FmTopology& Get(std::int32_t index) noexcept;
};
} // namespace vyr
