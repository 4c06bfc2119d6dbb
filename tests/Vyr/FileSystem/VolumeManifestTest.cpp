/*
 * Checks how a manifest is read from a stream of records made of a four-byte length, in the
 * stream's byte order, and that many bytes. Record zero is an XML document whose sections and
 * entries become a two-level map; later records go into the MetaData section under the keys 0, 1,
 * 2 and so on. The helpers build such bytes and wrap them in a stream with or without a known
 * length. Several tests hold Read to one rule: it takes in the whole stream, or it fails and
 * changes nothing.
 */
#include "Vyr/FileSystem/VolumeManifest.h"

#include "Vyr/Utils/DefaultInputStream.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::String;
using vyr::VolumeManifest;

// For the data meta the result starts with 04 00 00 00, or with 00 00 00 04 if bigEndian is set,
// and the four letters follow.
std::string Record(const std::string& data, bool bigEndian = false)
{
    const auto length = static_cast<uint32_t>(data.size());
    std::string out;
    for (int i = 0; i < 4; ++i)
    {
        const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
        out += static_cast<char>((length >> shift) & 0xFF);
    }
    return out + data;
}

std::string LengthOnly(uint32_t length)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((length >> (8 * i)) & 0xFF);
    return out;
}

std::unique_ptr<vyr::InputStream> StreamOf(const std::string& bytes, int32_t byteOrder = vyr::InputStream::kLittleEndian)
{
    // The bytes are copied, so callers may pass a temporary. In calls like Read(*StreamOf(...))
    // the stream itself lives until Read has returned.
    return std::make_unique<vyr::DefaultInputStream>(new juce::MemoryInputStream(bytes.data(), bytes.size(), true),
                                                     byteOrder, true);
}

/** A stream that cannot tell its length or position, as some adaptors cannot. */
class UnknownLengthStream : public vyr::InputStream
{
  public:
    explicit UnknownLengthStream(std::string bytes) : bytes_(std::move(bytes)) {}
    bool Seek(uint64_t) override { return false; }
    int64_t GetPosition() override { return -1; }
    bool IsExhausted() override { return position_ >= bytes_.size(); }
    bool Skip(int64_t) override { return false; }
    int64_t GetLength() override { return -1; }
    int Read(void* destination, int size) override
    {
        // A negative size counts as 0, and position_ cannot pass the end, so the subtraction does
        // not wrap. At the end of the bytes the result is 0.
        const size_t n = std::min(static_cast<size_t>(std::max(size, 0)), bytes_.size() - position_);
        std::memcpy(destination, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int>(n);
    }

  private:
    std::string bytes_;
    size_t position_ = 0;
};

const std::string kDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<Manifest>\n"
                              "  <Main>\n"
                              "    <ProductName>\n\t  Strings &amp; Things \r\n  </ProductName>\n"
                              "    <ContentVersion>1.2</ContentVersion>\n"
                              "    <ContentVersion>1.3</ContentVersion>\n"
                              "    <ProductLogo><Image/>logo.png</ProductLogo>\n"
                              "    <ProducerURL></ProducerURL>\n"
                              "    <Blank>   </Blank>\n"
                              "  </Main>\n"
                              "  <Extra><Key attribute=\"ignored\">value</Key></Extra>\n"
                              "  <Main><Added>yes</Added></Main>\n"
                              "  <MetaData><Kept>kept</Kept></MetaData>\n"
                              "</Manifest>\n";

std::string Lookup(const VolumeManifest& manifest, const char* section, const char* key)
{
    // Keeps two cases apart: an entry that is present without text gives a null String, while the
    // default comes back when there is no such entry.
    const String value = manifest.GetValue(section, key, "<default>");
    return value.IsNull() ? "<null>" : value.ToStdString();
}
} // namespace

