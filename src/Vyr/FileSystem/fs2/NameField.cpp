/*
 * Stores a name in a field of fixed size, ended by a zero byte where there is room and padded with
 * noise. Given a cipher, the whole field is enciphered, and from version 3 the cipher also gets
 * the field's stream position, so reading must start at the offset used for writing.
 */
#include "Vyr/FileSystem/fs2/NameField.h"

#include "Vyr/FileSystem/Ciphers/Crypter.h"
#include "Vyr/FileSystem/fs2/ContainerFile.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace vyr::fs2
{
void fillWithNoise(uint8_t* bytes, size_t count)
{
    thread_local std::minstd_rand generator(std::random_device{}());
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(generator());
}

std::optional<std::string> readNameField(juce::InputStream& stream, const Crypter* cipher, uint32_t version)
{
    alignas(16) uint8_t field[kNameFieldBytes];
    // Taken before the read, which moves the stream past the field.
    const juce::int64 position = stream.getPosition();
    if (!readBytes(stream, field, sizeof field))
        return std::nullopt;
    if (cipher != nullptr)
        cipher->Decrypt(field, field, kNameFieldBytes / 8, version >= 3 ? uint64_t(position) : 0);
    // Without a zero byte the name is the whole field.
    const auto* end = std::find(field, field + kNameFieldBytes, uint8_t(0));
    return std::string(reinterpret_cast<const char*>(field), size_t(end - field));
}

void writeNameField(juce::OutputStream& stream, std::string_view name, const Crypter* cipher, uint32_t version)
{
    alignas(16) uint8_t field[kNameFieldBytes];
    // An enciphered field keeps one byte for the zero; a plain one may be filled completely.
    // Longer names are cut.
    const size_t limit = cipher != nullptr ? kNameFieldBytes - 1 : kNameFieldBytes;
    const size_t count = std::min(name.size(), limit);
    std::memcpy(field, name.data(), count);
    if (count < kNameFieldBytes)
    {
        field[count] = 0;
        fillWithNoise(field + count + 1, kNameFieldBytes - count - 1);
    }
    if (cipher != nullptr)
    {
        const uint64_t position = version >= 3 ? uint64_t(stream.getPosition()) : 0;
        cipher->Encrypt(field, field, kNameFieldBytes / 8, position);
    }
    stream.write(field, sizeof field);
}
} // namespace vyr::fs2
