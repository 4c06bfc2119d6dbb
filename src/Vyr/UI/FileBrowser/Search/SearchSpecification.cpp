/*
 * Turns a search rule into a database condition, using the rule's names only as lookup keys into
 * the program's attribute and operator tables.
 */
#include "Vyr/UI/FileBrowser/Search/SearchSpecification.h"

#include "Vyr/UI/FileBrowser/Search/SearchAttribute.h"

#include <utility>

namespace vyr
{
SearchSpecification::SearchSpecification(std::string key, SearchRuleOperator op, std::string ruleValue)
    : attributeKey(std::move(key)), ruleOperator(std::move(op)), value(std::move(ruleValue))
{
}

DatabaseCondition SearchSpecification::BuildCondition() const
{
    const SearchAttribute& attribute = FindSearchAttribute(attributeKey);
    // Only the program's own tables name the column and the comparison.
    const SearchRuleOperator& known = FindSearchRuleOperator(ruleOperator.name);
    if (attribute.key.empty() || known.name.empty())
        return DatabaseCondition::Compare(DatabaseCondition("0", false), "=", DatabaseCondition("1", false));
    const SearchRuleTest& test = known.test;
    // With "contains" and the value "kick" the comparison is LIKE and the bound text "%kick%";
    // with "is" it is "=" and plain "kick".
    return DatabaseCondition::Compare(DatabaseCondition(attribute.key, false), test.sqlOperator,
                                      DatabaseCondition(test.valuePrefix + value + test.valueSuffix));
}
} // namespace vyr
