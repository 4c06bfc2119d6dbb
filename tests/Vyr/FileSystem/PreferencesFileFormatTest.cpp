#include "Vyr/FileSystem/PreferencesFileFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace
{
using vyr::PreferencesTable;
using vyr::PreferencesValue;
namespace Format = vyr::PreferencesFileFormat;

std::string AllBytes()
{
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        bytes += static_cast<char>(c);
    return bytes;
}

PreferencesTable SampleTable()
{
    PreferencesTable table;
    table["Streaming.preset"] = PreferencesValue::Number(2);
    table["Min"] = PreferencesValue::Number(std::numeric_limits<int32_t>::min());
    table["Max"] = PreferencesValue::Number(std::numeric_limits<int32_t>::max());
    table["Streaming.cacheSize"] = PreferencesValue::Data(std::string("\x00\x00\x20\x42", 4));
    table["LastMultiDir"] = PreferencesValue::Text("/home/user/Multis with blanks");
    table["Accents"] = PreferencesValue::Text("Caf\xC3\xA9 %41 100%");
    table["Lines"] = PreferencesValue::Text("one\ntwo\r\nthree\tfour");
    table["Empty"] = PreferencesValue::Text("");
    table["EmptyData"] = PreferencesValue::Data("");
    table[""] = PreferencesValue::Text("empty key");
    table["key with blank\nand line"] = PreferencesValue::Number(-7);
    table[AllBytes()] = PreferencesValue::Data(AllBytes());
    table["AllText"] = PreferencesValue::Text(AllBytes().substr(1));
    return table;
}
} // namespace

TEST(PreferencesFileFormat, RoundTripsEveryByteAndTheNumberRange)
{
    const PreferencesTable table = SampleTable();
    const std::string text = Format::Encode(table);
    const auto decoded = Format::Decode(text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, table);

    // One record a line: no stored byte may break a line or a field.
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, table.size() + 2);

    const auto empty = Format::Decode(Format::Encode({}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(PreferencesFileFormat, KeepsTheLastOfARepeatedKey)
{
    const auto decoded = Format::Decode("VyrPreferences 1\nI a 1\nT a second\nEnd 2\n");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->at("a"), PreferencesValue::Text("second"));
}

TEST(PreferencesFileFormat, RejectsEveryCutOffFile)
{
    const std::string text = Format::Encode(SampleTable());
    for (size_t length = 0; length < text.size(); ++length)
        EXPECT_FALSE(Format::Decode(std::string_view(text).substr(0, length)).has_value()) << length;
}

TEST(PreferencesFileFormat, RejectsDamagedFiles)
{
    const char* cases[] = {
        "",
        "\n",
        "VyrPreferences 2\nEnd 0\n",            // a later version
        "vyrpreferences 1\nEnd 0\n",            // header case
        "VyrPreferences 1\nEnd 1\n",            // count too high
        "VyrPreferences 1\nI a 1\nEnd 0\n",     // count too low
        "VyrPreferences 1\nEnd 0\nI a 1\n",     // records after the end
        "VyrPreferences 1\nEnd 0\n\n",          // anything after the end
        "VyrPreferences 1\nEnd x\n",            // count not a number
        "VyrPreferences 1\nX a 1\nEnd 1\n",     // unknown kind
        "VyrPreferences 1\nI a\nEnd 1\n",       // no value field
        "VyrPreferences 1\nIa 1\nEnd 1\n",      // no blank after the kind
        "VyrPreferences 1\nI a 2147483648\nEnd 1\n", // out of the 32-bit range
        "VyrPreferences 1\nI a -2147483649\nEnd 1\n",
        "VyrPreferences 1\nI a 1x\nEnd 1\n",    // trailing characters
        "VyrPreferences 1\nI a \nEnd 1\n",      // empty number
        "VyrPreferences 1\nT a b c\nEnd 1\n",   // a raw blank inside a field
        "VyrPreferences 1\nT a b\rc\nEnd 1\n",  // a raw control byte
        "VyrPreferences 1\nT a %4\nEnd 1\n",    // escape cut short
        "VyrPreferences 1\nT a %G0\nEnd 1\n",   // not hex
        "VyrPreferences 1\r\nEnd 0\r\n",        // line ends changed on the way
    };
    for (const char* text : cases)
        EXPECT_FALSE(Format::Decode(text).has_value()) << text;
}

TEST(PreferencesFileFormat, SurvivesNoise)
{
    // Noise, and a valid file with single bytes changed: the decoder must answer, never crash or hang.
    const std::string valid = Format::Encode(SampleTable());
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    for (int round = 0; round < 2000; ++round)
    {
        std::string text = valid;
        if (round % 2 == 0)
            text[next() % text.size()] = static_cast<char>(next());
        else
        {
            text.assign(next() % 200, '\0');
            for (char& c : text)
                c = static_cast<char>(next());
        }
        (void)Format::Decode(text);
    }
}
