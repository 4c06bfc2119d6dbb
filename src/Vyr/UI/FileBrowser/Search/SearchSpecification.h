#pragma once

#include "Vyr/Database/DatabaseCondition.h"
#include "Vyr/UI/FileBrowser/Search/SearchRuleOperator.h"

#include <string>

namespace vyr
{
/** One search rule: an attribute key, an operator (copied from the attribute's list) and the value typed by
    the user. Copied freely. */
class SearchSpecification
{
  public:
    SearchSpecification() = default;
    SearchSpecification(std::string attributeKey, SearchRuleOperator ruleOperator, std::string value);
    virtual ~SearchSpecification() = default;
    SearchSpecification(const SearchSpecification&) = default;
    SearchSpecification& operator=(const SearchSpecification&) = default;

    /** The rule as a condition on vsb_searchview: the attribute's column, the operator's comparison and the
        value as the one bound parameter (wrapped with the operator's wildcards). The column is the key of the
        attribute table's entry, so no rule text reaches the SQL; a rule of an unknown attribute or without an
        operator gives a condition that matches nothing. */
    DatabaseCondition BuildCondition() const;

    std::string attributeKey;
    SearchRuleOperator ruleOperator;
    std::string value;
};
} // namespace vyr
