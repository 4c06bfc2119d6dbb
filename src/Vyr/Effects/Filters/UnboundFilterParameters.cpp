/*
 * Describes three independent sets of parameters to the registry and keeps the ids it hands back:
 * a drive, a three-band filter and a bank of resonators. Each set has its own once flag, so
 * registering one leaves the others out and repeated calls add nothing. The getters only read the
 * stored ids and never trigger registration, so the matching register function has to run first.
 * Nothing here connects a parameter to an element's state.
 */
#include "Vyr/Effects/Filters/UnboundFilterParameters.h"

#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"

#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// This id is 0 until RegisterDriveParameter has run.
ParameterId unboundDriveId = 0;
ThreeBandFilterParameterIds threeBandIds;
ResonatorBankParameterIds resonatorBankIds;
std::once_flag driveRegistered;
std::once_flag threeBandRegistered;
std::once_flag resonatorBankRegistered;

// Names and default frequencies are paired by index, so a change to one list needs the same change
// in the other.
constexpr std::array<const char*, 3> kUnboundBandNames{"Low", "Mid", "High"};
constexpr std::array<float, 3> kUnboundBandFreqs{150.0f, 500.0f, 2000.0f};
constexpr std::array<const char*, 4> kUnboundModeLabels{"HP", "LP", "BP", "Notch"};
constexpr std::array<const char*, 3> kUnboundScalingLabels{"No scaling", "Peak", "Power"};

// The logarithmic mapper is given the same range as the description and is set before the
// description is added. Ranges used with it here start above 0, as a logarithm needs.
ParameterId AddUnboundFloat(const String& name, const String& displayName, ParameterRange range,
                            ParameterUnit unit, float defaultValue, bool logarithmic = false)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    if (logarithmic)
        description.SetLogMapper(range, 0.0f);
    return ParameterRegistry::Instance().Add(description);
}

// The value of a choice is its label's index, so four labels give the range 0..3. Reordering
// labels changes the meaning of stored values, and defaultValue must be below N.
template <std::size_t N>
ParameterId AddUnboundChoice(const String& name, const String& displayName, std::int32_t defaultValue,
                             const std::array<const char*, N>& labels)
{
    ParameterDescription<std::int32_t> description(name, defaultValue,
                                                   IntParameterRange{0, static_cast<std::int32_t>(N) - 1});
    description.displayName = displayName;
    for (std::size_t i = 0; i < N; ++i)
        description.entries.push_back({static_cast<std::int32_t>(i), String(labels[i])});
    // Runs once the entries are complete and before the description is handed to the registry.
    description.setupEnum();
    return ParameterRegistry::Instance().Add(description);
}
} // namespace

void RegisterDriveParameter()
{
    std::call_once(driveRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       ParameterDescription<float> drive("Drive", ParameterRange{-20.0f, 20.0f},
                                                         ParameterUnit::Generic, nullptr, 0.0f);
                       // Replaces the Generic unit given to the constructor, so the parameter is
                       // registered as -20 to 20 decibels with 0 as default.
                       drive.unit = ParameterUnit::Decibels;
                       unboundDriveId = ParameterRegistry::Instance().Add(drive);
                   });
}

void RegisterThreeBandFilterParameters()
{
    std::call_once(threeBandRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       for (std::size_t b = 0; b < kUnboundBandNames.size(); ++b)
                       {
                           // Names count from 0 here: the first band gets "Gain0", shown as "Gain
                           // Low". The resonator bank counts from 1, so "Freq1" and "Gain1" occur
                           // in both sets with different ranges; tell them apart by the stored
                           // ids.
                           const int index = static_cast<int>(b);
                           const char* band = kUnboundBandNames[b];
                           auto& ids = threeBandIds.bands[b];
                           // The slots of a band are fixed as gain, frequency, Q and mode, and
                           // readers of the ids depend on that order. A gain of 1 is unity and the
                           // maximum of 4 is about 12 dB.
                           ids[0] = AddUnboundFloat(String("Gain%1").Arg(index), String("Gain %1").Arg(band),
                                                    {0.0f, 4.0f}, ParameterUnit::LinearGain, 1.0f);
                           ids[1] =
                               AddUnboundFloat(String("Freq%1").Arg(index), String("Freq %1").Arg(band),
                                               {60.0f, 7500.0f}, ParameterUnit::Hertz, kUnboundBandFreqs[b]);
                           ids[2] = AddUnboundFloat(String("Q%1").Arg(index), String("Q %1").Arg(band),
                                                    {0.0f, 1.0f}, ParameterUnit::Generic, 0.5f);
                           // Default 1 selects "LP" for every band.
                           ids[3] = AddUnboundChoice(String("Mode%1").Arg(index), String("Mode %1").Arg(band),
                                                     1, kUnboundModeLabels);
                       }
                   });
}

void RegisterResonatorBankParameters()
{
    std::call_once(
        resonatorBankRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            // Counting from 1 gives the parameter names their numbers and keeps the decay division
            // below away from zero; the array slot is b - 1.
            for (std::size_t b = 1; b <= resonatorBankIds.bands.size(); ++b)
            {
                const int index = static_cast<int>(b);
                auto& ids = resonatorBankIds.bands[b - 1];
                // Notes 24, 36, ... 108.
                const auto freq = static_cast<float>(440.0 * std::exp2((12.0 + 12.0 * index) / 12.0 - 5.75));
                // Defaults rise by an octave per band: about 32.7 Hz for band 1 and 261.6 Hz for
                // band 4. An eleventh band would pass the 20000 Hz limit.
                ids[0] = AddUnboundFloat(String("Freq%1").Arg(index), String("Freq%1").Arg(index),
                                         {10.0f, 20000.0f}, ParameterUnit::Hertz, freq, true);
                // Higher bands ring for less time by default: 100 ms for band 1, 50 ms for band 2,
                // 25 ms for band 4.
                ids[1] = AddUnboundFloat(String("Decay%1").Arg(index), String("Decay%1").Arg(index),
                                         {1.0f, 2000.0f}, ParameterUnit::MilliSeconds,
                                         100.0f / static_cast<float>(index), true);
                ids[2] = AddUnboundFloat(String("Gain%1").Arg(index), String("Gain%1").Arg(index),
                                         {-40.0f, 40.0f}, ParameterUnit::Decibels, 0.0f);
                // Every band starts enabled.
                ParameterDescription<bool> enable(String("Enable%1").Arg(index), true);
                ids[3] = ParameterRegistry::Instance().Add(enable);
            }
            // One choice serves the whole bank, outside the loop, with "Peak" as its default.
            resonatorBankIds.gainScaling =
                AddUnboundChoice(String("GainScaling"), String("GainScaling"), 1, kUnboundScalingLabels);
        });
}

ParameterId GetUnboundDriveId() noexcept
{
    return unboundDriveId;
}

// The reference is to the file's own record, so one taken before registration shows the ids once
// they are filled in.
const ThreeBandFilterParameterIds& GetThreeBandFilterParameterIds() noexcept
{
    return threeBandIds;
}

const ResonatorBankParameterIds& GetResonatorBankParameterIds() noexcept
{
    return resonatorBankIds;
}
} // namespace vyr
