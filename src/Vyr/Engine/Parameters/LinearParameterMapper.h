/*
 * Declares the linear mapper, whose block form applies the same formula as Map to count values in
 * place.
 */
#pragma once

#include "Vyr/Engine/Parameters/ParameterMapper.h"

namespace vyr
{
/** v = min + (max - min) * n. */
class LinearParameterMapper : public ParameterMapper
{
public:
    explicit LinearParameterMapper(ParameterRange range) noexcept;

    void Map(const ParameterOwner* element, float& value) const override;
    void MapBlock(const ParameterOwner* element, float* values, uint32_t count) const override;
    void Unmap(const ParameterOwner* element, float& value) const override;

protected:
    // Range width, fixed at construction; being const, it rules out assigning one mapper to
    // another.
    const float span_;
};
} // namespace vyr
