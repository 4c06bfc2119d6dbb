#pragma once

#include "Vyr/FileSystem/PreferencesValue.h"

#include <optional>
#include <string>
#include <string_view>

/** The text form of one preferences domain on disk:

        VyrPreferences 1
        T <key> <text>
        I <key> <decimal number>
        D <key> <bytes>
        End <record count>

    one record a line, each line ending in a line feed. Keys, texts and byte blocks are written byte for
    byte except the bytes 0 to 32, '%' and 127, which become "%" and two upper-case hex digits, so every
    byte sequence survives and a line never holds a blank or a line break of its own. The closing record
    and its count make a cut-off file recognisable. */
namespace vyr::PreferencesFileFormat
{
/** Threads: any thread; allocates. */
std::string Encode(const PreferencesTable& table);

/** The table, or nothing when the text is not a complete file of this form (a cut-off or damaged file, an
    unknown version, a number out of the 32-bit range). A key given twice keeps its last value.
    Threads: any thread; allocates no more than the text's size. */
std::optional<PreferencesTable> Decode(std::string_view text);
} // namespace vyr::PreferencesFileFormat
