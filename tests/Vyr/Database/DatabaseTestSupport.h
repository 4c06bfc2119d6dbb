#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace vyr::test
{
/** A fresh empty folder under the temporary folder for the database files of one test, removed (with
    everything in it) with the object. */
class DatabaseScratchFolder
{
  public:
    DatabaseScratchFolder();
    ~DatabaseScratchFolder();
    DatabaseScratchFolder(const DatabaseScratchFolder&) = delete;
    DatabaseScratchFolder& operator=(const DatabaseScratchFolder&) = delete;

    const std::filesystem::path& Get() const noexcept { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

/** Sets an environment variable for the object's lifetime, restoring the previous value after. */
class ScopedEnvironment
{
  public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    bool hadValue_ = false;
    std::string previous_;
};

/** Records every statement SQLite starts on a handle (sqlite3_trace_v2), for tests that pin which
    statements ran. */
class StatementTrace
{
  public:
    explicit StatementTrace(sqlite3* handle);
    ~StatementTrace();
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    const std::vector<std::string>& Statements() const noexcept { return statements_; }
    void Clear() { statements_.clear(); }

  private:
    static int OnTrace(unsigned type, void* context, void* statement, void* text);

    sqlite3* handle_;
    std::vector<std::string> statements_;
};

std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);
} // namespace vyr::test
