/*
 * Describes a set of parameters and files them in the registry; it makes no sound itself.
 * RegisterParameters runs the whole list once and in order, through small helpers that settle
 * unit, range and mapper and return the id the registry gave. Four of those ids are kept in one
 * file-wide struct, which the getters read. They return 0 until the registration has run, so it
 * has to be finished before an id is asked for.
 */
#include "Vyr/Oscillators/PSOLAOscillator.h"

#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
// Keeps the two ends of the set and its two label lists; the other ids are dropped once
// registered.
struct PsolaIds
{
    ParameterId first = 0, last = 0, loopMode = 0, pdMode = 0;
};
PsolaIds psolaIds;
std::once_flag psolaIdsRegistered;

// A null display leaves the displayName that the description's constructor set.
ParameterId AddPsolaFloat(const char* name, const char* display, ParameterRange range, ParameterUnit unit,
                          float defaultValue, std::shared_ptr<ParameterMapper> mapper = nullptr)
{
    ParameterDescription<float> description(name, range, unit, std::move(mapper), defaultValue);
    if (display != nullptr)
        description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

ParameterId AddPsolaFraction(const char* name, const char* display, float defaultValue, float low = 0.0f)
{
    return AddPsolaFloat(name, display, ParameterRange{low, 1.0f}, ParameterUnit::PercentNormalized, defaultValue);
}

ParameterId AddPsolaVolume(const char* name, const char* display)
{
    // Unity gain (0 dB) at 80 % of the travel.
    return AddPsolaFloat(name, display, ParameterRange{0.0f, 2.0f}, ParameterUnit::LinearGain, 1.0f,
                         std::make_shared<CurveMapper>(ParameterRange{0.0f, 2.0f}, CurvePoint{0.8f, 1.0f}));
}

/** An index shows the nearest label: out-of-range values are clamped into the list. */
ParameterId AddPsolaLabels(const char* name, std::vector<const char*> labels)
{
    // The range ends at the last index: three labels give 0 to 2, five give 0 to 4. The list must
    // hold at least one label, since the clamp below needs an upper bound of 0 or more.
    ParameterDescription<std::int32_t> description(
        name, 0, IntParameterRange{0, static_cast<std::int32_t>(labels.size()) - 1});
    std::int32_t index = 0;
    for (const char* label : labels)
        description.entries.push_back({index++, String(label)});
    description.setupEnum();
    // The lambda keeps its own copy of the vector, but that holds bare pointers, so the labels
    // must outlive the registry, as string literals do. With the three loop modes, 7 is clamped to
    // 2 and shows "Ping Pong", and -1 shows "One Shot".
    description.valueToText = [labels](ParameterOwner*, const std::int32_t& value)
    {
        const auto at = std::clamp<std::int32_t>(value, 0, static_cast<std::int32_t>(labels.size()) - 1);
        return String(labels[static_cast<std::size_t>(at)]);
    };
    return ParameterRegistry::Instance().Register(description);
}

void RegisterPsolaParameters()
{
    PsolaIds& id = psolaIds;
    // first and last must sit on the outermost registrations. A parameter added before this one or
    // after LinkLoopStart has to take over the assignment, or it falls outside the reported range.
    id.first = AddPsolaFraction("Position", nullptr, 0.0f);
    // Half the travel gives 1.0, the default; a straight line over 0 to 4 would give 2.0 there.
    AddPsolaFloat("Speed", nullptr, ParameterRange{0.0f, 4.0f}, ParameterUnit::Generic, 1.0f,
                  std::make_shared<CurveMapper>(ParameterRange{0.0f, 4.0f}, CurvePoint{0.5f, 1.0f}));
    AddPsolaFloat("Direction", nullptr, ParameterRange{-1.0f, 1.0f}, ParameterUnit::Generic, 1.0f);
    id.loopMode = AddPsolaLabels("LoopMode", {"One Shot", "Forward", "Ping Pong"});
    AddPsolaFloat("FormantShift", nullptr, ParameterRange{-24.0f, 24.0f}, ParameterUnit::SemiTones, 0.0f);
    AddPsolaFraction("FormantKeytrack", "Formant Keytrack", 0.0f);
    AddPsolaVolume("PitchVolume", "Pitch Vol");
    AddPsolaVolume("NoiseVolume", "Noise Vol");
    AddPsolaVolume("TransientVolume", "Trans Vol");
    AddPsolaFraction("Stereo", nullptr, 0.0f);
    AddPsolaFraction("PitchSmoothing", "Pitch Smooth", 0.0f);
    AddPsolaFraction("TransientSensitivity", "Trans Sens", 0.5f);
    AddPsolaFloat("PitchDrift", "Pitch Drift", ParameterRange{0.0f, 50.0f}, ParameterUnit::Cents, 0.0f);
    AddPsolaFraction("RobotMode", "Robot", 0.0f);
    AddPsolaFraction("SubOctave", "Sub Oct", 0.0f);
    AddPsolaFraction("SubSubOctave", "Sub Sub", 0.0f);
    ParameterDescription<std::int32_t> unison("UnisonVoices", 1, IntParameterRange{1, 8});
    ParameterRegistry::Instance().Register(unison);
    AddPsolaFloat("UnisonDetune", "Unison Det", ParameterRange{0.0f, 100.0f}, ParameterUnit::Cents, 10.0f);
    AddPsolaFloat("UnisonSpread", "Unison Sprd", ParameterRange{0.0f, 12.0f}, ParameterUnit::SemiTones, 0.0f);
    AddPsolaFloat("UnisonPositionSpread", "Unison Pos", ParameterRange{0.0f, 50.0f}, ParameterUnit::MilliSeconds,
                  5.0f);
    AddPsolaFloat("Thickness", nullptr, ParameterRange{-1.0f, 1.0f}, ParameterUnit::Percent, 0.0f);
    AddPsolaFraction("Roughness", nullptr, 0.0f);
    AddPsolaFraction("PDAmount", "PD Amount", 0.0f);
    id.pdMode = AddPsolaLabels("PDMode", {"Squeeze", "Bend", "Sync", "Harmonic", "Growl"});
    AddPsolaFraction("LoopStart", "Loop Start", 0.0f);
    // The range starts at 0.01 instead of 0, so it leaves out a loop of no length.
    AddPsolaFraction("LoopSize", "Loop Size", 1.0f, 0.01f);
    ParameterDescription<bool> link("LinkLoopStart", false);
    id.last = ParameterRegistry::Instance().Register(link);
}
} // namespace

void PSOLAOscillator::RegisterParameters()
{
    std::call_once(psolaIdsRegistered, [] { RegisterPsolaParameters(); });
}

ParameterId PSOLAOscillator::GetFirstId() noexcept
{
    return psolaIds.first;
}

ParameterId PSOLAOscillator::GetLastId() noexcept
{
    return psolaIds.last;
}

ParameterId PSOLAOscillator::GetLoopModeId() noexcept
{
    return psolaIds.loopMode;
}

ParameterId PSOLAOscillator::GetPDModeId() noexcept
{
    return psolaIds.pdMode;
}
} // namespace vyr
