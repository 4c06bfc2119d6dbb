#pragma once

#include <string_view>
#include <utility>

namespace vyr::stepseq
{
// The eleven attributes of a step by index: 0 State, 1 NumFillEvents, 2 TimeShift, 3 Velocity, 4 Length,
// 5 Pan, 6 Semi, 7 Fine, 8 CutoffMod, 9 ResonanceMod, 10 DecayMod. Any thread.

inline constexpr int kStepAttributeCount = 11;

/** The index of an attribute's name (exact case), "Pitch" for Semi; 0 for any other name. */
int StepAttributeIndex(std::string_view name) noexcept;
/** The attribute's name as documents write it; "" for an index outside the table. */
std::string_view StepAttributeName(int index) noexcept;
/** (min, max) of the attribute; (1, 0) for an index outside the table. */
std::pair<double, double> StepAttributeRange(int index) noexcept;
/** What the attribute is when no step says otherwise: 1 for State, NumFillEvents and Length, else 0. */
double StepAttributeDefault(int index) noexcept;
} // namespace vyr::stepseq
