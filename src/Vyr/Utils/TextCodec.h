#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vyr
{
// Strict conversions between UTF-16 and 8-bit text. JUCE's conversions repair bad input silently; these
// refuse it (an empty optional), so that text which cannot round-trip is noticed instead of altered.
// Any thread.

/** UTF-8 to UTF-16. Refuses malformed, overlong, truncated or surrogate-encoding sequences and code points
    above U+10FFFF. */
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

/** Whether the bytes are well-formed UTF-8 by the rules of Utf8ToUtf16. */
bool IsValidUtf8(std::string_view text);

/** The text with every byte that does not begin a well-formed sequence replaced by U+FFFD, so that text
    from outside can be handed to code that trusts its UTF-8 (JUCE's strings and paths). */
std::string RepairUtf8(std::string_view text);

/** The length of the longest start of the text of at most maxBytes bytes that does not end inside a
    multi-byte sequence: where a fixed-size buffer cuts UTF-8 without leaving half a character. */
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) noexcept;

/** UTF-16 to UTF-8. Refuses unpaired surrogates. */
std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16);

/** Mac Roman to UTF-16. Every byte has a character, so this never fails (0xDB is the euro sign, 0xF0 the
    Apple logo in the private use area, as in the current platform mapping). */
std::u16string MacRomanToUtf16(std::string_view macRoman);

/** UTF-16 to Mac Roman. Refuses any unit without a Mac Roman byte. */
std::optional<std::string> Utf16ToMacRoman(std::u16string_view utf16);
} // namespace vyr
