#pragma once

#include "Vyr/Engine/Parameters/CurveMapper.h"

namespace vyr
{
/** A curve mapper that, while the element follows the host tempo, picks one of all 30 tempo divisions
    (position 0 the longest, 1 the shortest) and gives its length in beats. */
class SyncCurveMapper : public CurveMapper
{
public:
    SyncCurveMapper(ParameterRange range, CurvePoint point) noexcept;

    void Map(const ParameterOwner* element, float& value) const override;
    void Unmap(const ParameterOwner* element, float& value) const override;
};

/** The division length for a position over all 30 divisions: floor(29 n + 0.5), clamped. Threads: any. */
float MapPositionToTempoDivision(float position) noexcept;
/** The position i / 29 of the division that the length in beats falls on. Threads: any. */
float UnmapTempoDivisionToPosition(float beats) noexcept;
} // namespace vyr
