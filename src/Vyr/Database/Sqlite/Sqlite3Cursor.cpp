/*
 * Steps through the rows of a command's statement and reads columns of the current row. Copied
 * cursors share that one statement, so a step through one moves the others too. The command counts
 * its cursors, and closing the last resets the statement. The getters have a row to read only
 * after step returned true.
 */
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"

#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"

#include <sqlite3.h>

namespace sqlite3x
{
sqlite3_cursor::sqlite3_cursor(sqlite3_command& command) : command_(&command)
{
    ++command_->cursorCount_;
}

sqlite3_cursor::sqlite3_cursor(const sqlite3_cursor& other) : command_(other.command_)
{
    if (command_ != nullptr)
        ++command_->cursorCount_;
}

// The count stays as it is: the new cursor takes over the other's share, and the emptied one
// closes without effect.
sqlite3_cursor::sqlite3_cursor(sqlite3_cursor&& other) noexcept : command_(other.command_)
{
    other.command_ = nullptr;
}

sqlite3_cursor& sqlite3_cursor::operator=(const sqlite3_cursor& other)
{
    if (this != &other)
    {
        // If both cursors share a command, its count goes from 2 to 1 and back to 2, so no reset
        // happens and the row position survives.
        close();
        command_ = other.command_;
        if (command_ != nullptr)
            ++command_->cursorCount_;
    }
    return *this;
}

sqlite3_cursor& sqlite3_cursor::operator=(sqlite3_cursor&& other) noexcept
{
    if (this != &other)
    {
        close();
        command_ = other.command_;
        other.command_ = nullptr;
    }
    return *this;
}

sqlite3_cursor::~sqlite3_cursor()
{
    close();
}

void sqlite3_cursor::close() noexcept
{
    if (command_ == nullptr)
        return;
    // After a failed step sqlite3_reset returns that error again; it is ignored here because step
    // has already thrown it.
    if (--command_->cursorCount_ == 0)
        sqlite3_reset(command_->statement_);
    command_ = nullptr;
}

bool sqlite3_cursor::step()
{
    if (command_ == nullptr)
        throw database_error(SQLITE_MISUSE, "sqlite3_cursor::step(): reader is closed");
    switch (sqlite3_step(command_->statement_))
    {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        throw database_error(command_->connection_);
    }
}

int sqlite3_cursor::colcount()
{
    if (command_ == nullptr)
        throw database_error(SQLITE_MISUSE, "sqlite3_cursor::colcount(): reader is closed");
    return command_->colcount();
}

void sqlite3_cursor::CheckColumn(const char* operation, int index) const
{
    if (command_ == nullptr)
        throw database_error(SQLITE_MISUSE, "sqlite3_cursor::%s(%d): reader is closed", operation, index);
    // Column indices start at 0, unlike bind's parameter indices: with three columns, 3 is
    // refused.
    if (index >= command_->columnCount_)
        throw database_error(SQLITE_RANGE, "sqlite3_cursor::%s(%d): index out of range", operation, index);
}

bool sqlite3_cursor::isnull(int index)
{
    CheckColumn("isnull", index);
    // Ask this before reading the value, because SQLite leaves the type undefined after a
    // conversion.
    return sqlite3_column_type(command_->statement_, index) == SQLITE_NULL;
}

int sqlite3_cursor::getint(int index)
{
    CheckColumn("getint", index);
    // A null column reads as 0; only isnull tells the two apart.
    return sqlite3_column_int(command_->statement_, index);
}

std::int64_t sqlite3_cursor::getint64(int index)
{
    CheckColumn("getint64", index);
    return sqlite3_column_int64(command_->statement_, index);
}

double sqlite3_cursor::getdouble(int index)
{
    CheckColumn("getdouble", index);
    return sqlite3_column_double(command_->statement_, index);
}

std::string sqlite3_cursor::getstring(int index)
{
    return std::string(getview(index));
}

// The view points into SQLite's memory and ends with the next step, reset or conversion of the
// column; getstring returns a copy instead.
std::string_view sqlite3_cursor::getview(int index)
{
    CheckColumn("string", index);
    // Text first, then length: fetching the text may convert the value, and the byte count must be
    // that of the converted text.
    const unsigned char* text = sqlite3_column_text(command_->statement_, index);
    const int length = sqlite3_column_bytes(command_->statement_, index);
    if (text == nullptr || length <= 0)
        return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::string sqlite3_cursor::getcolname(int index)
{
    CheckColumn("string", index);
    const char* name = sqlite3_column_name(command_->statement_, index);
    return name != nullptr ? std::string(name) : std::string();
}
} // namespace sqlite3x
