#include "Vyr/Utils/Base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

Bytes BytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Decoded(const vyr::String& text)
{
    Bytes out;
    vyr::Base64::Decode(text, out);
    return out;
}
} // namespace

TEST(Base64, EncodesStandardVectors)
{
    const struct
    {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},          {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"}, {"\xFB\xEF", "++8="},
    };
    for (const auto& c : cases)
    {
        const std::string bytes(c.bytes);
        EXPECT_EQ(vyr::Base64::Encode(bytes.data(), static_cast<unsigned>(bytes.size())).ToStdString(),
                  c.text);
        EXPECT_EQ(Decoded(c.text), BytesOf(bytes)) << c.text;
    }
    EXPECT_TRUE(vyr::Base64::Encode("x", 0).IsNull());
}

TEST(Base64, RoundTripsEveryLength)
{
    uint32_t seed = 0x9E3779B9u;
    Bytes bytes;
    for (unsigned length = 0; length <= 70; ++length)
    {
        const vyr::String text = vyr::Base64::Encode(bytes.data(), length);
        EXPECT_EQ(text.Length(), 4 * ((length + 2) / 3)) << length;
        EXPECT_EQ(Decoded(text), bytes) << length;

        seed = seed * 1664525u + 1013904223u;
        bytes.push_back(static_cast<unsigned char>(seed >> 24));
    }

    Bytes all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<unsigned char>(b));
    EXPECT_EQ(Decoded(vyr::Base64::Encode(all.data(), static_cast<unsigned>(all.size()))), all);
}

TEST(Base64, DecodesLeniently)
{
    const struct
    {
        const char* text;
        Bytes bytes;
    } cases[] = {
        // Missing fill reads as if present.
        {"Zm8", BytesOf("fo")},
        {"Zg", BytesOf("f")},
        {"Zm9vYg", BytesOf("foob")},
        // A group with '=' first or second adds nothing; later groups still decode.
        {"Z", {}},
        {"=AAA", {}},
        {"Z=AAZm9v", BytesOf("foo")},
        // Outside the alphabet reads as 255, cut to eight bits in each byte.
        {"Z!==", {0x67}},
        // A line break takes part in the grouping.
        {"Zm9v\nYmFy", {'f', 'o', 'o', 0xFD, 0x89, 0x85}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decoded(c.text), c.bytes) << c.text;
    EXPECT_TRUE(Decoded(vyr::String()).empty());
}

TEST(Base64, DecodeAppends)
{
    Bytes out = {1, 2};
    vyr::Base64::Decode("Zm9v", out);
    EXPECT_EQ(out, (Bytes{1, 2, 'f', 'o', 'o'}));
}
