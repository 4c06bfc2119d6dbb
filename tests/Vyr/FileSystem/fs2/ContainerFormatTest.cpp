// The version-2 container's format as written and read: a new container's first bytes, allocation,
// stored tags of both versions, the versions that are valid, path look-ups, names and the index tree.
#include "BankBuilder/BankBuilder.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"

#include "Vyr/FileSystem/Ciphers/StreamCypher.h"
#include "Vyr/FileSystem/fs2/BPTree.h"
#include "Vyr/FileSystem/fs2/FileSystem.h"
#include "Vyr/FileSystem/fs2/NameField.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <string>
#include <vector>

namespace vyr::fs2
{
namespace
{
using test::BankEntry;
using test::BankOptions;
using test::LittleEndian32;
using test::ReadBytes;

// The lowest byte is stored first, so the loop runs down from the highest: for the bytes 0x82,
// 0x02 and six zeros it reaches 2, then 2 * 256 + 130 = 642. The cast to uint8_t keeps bytes above
// 0x7F from being extended with their sign.
uint64_t U64At(const std::string& bytes, size_t offset)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[offset + size_t(i)]);
    return value;
}

// The name comes from the node found and not from the path, so a look-up that lands on the wrong
// record shows.
std::string NameOf(FileSystem& fs, const std::string& path)
{
    const std::shared_ptr<INode> node = fs.lookup(path).get();
    return node == nullptr ? std::string("<none>") : node->name;
}

// A missing path and a file both give an empty list, so an empty result proves an empty folder
// just where the folder is known to exist.
std::vector<std::string> ListNames(FileSystem& fs, const std::string& path)
{
    std::vector<std::string> names;
    const std::shared_ptr<INode> node = fs.lookup(path).get();
    if (node == nullptr || node->kind != INode::kFolderKind)
        return names;
    // The cast to Directory rests on the kind check above, and the local pointer keeps the tree
    // alive while the iterators run.
    const std::shared_ptr<BPTree> tree = static_cast<Directory&>(*node).tree.get();
    for (auto entry = tree->begin(), end = tree->end(); entry != end; ++entry)
        names.push_back(entry->name);
    return names;
}

class ContainerFormat : public testing::Test
{
  protected:
    juce::File Bank(const char* name = "Bank.vyf") const { return folder_.Child(name); }
    test::TempFolder folder_;
};

TEST_F(ContainerFormat, ANewContainerHasItsHeaderRootTreeAndDigest)
{
    const juce::File file = Bank();
    {
        // Opened writable where no file exists, the constructor makes the container. The scope
        // closes it before its bytes are read below.
        FileSystem fs(file, false);
        ASSERT_TRUE(fs.isValid());
    }
    const std::string bytes = ReadBytes(file);
    // 636 is 28 bytes past the root tree's start at 608. The tree's reservation is 34 bytes and
    // runs on to 642, which the file need not reach.
    ASSERT_GE(bytes.size(), 636u);
    EXPECT_EQ(bytes.substr(0, 4), "VYF2");
    EXPECT_EQ(bytes.substr(4, 4), LittleEndian32(3));
    // The positions follow from one another: the root record at 328 with 272 bytes reserved ends
    // at 600, eight bytes of length follow, and the tree at 608 with 34 bytes ends at 642, the
    // next free position.
    EXPECT_EQ(U64At(bytes, 32), 642u);
    EXPECT_EQ(U64At(bytes, 40), 328u);
    EXPECT_EQ(bytes.substr(48, 5), std::string("Bank\0", 5));
    EXPECT_EQ(bytes[304], 1);
    // A reservation's length stands in the eight bytes before it: at 320 for the root record, at
    // 600 for its tree.
    EXPECT_EQ(U64At(bytes, 320), 272u);
    // The tree's position follows the root record's 4-byte tag and 256-byte name.
    EXPECT_EQ(U64At(bytes, 328 + 4 + 256), 608u);
    EXPECT_EQ(U64At(bytes, 600), 34u);
    // The digest covers the bytes from 24 on. It leaves out the tag, the version and its own 16
    // bytes, which could not be part of what they are computed from.
    const juce::MD5 digest(bytes.data() + 24, bytes.size() - 24);
    EXPECT_EQ(bytes.substr(8, 16), std::string(static_cast<const char*>(digest.getRawChecksumData().getData()), 16));

    FileSystem reopened(file, true);
    ASSERT_TRUE(reopened.isValid());
    EXPECT_EQ(reopened.getVersion(), 3u);
    EXPECT_EQ(NameOf(reopened, ""), "Root");
    EXPECT_TRUE(ListNames(reopened, "").empty());
    EXPECT_TRUE(reopened.VerifyChecksum());
    // Opening read-only, looking up and verifying leave the file as it was, byte for byte.
    EXPECT_EQ(ReadBytes(file), bytes);
}

