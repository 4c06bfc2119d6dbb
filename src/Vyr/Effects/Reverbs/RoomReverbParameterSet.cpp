/*
 * Registers the eighteen parameters of the room reverb once per process and keeps their ids in one
 * shared array. RegisterRoomReverbParameters fills the array in a fixed order, first the three
 * dimensions and then the table of specs. GetRoomReverbParameterIds hands out that same array, so
 * registration has to run before the ids are used.
 */
#include "Vyr/Effects/Reverbs/ReverbParameterSets.h"
#include "Vyr/Effects/Reverbs/ReverbSetDescriptions.h"

#include <mutex>

namespace vyr
{
namespace
{
using reverbsets::FloatSpec;

constexpr ParameterRange kDimension{0.1f, 50.0f};
constexpr ParameterRange kDecay{0.1f, 10.0f};
constexpr ParameterRange kAbsorption{0.001f, 0.999f};

// The position in this array is the only link between an id and its parameter. All entries are 0
// until registration has run.
std::array<ParameterId, 18> roomIds{};
std::once_flag roomRegistered;

ParameterId AddDimension(const char* name, const char* display, float value)
{
    // The three dimensions differ from the other parameters only in their text, so the description
    // is completed here before it is added: 2.7 shows as "2.70 m".
    auto d = reverbsets::Describe({name, display, kDimension, value, ParameterUnit::Generic, true, 0.0f});
    d.valueToText = [](ParameterOwner*, const float& metres)
    { return String("%1 m").Arg(String::FromFloat(metres, 2)); };
    return reverbsets::Add(d);
}
} // namespace

void RegisterRoomReverbParameters()
{
    // Concurrent first callers wait here until the array is full; later calls do nothing.
    std::call_once(roomRegistered,
                   []
                   {
                       const ParameterUnit plain = ParameterUnit::Generic;
                       const ParameterUnit percent = ParameterUnit::PercentNormalized;
                       const ParameterUnit gain = ParameterUnit::LinearGain;
                       std::size_t i = 0;
                       roomIds[i++] = AddDimension("RoomWidth", "Room Width", 4.0f);
                       roomIds[i++] = AddDimension("RoomHeight", "Room Height", 2.7f);
                       roomIds[i++] = AddDimension("RoomDepth", "Room Depth", 5.0f);
                       // Fifteen specs follow the three dimensions and fill indexes 3 to 17, so
                       // DecayTime is at 3 and SourceWidth at 17. A new entry needs a larger array
                       // here and in the getter's type, since the index is not checked. Inserting
                       // one in the middle shifts every later id.
                       for (const FloatSpec& spec : {
                                FloatSpec{"DecayTime", "Decay Time", kDecay, 1.0f, plain, true, 0.0f},
                                FloatSpec{"AbsorbtionLow", "AbsorbtionLow", kAbsorption, 0.1f, plain},
                                FloatSpec{"AbsorbtionMid", "AbsorbtionMid", kAbsorption, 0.017f, plain},
                                FloatSpec{"AbsorbtionHigh", "AbsorbtionHigh", kAbsorption, 0.2f, plain},
                                FloatSpec{"FreqLow", "Bass Xover", {10.0f, 1000.0f}, 250.0f, ParameterUnit::Hertz,
                                          true, 0.0f},
                                FloatSpec{"FreqHigh", "Hi Xover", {2000.0f, 20000.0f}, 2000.0f,
                                          ParameterUnit::Hertz, true, 0.0f},
                                FloatSpec{"Mix", "Mix", {0.0f, 1.0f}, 1.0f, percent},
                                FloatSpec{"PreDelay", "Pre Delay", {0.0f, 100.0f}, 0.0f, ParameterUnit::MilliSeconds},
                                FloatSpec{"Diffusion", "Diffusion", {0.0f, 1.0f}, 1.0f, percent},
                                FloatSpec{"EarlyGain", "EarlyGain", {0.0f, 1.0f}, 1.0f, gain},
                                FloatSpec{"LateGain", "LateGain", {0.0f, 1.0f}, 1.0f, gain},
                                FloatSpec{"SourceAzimuth", "Source Azimuth", {-180.0f, 180.0f}, 0.0f, plain},
                                FloatSpec{"SourceDistance", "Source Distance", {0.0f, 1.0f}, 0.5f, plain},
                                FloatSpec{"SourceElevation", "Source Elevation", {0.0f, 1.0f}, 0.5f, plain},
                                FloatSpec{"SourceWidth", "Source Width", {0.0f, 180.0f}, 90.0f, plain},
                            })
                           roomIds[i++] = reverbsets::Add(spec);
                   });
}

const std::array<ParameterId, 18>& GetRoomReverbParameterIds() noexcept
{
    return roomIds;
}
} // namespace vyr
