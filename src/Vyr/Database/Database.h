#pragma once

#include "Vyr/Database/DatabaseConstants.h"
#include "Vyr/Database/Sqlite/Sqlite3Connection.h"
#include "Vyr/Utils/Signal.h"

#include <cstdint>
#include <string>

namespace vyr
{
/** A database file that user-interface code watches: the connection and the file path, with SQLite's
    row-change and progress notifications turned into two signals. The constructor opens without the hooks
    (its signals stay silent); Open installs them.

    Every connection waits up to busyTimeoutMs for another connection's lock (message-thread users keep the
    default, workers pass a longer one).

    Threads: one thread at a time, any but the audio thread. The signals are emitted on the thread that runs
    the statement, inside SQLite's call: slots must not use the connection. */
class Database
{
  public:
    struct UpdateParams
    {
        Database* database = nullptr;
        /** SQLite's code: 18 insert, 23 update, 9 delete. */
        std::int32_t operation = 0;
        /** Owned by SQLite, valid during the emission only ("main" for the file itself). */
        const char* databaseName = nullptr;
        /** Owned by SQLite, valid during the emission only. */
        const char* tableName = nullptr;
        std::int64_t rowId = 0;
    };

    /** Opens (creating a missing file) without hooks; an opening failure throws sqlite3x::database_error. */
    explicit Database(const std::string& path, int busyTimeoutMs = database::kMessageThreadBusyTimeoutMs);
    virtual ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /** Stores the path, opens it (closing a held handle first) and installs both hooks. */
    void Open(const std::string& path);
    /** Installs both hooks on the open connection without reopening it, for a database that holds prepared
        statements (a FileDatabase whose changes a view watches). */
    void InstallHooks();
    void Close();

    const std::string& GetPath() const noexcept { return path; }

    SignalN<dummy_mutex, const UpdateParams&> UpdateSignal;
    SignalN<dummy_mutex, Database*> ProgressSignal;
    sqlite3x::sqlite3_connection connection;

  private:
    static void OnRowChanged(void* argument, int operation, const char* databaseName, const char* tableName,
                             long long rowId);
    static int OnProgress(void* argument);

    std::string path;
    int busyTimeoutMs;
};
} // namespace vyr
