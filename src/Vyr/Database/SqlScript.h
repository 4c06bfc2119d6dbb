#pragma once

#include <string>
#include <vector>

namespace vyr
{
/** The statements of a schema script: lines are trimmed, lines starting with "--" skipped, an empty line
    ends a statement, and the lines of one statement are joined with single blanks (closing semicolons
    kept). A statement not followed by an empty line still counts. Threads: any. */
std::vector<std::string> SplitSqlScript(const std::string& script);
} // namespace vyr