TEST_F(ContainerFormat, AllocationsRoundToSixteenInVersionTwoAndSeventeenLater)
{
    struct Case
    {
        uint32_t version;
        uint64_t size;
        uint64_t reserved;
    };
    // Version 3 rounds up to multiples of 17, so 28 becomes 34; version 2 uses 16, so 28 becomes
    // 32. 268 becomes 272 in both, since 272 = 16 * 17. A size of zero reserves nothing but still
    // spends the eight bytes of its length.
    for (const Case& c : {Case{3, 268, 272}, Case{3, 28, 34}, Case{3, 18, 34}, Case{2, 268, 272}, Case{2, 28, 32},
                          Case{2, 18, 32}, Case{3, 0, 0}})
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " size " << c.size);
        const juce::File file = Bank("Rounding.vyf");
        // Otherwise the next case would open the container left by the one before, with its
        // version and its allocations.
        file.deleteFile();
        FileSystem fs(file, false, c.version);
        ASSERT_EQ(fs.getVersion(), c.version);
        const std::shared_ptr<Header> header = fs.getHeader().get();
        // The number is copied before the call because the header is the live one and changes with
        // the allocation.
        const uint64_t before = header->nextFree;
        EXPECT_EQ(fs.allocate(c.size), before + 8);
        EXPECT_EQ(header->nextFree, before + 8 + c.reserved);
    }
}

TEST_F(ContainerFormat, VersionTwoStoresSmallTagsThatVersionThreeRejects)
{
    const juce::File file = Bank();
    test::BankOptions options;
    options.version = 2;
    const test::BankLayout layout = test::WriteBank(file, {{"Samples/a.wav", "data"}}, options);
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes.substr(0, 4), "VYF2");
    // Version-2 records share the header's last three letters and differ in the first: X for a
    // folder, W for a file, Y for a tree.
    EXPECT_EQ(bytes.substr(layout.records.at("Samples"), 4), "XYF2");
    EXPECT_EQ(bytes.substr(layout.records.at("Samples/a.wav"), 4), "WYF2");
    EXPECT_EQ(bytes.substr(layout.trees.at("Samples"), 4), "YYF2");

    FileSystem fs(file, true);
    ASSERT_TRUE(fs.isValid());
    EXPECT_EQ(NameOf(fs, "Samples/a.wav"), "a.wav");

    // The same records read as a version-3 container have no tag it knows.
    test::PatchBytes(file, 4, LittleEndian32(3));
    FileSystem asThree(file, true);
    // The header is still in order, so the container counts as valid, and the unknown tag shows
    // once a record is looked up.
    ASSERT_TRUE(asThree.isValid());
    EXPECT_EQ(asThree.lookup("Samples").get(), nullptr);
}

TEST_F(ContainerFormat, OnlyVersionsTwoAndThreeAreValid)
{
    const juce::File file = Bank();
    test::WriteBank(file, {{"a", "x"}});
    // One bank serves all the rounds and its version field alone is patched, so nothing else can
    // decide the result.
    for (uint32_t version : {0u, 1u, 2u, 3u, 4u, 0xFFFFFFFFu})
    {
        test::PatchBytes(file, 4, LittleEndian32(version));
        FileSystem fs(file, true);
        EXPECT_EQ(fs.isValid(), version == 2 || version == 3) << version;
    }
    test::WriteBytes(file, "VYF2\3\0\0\0 too short for a header");
    EXPECT_FALSE(FileSystem(file, true).isValid());
    test::WriteBytes(file, "");
    EXPECT_FALSE(FileSystem(file, true).isValid());
}

TEST_F(ContainerFormat, LookupsSkipEmptyComponentsAndMatchNamesExactly)
{
    const juce::File file = Bank();
    test::WriteBank(file, {{"Samples/Piano/C3.wav", "c3"}, {"Samples/a.wav", "a"}, {"Programs/p.vyrp", "p"}});
    FileSystem fs(file, true);
    struct Case
    {
        const char* path;
        const char* name;
    };
    // A slash at the end is ignored even after a file, but a further name below a file finds
    // nothing. Case and spaces count as part of a name.
    for (const Case& c : {Case{"", "Root"}, Case{"/", "Root"}, Case{"//", "Root"}, Case{"Samples", "Samples"},
                          Case{"Samples/", "Samples"}, Case{"/Samples//Piano/C3.wav", "C3.wav"},
                          Case{"Samples/Piano/C3.wav/", "C3.wav"}, Case{"Samples/a.wav/x", "<none>"},
                          Case{"samples/a.wav", "<none>"}, Case{"Samples/A.wav", "<none>"},
                          Case{" Samples/a.wav", "<none>"}, Case{"Samples/a.wav ", "<none>"},
                          Case{"Samples/missing", "<none>"}, Case{"Programs/p.vyrp", "p.vyrp"}})
        EXPECT_EQ(NameOf(fs, c.path), c.name) << '"' << c.path << '"';
}

