/*
 * Copies the text byte by byte and doubles each single quote, so it's becomes it''s.
 */
#include "Vyr/Database/SqlText.h"

namespace vyr
{
std::string EscapeSqlText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size() + 2);
    for (const char c : text)
    {
        escaped.push_back(c);
        if (c == '\'')
            escaped.push_back('\'');
    }
    return escaped;
}
} // namespace vyr
