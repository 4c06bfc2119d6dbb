#pragma once

// The shared buffer behind vyr::String, for the String*.cpp files only.

#include "Vyr/Utils/String.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace vyr
{
namespace detail
{
/** Header of a shared text buffer; the bytes and a terminating NUL follow it in the same allocation. */
struct StringBuffer
{
    std::atomic<uint32_t> refs;
    uint32_t length;

    char* Data() noexcept { return reinterpret_cast<char*>(this) + sizeof(StringBuffer); }
    const char* Data() const noexcept { return reinterpret_cast<const char*>(this) + sizeof(StringBuffer); }
};
} // namespace detail

/** The white space that trimming and number parsing skip: space, tab, line feed, vertical tab, form feed and
    carriage return. */
constexpr bool IsAsciiWhiteSpace(unsigned char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

/** Building blocks shared by the String*.cpp files. */
struct StringBufferAccess
{
    /** A new string of length bytes (terminating NUL written) and the place to write them. A length of 0
        gives the shared empty buffer, which must not be written. */
    static String Make(std::size_t length, char*& data)
    {
        String s = String::Adopt(String::Allocate(length));
        data = s.buffer_->Data();
        return s;
    }

    static String Make(std::string_view bytes)
    {
        char* data = nullptr;
        String s = Make(bytes.size(), data);
        Put(data, bytes);
        return s;
    }

    /** Copies bytes to dest and returns the end; nothing for no bytes (whose pointer may be null). */
    static char* Put(char* dest, std::string_view bytes) noexcept
    {
        if (bytes.empty())
            return dest;
        std::memcpy(dest, bytes.data(), bytes.size());
        return dest + bytes.size();
    }
};
} // namespace vyr
