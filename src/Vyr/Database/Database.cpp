#include "Vyr/Database/Database.h"

#include <sqlite3.h>

namespace vyr
{
Database::Database(const std::string& filePath, int busyTimeout)
    : connection(filePath), path(filePath), busyTimeoutMs(busyTimeout)
{
    connection.setbusytimeout(busyTimeoutMs);
}

Database::~Database()
{
    try
    {
        connection.close();
    }
    catch (...)
    {
    }
}

void Database::Open(const std::string& filePath)
{
    path = filePath;
    connection.open(path);
    connection.setbusytimeout(busyTimeoutMs);
    InstallHooks();
}

void Database::InstallHooks()
{
    sqlite3_update_hook(connection.db(), &Database::OnRowChanged, this);
    sqlite3_progress_handler(connection.db(), database::kProgressPeriod, &Database::OnProgress, this);
}

void Database::Close()
{
    connection.close();
}

void Database::OnRowChanged(void* argument, int operation, const char* databaseName, const char* tableName,
                            long long rowId)
{
    if (argument == nullptr)
        return;
    auto* database = static_cast<Database*>(argument);
    const UpdateParams params{database, operation, databaseName, tableName, rowId};
    // Emit takes its own reference to the slot list, so a slot may disconnect during the emission.
    database->UpdateSignal.Emit(params);
}

int Database::OnProgress(void* argument)
{
    if (argument != nullptr)
    {
        auto* database = static_cast<Database*>(argument);
        database->ProgressSignal.Emit(database);
    }
    return 0;
}
} // namespace vyr
