/*
 * Answers questions about the name, range and default of step attributes from two constant tables
 * that share one index order. A bad input is never reported as an error: an index outside the
 * tables gives an empty name or an inverted range, and an unknown name gives index 0. Nothing here
 * changes at run time, so the calls need no order.
 */
#include "Vyr/StepSequencer/StepAttributes.h"

#include <array>

namespace vyr::stepseq
{
namespace
{
constexpr std::array<std::string_view, kStepAttributeCount> kNames = {
    "State", "NumFillEvents", "TimeShift", "Velocity", "Length", "Pan",
    "Semi",  "Fine",          "CutoffMod", "ResonanceMod", "DecayMod"};
// Rows follow the order of kNames, so a new attribute goes at the same place in both tables. An
// initializer list that is too short still compiles and leaves the last entries empty or (0, 0).
constexpr std::array<std::pair<double, double>, kStepAttributeCount> kRanges = {{{0.0, 1.0},
                                                                                 {1.0, 10.0},
                                                                                 {-1.0, 1.0},
                                                                                 {0.0, 1.0},
                                                                                 {0.0, 1.0},
                                                                                 {-1.0, 1.0},
                                                                                 {-12.0, 12.0},
                                                                                 {-100.0, 100.0},
                                                                                 {-1.0, 1.0},
                                                                                 {-1.0, 1.0},
                                                                                 {-1.0, 1.0}}};
} // namespace

std::string_view StepAttributeName(int index) noexcept
{
    return index >= 0 && index < kStepAttributeCount ? kNames[static_cast<std::size_t>(index)] : std::string_view();
}

int StepAttributeIndex(std::string_view name) noexcept
{
    for (int i = 0; i < kStepAttributeCount; ++i)
        if (kNames[static_cast<std::size_t>(i)] == name)
            return i;
    // 0 is also the index of "State", so the result alone does not tell that name from an unknown
    // one.
    return name == "Pitch" ? 6 : 0;
}

std::pair<double, double> StepAttributeRange(int index) noexcept
{
    if (index < 0 || index >= kStepAttributeCount)
        return {1.0, 0.0};
    return kRanges[static_cast<std::size_t>(index)];
}

double StepAttributeDefault(int index) noexcept
{
    return index == 0 || index == 1 || index == 4 ? 1.0 : 0.0;
}
} // namespace vyr::stepseq
