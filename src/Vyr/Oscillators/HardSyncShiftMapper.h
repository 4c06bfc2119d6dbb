#pragma once

#include "Vyr/Engine/Parameters/ParameterMapper.h"

namespace vyr
{
/** The value mapping of "HardSyncShift": modulated values are used as semitones, held to 0..72, so that
    modulation can push the shift past the knob's 36 but never below 0 (NaN becomes 0). Threads: any. */
class HardSyncShiftMapper : public ParameterMapper
{
  public:
    static constexpr float kMaximum = 72.0f;

    HardSyncShiftMapper() noexcept : ParameterMapper(ParameterRange{0.0f, kMaximum}) {}

    static float Clamp(float semitones) noexcept
    {
        return semitones > 0.0f ? (semitones < kMaximum ? semitones : kMaximum) : 0.0f;
    }
    void Map(const ParameterOwner*, float& value) const override { value = Clamp(value); }
    void MapBlock(const ParameterOwner*, float* values, uint32_t count) const override
    {
        for (uint32_t n = 0; n < count; ++n)
            values[n] = Clamp(values[n]);
    }
    void Unmap(const ParameterOwner*, float& value) const override { value = Clamp(value); }
};
} // namespace vyr
