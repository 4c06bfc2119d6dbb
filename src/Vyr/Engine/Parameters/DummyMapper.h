#pragma once

#include "Vyr/Engine/Parameters/ParameterMapper.h"

namespace vyr
{
/** Leaves values as they are: the value mapping of parameters whose modulated values are used directly
    (gains and pans, whose display mappers are curves of their own). */
class DummyMapper : public ParameterMapper
{
  public:
    explicit DummyMapper(ParameterRange range = {}) noexcept : ParameterMapper(range, true) {}

    void Map(const ParameterOwner*, float&) const override {}
    void MapBlock(const ParameterOwner*, float*, uint32_t) const override {}
    void Unmap(const ParameterOwner*, float&) const override {}
};
} // namespace vyr
