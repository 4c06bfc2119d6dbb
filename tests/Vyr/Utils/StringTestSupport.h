#pragma once

// What the string tests share: their UTF-8 bytes as a std::string, and a user decimal separator for one scope.

#include "Vyr/Utils/String.h"

#include <string>

namespace vyr::test
{
/** Sets the user's decimal separator and puts the point back at the end of the scope. */
struct DecimalSeparatorScope
{
    explicit DecimalSeparatorScope(char separator) { String::SetUserDecimalSeparator(separator); }
    ~DecimalSeparatorScope() { String::SetUserDecimalSeparator('.'); }
};

inline std::string Utf8(const String& s)
{
    return std::string(s.View());
}
} // namespace vyr::test
