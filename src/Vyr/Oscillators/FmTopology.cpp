/*
 * Holds the operator routings as a table built at compile time and hands one out by index. List
 * and Route shape the rows, and a compile-time check then walks them all, so a row that breaks the
 * render order stops the build instead of making the renderer read a buffer that is not there yet.
 * Get returns a reference into that table, so callers own nothing.
 */
#include "Vyr/Oscillators/FmTopology.h"

#include <initializer_list>

namespace vyr
{
namespace
{
constexpr std::int32_t A = 0;
constexpr std::int32_t B = 1;
constexpr std::int32_t C = 2;
constexpr std::int32_t D = 3;

constexpr FmOperatorList List(std::initializer_list<std::int32_t> indices)
{
    FmOperatorList list;
    for (std::int32_t index : indices)
        list.items[list.count++] = index;
    return list;
}

// There is no argument for D, whose modulator list is left empty.
constexpr FmTopology Route(FmOperatorList a, FmOperatorList b, FmOperatorList c, FmOperatorList outputs)
{
    FmTopology topology;
    topology.modulators = {a, b, c, FmOperatorList{}};
    topology.outputs = outputs;
    return topology;
}

constexpr std::array<FmTopology, FmTopology::kCount> kTopologies = {
    //    A modulated by  B modulated by  C modulated by  outputs
    Route(List({B}), List({C}), List({D}), List({A})),
    Route(List({B}), List({C, D}), List({}), List({A})),
    Route(List({B, D}), List({C}), List({}), List({A})),
    Route(List({B, C}), List({D}), List({D}), List({A})),
    Route(List({C}), List({C}), List({D}), List({A, B})),
    Route(List({}), List({C}), List({D}), List({A, B})),
    Route(List({B, C, D}), List({}), List({}), List({A})),
    Route(List({B}), List({}), List({D}), List({A, C})),
    Route(List({D}), List({D}), List({D}), List({A, B, C})),
    Route(List({}), List({}), List({D}), List({A, B, C})),
    Route(List({}), List({}), List({}), List({A, B, C, D})),
};

// An operator listed as its own modulator fails too, since 1 <= 1. Empty outputs are refused
// because rendering copies the first output without testing the count.
constexpr bool ModulatorsComeLater()
{
    for (const FmTopology& topology : kTopologies)
    {
        for (std::int32_t target = 0; target < 4; ++target)
            for (std::int32_t modulator : topology.modulators[static_cast<std::size_t>(target)])
                if (modulator <= target)
                    return false;
        if (topology.outputs.empty())
            return false;
    }
    return true;
}
static_assert(ModulatorsComeLater(), "rendering D, C, B, A must find every modulator already rendered");
} // namespace

const FmTopology& FmTopology::Get(std::int32_t index) noexcept
{
    if (index < 0 || static_cast<std::size_t>(index) >= kCount)
        return kTopologies[0];
    return kTopologies[static_cast<std::size_t>(index)];
}
} // namespace vyr
