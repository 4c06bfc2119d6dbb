#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"

#include "Vyr/Database/Sqlite/Sqlite3Connection.h"

namespace sqlite3x
{
sqlite3_transaction::sqlite3_transaction(sqlite3_connection& connection, bool start) : connection_(connection)
{
    if (start)
    {
        connection_.executenonquery("begin");
        inTransaction_ = true;
    }
}

sqlite3_transaction::~sqlite3_transaction()
{
    if (!inTransaction_)
        return;
    try
    {
        connection_.executenonquery("rollback");
    }
    catch (...)
    {
    }
    inTransaction_ = false;
}

void sqlite3_transaction::commit()
{
    connection_.executenonquery("commit");
    inTransaction_ = false;
}
} // namespace sqlite3x
