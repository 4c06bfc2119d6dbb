/*
 * Registers the parameters of two diffuse delays, twelve for the transposing one and eleven for
 * the nested one, and keeps the ids they get. Each register function builds descriptions through
 * the small spec helpers, adds them to the registry and writes the returned ids into its own
 * static array. The matching getter hands out that array, so registration has to come first: until
 * then it holds zeros. Position alone tells the ids apart, which makes the order of the Add calls
 * part of the contract.
 */
#include "Vyr/Effects/Reverbs/ReverbParameterSets.h"
#include "Vyr/Effects/Reverbs/ReverbSetDescriptions.h"
#include "Vyr/Engine/Parameters/SyncLogMapper.h"

#include <mutex>

namespace vyr
{
namespace
{
using reverbsets::FloatSpec;
using reverbsets::kPercent;

constexpr ParameterRange kFeedback{0.0f, 1.0f};
// Starts at 0.01 s and not at 0 because a logarithmic scale has no place for zero.
constexpr ParameterRange kDelayTime{0.01f, 1.0f};
constexpr ParameterRange kMix{0.0f, 1.0f};
constexpr ParameterRange kTimeSpread{0.0f, 1.0f};
constexpr ParameterRange kModRate{0.1f, 10.0f};
constexpr ParameterRange kModDepth{0.0f, 20.0f};

// The sizes have to match the number of ids written below: nothing checks the running index, so an
// added parameter needs a larger array here and in the getter's type.
std::array<ParameterId, 12> transposingIds{};
std::array<ParameterId, 11> nestedIds{};
// One flag per set, so registering one kind of delay neither triggers nor blocks the other.
std::once_flag transposingRegistered;
std::once_flag nestedRegistered;

/** Seconds or a tempo division, logarithmic over the delay range; applied at once. */
ParameterId AddDelayTime(const char* display)
{
    auto d = reverbsets::Describe({"DelayTime", display, kDelayTime, 0.125f, ParameterUnit::SyncSeconds, false, 0.0f,
                                   false, "Overall delay time in seconds"});
    // Set before Add, so that the description is registered with its mapper in place.
    d.SetMapper(std::make_shared<SyncLogMapper>(kDelayTime, 0.01f));
    return reverbsets::Add(d);
}

FloatSpec PercentSpec(const char* name, const char* display, ParameterRange range, float value, const char* help)
{
    // Range and default are fractions: 0.5 is the 50 % of the help texts.
    return FloatSpec{name, display, range, value, kPercent, false, 0.0f, true, help};
}

const char* const kTimeSpreadHelp = "Time spread of the diffusion in % of delay time";
const char* const kDiffusionHelp = "Controls the amount of diffusion in %";
const char* const kFeedbackHelp = "Controls the amount of feedback in %";
const char* const kDampHelp = "Controls the amount of damping in %";
const char* const kCrossTalkHelp = "Controls the amount of feedback cross-talk between channels in %";
const char* const kMixHelp = "Controls the mixing between dry and wet signals";
const char* const kRandomnessHelp = "Controls the amount of delays randomisation in %";

FloatSpec ModRate()
{
    return FloatSpec{"ModRate", "Mod. Rate", kModRate, 1.0f, ParameterUnit::Hertz, true, 0.0f, true,
                     "Modulation Rate in Hz"};
}

FloatSpec ModDepth()
{
    return FloatSpec{"ModDepth", "Mod. Depth", kModDepth, 0.0f, ParameterUnit::Cents, false, 0.0f, true,
                     "Modulation depth in cents"};
}
} // namespace

void RegisterTransposingDiffuseDelayParameters()
{
    std::call_once(transposingRegistered,
                   []
                   {
                       // If a registration throws, std::call_once leaves the flag unset and the
                       // next call starts again at index 0, overwriting the ids stored so far.
                       std::size_t i = 0;
                       transposingIds[i++] = AddDelayTime("Delay Time");
                       // Fills indices 1 to 7 in list order, after the delay time at 0.
                       for (const FloatSpec& spec :
                            {PercentSpec("TimeSpread", "TimeSpread", kTimeSpread, 1.0f, kTimeSpreadHelp),
                             PercentSpec("Diffusion", "Diffusion", {0.0f, 1.0f}, 0.5f, kDiffusionHelp),
                             PercentSpec("Feedback", "Feedback", kFeedback, 0.5f, kFeedbackHelp),
                             PercentSpec("Damp", "Damp", {0.0f, 1.0f}, 0.1f, kDampHelp),
                             PercentSpec("CrossTalk", "CrossTalk", {-1.0f, 1.0f}, 0.5f, kCrossTalkHelp),
                             PercentSpec("Mix", "Mix", kMix, 0.5f, kMixHelp),
                             PercentSpec("Randomness", "Randomness", {0.0f, 0.5f}, 0.0f, kRandomnessHelp)})
                           transposingIds[i++] = reverbsets::Add(spec);
                       // An integer parameter, so it bypasses the float specs and goes straight to
                       // the registry. It lands at index 8, followed by modulation rate at 9,
                       // depth at 10 and Blend at 11.
                       ParameterDescription<std::int32_t> transpose("Transpose", 12, IntParameterRange{-12, 12},
                                                                    ParameterUnit::Generic);
                       transpose.displayName = "Transpose";
                       transpose.helpText = "Controls the pitch shifting transpose intervale in semitones";
                       transposingIds[i++] = ParameterRegistry::Instance().Add(transpose);
                       transposingIds[i++] = reverbsets::Add(ModRate());
                       transposingIds[i++] = reverbsets::Add(ModDepth());
                       transposingIds[i++] = reverbsets::Add(PercentSpec(
                           "Blend", "Blend", {0.0f, 1.0f}, 0.5f,
                           "Controls the amount of blending between the  tranposed and the original audio"));
                   });
}

const std::array<ParameterId, 12>& GetTransposingDiffuseDelayParameterIds() noexcept
{
    return transposingIds;
}

void RegisterNestedDiffuseDelayParameters()
{
    std::call_once(nestedRegistered,
                   []
                   {
                       std::size_t i = 0;
                       // Registers the same name, DelayTime, as the transposing set; only the
                       // display name differs.
                       nestedIds[i++] = AddDelayTime("Delay");
                       // Ten specs for indices 1 to 10. Feedback, damping and cross-talk start at
                       // 0 here, where the transposing set starts them at 0.5, 0.1 and 0.5.
                       for (const FloatSpec& spec :
                            {PercentSpec("DelaySpread", "Delay Spread", {0.0f, 0.5f}, 0.0f, "Delay in % of delay time"),
                             PercentSpec("TimeSpread", "Time Spread", kTimeSpread, 1.0f, kTimeSpreadHelp),
                             PercentSpec("Diffusion", "Diffusion", {0.0f, 1.0f}, 0.5f, kDiffusionHelp),
                             PercentSpec("Feedback", "Feedback", kFeedback, 0.0f, kFeedbackHelp),
                             PercentSpec("Damp", "Damp", {0.0f, 1.0f}, 0.0f, kDampHelp),
                             PercentSpec("CrossTalk", "CrossTalk", {-1.0f, 1.0f}, 0.0f, kCrossTalkHelp),
                             PercentSpec("Mix", "Mix", kMix, 0.5f, kMixHelp),
                             PercentSpec("Randomness", "Randomness", {0.0f, 0.5f}, 0.0f, kRandomnessHelp), ModRate(),
                             ModDepth()})
                           nestedIds[i++] = reverbsets::Add(spec);
                   });
}

const std::array<ParameterId, 11>& GetNestedDiffuseDelayParameterIds() noexcept
{
    return nestedIds;
}
} // namespace vyr
