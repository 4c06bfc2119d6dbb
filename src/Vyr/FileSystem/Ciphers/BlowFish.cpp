#include "Vyr/FileSystem/Ciphers/BlowFish.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace vyr
{
namespace
{
uint32_t ReadWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

void WriteWord(uint8_t* bytes, uint32_t word)
{
    bytes[0] = uint8_t(word);
    bytes[1] = uint8_t(word >> 8);
    bytes[2] = uint8_t(word >> 16);
    bytes[3] = uint8_t(word >> 24);
}

template <typename Operation>
void ForEachUnit(void* dst, const void* src, uint32_t units, Operation operation)
{
    if (units == 0)
        return;
    auto* bytes = static_cast<uint8_t*>(dst);
    if (dst != src)
        std::memmove(dst, src, size_t(units) * 8);
    for (uint32_t unit = 0; unit < units; ++unit, bytes += 8)
    {
        uint32_t left = ReadWord(bytes);
        uint32_t right = ReadWord(bytes + 4);
        operation(left, right);
        WriteWord(bytes, left);
        WriteWord(bytes + 4, right);
    }
}
} // namespace

BlowFish::BlowFish()
{
    SetKey({});
}

BlowFish::~BlowFish() = default;

void BlowFish::SetKey(std::string_view key)
{
    static const uint8_t zero = 0;
    if (key.empty())
        cipher_ = std::make_unique<juce::BlowFish>(&zero, 1);
    else
        cipher_ = std::make_unique<juce::BlowFish>(key.data(), int(std::min<size_t>(key.size(), 0x7fffffff)));
}

bool BlowFish::Encrypt(void* dst, const void* src, uint32_t units, uint64_t) const
{
    ForEachUnit(dst, src, units, [this](uint32_t& left, uint32_t& right) { cipher_->encrypt(left, right); });
    return true;
}

bool BlowFish::Decrypt(void* dst, const void* src, uint32_t units, uint64_t) const
{
    ForEachUnit(dst, src, units, [this](uint32_t& left, uint32_t& right) { cipher_->decrypt(left, right); });
    return true;
}
} // namespace vyr
