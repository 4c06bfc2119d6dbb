#pragma once

namespace sqlite3x
{
class sqlite3_connection;
}

namespace vyr
{
/** Widens the connection's page cache for one bulk write and puts the previous size back when the scope
    ends. A write of tens of thousands of rows outgrows SQLite's default cache of about 2 MB: pages then
    spill into the write-ahead log in the middle of the transaction, and the ones touched again are written
    twice. The cache only grows as pages are used. Threads: the connection's user. */
class SqlBulkCache
{
  public:
    /** A failure to read or set the size leaves the cache as it was. */
    explicit SqlBulkCache(sqlite3x::sqlite3_connection& connection);
    ~SqlBulkCache();

    SqlBulkCache(const SqlBulkCache&) = delete;
    SqlBulkCache& operator=(const SqlBulkCache&) = delete;

  private:
    sqlite3x::sqlite3_connection& connection;
    int previousSize = 0;
    bool widened = false;
};
} // namespace vyr
