#pragma once

#include <cstdint>

namespace vyr
{
/** How a float or int parameter's value is shown and typed in. Values outside 0..18 are shown as plain
    numbers. */
enum class ParameterUnit : int32_t
{
    Generic = 0,
    Percent = 1,
    PercentNormalized = 2,
    Seconds = 3,
    SyncSeconds = 4,
    MilliSeconds = 5,
    SyncMilliSeconds = 6,
    Hertz = 7,
    SyncHertz = 8,
    Decibels = 9,
    VyrFilter = 10,
    LinearGain = 11,
    Pan = 12,
    Megabyte = 13,
    SemiTones = 14,
    Cents = 15,
    MidiKey = 16,
    Degrees = 17,
    Meters = 18,
};

/** Whether values of the unit are shown and typed as tempo divisions while the element follows the host
    tempo (SyncSeconds, SyncMilliSeconds, SyncHertz). */
constexpr bool IsTempoUnit(ParameterUnit unit) noexcept
{
    return unit == ParameterUnit::SyncSeconds || unit == ParameterUnit::SyncMilliSeconds
           || unit == ParameterUnit::SyncHertz;
}
} // namespace vyr
