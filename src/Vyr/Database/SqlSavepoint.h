#pragma once

namespace sqlite3x
{
class sqlite3_connection;
}

namespace vyr
{
/** Makes a group of writes all-or-nothing, inside a caller's transaction as well as outside one (where it
    acts as a transaction of its own): "savepoint" at construction, "release" by Release, rolled back to and
    released when the scope is left without Release. Threads: the connection's user. */
class SqlSavepoint
{
  public:
    /** Throws sqlite3x::database_error when the savepoint cannot be opened. */
    explicit SqlSavepoint(sqlite3x::sqlite3_connection& connection);
    ~SqlSavepoint();

    SqlSavepoint(const SqlSavepoint&) = delete;
    SqlSavepoint& operator=(const SqlSavepoint&) = delete;

    void Release();

  private:
    sqlite3x::sqlite3_connection& connection;
    bool open = false;
};
} // namespace vyr
