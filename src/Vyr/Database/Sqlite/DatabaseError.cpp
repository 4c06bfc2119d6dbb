/*
 * Builds the message and code that database_error carries, either from a printf-style format or
 * from a connection's current SQLite error.
 */
#include "Vyr/Database/Sqlite/DatabaseError.h"

#include "Vyr/Database/Sqlite/Sqlite3Connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sqlite3x
{
namespace
{
constexpr std::size_t kMinimumMessageBuffer = 2048;

std::string FormatMessage(const char* format, va_list arguments)
{
    const std::size_t size = std::max(kMinimumMessageBuffer, 2 * std::strlen(format));
    std::vector<char> buffer(size, '\0');
    const int written = std::vsnprintf(buffer.data(), size, format, arguments);
    if (written < 0)
        return std::string();
    // vsnprintf returns the length the whole text needs, so size or more means it was cut: of
    // 2,048 bytes, 2,047 are kept and the last three become dots.
    if (static_cast<std::size_t>(written) >= size)
    {
        std::string cut(buffer.data(), size - 1);
        cut.replace(cut.size() - 3, 3, "...");
        return cut;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(written));
}
} // namespace

database_error::database_error(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    message_ = FormatMessage(format, arguments);
    va_end(arguments);
}

database_error::database_error(int code, const char* format, ...) : code_(code)
{
    va_list arguments;
    va_start(arguments, format);
    message_ = FormatMessage(format, arguments);
    va_end(arguments);
}

// Reads the handle's error state at this moment, so construct it before another call on the
// connection replaces that state.
database_error::database_error(const sqlite3_connection& connection)
    : message_("sqlite3_connection[" + connection.name() + "]: " + connection.errmsg()),
      code_(connection.db() != nullptr ? sqlite3_extended_errcode(connection.db()) : 0)
{
}
} // namespace sqlite3x
