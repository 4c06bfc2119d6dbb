#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <cstdint>
#include <span>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace vyr
{
class Element;
class ElementIOContext;

/*  How the filters read and write the older document form. Threads: wherever documents load and save (not
    the audio thread). */

/** In an older document (`version` -1) a filter without a readable "Freq" meant the lowest cutoff, 20 Hz;
    set through the element's setter. A current document keeps what it loaded. */
void LoadLegacyFreq(Element& element, const tinyxml2::XMLElement* node, int version);

/** In an older document, a mode stored under an attribute of its own ("RetroMode", "RezMode"): when it reads
    as an integer it is set, unclamped, to `modeId` through the element's setter. Ignored in a current one. */
void LoadLegacyMode(Element& element, const tinyxml2::XMLElement* node, int version, const char* attribute,
                    ParameterId modeId);

/** In an older document, the element's tag names its mode: tag k of `tags` sets mode k. Any other tag, or a
    current document, leaves the mode as loaded. */
void LoadLegacyTagMode(Element& element, const tinyxml2::XMLElement* node, int documentFormat,
                       std::span<const char* const> tags, ParameterId modeId);

/** The older save form: the element just written under `parentNode` takes the tag of `mode` in `tags`; a
    mode without one keeps the registry name. */
void SaveLegacyTag(tinyxml2::XMLNode* parentNode, const ElementIOContext& context,
                   std::span<const char* const> tags, std::int32_t mode);
} // namespace vyr
