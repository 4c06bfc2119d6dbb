#pragma once

#include "Vyr/Engine/Parameters/ParameterModulationType.h"

#include <algorithm>

namespace vyr
{
/** Connections multiply the normalised value by a factor between 1 - |ratio| and 1 (gains, volumes). */
class MultiplicativeParameterModulation : public ParameterModulationType
{
public:
    /** The factor of a source value S for a ratio R (clamped to -1..1): bipolar (S + 1)·0.5·R + c, unipolar
        S·R + c, with c = 1 when R < 0, else 1 - R. */
    static float Factor(float s, float r, bool bipolar) noexcept;
    /** The ratio as the factor uses it: held to -1..1. */
    static float ClampRatio(float r) noexcept { return std::clamp(r, -1.0f, 1.0f); }
    /** What the factor of a clamped ratio R never falls below: 1 when R < 0, else 1 - R. */
    static float FactorFloor(float r) noexcept { return r < 0.0f ? 1.0f : 1.0f - r; }

    bool MultipliesByFactor() const noexcept override { return true; }

    /** values *= factor; nothing for a scalar ratio of 0 or NaN, or a source of another polarity. */
    void Apply(RenderContext& context, float* values, const SignalConnection& connection, const float* ratio,
               bool ratioIsScalar, bool& valuesAreScalar, bool& modulated, std::uint32_t count,
               const ControlSignalMapper* mapper, const ControlSignalSource& source,
               const ControlSignalSourceState& sourceState) const override;
};
} // namespace vyr
