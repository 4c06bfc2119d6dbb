#pragma once

// Every choice of the edit page's filter menu, as the keygroup filter set-up writes it, and the one element
// node both benches play for it: the plug-in's rows (bench/PluginVoicesBench.cpp) load it in every keygroup,
// the filter's marginal rows (bench/FilterBench.cpp) into their rig's keygroup, so the two compare one
// setting.

#include <string>

namespace vyr::bench
{
struct MenuFilter
{
    const char* label;
    const char* type;
    const char* mode; // null: the type has no "Mode"
};

inline constexpr MenuFilter kMenuFilters[] = {
    {"LP1", "MoogFilter", nullptr},  {"LP2", "IIRLFOFilter", nullptr},
    {"LP3", "BiquadFilter", "1"},    {"HPF", "BiquadFilter", "0"},
    {"AnalogLP", "Retro", "0"},      {"AnalogBP", "Retro", "2"},
    {"AnalogHP", "Retro", "1"},      {"RezLP", "Rez", "0"},
    {"RezBP", "Rez", "2"},           {"RezHP", "Rez", "1"},
    {"CombPlus", "CombFilter", "0"}, {"CombMinus", "CombFilter", "1"}};

/** The choice's node: Freq 2 kHz (the comb's 261.63 Hz, a period of about 3.8 ms), Q 0.5, KeyTracking 0.5,
    as bench/FilterBench.cpp's per-voice rows set the same filters. */
inline std::string MenuFilterNode(const MenuFilter& filter)
{
    const bool comb = std::string(filter.type) == "CombFilter";
    return std::string("<") + filter.type + " Name=\"Filter\"" +
           (filter.mode != nullptr ? std::string(" Mode=\"") + filter.mode + "\"" : std::string()) +
           (comb ? " Freq=\"261.63\"" : " Freq=\"2000\"") + " Q=\"0.5\" KeyTracking=\"0.5\"/>";
}
} // namespace vyr::bench
