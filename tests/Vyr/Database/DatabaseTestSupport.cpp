#include "DatabaseTestSupport.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace vyr::test
{
DatabaseScratchFolder::DatabaseScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vyr-database-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

DatabaseScratchFolder::~DatabaseScratchFolder()
{
    std::error_code error;
    // A test may have taken the write permission away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
    std::filesystem::remove_all(path_, error);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name))
{
    if (const char* old = std::getenv(name_.c_str()); old != nullptr)
    {
        hadValue_ = true;
        previous_ = old;
    }
    ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (hadValue_)
        ::setenv(name_.c_str(), previous_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

StatementTrace::StatementTrace(sqlite3* handle) : handle_(handle)
{
    sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementTrace::OnTrace, this);
}

StatementTrace::~StatementTrace()
{
    sqlite3_trace_v2(handle_, 0, nullptr, nullptr);
}

int StatementTrace::OnTrace(unsigned type, void* context, void*, void* text)
{
    if (type == SQLITE_TRACE_STMT && text != nullptr)
    {
        const std::string statement(static_cast<const char*>(text));
        // Statements run by triggers are reported as "-- <text>".
        if (statement.rfind("--", 0) != 0)
            static_cast<StatementTrace*>(context)->statements_.push_back(statement);
    }
    return 0;
}

std::string ReadFileBytes(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
} // namespace vyr::test
