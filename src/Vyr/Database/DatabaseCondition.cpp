/*
 * Builds each condition in two parallel forms, one with quoted literals and one with "?"
 * parameters plus the list of their values. Single operands come from the constructors and Compare
 * joins two conditions, so both forms and the value list grow together.
 */
#include "Vyr/Database/DatabaseCondition.h"

#include "Vyr/Database/SqlText.h"

namespace vyr
{
DatabaseCondition::DatabaseCondition(const std::string& conditionText, bool quoted)
{
    if (quoted)
    {
        text = Quote(conditionText);
        parameterText = "?";
        values.push_back(conditionText);
    }
    else
    {
        text = conditionText;
        parameterText = conditionText;
    }
}

DatabaseCondition::DatabaseCondition(const std::string& value) : DatabaseCondition(value, true) {}

std::string DatabaseCondition::Quote(const std::string& value)
{
    return "'" + EscapeSqlText(value) + "'";
}

DatabaseCondition DatabaseCondition::Equals(const DatabaseCondition& left, const DatabaseCondition& right)
{
    return Compare(left, "=", right);
}

DatabaseCondition DatabaseCondition::Compare(const DatabaseCondition& left, const std::string& sqlOperator,
                                             const DatabaseCondition& right)
{
    DatabaseCondition comparison;
    comparison.text = "(" + left.text + " " + sqlOperator + " " + right.text + ")";
    comparison.parameterText = "(" + left.parameterText + " " + sqlOperator + " " + right.parameterText + ")";
    comparison.values = left.values;
    // The left values go first because the left text does. Comparing the column name with the
    // value it's gives (name = ?) and one stored value, it's, without added quotes.
    comparison.values.insert(comparison.values.end(), right.values.begin(), right.values.end());
    return comparison;
}
} // namespace vyr
