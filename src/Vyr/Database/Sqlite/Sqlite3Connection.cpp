#include "Vyr/Database/Sqlite/Sqlite3Connection.h"

#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"

#include <sqlite3.h>

namespace sqlite3x
{
namespace
{
// Releases a handle that SQLite refused to close because statements are still open: it becomes a zombie
// that SQLite frees with its last statement, instead of a handle nobody holds that keeps the file locked.
void ReleaseRefusedHandle(sqlite3* handle) noexcept
{
    sqlite3_close_v2(handle);
}
} // namespace

sqlite3_connection::sqlite3_connection() = default;

sqlite3_connection::sqlite3_connection(const std::string& name) : name_(name)
{
    try
    {
        open(name_.c_str());
    }
    catch (...)
    {
        // No object comes into being, so no later close would release the handle SQLite handed back.
        if (handle_ != nullptr)
            sqlite3_close_v2(handle_);
        throw;
    }
}

sqlite3_connection::~sqlite3_connection()
{
    if (handle_ == nullptr)
        return;
    sqlite3* handle = handle_;
    handle_ = nullptr;
    // close_v2 never refuses: a statement still open keeps the handle alive until it is finalized.
    sqlite3_close_v2(handle);
}

void sqlite3_connection::open(const char* name)
{
    if (handle_ != nullptr)
        close();

    name_ = name != nullptr ? name : "";
    // The layer relies on SQLite locking each handle (connections are used from several threads).
    if (sqlite3_threadsafe() != 1)
        throw database_error(SQLITE_MISUSE, "unable to open database %s: SQLite is not in serialized mode",
                             name != nullptr ? name : "<null>");

    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int result = sqlite3_open_v2(name != nullptr ? name : "", &handle, flags, nullptr);
    handle_ = handle;
    if (result != SQLITE_OK)
        throw database_error(result, "unable to open database %s", name != nullptr ? name : "<null>");

    try
    {
        on_open();
    }
    catch (...)
    {
        try
        {
            close();
        }
        catch (...)
        {
        }
        throw;
    }
}

void sqlite3_connection::open(const std::string& name)
{
    open(name.c_str());
}

void sqlite3_connection::close()
{
    if (handle_ == nullptr)
        return;
    sqlite3* handle = handle_;
    handle_ = nullptr;
    const int result = sqlite3_close(handle);
    if (result != SQLITE_OK)
    {
        ReleaseRefusedHandle(handle);
        throw database_error(*this);
    }
}

std::string sqlite3_connection::errmsg() const
{
    if (handle_ == nullptr)
        return std::string();
    return sqlite3_errmsg(handle_);
}

void sqlite3_connection::RequireOpen() const
{
    if (handle_ == nullptr)
        throw database_error(SQLITE_MISUSE, "database is not open");
}

std::int64_t sqlite3_connection::insertid()
{
    RequireOpen();
    return sqlite3_last_insert_rowid(handle_);
}

int sqlite3_connection::changes()
{
    RequireOpen();
    return sqlite3_changes(handle_);
}

void sqlite3_connection::setbusytimeout(int milliseconds)
{
    RequireOpen();
    if (sqlite3_busy_timeout(handle_, milliseconds) != SQLITE_OK)
        throw database_error(*this);
}

void sqlite3_connection::executenonquery(const char* sql)
{
    RequireOpen();
    sqlite3_command command(*this);
    command.prepare(sql, -1);
    command.executenonquery();
}

void sqlite3_connection::executenonquery(const std::string& sql)
{
    executenonquery(sql.c_str());
}

int sqlite3_connection::executeint(const char* sql)
{
    RequireOpen();
    sqlite3_command command(*this);
    command.prepare(sql, -1);
    return command.executeint();
}
} // namespace sqlite3x
