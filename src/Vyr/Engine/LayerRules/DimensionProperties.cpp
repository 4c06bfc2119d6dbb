/*
 * Moves the rules that select a node's children between objects and XML attributes, and builds the
 * rule that fits a parent's type. SaveState writes one set of attribute names; LoadState reads
 * that set back, while LoadLegacyState fills the same fields from other names, so a rule loaded
 * from an older document is saved in the current form. Each load overwrites its fields, with a
 * fallback for what is missing.
 */
#include "Vyr/Engine/LayerRules/DimensionProperties.h"

#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <type_traits>

namespace vyr
{
DimensionProperties::~DimensionProperties() = default;

void MidiCCMasterDimensionProperties::SaveState(tinyxml2::XMLElement& node) const
{
    node.SetAttribute("CC", cc);
}

void MidiCCMasterDimensionProperties::LoadState(const tinyxml2::XMLElement& node)
{
    cc = XmlGetInt(&node, "CC", 0);
}

void MidiCCMasterDimensionProperties::LoadLegacyState(const tinyxml2::XMLElement& node)
{
    cc = XmlGetInt(&node, "DimParam1", 0);
}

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

template <class Value, std::int32_t RuleType>
void RangeDimensionProperties<Value, RuleType>::SaveState(tinyxml2::XMLElement& node) const
{
    node.SetAttribute("Min", min);
    node.SetAttribute("Max", max);
}

template <class Value, std::int32_t RuleType>
void RangeDimensionProperties<Value, RuleType>::LoadState(const tinyxml2::XMLElement& node)
{
    // The reader follows the field's type, so float bounds keep their fractions. A missing bound
    // becomes 0 whatever the constructor set: a controller rule with only "Min" = 20 loads as
    // 20..0, and Contains then accepts nothing.
    if constexpr (std::is_same_v<Value, float>)
    {
        min = XmlGetFloat(&node, "Min", 0.0f);
        max = XmlGetFloat(&node, "Max", 0.0f);
    }
    else
    {
        min = XmlGetInt(&node, "Min", 0);
        max = XmlGetInt(&node, "Max", 0);
    }
}

template <class Value, std::int32_t RuleType>
void RangeDimensionProperties<Value, RuleType>::LoadLegacyState(const tinyxml2::XMLElement& node)
{
    min = static_cast<Value>(XmlGetInt(&node, "DimLowInt", 0));
    max = static_cast<Value>(XmlGetInt(&node, "DimHighInt", 0));
}

// The member bodies above are visible in this source file alone, so a range rule with another
// value and type pair needs its own line here to link.
template class RangeDimensionProperties<std::int32_t, DimensionRuleTypes::kMidiCCMaster>;
template class RangeDimensionProperties<std::int32_t, DimensionRuleTypes::kPitchBend>;
template class RangeDimensionProperties<float, DimensionRuleTypes::kSpeed>;
template class RangeDimensionProperties<float, DimensionRuleTypes::kNoteDuration>;

void LegatoDimensionProperties::SaveState(tinyxml2::XMLElement& node) const
{
    node.SetAttribute("Level", level);
}

void LegatoDimensionProperties::LoadState(const tinyxml2::XMLElement& node)
{
    level = XmlGetInt(&node, "Level", 0);
}

void LegatoDimensionProperties::LoadLegacyState(const tinyxml2::XMLElement& node)
{
    level = XmlGetInt(&node, "DimKey0", 60);
}

std::unique_ptr<DimensionProperties> MakeDimensionChildProperties(std::int32_t parentType, std::int32_t position)
{
    switch (parentType)
    {
    // The child gets the value range, not the master rule. Both classes report kMidiCCMaster, so a
    // caller of DimensionRuleAs must itself name the class that fits the node.
    case DimensionRuleTypes::kMidiCCMaster:
        return std::make_unique<MidiCCDimensionProperties>();
    case DimensionRuleTypes::kKeySwitch:
        return std::make_unique<KeySwitchDimensionProperties>();
    case DimensionRuleTypes::kPitchBend:
        return std::make_unique<PitchBendDimensionProperties>();
    case DimensionRuleTypes::kSpeed:
        return std::make_unique<SpeedDimensionProperties>();
    case DimensionRuleTypes::kNoteDuration:
        return std::make_unique<NoteDurationDimensionProperties>();
    case DimensionRuleTypes::kCycle:
        return std::make_unique<CycleDimensionProperties>(position);
    case DimensionRuleTypes::kLegato:
        return std::make_unique<LegatoDimensionProperties>();
    // Also reached by kAll, kFixed, kRandom and kRandomCycle, so callers must expect null.
    default:
        return nullptr;
    }
}
} // namespace vyr
