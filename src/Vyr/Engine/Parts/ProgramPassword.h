#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
/*  How documents store the lock password of a program (its "Password" attribute) and the password of a
    script element: enciphered under one fixed key with the light cipher, in pieces of 8 bytes (the last one
    filled with zero bytes), each piece with the key stream from its start, written as Base64.

    This only keeps the texts from being read at a glance. The key is a constant of the document format that
    every build shares, so anyone can read the texts back: nothing may rely on it as protection, and neither
    the key nor a deciphered password is ever logged or shown.

    Threads: any but the audio thread (allocates). */
namespace ProgramPassword
{
/** The fixed key of the format (39 characters). */
const String& GetDocumentKey();

/** The enciphered text in Base64; the null text for an empty one. */
String Encode(const String& text, const String& key);
/** The clear text: each 8-byte piece up to its first zero byte. Lenient: any text gives some result. */
String Decode(const String& text, const String& key);
} // namespace ProgramPassword
} // namespace vyr
