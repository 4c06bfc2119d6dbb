#pragma once

#include "Vyr/Engine/Parameters/ParameterModulationType.h"

namespace vyr
{
/** Connections add their scaled source to the normalised value: the default of every description. */
class AdditiveParameterModulation : public ParameterModulationType
{
};
} // namespace vyr
