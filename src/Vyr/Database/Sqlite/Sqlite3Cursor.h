#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sqlite3x
{
class sqlite3_command;

/** Reads the rows of a command. While open it holds one reference on its command; the statement is reset
    (bindings kept) when the command's last cursor closes. A closed cursor throws on every read.

    Threads: the thread that uses its command. */
class sqlite3_cursor
{
  public:
    sqlite3_cursor() = default;
    explicit sqlite3_cursor(sqlite3_command& command);
    /** A copy is one more reference on the command. */
    sqlite3_cursor(const sqlite3_cursor& other);
    sqlite3_cursor(sqlite3_cursor&& other) noexcept;
    sqlite3_cursor& operator=(const sqlite3_cursor& other);
    sqlite3_cursor& operator=(sqlite3_cursor&& other) noexcept;
    ~sqlite3_cursor();

    /** Idempotent; never throws. */
    void close() noexcept;

    /** True on a row, false when done; anything else throws the connection message. */
    bool step();
    int colcount();

    /** Column indices start at 0; one at or above the column count throws "index out of range". */
    bool isnull(int index);
    int getint(int index);
    std::int64_t getint64(int index);
    double getdouble(int index);
    /** The text with its byte length (embedded zero bytes kept); a NULL column gives the empty text. */
    std::string getstring(int index);
    /** getstring without the copy, for a reader that compares or copies only some texts: valid until the next
        step, read of the same column as another type, or close. */
    std::string_view getview(int index);
    std::string getcolname(int index);

  private:
    void CheckColumn(const char* operation, int index) const;

    sqlite3_command* command_ = nullptr;
};
} // namespace sqlite3x
