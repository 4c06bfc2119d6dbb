/*
 * Converts between a 0..1 position and a tempo division's length in beats while the element is
 * synced, and leaves the value to the curve mapper otherwise. The two free functions hold the
 * synced arithmetic, and each undoes the other for exact division lengths.
 */
#include "Vyr/Engine/Parameters/SyncCurveMapper.h"

#include "Vyr/Engine/Parameters/TempoDivision.h"

#include <cmath>

namespace vyr
{
float MapPositionToTempoDivision(float position) noexcept
{
    // Adding 0.5 before floor rounds to the nearest index: position 0.5 gives floor(15.0) = 15,
    // which is 4/3 beats.
    const float rounded = std::floor(static_cast<float>(kTempoDivisionCount - 1) * position + 0.5f);
    // Clamped before conversion: NaN and huge positions must not overflow the integer.
    int32_t index = 0;
    // NaN fails both comparisons, so it keeps index 0 and maps to 128 beats.
    if (rounded > static_cast<float>(kTempoDivisionCount - 1))
        index = kTempoDivisionCount - 1;
    else if (rounded > 0.0f)
        index = static_cast<int32_t>(rounded);
    return TempoDivisionBeats[static_cast<std::size_t>(index)];
}

float UnmapTempoDivisionToPosition(float beats) noexcept
{
    // One beat is index 16 and gives 16/29, about 0.552, which maps back to index 16.
    return static_cast<float>(TempoDivisionFromBeats(beats)) / static_cast<float>(kTempoDivisionCount - 1);
}

SyncCurveMapper::SyncCurveMapper(ParameterRange range, CurvePoint point) noexcept : CurveMapper(range, point)
{
}

void SyncCurveMapper::Map(const ParameterOwner* element, float& value) const
{
    if (IsSynced(element))
        value = MapPositionToTempoDivision(value);
    else
        CurveMapper::Map(element, value);
}

void SyncCurveMapper::Unmap(const ParameterOwner* element, float& value) const
{
    if (IsSynced(element))
        value = UnmapTempoDivisionToPosition(value);
    else
        CurveMapper::Unmap(element, value);
}
} // namespace vyr
