#pragma once

#include <exception>
#include <string>

namespace sqlite3x
{
class sqlite3_connection;

/** The one failure of the SQLite object layer: every call that fails throws it, none returns an error code.

    code() is SQLite's extended result code of the failed call (0 when the failure is the layer's own, such
    as "nothing to read"): callers that must tell a busy or locked file from a damaged one read it, never the
    message. Threads: any. */
class database_error : public std::exception
{
  public:
    /** The message formatted printf-style; a text that does not fit the buffer (the larger of 2,048 bytes
        and twice the format's length) is cut and ends in "...". */
    explicit database_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /** The same with an SQLite result code. */
    database_error(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    /** "sqlite3_connection[<name>]: " followed by SQLite's message on the connection's handle (empty without
        one); the code is the handle's extended error code. */
    explicit database_error(const sqlite3_connection& connection);

    const char* what() const noexcept override { return message_.c_str(); }
    int code() const noexcept { return code_; }

  private:
    std::string message_;
    int code_ = 0;
};
} // namespace sqlite3x
