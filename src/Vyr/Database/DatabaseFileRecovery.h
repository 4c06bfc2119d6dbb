#pragma once

#include <string>

namespace sqlite3x
{
class sqlite3_connection;
}

namespace vyr::database
{
/** What opening found in an existing database file. */
enum class SchemaVerdict
{
    Current,
    /** Clearly not a usable file of this schema: another version, a missing or empty version table in a
        readable schema, not a database, or damaged. */
    Replace,
};

/** Asks the open connection for the schema version with versionQuery (one integer). Only a clear verdict
    comes back; a busy or locked file, an I/O or permission failure, or anything else unclear throws the
    sqlite3x::database_error, so that a file another connection is writing is never thrown away.
    Threads: the connection's user. */
SchemaVerdict ReadSchemaVerdict(sqlite3x::sqlite3_connection& connection, const char* versionQuery,
                                int currentVersion);

/** Asks again, holding the file's write lock (waiting for it up to the connection's busy timeout), whether
    a file that looked replaceable still is: a file that another connection is creating looks empty until that
    connection commits its schema. Throws like ReadSchemaVerdict, also when the lock cannot be had. */
SchemaVerdict ConfirmSchemaVerdict(sqlite3x::sqlite3_connection& connection, const char* versionQuery,
                                   int currentVersion);

/** Moves a database file and its "-journal", "-wal" and "-shm" companions aside under the name
    file + kReplacedFileSuffix (one copy kept: an earlier copy goes first), so that a fresh file can be made
    at the path and no stale journal is replayed into it. The connection on the file must be closed. Throws
    sqlite3x::database_error when the file is not a regular file or cannot be moved. Threads: any but the
    audio thread. */
void MoveDatabaseFileAside(const std::string& file);

/** Switches the connection's file to write-ahead logging, so that readers keep the last committed state
    while another connection writes. False, with the reason on the standard error stream, when the file
    cannot be switched now (busy, read-only); the file then keeps its journal mode. */
bool EnableWriteAheadLog(sqlite3x::sqlite3_connection& connection);
} // namespace vyr::database
