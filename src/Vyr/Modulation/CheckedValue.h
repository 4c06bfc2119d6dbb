#pragma once

namespace vyr
{
/** A value with a flag telling whether it holds anything; value-reporting signals pass it so that a
    receiver can tell "no value any more" from a value. */
template <typename T> struct CheckedValue
{
    T value{};
    bool valid = false;

    bool operator==(const CheckedValue&) const = default;
};
} // namespace vyr
