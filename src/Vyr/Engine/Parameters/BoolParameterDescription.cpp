#include "Vyr/Engine/Parameters/BoolParameterDescription.h"

#include "Vyr/Engine/Parameters/AdditiveParameterModulation.h"

namespace vyr
{
ParameterDescription<bool>::ParameterDescription(const String& parameterName, bool defaultParameterValue,
                                                 bool readOnly, bool elementHeld)
    : ParameterDescriptionCommon<bool>(parameterName, defaultParameterValue, readOnly, elementHeld),
      modulationType(std::make_shared<AdditiveParameterModulation>())
{
}
} // namespace vyr
