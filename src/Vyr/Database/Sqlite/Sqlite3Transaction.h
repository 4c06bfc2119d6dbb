#pragma once

namespace sqlite3x
{
class sqlite3_connection;

/** A scoped transaction: "begin" at construction (unless start is false), "commit" as the caller's last
    step, "rollback" when the scope is left without a commit. Threads: the connection's user. */
class sqlite3_transaction
{
  public:
    explicit sqlite3_transaction(sqlite3_connection& connection, bool start = true);
    /** Rolls back when still inside; failures are swallowed. */
    ~sqlite3_transaction();

    sqlite3_transaction(const sqlite3_transaction&) = delete;
    sqlite3_transaction& operator=(const sqlite3_transaction&) = delete;

    /** A failing commit throws and leaves the transaction open, so the destructor rolls back. */
    void commit();

  private:
    sqlite3_connection& connection_;
    bool inTransaction_ = false;
};
} // namespace sqlite3x
