/*
 * Works out the values a connection acts with when the source's output cannot be used as it is,
 * and spreads a one-value buffer over a block. Inversion comes before mapping, so a mapper sees
 * the inverted signal. A constant source is handled as a single number and needs no buffer, while
 * a moving one goes into a scratch array.
 */
#include "Vyr/Engine/Parameters/ParameterModulationType.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

namespace vyr
{
ParameterModulationType::SourceValues
ParameterModulationType::ReadChangedSource(RenderContext& context, const SignalConnection& connection,
                                           std::uint32_t count, const ControlSignalMapper* mapper,
                                           const ControlSignalSource& source,
                                           const ControlSignalSourceState& sourceState)
{
    const bool bipolar = source.IsBipolar();
    const bool inverted = connection.IsInverted();
    if (sourceState.IsOutputConstant())
    {
        float s = sourceState.GetOutput();
        // A bipolar value flips around 0 and any other around 0.5: 0.25 becomes -0.25 or 0.75.
        if (inverted)
            s = bipolar ? -s : 1.0f - s;
        if (mapper != nullptr)
            mapper->Map(&s, &s, 1, bipolar);
        return {nullptr, s, true};
    }

    const float* values = sourceState.GetOutputBlock(context);
    if (values == nullptr)
        return {nullptr, 0.0f, true};
    // This point needs inversion or a mapper, as ReadSource ensures; with neither, the array would
    // be returned unfilled.
    float* temporary = context.GetScratchPool().AllocateArray<float>(count);
    if (temporary == nullptr)
        return {nullptr, 0.0f, true};
    if (inverted)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            temporary[i] = bipolar ? -values[i] : 1.0f - values[i];
        // After inversion the mapper reads and writes the same array, so Map must work in place.
        values = temporary;
    }
    if (mapper != nullptr)
        mapper->Map(values, temporary, count, bipolar);
    return {temporary, 0.0f, false};
}

void ParameterModulationType::FillOut(float* values, bool& valuesAreScalar, std::uint32_t count)
{
    if (!valuesAreScalar)
        return;
    VecFill(count, values, values[0]);
    valuesAreScalar = false;
}
} // namespace vyr
