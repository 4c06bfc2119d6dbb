#pragma once

#include "Vyr/Engine/Parameters/LinearParameterMapper.h"

#include <cstdint>

namespace vyr
{
/** A span of tempo divisions, first (longest) to last (shortest), indices 0..29. */
struct TempoDivisionRange
{
    int32_t first = 0;
    int32_t last = 29;
};

/** Linear, except while the element follows the host tempo: then the position picks a tempo division
    between the first and the last of its division range, and the value is that division's length in
    beats. */
class SyncLinearParameterMapper : public LinearParameterMapper
{
public:
    explicit SyncLinearParameterMapper(ParameterRange range) noexcept;

    /** Threads: only while the mapper is not yet shared (at registration). */
    void SetDivisionRange(TempoDivisionRange divisions) noexcept { divisions_ = divisions; }
    TempoDivisionRange GetDivisionRange() const noexcept { return divisions_; }

    void Map(const ParameterOwner* element, float& value) const override;
    void MapBlock(const ParameterOwner* element, float* values, uint32_t count) const override;
    void Unmap(const ParameterOwner* element, float& value) const override;

private:
    TempoDivisionRange divisions_;
};
} // namespace vyr
