#pragma once

#include "Vyr/Engine/Parameters/LogMapper.h"

namespace vyr
{
/** A log mapper that, while the element follows the host tempo, picks one of all 30 tempo divisions
    (position 0 the longest, 1 the shortest) and gives its length in beats. */
class SyncLogMapper : public LogMapper
{
public:
    SyncLogMapper(ParameterRange range, float offset) noexcept;

    void Map(const ParameterOwner* element, float& value) const override;
    void Unmap(const ParameterOwner* element, float& value) const override;
};
} // namespace vyr
