#pragma once

#include <string>
#include <vector>

namespace vyr
{
/** How a rule compares an attribute's column with its value: an SQL comparison (program text, never user
    text) and the LIKE wildcards wrapped around the bound value. The value's own "%" and "_" keep their
    wildcard meaning. */
struct SearchRuleTest
{
    std::string sqlOperator;
    std::string valuePrefix;
    std::string valueSuffix;
};

/** One operator a rule can use: the name shown in the operator box and kept in a rule, and its test. */
struct SearchRuleOperator
{
    std::string name;
    SearchRuleTest test;
};

/** The six operators in definition order ("is", "is not", "contains", "doesn't contains", "begins with",
    "ends with"), built once. Threads: any. */
const std::vector<SearchRuleOperator>& SearchRuleOperators();
/** The operator of a name; an empty one when no operator has it. */
const SearchRuleOperator& FindSearchRuleOperator(const std::string& name);
} // namespace vyr
