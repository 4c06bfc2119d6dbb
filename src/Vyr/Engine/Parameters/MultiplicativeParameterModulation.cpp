/*
 * Scales a block of normalised values by a factor derived from a control source and a clamped
 * ratio. Apply picks one of three paths: a single factor when source and ratio are both constant,
 * a tight loop for a moving source with one ratio, and a general loop for a ratio per entry. The
 * flags passed by reference tell the caller whether the values are still one scalar and whether
 * modulation took place.
 */
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Engine/Parameters/ParameterModulationSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
float UnipolarFactor(float s, float r, float floor) noexcept
{
    return s * r + floor;
}

float BipolarFactor(float s, float r, float floor) noexcept
{
    // Shifts a source of -1..1 to 0..1 first, so that both polarities give the same range of
    // factors.
    return (s + 1.0f) * 0.5f * r + floor;
}
} // namespace

float MultiplicativeParameterModulation::Factor(float s, float r, bool bipolar) noexcept
{
    // A ratio of 0.5 has floor 0.5, so a unipolar source moves the factor from 0.5 up to 1; a
    // ratio of -0.5 has floor 1 and moves it from 1 down to 0.5.
    const float floor = FactorFloor(r);
    return bipolar ? BipolarFactor(s, r, floor) : UnipolarFactor(s, r, floor);
}

void MultiplicativeParameterModulation::Apply(RenderContext& context, float* values,
                                              const SignalConnection& connection, const float* ratio,
                                              bool ratioIsScalar, bool& valuesAreScalar, bool& modulated,
                                              std::uint32_t count, const ControlSignalMapper* mapper,
                                              const ControlSignalSource& source,
                                              const ControlSignalSourceState& sourceState) const
{
    // A ratio of 0 would give a factor of 1 throughout, so values and flags stay untouched.
    if (ratioIsScalar && (ratio[0] == 0.0f || std::isnan(ratio[0])))
        return;
    const std::int32_t polarity = source.GetPolarity();
    if (polarity != ControlSignalSource::kBipolar && polarity != ControlSignalSource::kUnipolar)
        return;
    const bool bipolar = polarity == ControlSignalSource::kBipolar;
    const SourceValues s = ReadSource(context, connection, count, mapper, source, sourceState);

    if (s.constant && ratioIsScalar)
    {
        const float r = ClampRatio(ratio[0]);
        if (r == 1.0f && s.scalar == 1.0f)
        {
            // A factor of exactly 1 changes nothing; a unipolar source that has just settled at its maximum
            // still has the holder write once, so that the value of its last moving block is replaced.
            if (!bipolar && !sourceState.WasOutputConstant())
                modulated = true;
            return;
        }
        modulated = true;
        // One factor serves the whole block, so a scalar value stays scalar and only its first
        // entry is written.
        const float f = Factor(s.scalar, r, bipolar);
        if (valuesAreScalar)
            values[0] *= f;
        else
            VecScaleInPlace(count, values, f);
        return;
    }

    modulated = true;
    if (ratioIsScalar)
    {
        // A moving source through one ratio (an envelope on a gain, mostly): a scalar value needs no
        // spreading before the products, which write every entry.
        const float r = ClampRatio(ratio[0]);
        const float floor = FactorFloor(r);
        // Read before the loop, which overwrites values[0] in its first pass.
        const float first = values[0];
        const bool spread = valuesAreScalar;
        if (bipolar)
            for (std::uint32_t i = 0; i < count; ++i)
                values[i] = (spread ? first : values[i]) * BipolarFactor(s.values[i], r, floor);
        else
            for (std::uint32_t i = 0; i < count; ++i)
                values[i] = (spread ? first : values[i]) * UnipolarFactor(s.values[i], r, floor);
        valuesAreScalar = false;
        return;
    }

    // Each entry gets its own factor below, so a scalar value has to be spread over the block
    // first.
    FillOut(values, valuesAreScalar, count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const float si = s.constant ? s.scalar : s.values[i];
        const float ri = ClampRatio(ratioIsScalar ? ratio[0] : ratio[i]);
        values[i] *= Factor(si, ri, bipolar);
    }
}
} // namespace vyr
