#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyr
{
class Crypter;
}

namespace vyr::fs2
{
/** The 256-byte name field of tree entries and INode records. Plain, it holds up to 256 name bytes;
    enciphered (a cipher given), up to 255, so that the 0 byte after them survives. Filler follows the 0
    byte. Enciphered fields use the field's absolute offset as the cipher position from version 3 on, 0
    before. */
inline constexpr size_t kNameFieldBytes = 256;

/** The name's bytes (UTF-8 as written) up to the first 0 byte; nothing when the stream ends first. */
std::optional<std::string> readNameField(juce::InputStream& stream, const Crypter* cipher, uint32_t version);
void writeNameField(juce::OutputStream& stream, std::string_view name, const Crypter* cipher, uint32_t version);

/** Pseudo-random filler; no reader looks at it. */
void fillWithNoise(uint8_t* bytes, size_t count);
} // namespace vyr::fs2
