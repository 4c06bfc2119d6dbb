#pragma once

#include <string>
#include <vector>

namespace vyr
{
/** A query handed to the results or a value list: SQL text with one "?" per value, and the values in order
    (bound as text, never written into the text). */
struct SearchQuery
{
    std::string text;
    std::vector<std::string> values;
};
} // namespace vyr
