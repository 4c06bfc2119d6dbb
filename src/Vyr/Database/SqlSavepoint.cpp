/*
 * Brackets a group of writes with one named savepoint, which the destructor undoes unless Release
 * succeeded first.
 */
#include "Vyr/Database/SqlSavepoint.h"

#include "Vyr/Database/Sqlite/Sqlite3Connection.h"

namespace vyr
{
SqlSavepoint::SqlSavepoint(sqlite3x::sqlite3_connection& savepointConnection)
    : connection(savepointConnection)
{
    connection.executenonquery("savepoint vyr_write");
    open = true;
}

SqlSavepoint::~SqlSavepoint()
{
    if (!open)
        return;
    try
    {
        // Rolling back undoes the writes but leaves the savepoint on SQLite's stack, so the
        // release must follow.
        connection.executenonquery("rollback to vyr_write");
        connection.executenonquery("release vyr_write");
    }
    catch (...)
    {
    }
}

void SqlSavepoint::Release()
{
    connection.executenonquery("release vyr_write");
    open = false;
}
} // namespace vyr
