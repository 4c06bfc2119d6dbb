#pragma once

#include "Vyr/Engine/Parameters/ParameterModulationType.h"

namespace vyr
{
/** Connections add their scaled source to the normalised value: the default of every description. */
class AdditiveParameterModulation : public ParameterModulationType
{
public:
    /** values += ratio · source; nothing (and no mark) for a scalar ratio of 0 or NaN. */
    void Apply(RenderContext& context, float* values, const SignalConnection& connection, const float* ratio,
               bool ratioIsScalar, bool& valuesAreScalar, bool& modulated, std::uint32_t count,
               const ControlSignalMapper* mapper, const ControlSignalSource& source,
               const ControlSignalSourceState& sourceState) const override;
};
} // namespace vyr
