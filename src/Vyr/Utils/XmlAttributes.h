#pragma once

#include <cstdint>
#include <optional>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace vyr
{
/** A copy of node and all its descendants, made in target and not yet linked into its tree (the caller
    inserts it). Null for a null node or target, and for a whole document (which has no copy as a node).
    Threads: any thread that may use target; allocates. */
tinyxml2::XMLNode* XmlDeepClone(const tinyxml2::XMLNode* node, tinyxml2::XMLDocument* target);

// Typed attributes of document elements. A number is read from the start of the attribute's text after
// leading white space, as the C library's scanf would read it; text after the number is ignored ("12abc"
// reads 12). Unlike scanf, the reading does not depend on the process locale, and a value its type cannot
// hold (an integer out of the 32-bit range, a float or double overflowing to infinity) or that is not
// finite ("inf", "nan") does not parse; values too small for the type read as 0 or a subnormal. An
// attribute that is missing or does not parse gives the default or an empty optional; so does a null
// element or name. Threads: any thread; no allocation.

std::optional<double> XmlGetOptionalDouble(const tinyxml2::XMLElement* element, const char* name);
std::optional<float> XmlGetOptionalFloat(const tinyxml2::XMLElement* element, const char* name);
std::optional<int32_t> XmlGetOptionalInt(const tinyxml2::XMLElement* element, const char* name);
/** Empty unless the value is 0 or more. */
std::optional<int32_t> XmlGetOptionalIndex(const tinyxml2::XMLElement* element, const char* name);

double XmlGetDouble(const tinyxml2::XMLElement* element, const char* name, double defaultValue);
float XmlGetFloat(const tinyxml2::XMLElement* element, const char* name, float defaultValue);
int32_t XmlGetInt(const tinyxml2::XMLElement* element, const char* name, int32_t defaultValue);
/** The default unless the value is above 0. */
int32_t XmlGetPositiveInt(const tinyxml2::XMLElement* element, const char* name, int32_t defaultValue);
/** Read as an integer: true when not 0. The words "true" and "false" do not parse. */
bool XmlGetBool(const tinyxml2::XMLElement* element, const char* name, bool defaultValue);
} // namespace vyr
