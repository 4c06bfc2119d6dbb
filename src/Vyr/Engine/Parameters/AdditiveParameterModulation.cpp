#include "Vyr/Engine/Parameters/AdditiveParameterModulation.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Engine/Parameters/ParameterModulationSource.h"

#include <cmath>

namespace vyr
{
void AdditiveParameterModulation::Apply(RenderContext& context, float* values, const SignalConnection& connection,
                                        const float* ratio, bool ratioIsScalar, bool& valuesAreScalar,
                                        bool& modulated, std::uint32_t count, const ControlSignalMapper* mapper,
                                        const ControlSignalSource& source,
                                        const ControlSignalSourceState& sourceState) const
{
    if (ratioIsScalar && (ratio[0] == 0.0f || std::isnan(ratio[0])))
        return;
    const SourceValues s = ReadSource(context, connection, count, mapper, source, sourceState);
    modulated = true;

    if (ratioIsScalar)
    {
        const float r = ratio[0];
        if (s.constant)
        {
            // One multiply-add for the common case of a constant source on a scalar value.
            if (valuesAreScalar)
                values[0] += r * s.scalar;
            else
                VecAddConst(count, values, r * s.scalar);
            return;
        }
        FillOut(values, valuesAreScalar, count);
        VecAddScaled(values, s.values, count, r);
        return;
    }

    FillOut(values, valuesAreScalar, count);
    if (s.constant)
        VecAddScaled(values, ratio, count, s.scalar);
    else
        VecAddProduct(count, s.values, ratio, values);
}
} // namespace vyr
