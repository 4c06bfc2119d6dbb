#pragma once

#include "Vyr/Engine/Parameters/ParameterModulationType.h"

namespace vyr
{
/** Connections multiply the normalised value by a factor between 1 - |ratio| and 1 (gains, volumes). */
class MultiplicativeParameterModulation : public ParameterModulationType
{
};
} // namespace vyr
