/*
 * Describes five parameters to the registry once per process and keeps their ids for lookup.
 * RegisterParameters fills a file-wide array inside a call_once, and GetIds hands out a reference
 * to that array, so registration has to come first.
 */
#include "Vyr/Effects/AnalogFilters/LowpassGateParameterSet.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <mutex>

namespace vyr
{
namespace
{
// All zero until registration. The position is the contract with callers of GetIds.
std::array<ParameterId, 5> lowpassGateIds{};
std::once_flag lowpassGateRegistered;
// Indexed by the FilterMode value, so the order here and the 0..2 range of the description must
// change together.
constexpr std::array<const char*, 3> kFilterModeLabels{"Lowpass", "VCA", "Both"};

ParameterId AddGateFloat(const char* name, const char* displayName, ParameterRange range, float defaultValue,
                         ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}
} // namespace

void LowpassGateParameterSet::RegisterParameters()
{
    std::call_once(lowpassGateRegistered,
                   []
                   {
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       // The sequence of Add calls fixes the order in which the ids are handed
                       // out, so inserting or moving one shifts those after it.
                       const ParameterId gate =
                           AddGateFloat("Gate", "Gate", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
                       // Labelled, but shown with the default widget rather than as an option list.
                       ParameterDescription<std::int32_t> mode("FilterMode", 0, IntParameterRange{0, 2});
                       mode.displayName = "Filter Mode";
                       mode.valueToText = [](ParameterOwner*, const std::int32_t& value)
                       {
                           // A value without a label, such as 3 or -1, yields an empty string
                           // instead of reading past the table.
                           return value >= 0 && value < static_cast<std::int32_t>(kFilterModeLabels.size())
                                      ? String(kFilterModeLabels[static_cast<std::size_t>(value)])
                                      : String();
                       };
                       const ParameterId filterMode = registry.Add(mode);
                       const ParameterId resonance =
                           AddGateFloat("Resonance", "Resonance (Lowpass Mode)", {0.0f, 1.0f}, 0.5f,
                                        ParameterUnit::PercentNormalized);
                       ParameterDescription<bool> autoGate("AutoGate", false);
                       autoGate.displayName = "Auto Gate";
                       const ParameterId autoGateId = registry.Add(autoGate);
                       const ParameterId sensitivity = AddGateFloat(
                           "Sensitivity", "Sensitivity", {0.0f, 5.0f}, 5.0f, ParameterUnit::Generic);
                       // Written in one go after all five Add calls, in the order GetIds promises
                       // rather than by name.
                       lowpassGateIds = {gate, filterMode, resonance, autoGateId, sensitivity};
                   });
}

const std::array<ParameterId, 5>& LowpassGateParameterSet::GetIds() noexcept
{
    // A reference to the live array: one obtained before registration shows the ids afterwards.
    return lowpassGateIds;
}
} // namespace vyr
