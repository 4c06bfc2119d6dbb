#pragma once

#include <string>

namespace vyr
{
/** The text with every single quote doubled, for writing it between single quotes as an SQL literal;
    nothing else changes. Threads: any. */
std::string EscapeSqlText(const std::string& text);
} // namespace vyr