TEST(VolumeManifest, ReadsSectionsAndEntries)
{
    VolumeManifest manifest;
    ASSERT_TRUE(manifest.Read(*StreamOf(Record(kDocument))));

    const struct
    {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Main", "ProductName", "Strings & Things"}, // trimmed of blanks, tabs and line breaks
        {"Main", "ContentVersion", "1.3"},            // the later entry wins
        {"Main", "Added", "yes"},                     // a repeated section adds to the first
        {"Main", "ProductLogo", "<null>"},            // first child not text
        {"Main", "ProducerURL", "<null>"},            // no child at all
        {"Main", "Blank", "<null>"},                  // blanks only: present, trimmed to nothing
        {"Main", "Missing", "<default>"},
        {"main", "ProductName", "<default>"},         // names are case-sensitive
        {"Extra", "Key", "value"},
        {"MetaData", "Kept", "kept"},
        {"Nowhere", "Key", "<default>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lookup(manifest, c.section, c.key), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(manifest.GetValue("Main", "Missing", "1.0").ToStdString(), "1.0");
    EXPECT_EQ(manifest.GetSections().size(), 3u);
}

TEST(VolumeManifest, OneDocumentGivesAnEmptyMetaDataSection)
{
    VolumeManifest manifest;
    ASSERT_TRUE(manifest.Read(*StreamOf(Record("<Manifest><Main><ProductName>P</ProductName></Main></Manifest>"))));
    // The section exists although nothing was put in it, unlike after an empty stream, which gives
    // no section at all.
    ASSERT_EQ(manifest.GetSections().count(String("MetaData")), 1u);
    EXPECT_TRUE(manifest.GetSections().at(String("MetaData")).empty());
}

TEST(VolumeManifest, FurtherRecordsAreMetaDataByteForByte)
{
    // The lengths are given because a std::string built from the bare literal would stop at the
    // first zero byte.
    const std::string second("bin\0ary\xFF", 8);
    const std::string third("\0starts with zero", 17);
    VolumeManifest manifest;
    ASSERT_TRUE(manifest.Read(
        *StreamOf(Record(kDocument) + Record(second) + Record(third) + Record("") + Record("0"))));

    EXPECT_EQ(manifest.GetValue("MetaData", "0", "").View(), second);
    // The 17 bytes start with a zero, so the text counts as empty, but it is not null as the text
    // of an empty record is.
    EXPECT_TRUE(manifest.GetValue("MetaData", "1", "x").IsEmpty());
    EXPECT_FALSE(manifest.GetValue("MetaData", "1", "x").IsNull());
    EXPECT_TRUE(manifest.GetValue("MetaData", "2", "x").IsNull()); // an empty record: the null text
    EXPECT_EQ(manifest.GetValue("MetaData", "3", "").ToStdString(), "0");
    EXPECT_EQ(manifest.GetValue("MetaData", "Kept", "").ToStdString(), "kept"); // XML keys stay beside them
}

TEST(VolumeManifest, OtherRootsGiveNoSectionsButKeepMetaData)
{
    VolumeManifest manifest;
    ASSERT_TRUE(manifest.Read(*StreamOf(Record("<manifest><Main><A>1</A></Main></manifest>") + Record("m"))));
    // The root's name is matched with case, so nothing below manifest is taken in. The document is
    // still well-formed, so Read succeeds and the next record is stored.
    EXPECT_EQ(Lookup(manifest, "Main", "A"), "<default>");
    EXPECT_EQ(manifest.GetSections().size(), 1u);
    EXPECT_EQ(Lookup(manifest, "MetaData", "0"), "m");
}

TEST(VolumeManifest, AnEmptyStreamIsAnEmptyManifest)
{
    VolumeManifest manifest;
    // The end of the stream in front of a length is a regular end, even before record zero.
    EXPECT_TRUE(manifest.Read(*StreamOf("")));
    EXPECT_TRUE(manifest.GetSections().empty());
}

TEST(VolumeManifest, BigEndianStreamsReadBigEndianLengths)
{
    const std::string bytes = Record(kDocument, true) + Record("meta", true);
    VolumeManifest manifest;
    ASSERT_TRUE(manifest.Read(*StreamOf(bytes, vyr::InputStream::kBigEndian)));
    EXPECT_EQ(Lookup(manifest, "Main", "ContentVersion"), "1.3");
    EXPECT_EQ(Lookup(manifest, "MetaData", "0"), "meta");

    VolumeManifest misread;
    // Big-endian lengths read as little-endian become huge: 00 00 00 04, for example, gives
    // 67108864 instead of 4. That is more than the stream holds, so Read fails.
    EXPECT_FALSE(misread.Read(*StreamOf(bytes)));
}

TEST(VolumeManifest, ACutAtAnyOffsetFailsAndAddsNothing)
{
    const std::string document = "<Manifest><Main><ProductName>P</ProductName></Main></Manifest>";
    const std::string bytes = Record(document) + Record("meta one") + Record(std::string("\0\1", 2));
    // The document has 62 characters, so the records end at 66, 78 and 84, and 0 is the empty
    // stream. A cut at 68 leaves half a length and one at 70 a whole length without data; both
    // must fail.
    const std::vector<size_t> boundaries = {0, 4 + document.size(), 4 + document.size() + 12, bytes.size()};

    for (size_t length = 0; length <= bytes.size(); ++length)
    {
        VolumeManifest manifest;
        const bool atBoundary = std::find(boundaries.begin(), boundaries.end(), length) != boundaries.end();
        const std::string cut = bytes.substr(0, length);
        EXPECT_EQ(manifest.Read(*StreamOf(cut)), atBoundary) << length;
        if (!atBoundary)
        {
            EXPECT_TRUE(manifest.GetSections().empty()) << length;
        }

        VolumeManifest unknown;
        UnknownLengthStream stream(cut);
        EXPECT_EQ(unknown.Read(stream), atBoundary) << length;
    }
}

TEST(VolumeManifest, AFailedReadKeepsWhatWasThere)
{
    VolumeManifest manifest;
    ASSERT_TRUE(manifest.Read(*StreamOf(Record(kDocument))));
    const VolumeManifest::Sections before = manifest.GetSections();
    // The first record is well-formed on its own, but the second claims 10 bytes and has 4. New
    // must not appear, so sections may be taken over only once the last record has been read.
    EXPECT_FALSE(manifest.Read(*StreamOf(Record("<Manifest><New><A>1</A></New></Manifest>") + LengthOnly(10) + "abcd")));
    EXPECT_EQ(manifest.GetSections(), before);
}

TEST(VolumeManifest, LengthsBeyondTheStreamAllocateNothing)
{
    // Four bytes follow the length. 0x7FFFFFFF is the largest signed 32-bit value, and 0xFFFFFFFF
    // would turn into -1 as a signed one and so pass a signed comparison with the bytes left.
    for (const uint32_t length : {10u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        // The length is checked against the bytes left before any buffer is made for it.
        const auto known = StreamOf(LengthOnly(length) + "abcd");
        // Stream and manifest are made before the check begins, so that their own allocations do
        // not count.
        VolumeManifest manifest;
        {
            vyr::test::ScopedAllocationCheck noAllocation;
            EXPECT_FALSE(manifest.Read(*known)) << length;
        }

        // Without a known length the record is read in pieces, each only after the previous one arrived.
        UnknownLengthStream unknown(Record(kDocument) + LengthOnly(length) + "abcd");
        EXPECT_FALSE(manifest.Read(unknown)) << length;
        EXPECT_TRUE(manifest.GetSections().empty());
    }
}

TEST(VolumeManifest, RecordZeroMustBeAnXmlDocument)
{
    // An empty record fails here although it is accepted further on in the stream. In the last
    // case a zero byte stands before a good element and must not be skipped.
    const std::string cases[] = {
        "",                                 // empty record
        "not xml at all",
        "<?xml version=\"1.0\"?>",          // no element
        "<!-- only a comment -->",
        "<Manifest><Main>",                 // unclosed
        std::string("\0<Manifest/>", 12),
    };
    for (const std::string& record : cases)
    {
        VolumeManifest manifest;
        EXPECT_FALSE(manifest.Read(*StreamOf(Record(record) + Record("meta")))) << record;
        EXPECT_TRUE(manifest.GetSections().empty()) << record;
    }
}
