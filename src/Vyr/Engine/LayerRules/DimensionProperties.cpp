#include "Vyr/Engine/LayerRules/DimensionProperties.h"

#include "Vyr/Engine/LayerRules/DimensionNode.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

namespace vyr
{
DimensionProperties::~DimensionProperties() = default;

void KeySwitchDimensionProperties::SaveState(tinyxml2::XMLElement& node) const
{
    node.SetAttribute("Key", key);
}

void KeySwitchDimensionProperties::LoadState(const tinyxml2::XMLElement& node)
{
    key = XmlGetInt(&node, "Key", kDefaultKey);
}

void KeySwitchDimensionProperties::LoadLegacyState(const tinyxml2::XMLElement& node)
{
    key = XmlGetInt(&node, "DimKey0", kDefaultKey);
}

std::unique_ptr<DimensionProperties> MakeDimensionChildProperties(std::int32_t parentType)
{
    if (parentType == DimensionNode::kKeySwitch)
        return std::make_unique<KeySwitchDimensionProperties>();
    return nullptr;
}
} // namespace vyr
