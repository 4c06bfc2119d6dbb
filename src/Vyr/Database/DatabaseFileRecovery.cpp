/*
 * Decides whether an existing SQLite file can be kept, moves a rejected one out of the way and
 * switches a file to write-ahead logging. ReadSchemaVerdict gives a first answer without asking
 * for the write lock; ConfirmSchemaVerdict repeats the same query inside a write transaction,
 * while no other connection can commit a change. Both only report their verdict, and the caller
 * has to close the connection before MoveDatabaseFileAside runs.
 */
#include "Vyr/Database/DatabaseFileRecovery.h"

#include "Vyr/Database/DatabaseConstants.h"
#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Connection.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"

#include <sqlite3.h>

#include <filesystem>
#include <iostream>
#include <system_error>

namespace vyr::database
{
namespace
{
const char* const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

bool IsDamaged(int code)
{
    // Extended SQLite codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and
    // 267 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

/** Whether the file's schema can be read at all: a plain SQL error (no such table or column) then means
    the file holds another schema, not that it could not be read. */
bool SchemaIsReadable(sqlite3x::sqlite3_connection& connection)
{
    // The count itself is not used. The query forces SQLite to read the schema, and a failure
    // leaves as an exception, so the result is never false.
    connection.executeint("select count(*) from sqlite_master");
    return true;
}
} // namespace

SchemaVerdict ReadSchemaVerdict(sqlite3x::sqlite3_connection& connection, const char* versionQuery,
                                int currentVersion)
{
    try
    {
        // An empty version table yields one NULL row, read as 0.
        return connection.executeint(versionQuery) == currentVersion ? SchemaVerdict::Current
                                                                     : SchemaVerdict::Replace;
    }
    catch (const sqlite3x::database_error& error)
    {
        if (IsDamaged(error.code()))
            return SchemaVerdict::Replace;
        // SQLITE_ERROR is what a missing table or column gives. Other codes, such as SQLITE_BUSY,
        // say nothing about the schema and go to the caller.
        if ((error.code() & 0xff) != SQLITE_ERROR)
            throw;
        try
        {
            SchemaIsReadable(connection);
        }
        catch (const sqlite3x::database_error& schemaError)
        {
            if (IsDamaged(schemaError.code()))
                return SchemaVerdict::Replace;
            throw;
        }
        return SchemaVerdict::Replace;
    }
}

SchemaVerdict ConfirmSchemaVerdict(sqlite3x::sqlite3_connection& connection, const char* versionQuery,
                                   int currentVersion)
{
    try
    {
        // "begin immediate" takes the write lock at once, where a plain "begin" would put that off
        // until the first write.
        connection.executenonquery("begin immediate");
    }
    catch (const sqlite3x::database_error& error)
    {
        if (IsDamaged(error.code()))
            return SchemaVerdict::Replace;
        throw;
    }
    SchemaVerdict verdict = SchemaVerdict::Replace;
    try
    {
        verdict = ReadSchemaVerdict(connection, versionQuery, currentVersion);
    }
    catch (const sqlite3x::database_error&)
    {
        // The transaction has to end on this path too, or the connection would go on holding the
        // write lock after the exception.
        connection.executenonquery("rollback");
        throw;
    }
    connection.executenonquery("rollback");
    return verdict;
}

void MoveDatabaseFileAside(const std::string& file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status doesn't follow links, so a symbolic link is refused here, just like a
    // directory or a missing file.
    const fs::file_status status = fs::symlink_status(file, error);
    if (error || !fs::is_regular_file(status))
        throw sqlite3x::database_error(SQLITE_CANTOPEN, "unable to replace database %s: not a regular file",
                                       file.c_str());

    const std::string aside = file + kReplacedFileSuffix;
    fs::remove(aside, error);
    for (const char* suffix : kCompanionSuffixes)
        fs::remove(aside + suffix, error);

    // The main file moves before its companions: if this step fails, they are still untouched
    // beside it.
    fs::rename(file, aside, error);
    if (error)
        throw sqlite3x::database_error(SQLITE_CANTOPEN, "unable to replace database %s: %s", file.c_str(),
                                       error.message().c_str());
    for (const char* suffix : kCompanionSuffixes)
    {
        const std::string companion = file + suffix;
        if (!fs::exists(fs::symlink_status(companion, error)))
            continue;
        fs::rename(companion, aside + suffix, error);
        // A journal that cannot be moved must not meet the new file.
        if (error && !fs::remove(companion, error))
            throw sqlite3x::database_error(SQLITE_CANTOPEN, "unable to remove %s: %s", companion.c_str(),
                                           error.message().c_str());
    }
}

bool EnableWriteAheadLog(sqlite3x::sqlite3_connection& connection)
{
    try
    {
        sqlite3x::sqlite3_command command(connection, "pragma journal_mode=WAL");
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        if (cursor.step() && cursor.getstring(0) == "wal")
            return true;
        std::cerr << "sqlite3_connection[" << connection.name() << "]: write-ahead log not available"
                  << std::endl;
    }
    catch (const sqlite3x::database_error& error)
    {
        std::cerr << error.what() << std::endl;
    }
    return false;
}
} // namespace vyr::database
