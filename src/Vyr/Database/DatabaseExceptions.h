#pragma once

#include <stdexcept>
#include <string>

namespace vyr
{
/** Reading or converting the value of a NULL field. */
class DbNullCastException : public std::runtime_error
{
  public:
    DbNullCastException() : std::runtime_error("Trying to cast null field to value.") {}
};

/** A value a field refuses. */
class DbValidationException : public std::runtime_error
{
  public:
    explicit DbValidationException(const std::string& reason)
        : std::runtime_error("Validation exception: " + reason)
    {
    }
};

/** A text longer than its bounded field allows. */
class DbStringTooLongException : public DbValidationException
{
  public:
    DbStringTooLongException() : DbValidationException("String too long to fit in DB field.") {}
};
} // namespace vyr
