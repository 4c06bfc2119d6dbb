/*
 * Cuts a script into statements in one pass over its lines without parsing SQL, so empty lines and
 * not semicolons separate statements.
 */
#include "Vyr/Database/SqlScript.h"

#include <cctype>
#include <sstream>

namespace vyr
{
namespace
{
std::string Trimmed(const std::string& line)
{
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(line[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(line[end - 1])))
        --end;
    return line.substr(begin, end - begin);
}
} // namespace

std::vector<std::string> SplitSqlScript(const std::string& script)
{
    std::vector<std::string> statements;
    std::string statement;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::string trimmed = Trimmed(line);
        // Tested before the empty-line case, so a comment line inside a statement neither ends it
        // nor joins its text.
        if (trimmed.rfind("--", 0) == 0)
            continue;
        if (trimmed.empty())
        {
            if (!statement.empty())
                statements.push_back(std::move(statement));
            // A moved-from string has unspecified content; clearing it lets the next line start a
            // new statement.
            statement.clear();
            continue;
        }
        if (statement.empty())
            statement = trimmed;
        else
            statement += " " + trimmed;
    }
    if (!statement.empty())
        statements.push_back(std::move(statement));
    return statements;
}
} // namespace vyr
