/*
 * Turns a key into a lookup table with a power-of-two size and XORs data with bytes that a
 * generator picks from it. SetKey also stores the first 4096 stream bytes as a pad, which Encrypt
 * uses, while Process runs the generator itself from the same seed, so both apply the same bytes
 * where the pad is used. XOR undoes itself, which is why Decrypt just calls Encrypt.
 */
#include "Vyr/FileSystem/Ciphers/LightCrypt.h"

#include "Vyr/FileSystem/Ciphers/CipherSettings.h"

#include <algorithm>
#include <cstring>

namespace vyr
{
LightCrypt::LightCrypt() = default;
LightCrypt::~LightCrypt() = default;

void LightCrypt::SetKey(std::string_view key)
{
    const CipherSettings settings = CipherSettings::Get();
    seed_ = settings.lightSeed;
    multiplier_ = settings.lightMultiplier;
    increment_ = settings.lightIncrement;

    // Callers never pass an empty key; it acts as one zero byte.
    static const char zero = 0;
    const std::string_view bytes = key.empty() ? std::string_view(&zero, 1) : key;
    const size_t count = bytes.size();
    size_t size = 1;
    int32_t bits = 0;
    if (count >= 2)
    {
        // Rounds the length up to a power of two so that the top bits of the state can index the
        // table: a 5-byte key gives size 8, bits 3 and shift 29.
        while (size < count)
        {
            size <<= 1;
            ++bits;
        }
    }
    shift_ = 32 - bits;
    table_.assign(size, 0);
    for (size_t i = 0; i < size; ++i)
    {
        // The key repeats to fill the table, and each byte is paired with the one half a table
        // further on: for 5 key bytes, entry 3 combines bytes 3 and (3 + 4) % 5 = 2.
        const auto a = uint8_t(bytes[i % count]);
        const auto b = uint8_t(bytes[(i + size / 2) % count]);
        table_[i] = uint8_t(~(a ^ b));
    }
    keyed_ = true;

    // StreamByte reads table_ and shift_, so the pad can be filled only after both are set.
    uint32_t state = seed_;
    for (uint32_t i = 0; i < kPadBytes; ++i)
    {
        pad_[i] = StreamByte(state);
        state = state * multiplier_ + increment_;
    }
}

uint8_t LightCrypt::StreamByte(uint32_t state) const noexcept
{
    // A one-byte table is indexed by no bits at all (a 32-bit shift would be undefined).
    return shift_ >= 32 ? table_[0] : table_[state >> shift_];
}

bool LightCrypt::Encrypt(void* dst, const void* src, uint32_t units, uint64_t) const
{
    if (units == 0)
        return true;
    if (dst != src)
        std::memmove(dst, src, size_t(units) * 8);
    if (!keyed_)
        return true;
    // With 7 units there is one group: 32 bytes are XORed and the last 24 stay as copied. Fewer
    // than 4 units are only copied.
    const uint32_t groups = std::min(units, kPadBytes / 8) / 4;
    auto* bytes = static_cast<uint8_t*>(dst);
    const size_t count = size_t(groups) * 32;
    for (size_t i = 0; i < count; ++i)
        bytes[i] ^= pad_[i];
    return true;
}

bool LightCrypt::Decrypt(void* dst, const void* src, uint32_t units, uint64_t position) const
{
    return Encrypt(dst, src, units, position);
}

bool LightCrypt::Process(void* dst, const void* src, uint32_t units) const
{
    if (units == 0)
        return true;
    const size_t count = size_t(units) * 8;
    if (dst != src)
        std::memmove(dst, src, count);
    if (!keyed_)
        return true;
    auto* bytes = static_cast<uint8_t*>(dst);
    uint32_t state = seed_;
    for (size_t i = 0; i < count; ++i)
    {
        bytes[i] ^= StreamByte(state);
        state = state * multiplier_ + increment_;
    }
    return true;
}

bool LightCrypt::ProcessString(void* dst, const char* src, uint32_t units) const
{
    return Process(dst, src, units);
}
} // namespace vyr
