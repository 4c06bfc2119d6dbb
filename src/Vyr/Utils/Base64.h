#pragma once

#include "Vyr/Utils/String.h"

#include <vector>

namespace vyr::Base64
{
/** The Base64 text of length bytes (standard alphabet, '=' fill, no line breaks); null for no bytes.
    Threads: any thread but the audio thread (allocates). */
String Encode(const void* data, unsigned length);

/** Appends the bytes of text to out, leniently: it never fails. Groups of four characters are read from
    the start (a short last group as if filled with '='); a group whose first or second character is '='
    adds nothing; characters outside the alphabet, white space included, read as the value 255 and give
    whatever bytes their group makes. A null or empty text appends nothing.
    Threads: any thread but the audio thread (allocates). */
void Decode(const String& text, std::vector<unsigned char>& out);
} // namespace vyr::Base64
