/*
 * Folds the SHA-256 digest of the key into one 64-bit hash, mixes that hash with the position of a
 * call into a start state, and XORs each unit with two 32-bit outputs of a multiplicative
 * generator. Encrypt keeps its state in a local variable, so calls do not affect one another.
 * Words are assembled by shifts, low byte first, so the result does not depend on the machine's
 * byte order.
 */
#include "Vyr/FileSystem/Ciphers/StreamCypher.h"

#include "Vyr/FileSystem/Ciphers/CipherSettings.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace vyr
{
namespace
{
uint64_t ReadLittleEndian64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

void WriteLittleEndian64(uint8_t* bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

/** The XSH-RS output of the PCG family. */
uint32_t Output(uint64_t state)
{
    // The top three bits of the state choose a shift from 22 to 29. Even at 29 there are 35 bits
    // left, so the cast always has 32 state-derived bits to keep.
    return uint32_t((state ^ (state >> 22)) >> (22 + (state >> 61)));
}
} // namespace

StreamCypher::StreamCypher()
{
    // The multipliers have no initializer in the class, so loading them here gives them defined
    // values before SetKey.
    const CipherSettings settings = CipherSettings::Get();
    mixMultiplier_ = settings.streamMixMultiplier;
    generatorMultiplier_ = settings.streamGeneratorMultiplier;
}

StreamCypher::~StreamCypher() = default;

uint64_t StreamCypher::Mix(uint64_t value) const noexcept
{
    const uint64_t u = value * mixMultiplier_;
    return (u ^ (u >> 47)) * mixMultiplier_;
}

void StreamCypher::SetKey(std::string_view key)
{
    const CipherSettings settings = CipherSettings::Get();
    mixMultiplier_ = settings.streamMixMultiplier;
    generatorMultiplier_ = settings.streamGeneratorMultiplier;

    const juce::SHA256 digest(key.data(), key.size());
    const juce::MemoryBlock raw = digest.getRawData();
    const auto* bytes = static_cast<const uint8_t*>(raw.getData());
    uint64_t hash = ReadLittleEndian64(bytes);
    // The digest's 32 bytes form four words: the first starts the hash and the other three are
    // folded in one after another, so their order matters.
    for (int word = 1; word < 4; ++word)
        hash = (hash ^ Mix(ReadLittleEndian64(bytes + 8 * word))) * mixMultiplier_;
    keyHash_ = hash;
}

bool StreamCypher::Encrypt(void* dst, const void* src, uint32_t units, uint64_t position) const
{
    if (units == 0)
        return true;
    if (dst != src)
        std::memmove(dst, src, size_t(units) * 8);
    auto* bytes = static_cast<uint8_t*>(dst);
    uint64_t state = (Mix(position) ^ keyHash_) * mixMultiplier_;
    for (uint32_t unit = 0; unit < units; ++unit, bytes += 8)
    {
        // The first output covers bytes 0 to 3 of the unit and the second bytes 4 to 7. Swapping
        // them would change the stream, and data enciphered earlier would no longer decipher.
        const uint64_t low = Output(state);
        state *= generatorMultiplier_;
        const uint64_t high = Output(state);
        state *= generatorMultiplier_;
        WriteLittleEndian64(bytes, ReadLittleEndian64(bytes) ^ (low | (high << 32)));
    }
    return true;
}

bool StreamCypher::Decrypt(void* dst, const void* src, uint32_t units, uint64_t position) const
{
    return Encrypt(dst, src, units, position);
}
} // namespace vyr
