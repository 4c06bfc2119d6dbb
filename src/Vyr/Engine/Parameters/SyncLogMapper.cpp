/*
 * Sends synced values through the division functions shared with the curve mapper and other values
 * through the log mapper. The range and offset therefore have no effect while the element follows
 * the tempo.
 */
#include "Vyr/Engine/Parameters/SyncLogMapper.h"

#include "Vyr/Engine/Parameters/SyncCurveMapper.h"

namespace vyr
{
SyncLogMapper::SyncLogMapper(ParameterRange range, float offset) noexcept : LogMapper(range, offset)
{
}

void SyncLogMapper::Map(const ParameterOwner* element, float& value) const
{
    if (IsSynced(element))
        value = MapPositionToTempoDivision(value);
    else
        LogMapper::Map(element, value);
}

void SyncLogMapper::Unmap(const ParameterOwner* element, float& value) const
{
    if (IsSynced(element))
        value = UnmapTempoDivisionToPosition(value);
    else
        LogMapper::Unmap(element, value);
}
} // namespace vyr
