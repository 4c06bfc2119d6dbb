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
    DatabaseCondition equality;
    equality.text = "(" + left.text + " = " + right.text + ")";
    equality.parameterText = "(" + left.parameterText + " = " + right.parameterText + ")";
    equality.values = left.values;
    equality.values.insert(equality.values.end(), right.values.begin(), right.values.end());
    return equality;
}
} // namespace vyr
