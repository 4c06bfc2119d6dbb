#include "Vyr/Database/SqlBulkCache.h"

#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Connection.h"

#include <string>

namespace vyr
{
SqlBulkCache::SqlBulkCache(sqlite3x::sqlite3_connection& cacheConnection) : connection(cacheConnection)
{
    try
    {
        previousSize = connection.executeint("pragma cache_size");
        // Negative: a size in KiB, here 64 MiB.
        connection.executenonquery("pragma cache_size = -65536");
        widened = true;
    }
    catch (const sqlite3x::database_error&)
    {
    }
}

SqlBulkCache::~SqlBulkCache()
{
    if (!widened)
        return;
    try
    {
        // The size is SQLite's own number, read above; a pragma takes no bound parameter.
        connection.executenonquery("pragma cache_size = " + std::to_string(previousSize));
    }
    catch (...)
    {
    }
}
} // namespace vyr