TEST_F(ContainerFormat, LongAndTwoByteNamesSurviveAsTheFieldAllows)
{
    const std::string name255(255, 'n');
    std::string name256(256, 'm');
    // The last byte differs from the others, so a name that lost it can be told from the whole
    // one.
    name256.back() = '6';
    std::string twoByte;
    for (int i = 0; i < 130; ++i)
        twoByte += "\xC3\xA9";
    for (bool enciphered : {false, true})
    {
        for (uint32_t version : {2u, 3u})
        {
            SCOPED_TRACE(testing::Message() << "enciphered " << enciphered << " version " << version);
            const juce::File file = Bank();
            BankOptions options;
            options.version = version;
            options.namesEnciphered = enciphered;
            test::WriteBank(file, {{name255, "a"}, {name256 + "/x", "b"}, {twoByte, "c"}}, options);
            FileSystem fs(file, true);
            ASSERT_TRUE(fs.isValid());
            EXPECT_EQ(NameOf(fs, name255), name255);
            // The name field has 256 bytes. Enciphered, it keeps the last for a terminator and
            // holds 255; plain, a name may fill it.
            const std::string kept256 = enciphered ? name256.substr(0, 255) : name256;
            EXPECT_EQ(NameOf(fs, kept256 + "/x"), "x");
            // All of a name's bytes count: the cut may fall inside a character.
            const std::string keptTwoByte = twoByte.substr(0, enciphered ? 255 : 256);
            EXPECT_EQ(NameOf(fs, keptTwoByte), keptTwoByte);
        }
    }
}

TEST_F(ContainerFormat, AnEncipheredNameFieldKeepsItsTerminatorAndUsesItsPosition)
{
    StreamCypher cipher;
    cipher.SetKey("names");
    const std::string name(255, 'q');
    for (uint32_t version : {2u, 3u})
    {
        juce::MemoryOutputStream out;
        // The filler puts the field at position 100. At position 0 both versions would decipher
        // alike and the test could not tell them apart.
        out.writeRepeatedByte(0, 100);
        writeNameField(out, name, &cipher, version);
        ASSERT_EQ(out.getDataSize(), 356u);
        alignas(16) uint8_t field[256];
        std::memcpy(field, static_cast<const char*>(out.getData()) + 100, 256);
        // 32 blocks of eight bytes make up the 256-byte field. Version 3 enciphers by the field's
        // position in the stream, version 2 as if it stood at 0.
        cipher.Decrypt(field, field, 32, version >= 3 ? 100 : 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(field), 255), name) << version;
        EXPECT_EQ(field[255], 0) << version;

        juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
        // The reader takes the position from the stream, so it has to start where the field was
        // written.
        in.setPosition(100);
        EXPECT_EQ(readNameField(in, &cipher, version).value_or("<none>"), name);
    }
    // 16 bytes cannot fill the field, so the reader gives no value instead of a shortened name.
    juce::MemoryInputStream cut("only a few bytes", 16, false);
    EXPECT_FALSE(readNameField(cut, nullptr, 3).has_value());
}

TEST_F(ContainerFormat, DescentFindsEveryNameWhateverTheNodeCapacity)
{
    // The names stand in byte order, as the listing must return them. Bytes compare unsigned, or
    // 0xC3 would come before A.
    const std::vector<std::string> names{"A", "a", "b", "bb", "c", "d", "e", "f", "z", "\xC3\xA9"};
    std::vector<BankEntry> entries;
    for (const std::string& name : names)
        entries.push_back({name, name});
    for (size_t capacity : {1u, 2u, 3u, 4u, 16u})
    {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        const juce::File file = Bank();
        BankOptions options;
        options.nodeCapacity = capacity;
        const test::BankLayout layout = test::WriteBank(file, entries, options);
        // Ten names do not fit one leaf below capacity 10, so the tree must have inner nodes. At
        // 16 one leaf holds them all.
        if (capacity < names.size())
        {
            EXPECT_FALSE(layout.innerNodes.at("").empty());
        }
        FileSystem fs(file, true);
        for (const std::string& name : names)
            EXPECT_EQ(NameOf(fs, name), name);
        // The absent names fall before the first name, between neighbours such as b and bb, and
        // after z, so a descent can end at either edge of a leaf.
        for (const char* absent : {"0", "B", "ba", "bc", "cc", "y", "zz", "\xC3\xA8"})
            EXPECT_EQ(NameOf(fs, absent), "<none>") << absent;
        EXPECT_EQ(ListNames(fs, ""), names);
    }
}

TEST_F(ContainerFormat, AListingOverThreeLeavesIsInNameOrder)
{
    const juce::File file = Bank();
    // The entries are given out of order, and the slash after d makes it an empty folder.
    const test::BankLayout layout =
        test::WriteBank(file, {{"f", ""}, {"b", ""}, {"d/", ""}, {"a", ""}, {"e", ""}, {"c", ""}});
    ASSERT_EQ(layout.leaves.at("").size(), 3u);
    FileSystem fs(file, true);
    EXPECT_EQ(ListNames(fs, ""), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    const std::shared_ptr<BPTree> tree = static_cast<Directory&>(*fs.lookup("").get()).tree.get();
    // Six steps from the first of six names must arrive at the end iterator, across both leaf
    // boundaries.
    auto end = tree->begin();
    for (int i = 0; i < 6; ++i)
        ++end;
    EXPECT_TRUE(end == tree->end());
    // The listing above already showed that d exists, so the empty result means an empty folder.
    EXPECT_TRUE(ListNames(fs, "d").empty());
}
} // namespace
} // namespace vyr::fs2
