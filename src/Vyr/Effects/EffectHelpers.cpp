#include "Vyr/Effects/EffectHelpers.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <optional>

namespace vyr
{
void WriteConvertedValue(Element& element, ParameterId id, float& field, float value)
{
    field = value;
    // The holders copy the prototype's values into the states that process once the revision moves.
    element.RaiseParametersChanged();
    element.EmitParameterChanged(element, id);
}

bool LoadLegacyFloat(Element& element, const tinyxml2::XMLElement* node, const char* attribute,
                     ParameterId id)
{
    const std::optional<float> value = node != nullptr ? XmlGetOptionalFloat(node, attribute) : std::nullopt;
    if (!value)
        return false;
    element.Element::SetParameter(id, *value);
    return true;
}

} // namespace vyr
