/*
 * Writes and splits the number lists of sequencer documents. The append functions put a blank
 * before every value but the first, and NextSequencerToken cuts at those blanks.
 */
#include "Vyr/StepSequencer/SequencerXml.h"

#include <charconv>
#include <cmath>

namespace vyr::stepseq
{
std::string FormatSequencerNumber(double value)
{
    std::string text;
    AppendSequencerNumber(text, value);
    return text;
}

void AppendSequencerNumber(std::string& list, double value)
{
    // to_chars never looks at the locale; a value that is no number is written as 0 so a document stays
    // readable.
    if (!std::isfinite(value))
        value = 0.0;
    // The longest finite double needs 309 digits, a sign, a point and 6 decimals, 317 characters
    // in all, so to_chars cannot run out of room.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (!list.empty())
        list += ' ';
    list.append(buffer, result.ptr);
}

void AppendSequencerNumber(std::string& list, int value)
{
    if (!list.empty())
        list += ' ';
    list += std::to_string(value);
}

bool NextSequencerToken(std::string_view text, std::size_t& position, std::string_view& token) noexcept
{
    // A position equal to the size is still valid: "a " gives "a" and then an empty token. Only
    // the step past the end, made below after the last token, finishes the text.
    if (position > text.size() || text.empty())
        return false;
    const std::size_t blank = text.find(' ', position);
    const std::size_t end = blank == std::string_view::npos ? text.size() : blank;
    token = text.substr(position, end - position);
    position = end + 1;
    return true;
}
} // namespace vyr::stepseq
