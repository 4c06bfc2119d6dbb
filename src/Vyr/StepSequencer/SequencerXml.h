#pragma once

#include <string>
#include <string_view>

namespace vyr::stepseq
{
// Numbers in sequencer documents: doubles with six decimals and '.' whatever the user's or the process
// locale, lists separated by single blanks. Any thread; allocates.

std::string FormatSequencerNumber(double value);
/** Appends the value to a blank-separated list. */
void AppendSequencerNumber(std::string& list, double value);
void AppendSequencerNumber(std::string& list, int value);
/** Splits a list at every blank: the token from position up to the next blank, position moved past that
    blank. False once the text is used up (an empty text has no token; two blanks give an empty one). */
bool NextSequencerToken(std::string_view text, std::size_t& position, std::string_view& token) noexcept;
} // namespace vyr::stepseq
