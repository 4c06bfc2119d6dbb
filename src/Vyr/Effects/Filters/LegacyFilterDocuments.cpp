/*
 * Translates between the older document form and the present parameters, both ways. The load
 * helpers act only on the legacy version and go through SetParameter, so they override what the
 * element has loaded before. Modes and tags share one index: a tag's place in the table is its
 * mode number, on loading and on saving.
 */
#include "Vyr/Effects/Filters/LegacyFilterDocuments.h"

#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <cstring>

namespace vyr
{
namespace
{
/** Older documents without a cutoff meant the lowest one. */
constexpr float kLegacyDefaultFreq = 20.0f;
} // namespace

void LoadLegacyFreq(Element& element, const tinyxml2::XMLElement* node, int version)
{
    if (version == DocumentFormat::legacy && !XmlGetOptionalFloat(node, "Freq"))
        element.SetParameter(FilterParameters::FreqId(), kLegacyDefaultFreq);
}

void LoadLegacyMode(Element& element, const tinyxml2::XMLElement* node, int version, const char* attribute,
                    ParameterId modeId)
{
    if (version != DocumentFormat::legacy)
        return;
    // Tests whether a value was read, not the value itself, so a stored mode 0 is applied as well.
    if (const std::optional<std::int32_t> mode = XmlGetOptionalInt(node, attribute))
        element.SetParameter(modeId, *mode);
}

void LoadLegacyTagMode(Element& element, const tinyxml2::XMLElement* node, int documentFormat,
                       std::span<const char* const> tags, ParameterId modeId)
{
    if (documentFormat != DocumentFormat::legacy || node == nullptr)
        return;
    for (std::size_t mode = 0; mode < tags.size(); ++mode)
        if (tags[mode] != nullptr && std::strcmp(node->Name(), tags[mode]) == 0)
            element.SetParameter(modeId, static_cast<std::int32_t>(mode));
}

void SaveLegacyTag(tinyxml2::XMLNode* parentNode, const ElementIOContext& context,
                   std::span<const char* const> tags, std::int32_t mode)
{
    if (!context.legacyFormat || parentNode == nullptr)
        return;
    // Takes the parent's last child, so this must run right after the element was appended, before
    // a sibling follows it.
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node != nullptr && mode >= 0 && static_cast<std::size_t>(mode) < tags.size() &&
        tags[static_cast<std::size_t>(mode)] != nullptr)
        node->SetName(tags[static_cast<std::size_t>(mode)]);
}
} // namespace vyr
