/*
 * Holds one fixed, ordered table of searchable attributes and looks entries up by key. Both
 * functions return references to static objects, so callers may keep them. The order matters
 * outside too: the header's add menu derives its item ids from it and skips the first entry.
 */
#include "Vyr/UI/FileBrowser/Search/SearchAttribute.h"

#include <initializer_list>

namespace vyr
{
namespace
{
// The names are lookup keys, so they must match the operators' own spelling exactly, and their
// order becomes the order in the box.
std::vector<SearchRuleOperator> SearchOperatorsNamed(std::initializer_list<const char*> names)
{
    std::vector<SearchRuleOperator> operators;
    for (const char* name : names)
        operators.push_back(FindSearchRuleOperator(name));
    return operators;
}
} // namespace

const std::vector<SearchAttribute>& GetSearchAttributes()
{
    static const std::vector<SearchAttribute> attributes = []
    {
        // The text columns offer "ends with" before "begins with".
        const std::vector<SearchRuleOperator> all =
            SearchOperatorsNamed({"is", "is not", "contains", "doesn't contains", "ends with", "begins with"});
        const std::vector<SearchRuleOperator> exact = SearchOperatorsNamed({"is", "is not"});
        return std::vector<SearchAttribute>{
            {"id", "id", {}, 0},
            {"name", "Name", all, 0},
            {"type", "Type", exact, 0},
            {"description", "Description", all, 0},
            {"tags", "Tags", SearchOperatorsNamed({"contains", "doesn't contains"}), 0},
            {"filepath", "Filepath", all, 0},
            {"volume", "SoundBank", exact, 0},
        };
    }();
    return attributes;
}

const SearchAttribute& FindSearchAttribute(const std::string& key)
{
    // Has no operators, so a caller must check an index against the list's size before using it.
    static const SearchAttribute none;
    for (const SearchAttribute& attribute : GetSearchAttributes())
    {
        if (attribute.key == key)
            return attribute;
    }
    return none;
}
} // namespace vyr
