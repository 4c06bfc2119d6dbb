#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace sqlite3x
{
/** One connection to one SQLite database file. Every failure throws database_error.

    Connections are opened in SQLite's serialized mode (the library must be built that way: open refuses
    otherwise), so SQLite itself locks the handle; still, transactions belong to the connection, so each
    thread that writes keeps a connection of its own.

    Threads: any thread but the audio thread (every call may do file I/O or wait for a lock). */
class sqlite3_connection
{
  public:
    sqlite3_connection();
    /** Opens at once (see open). */
    explicit sqlite3_connection(const std::string& name);
    /** Closes; a failure is swallowed. */
    virtual ~sqlite3_connection();

    sqlite3_connection(const sqlite3_connection&) = delete;
    sqlite3_connection& operator=(const sqlite3_connection&) = delete;

    /** Closes a held handle first, then opens (creating a missing file) for reading and writing. On
        failure throws "unable to open database %s" ("<null>" for a null name); the handle SQLite returned
        is kept until the next close, open or destruction. */
    virtual void open(const char* name);
    void open(const std::string& name);
    /** Forgets the handle, then closes it; a refusal (unfinalized statements) throws the connection
        message, and the handle is then freed by SQLite once its last statement is finalized. */
    void close();

    /** The SQLite handle, null while closed; for installing hooks. */
    sqlite3* db() const noexcept { return handle_; }
    std::string name() const { return name_; }
    /** SQLite's message of the last failure on the handle; empty while closed. */
    std::string errmsg() const;

    /** The rowid of the last successful insert on this connection. */
    std::int64_t insertid();
    /** The rows changed by the last finished INSERT, UPDATE or DELETE on this connection (rows changed by
        triggers not counted); 0 after an "insert or ignore" that inserted nothing. */
    int changes();
    /** How long a statement waits for another connection's lock before it fails with SQLite's busy
        error. */
    void setbusytimeout(int milliseconds);

    /** Runs the first statement of the text once, reading nothing. */
    void executenonquery(const char* sql);
    void executenonquery(const std::string& sql);
    /** Column 0 of the first row of the first statement of the text; "nothing to read" without a row. */
    int executeint(const char* sql);

  protected:
    /** Called after every successful open; when it throws, the connection closes and rethrows. */
    virtual void on_open() {}

  private:
    void RequireOpen() const;

    sqlite3* handle_ = nullptr;
    std::string name_;
};
} // namespace sqlite3x
