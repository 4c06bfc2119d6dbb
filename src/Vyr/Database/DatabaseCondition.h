#pragma once

#include <string>
#include <vector>

namespace vyr
{
/** The rows a row model selects or loads: SQL text that follows " WHERE ". Values become quoted literals
    (every single quote doubled), column names and other SQL stay as given.

    Beside that text a condition keeps the same condition with every value as a "?" parameter and the values
    in order: the models run that form with the values bound, so a value never becomes SQL even where
    quoting would fail (a zero byte ends SQLite's reading of a statement). Threads: any. */
class DatabaseCondition
{
  public:
    /** The text as given when quoted is false, else Quote(text). */
    DatabaseCondition(const std::string& text, bool quoted);
    /** A value: always quoted. */
    explicit DatabaseCondition(const std::string& value);

    /** A single quote, the value with every single quote doubled, a single quote. */
    static std::string Quote(const std::string& value);
    /** "(" + left + " = " + right + ")". */
    static DatabaseCondition Equals(const DatabaseCondition& left, const DatabaseCondition& right);
    /** "(" + left + " " + sqlOperator + " " + right + ")"; the operator is program text ("!=", "LIKE" ...). */
    static DatabaseCondition Compare(const DatabaseCondition& left, const std::string& sqlOperator,
                                     const DatabaseCondition& right);

    const std::string& ToString() const noexcept { return text; }
    /** The condition with a "?" for every value. */
    const std::string& GetParameterText() const noexcept { return parameterText; }
    /** The values of the "?" parameters, in order. */
    const std::vector<std::string>& GetValues() const noexcept { return values; }

  private:
    DatabaseCondition() = default;

    std::string text;
    std::string parameterText;
    std::vector<std::string> values;
};
} // namespace vyr
