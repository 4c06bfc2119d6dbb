#pragma once

#include <cstdint>
#include <string>

struct sqlite3_stmt;

namespace sqlite3x
{
class sqlite3_connection;
class sqlite3_cursor;

/** One prepared statement on a connection (which must outlive it). Only the first statement of a text is
    prepared. Bindings stay in force across executions: every execution ends when its last cursor closes,
    which resets the statement, so a command prepared once runs again and again with new bindings.

    Threads: one thread at a time, any but the audio thread. */
class sqlite3_command
{
  public:
    /** Unprepared; prepare must follow. */
    explicit sqlite3_command(sqlite3_connection& connection);
    sqlite3_command(sqlite3_connection& connection, const std::string& sql);
    /** Finalizes the statement; a failure is swallowed. Every cursor must be closed before. */
    ~sqlite3_command();

    sqlite3_command(const sqlite3_command&) = delete;
    sqlite3_command& operator=(const sqlite3_command&) = delete;

    /** Finalizes a held statement (throwing the error of its last execution, if any), then prepares the
        text (length in bytes, -1 up to the terminating zero). */
    void prepare(const char* sql, int length);

    /** Parameter indices start at 1. Texts are copied by SQLite. */
    void bind(int index, int value);
    void bind(int index, std::int64_t value);
    void bind(int index, const char* text, int length);
    void bind(int index, const std::string& text);

    /** The statement (null until prepared), for resolving ":name" parameters. */
    sqlite3_stmt* handle() const noexcept { return statement_; }

    sqlite3_cursor executecursor();
    /** Steps once and ignores the result. */
    void executenonquery();
    /** Column 0 of the first row; "nothing to read" without a row. */
    int executeint();
    std::int64_t executeint64();

    int colcount();

  private:
    friend class sqlite3_cursor;

    sqlite3_connection& connection_;
    sqlite3_stmt* statement_ = nullptr;
    int cursorCount_ = 0;
    int columnCount_ = 0;
};
} // namespace sqlite3x
