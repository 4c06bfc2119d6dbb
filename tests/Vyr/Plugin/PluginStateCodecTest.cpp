/*
 * Checks that the codec turns XML into a framed state and back, and that it refuses damaged input.
 * A state is a twelve-byte header (four characters of magic, then version and payload length as
 * little-endian 32-bit numbers) followed by zlib-compressed XML. The round trip pairs Encode with
 * Decode, while most refusal cases build their states from Frame and Compress, so that one header
 * field can be wrong while the payload stays good.
 */
#include "Vyr/Plugin/PluginStateCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace vyr
{
namespace
{
const std::string kXml = "<VYR4><Engine Name=\"\" Tempo=\"120\"/></VYR4>";

// The length is a parameter of its own, not taken from the payload, so a test can announce more or
// less than it supplies. Numbers go out low byte first: version 2 becomes 02 00 00 00 at offsets 4
// to 7.
std::vector<std::uint8_t> Frame(const char* magic, std::uint32_t version, std::uint32_t length,
                                const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> state(PluginStateCodec::kHeaderSize);
    std::memcpy(state.data(), magic, 4);
    for (int i = 0; i < 4; ++i)
    {
        state[4 + i] = static_cast<std::uint8_t>(version >> (8 * i));
        state[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    state.insert(state.end(), payload.begin(), payload.end());
    return state;
}

std::vector<std::uint8_t> Compress(const std::string& text)
{
    // compressBound gives the worst-case size; compress2 then overwrites size with the bytes
    // really written, and the resize below trims the unused tail.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
              Z_BEST_SPEED);
    out.resize(size);
    return out;
}
} // namespace

TEST(PluginStateCodecTest, EncodesAFramedCompressedDocumentThatDecodesBack)
{
    const std::vector<std::uint8_t> state = PluginStateCodec::Encode(kXml);
    ASSERT_GT(state.size(), PluginStateCodec::kHeaderSize);
    EXPECT_EQ(std::string(state.begin(), state.begin() + 4), "VYR4");
    EXPECT_EQ(state[4], 1);
    // The OR is zero just when all three bytes are, which with the 1 above makes the version a
    // little-endian 1.
    EXPECT_EQ(state[5] | state[6] | state[7], 0);
    // The top byte is widened to unsigned before its shift, since a value of 0x80 or more moved up
    // 24 bits would not fit a signed int.
    const std::uint32_t length =
        state[8] | (state[9] << 8) | (state[10] << 16) | (static_cast<std::uint32_t>(state[11]) << 24);
    EXPECT_EQ(length, state.size() - PluginStateCodec::kHeaderSize);

    std::string xml;
    String error;
    ASSERT_TRUE(PluginStateCodec::Decode(state.data(), state.size(), xml, error)) << error.CStr();
    EXPECT_EQ(xml, kXml);
}

TEST(PluginStateCodecTest, AcceptsPlainXml)
{
    // A UTF-8 byte order mark, a space and a newline come before the document; the decoded text
    // must equal kXml without them.
    const std::string plain = "\xEF\xBB\xBF \n" + kXml;
    std::string xml;
    String error;
    ASSERT_TRUE(PluginStateCodec::Decode(plain.data(), plain.size(), xml, error));
    EXPECT_EQ(xml, kXml);
}

TEST(PluginStateCodecTest, RefusesDamagedOrHostileStates)
{
    const std::vector<std::uint8_t> good = PluginStateCodec::Encode(kXml);
    const std::vector<std::uint8_t> payload(good.begin() + PluginStateCodec::kHeaderSize, good.end());
    // One repeated character packs very small, so the frame is well formed with a true length, and
    // the excess shows up just when the data is inflated past kMaxXmlBytes.
    const std::vector<std::uint8_t> bomb = Compress(std::string(PluginStateCodec::kMaxXmlBytes + 1024, '<'));
    std::vector<std::uint8_t> flipped = good;
    // The header stays intact, so the refusal has to come from the payload itself.
    flipped[PluginStateCodec::kHeaderSize + 4] ^= 0xFF;

    const struct
    {
        const char* name;
        std::vector<std::uint8_t> state;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 11)},
        {"bad magic", Frame("VYR3", 1, static_cast<std::uint32_t>(payload.size()), payload)},
        {"version 2", Frame("VYR4", 2, static_cast<std::uint32_t>(payload.size()), payload)},
        {"version 0", Frame("VYR4", 0, static_cast<std::uint32_t>(payload.size()), payload)},
        {"length beyond the data", Frame("VYR4", 1, static_cast<std::uint32_t>(payload.size() + 1), payload)},
        {"absurd length", Frame("VYR4", 1, 0xFFFFFFFFu, payload)},
        {"zero length", Frame("VYR4", 1, 0, payload)},
        {"truncated data", std::vector<std::uint8_t>(good.begin(), good.end() - 3)},
        {"corrupt data", flipped},
        {"compression bomb", Frame("VYR4", 1, static_cast<std::uint32_t>(bomb.size()), bomb)},
    };
    for (const auto& refused : cases)
    {
        SCOPED_TRACE(refused.name);
        // Filled beforehand so that the emptiness check proves a refusal clears the output.
        std::string xml = "left over";
        String error;
        EXPECT_FALSE(PluginStateCodec::Decode(refused.state.data(), refused.state.size(), xml, error));
        EXPECT_TRUE(xml.empty());
        EXPECT_FALSE(error.IsEmpty());
    }
}

TEST(PluginStateCodecTest, ReadsOnlyTheAnnouncedLength)
{
    std::vector<std::uint8_t> state = PluginStateCodec::Encode(kXml);
    // These four bytes lie past the length in the header, so they must neither fail the decode nor
    // reach the XML.
    state.insert(state.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    std::string xml;
    String error;
    ASSERT_TRUE(PluginStateCodec::Decode(state.data(), state.size(), xml, error));
    EXPECT_EQ(xml, kXml);
}
} // namespace vyr
