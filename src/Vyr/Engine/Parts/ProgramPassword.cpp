#include "Vyr/Engine/Parts/ProgramPassword.h"

#include "Vyr/Utils/Base64.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr::ProgramPassword
{
namespace
{
/** The key documents are written with; changing it makes every stored password unreadable. */
constexpr const char* kDocumentKey = "Vyr.Document.Scramble/NotASecret.v1.039";

// The light cipher's key stream generator: a full-period linear congruential generator (multiplier 1 mod 4,
// odd increment) from a fixed seed. Part of the format like the key: never change them.
constexpr std::uint32_t kStreamSeed = 0x2545F491u;
constexpr std::uint32_t kStreamMultiplier = 1664525u;
constexpr std::uint32_t kStreamIncrement = 1013904223u;

constexpr std::size_t kPiece = 8;
using Piece = std::array<std::uint8_t, kPiece>;

/** The first eight bytes of the light cipher's key stream for the key: every piece is XORed with them, since
    each piece is enciphered in a call of its own. */
Piece FirstStreamBytes(const String& key)
{
    const std::string_view bytes = key.View();
    const std::size_t b = bytes.empty() ? 1 : bytes.size();
    const auto keyByte = [&](std::size_t i) -> std::uint8_t
    { return bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[i % b]); };
    std::size_t d = 1;
    unsigned bits = 0;
    while (b >= 2 && d < b)
    {
        d <<= 1;
        ++bits;
    }
    std::vector<std::uint8_t> table(d);
    for (std::size_t i = 0; i < d; ++i)
        table[i] = static_cast<std::uint8_t>(~(keyByte(i) ^ keyByte(i + d / 2)));

    Piece stream{};
    std::uint32_t x = kStreamSeed;
    for (std::uint8_t& out : stream)
    {
        // The top bits of the generator pick the table entry (a one-entry table has no bits to use).
        out = bits == 0 ? table[0] : table[x >> (32u - bits)];
        x = x * kStreamMultiplier + kStreamIncrement;
    }
    return stream;
}
} // namespace

const String& GetDocumentKey()
{
    static const String key(kDocumentKey);
    return key;
}

String Encode(const String& text, const String& key)
{
    const std::string_view clear = text.View();
    if (clear.empty())
        return String();
    const Piece stream = FirstStreamBytes(key);
    std::vector<std::uint8_t> bytes((clear.size() + kPiece - 1) / kPiece * kPiece, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const std::uint8_t plain = i < clear.size() ? static_cast<std::uint8_t>(clear[i]) : 0;
        bytes[i] = static_cast<std::uint8_t>(plain ^ stream[i % kPiece]);
    }
    return Base64::Encode(bytes.data(), static_cast<unsigned>(bytes.size()));
}

String Decode(const String& text, const String& key)
{
    std::vector<unsigned char> bytes;
    Base64::Decode(text, bytes);
    if (bytes.empty())
        return String();
    const Piece stream = FirstStreamBytes(key);
    std::string clear;
    clear.reserve(bytes.size());
    for (std::size_t start = 0; start < bytes.size(); start += kPiece)
    {
        for (std::size_t i = 0; i < kPiece; ++i)
        {
            const std::uint8_t cipher = start + i < bytes.size() ? bytes[start + i] : 0;
            const auto plain = static_cast<char>(cipher ^ stream[i]);
            // The zero bytes that filled the piece end it.
            if (plain == '\0')
                break;
            clear.push_back(plain);
        }
    }
    return String(clear);
}
} // namespace vyr::ProgramPassword
