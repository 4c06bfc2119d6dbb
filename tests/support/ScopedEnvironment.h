#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vyr::test
{
/** Sets an environment variable for the scope and puts the previous value back (a process started meanwhile
    inherits it). */
class ScopedEnvironmentVariable
{
  public:
    ScopedEnvironmentVariable(const char* name, const std::string& value) : variable(name)
    {
        if (const char* old = std::getenv(name))
            previous = std::string(old);
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironmentVariable()
    {
        if (previous)
            ::setenv(variable, previous->c_str(), 1);
        else
            ::unsetenv(variable);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  private:
    const char* variable;
    std::optional<std::string> previous;
};
} // namespace vyr::test
