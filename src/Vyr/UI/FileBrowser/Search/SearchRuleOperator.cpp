/*
 * Keeps the fixed table that maps an operator's name to its SQL comparison and wildcards, and
 * finds entries by exact, case-sensitive name; both functions return references to static objects,
 * so callers may hold them.
 */
#include "Vyr/UI/FileBrowser/Search/SearchRuleOperator.h"

namespace vyr
{
const std::vector<SearchRuleOperator>& SearchRuleOperators()
{
    // "=" compares bytes (case matters); LIKE ignores ASCII case, as SQLite's LIKE does.
    static const std::vector<SearchRuleOperator> operators{
        {"is", {"=", "", ""}},
        {"is not", {"!=", "", ""}},
        {"contains", {"LIKE", "%", "%"}},
        {"doesn't contains", {"NOT LIKE", "%", "%"}},
        {"begins with", {"LIKE", "", "%"}},
        {"ends with", {"LIKE", "%", ""}},
    };
    return operators;
}

const SearchRuleOperator& FindSearchRuleOperator(const std::string& name)
{
    // Its empty name tells BuildCondition that the lookup failed.
    static const SearchRuleOperator none;
    for (const SearchRuleOperator& candidate : SearchRuleOperators())
    {
        if (candidate.name == name)
            return candidate;
    }
    return none;
}
} // namespace vyr
