/*
 * Wraps one SQLite statement: prepare compiles it, bind fills its parameters, and the execute
 * methods run it through a sqlite3_cursor. Each cursor counts itself in the command, and the last
 * one to close resets the statement, which makes it ready for new values and another run. A
 * failing prepare, bind or step surfaces as database_error.
 */
#include "Vyr/Database/Sqlite/Sqlite3Command.h"

#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Connection.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"

#include <sqlite3.h>

namespace sqlite3x
{
sqlite3_command::sqlite3_command(sqlite3_connection& connection) : connection_(connection) {}

sqlite3_command::sqlite3_command(sqlite3_connection& connection, const std::string& sql)
    : connection_(connection)
{
    prepare(sql.c_str(), static_cast<int>(sql.size()));
}

sqlite3_command::~sqlite3_command()
{
    if (statement_ != nullptr)
        sqlite3_finalize(statement_);
}

void sqlite3_command::prepare(const char* sql, int length)
{
    if (statement_ != nullptr)
    {
        // The member is cleared first because sqlite3_finalize frees the statement even when it
        // returns an error; after the throw below, the destructor must not finalize it again.
        sqlite3_stmt* previous = statement_;
        statement_ = nullptr;
        columnCount_ = 0;
        if (sqlite3_finalize(previous) != SQLITE_OK)
            throw database_error(connection_);
    }

    // prepare_v2: a failing step then reports its real error, and a statement survives another
    // connection's schema change (the search-index rebuild drops and recreates a table).
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(connection_.db(), sql, length, &statement_, &tail) != SQLITE_OK)
    {
        statement_ = nullptr;
        const std::string text =
            length < 0 ? std::string(sql) : std::string(sql, static_cast<std::size_t>(length));
        throw database_error(
            connection_.db() != nullptr ? sqlite3_extended_errcode(connection_.db()) : SQLITE_MISUSE,
            "sqlite3_command::prepare([%s]) failed. Reason=[%s]", text.c_str(), connection_.errmsg().c_str());
    }
    // An empty or comment-only text prepares without an error but yields a null statement, hence
    // the zero.
    columnCount_ = statement_ != nullptr ? sqlite3_column_count(statement_) : 0;
}

// SQLite refuses a binding on a statement that has been stepped and not yet reset, so close its
// cursors before binding again.
void sqlite3_command::bind(int index, int value)
{
    if (sqlite3_bind_int(statement_, index, value) != SQLITE_OK)
        throw database_error(connection_);
}

void sqlite3_command::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK)
        throw database_error(connection_);
}

void sqlite3_command::bind(int index, const char* text, int length)
{
    if (sqlite3_bind_text(statement_, index, text, length, SQLITE_TRANSIENT) != SQLITE_OK)
        throw database_error(connection_);
}

void sqlite3_command::bind(int index, const std::string& text)
{
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        throw database_error(connection_);
}

sqlite3_cursor sqlite3_command::executecursor()
{
    return sqlite3_cursor(*this);
}

void sqlite3_command::executenonquery()
{
    // The cursor's destructor resets the statement even when step throws.
    sqlite3_cursor cursor(*this);
    cursor.step();
}

int sqlite3_command::executeint()
{
    sqlite3_cursor cursor(*this);
    if (!cursor.step())
        throw database_error("nothing to read");
    // The value is read while the cursor is still alive, since closing it resets the statement and
    // ends the row.
    return cursor.getint(0);
}

std::int64_t sqlite3_command::executeint64()
{
    sqlite3_cursor cursor(*this);
    if (!cursor.step())
        throw database_error("nothing to read");
    return cursor.getint64(0);
}

// The count belongs to the compiled statement, so no step is needed; a plain insert gives 0.
int sqlite3_command::colcount()
{
    if (statement_ == nullptr)
        throw database_error(SQLITE_MISUSE, "sqlite3_command::colcount(): statement has not been prepared");
    return sqlite3_column_count(statement_);
}
} // namespace sqlite3x
