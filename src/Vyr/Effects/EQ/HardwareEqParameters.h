#pragma once

// Parameter vocabularies of two hardware-style equalisers that no element binds: a passive program
// equaliser's and a four-band console equaliser's. Registered with their ranges, defaults and display formats
// for the views and scripts that list them.

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <cstdint>

namespace vyr
{
class ParameterOwner;

/** The passive program equaliser: "BoostHi", "LowFreq", "CutLow", "HiBoostQ", "CutHi", "HiBoostFreq",
    "HiCutFreq", "BoostLow". */
class Pultec
{
  public:
    /** Once per process. Threads: start-up. */
    static void RegisterParameters();
    static const std::array<ParameterId, 8>& GetIds() noexcept;

    /** The switch labels: "20Hz" ... "100Hz", "3k" ... "16k", "5k" ... "20k"; "Unknown" outside the list (a
        script may ask for any value's text). Threads: any but the audio thread. */
    static String LowFreqToText(ParameterOwner* element, const std::int32_t& value);
    static String HiBoostFreqToText(ParameterOwner* element, const std::int32_t& value);
    static String HiCutFreqToText(ParameterOwner* element, const std::int32_t& value);
};

/** The console equaliser: "FreqLowMid", "FreqHighMid", "Low", "High", "LowMid", "HighMid", "LowFreq",
    "HighFreq", "HP". */
class ConsoleEq
{
  public:
    /** Once per process. Threads: start-up. */
    static void RegisterParameters();
    static const std::array<ParameterId, 9>& GetIds() noexcept;
};
} // namespace vyr
