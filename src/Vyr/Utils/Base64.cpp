#include "Vyr/Utils/Base64.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace vyr::Base64
{
namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kFill = '=';
// Every byte outside the alphabet, the fill included.
constexpr uint8_t kNotInAlphabet = 255;

constexpr std::array<uint8_t, 256> MakeDecodingTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& value : table)
        value = kNotInAlphabet;
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<uint8_t, 256> kDecodingTable = MakeDecodingTable();
} // namespace

String Encode(const void* data, unsigned length)
{
    if (length == 0 || data == nullptr)
        return String();
    const uint64_t encodedLength = 4 * ((static_cast<uint64_t>(length) + 2) / 3);
    if (encodedLength > String::kMaxLength)
        throw std::length_error("Base64 text too long");

    juce::MemoryOutputStream text(static_cast<std::size_t>(encodedLength));
    juce::Base64::convertToBase64(text, data, length);
    return String(static_cast<const char*>(text.getData()), static_cast<uint32_t>(text.getDataSize()), false);
}

void Decode(const String& text, std::vector<unsigned char>& out)
{
    if (text.IsNull())
        return;
    const std::string_view chars = text.View();
    out.reserve(out.size() + chars.size() / 4 * 3);

    for (std::size_t i = 0; i < chars.size(); i += 4)
    {
        char c[4];
        for (std::size_t k = 0; k < 4; ++k)
            c[k] = i + k < chars.size() ? chars[i + k] : kFill;
        if (c[0] == kFill || c[1] == kFill)
            continue;

        unsigned s[4];
        for (std::size_t k = 0; k < 4; ++k)
            s[k] = kDecodingTable[static_cast<uint8_t>(c[k])];
        out.push_back(static_cast<unsigned char>((s[0] << 2) | ((s[1] >> 4) & 3)));
        if (c[2] == kFill)
            continue;
        out.push_back(static_cast<unsigned char>((s[1] << 4) | ((s[2] >> 2) & 15)));
        if (c[3] == kFill)
            continue;
        out.push_back(static_cast<unsigned char>((s[2] << 6) | (s[3] & 63)));
    }
}
} // namespace vyr::Base64
