// The version-1 container's bytes: the superblock record, the geometry and the positions it gives, the
// inode record's place, the block mapping through the indirect blocks, and folder data with stray bytes.
#include "VersionOneTestSupport.h"

#include "Vyr/FileSystem/fs1/Device.h"
#include "Vyr/FileSystem/fs1/FileTable.h"
#include "Vyr/FileSystem/fs1/INode.h"
#include "Vyr/FileSystem/fs1/INodeTable.h"
#include "Vyr/FileSystem/fs1/SuperBlock.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vyr
{
namespace
{
using SuperBlock = VyrFS::SuperBlock;

// Serialises the record into memory and hands back its raw bytes. The stream is built with true
// and owns the memory stream, so the bytes are copied into the string while the stream still
// lives, after a flush has pushed out whatever it still held.
std::string V1Written(SuperBlock& superBlock)
{
    auto* memory = new juce::MemoryOutputStream();
    DefaultOutputStream stream(memory, true);
    EXPECT_TRUE(superBlock.Write(stream));
    stream.Flush();
    return std::string(static_cast<const char*>(memory->getData()), memory->getDataSize());
}

// Takes numbers, not a literal, so that zero bytes inside the sequence are kept and do not end the
// string early.
std::string V1Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(char(value));
    return bytes;
}

TEST(VersionOneSuperBlock, ANewSuperBlockIsTheSystemsDefaultRecordOf512Bytes)
{
    SuperBlock superBlock;
    const std::string bytes = V1Written(superBlock);
    // Little-endian fields in file order: magic at 0, version at 6, header size 512 at 8, block
    // size 4096 at 12, inode count 262144 at 16, two 8-byte fields at 24 and 32, label length at
    // 40, manifest inode at 42 and part size at 50.
    std::string expected = std::string("VyrFS\0", 6) + V1Bytes({2, 0}) + V1Bytes({0, 2, 0, 0}) + V1Bytes({0, 0x10, 0, 0}) +
                           V1Bytes({0, 0, 4, 0, 0, 0, 0, 0}) + std::string(8, '\xFF') + std::string(8, '\0') +
                           V1Bytes({0, 0}) + std::string(8, '\xFF') + std::string(8, '\0');
    // The fields take 6 + 2 + 4 + 4 + 8 + 8 + 8 + 2 + 8 + 8 = 58 bytes, so 454 zeros fill the
    // record up to 512.
    expected += std::string(512 - expected.size(), '\0');
    EXPECT_EQ(454u, 512 - 58u);
    EXPECT_EQ(expected, bytes);
}

TEST(VersionOneSuperBlock, ALabelMovesTheLaterFieldsAndTheReaderStillEndsAt512)
{
    SuperBlock written;
    written.label = "0123456789";
    written.manifestInode = 0x0102030405060708ull;
    written.partSize = 77;
    const std::string bytes = V1Written(written);
    ASSERT_EQ(512u, bytes.size());
    uint64_t manifest = 0;
    uint64_t partSize = 0;
    // The label text starts at 42, after its 2-byte length. Ten characters push the manifest inode
    // to 52 and the part size to 60.
    std::memcpy(&manifest, bytes.data() + 52, 8);
    std::memcpy(&partSize, bytes.data() + 60, 8);
    EXPECT_EQ(0x0102030405060708ull, manifest);
    EXPECT_EQ(77u, partSize);

    DefaultInputStream input(new juce::MemoryInputStream(bytes.data(), bytes.size() + 0, true), true);
    SuperBlock read;
    ASSERT_TRUE(read.Read(input));
    // The last field ends at byte 68, so the reader has to skip the padding itself to stand at
    // 512.
    EXPECT_EQ(512, input.GetPosition());
    EXPECT_EQ(std::string("0123456789"), read.label.ToStdString());
    EXPECT_EQ(77u, read.partSize);
}

TEST(VersionOneSuperBlock, ARecordCutShortOrATextLongerThanTheBytesLeftFails)
{
    SuperBlock written;
    written.label = "label";
    const std::string bytes = V1Written(written);
    // The cuts fall inside the magic, inside the 8-byte field at 24, inside the label text (42 to
    // 46) and inside the manifest inode (47 to 54).
    for (size_t cut : {size_t(3), size_t(30), size_t(44), size_t(50)})
    {
        DefaultInputStream input(new juce::MemoryInputStream(bytes.data(), cut, true), true);
        SuperBlock read;
        EXPECT_FALSE(read.Read(input)) << cut;
    }
    // The length bytes FF 7F announce 32767 characters while three follow.
    std::string longText = bytes.substr(0, 40) + V1Bytes({0xFF, 0x7F}) + "abc";
    DefaultInputStream input(new juce::MemoryInputStream(longText.data(), longText.size(), true), true);
    SuperBlock read;
    EXPECT_FALSE(read.Read(input));
}

TEST(VersionOneGeometry, TheDefaultGeometryPlacesTablesGroupsAndBlocks)
{
    const SuperBlock superBlock;
    EXPECT_EQ(32768u, superBlock.InodeBitmapBytes());
    EXPECT_EQ(32768u, superBlock.InodeTableEntries());
    // 512 header + 32768 bitmap bytes + 32768 table entries of 8 bytes = 295424. Eight 512-byte
    // inode records fit a 4096-byte block, hence 262144 / 8 entries.
    EXPECT_EQ(295424u, superBlock.DataStart());
    // Each group begins with one bitmap block, so block 0 lies 4096 bytes after the data start.
    // That bitmap has 32768 bits, which makes block 32768 the first one of group 1, behind a
    // second bitmap.
    EXPECT_EQ(299520u, superBlock.BlockPosition(0));
    EXPECT_EQ(134513152u, superBlock.BlockPosition(32767));
    EXPECT_EQ(134517248u, superBlock.GroupBitmapPosition(1));
    EXPECT_EQ(134521344u, superBlock.BlockPosition(32768));
    // 14 direct + 512 single indirect + 512 * 512 double indirect blocks = 262670 blocks of 4096
    // bytes.
    EXPECT_EQ(1075896320u, superBlock.MaxFileBytes());
    EXPECT_EQ(SuperBlock::kNone, superBlock.BlockPosition(SuperBlock::kNone));
    // Multiplying 2^60 by 4096 overflows 64 bits, so such a block must give kNone and not a
    // wrapped position.
    EXPECT_EQ(SuperBlock::kNone, superBlock.BlockPosition(uint64_t(1) << 60));
}

TEST(VersionOneGeometry, OnlyBlockSizesOfPowersOfTwoAndTablesInsideTheFileAreUsable)
{
    struct Case
    {
        uint32_t headerSize;
        uint32_t blockSize;
        uint64_t maxInodes;
        uint64_t fileBytes;
        bool usable;
    };
    // The first two rows differ by one byte: the file must reach at least the data start. With
    // 512-byte blocks one inode fills a block, so 8 inodes need 1 bitmap byte and 64 table bytes.
    // In the last row the sum 0xFFFFFFFF + 1 + 8 would wrap to 8 in 32-bit arithmetic and look
    // small.
    const Case cases[] = {
        {512, 4096, 262144, 295424, true},
        {512, 4096, 262144, 295423, false},
        {512, 0, 262144, uint64_t(1) << 40, false},
        {512, 1000, 262144, uint64_t(1) << 40, false},
        {512, 256, 8, uint64_t(1) << 40, false},
        {512, 131072, 8, uint64_t(1) << 40, false},
        {512, 512, 8, 512 + 1 + 64, true},
        {512, 65536, ~uint64_t(0), uint64_t(1) << 40, false},
        {0xFFFFFFFFu, 4096, 8, uint64_t(1) << 31, false},
    };
    for (const Case& c : cases)
    {
        SuperBlock superBlock;
        superBlock.headerSize = c.headerSize;
        superBlock.blockSize = c.blockSize;
        superBlock.maxInodes = c.maxInodes;
        EXPECT_EQ(c.usable, superBlock.HasUsableGeometry(c.fileBytes)) << c.blockSize << " " << c.maxInodes;
    }
}

class VersionOneLayoutTest : public test::VersionOneBankTest
{
};

TEST_F(VersionOneLayoutTest, TheRecordOfInode9LiesAtByte512OfTheSecondBlockOfInodes)
{
    std::vector<test::VersionOneEntry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back({"f" + std::to_string(i), "x"});
    std::unique_ptr<VyrFS> volume = WriteAndMount(entries);
    ASSERT_TRUE(volume->IsValid());
    VyrFS::INodeTable& table = volume->GetFileTable()->GetINodeTable();
    VyrFS::INode* inode = table.Get(9);
    ASSERT_NE(nullptr, inode);
    const SuperBlock& superBlock = table.GetDevice().GetSuperBlock();
    // Inode 9 = 1 * 8 + 1, which is slot 1 of the inode block with index 1.
    EXPECT_EQ(superBlock.BlockPosition(table.GetBlockOfInodes(1)) + 512, inode->GetRecordPosition());
    table.Release(inode);
}

TEST_F(VersionOneLayoutTest, LogicalBlocksComeFromTheIndirectBlocksAsTheRangesSay)
{
    // 527 blocks is the smallest size that reaches the double indirect pointer: 0 to 13 are
    // direct, 14 to 525 go through the single indirect block, and 526 is the first of the double
    // range.
    const std::string data = test::PatternBytes(527 * 4096);
    std::unique_ptr<VyrFS> volume = WriteAndMount({{"big", data}});
    ASSERT_TRUE(volume->IsValid());
    VyrFS::INodeTable& table = volume->GetFileTable()->GetINodeTable();
    VyrFS::INode* inode = table.Get(layout_.inodes["big"]);
    ASSERT_NE(nullptr, inode);
    const std::string raw = test::ReadBytes(Bank());
    const SuperBlock& superBlock = table.GetDevice().GetSuperBlock();
    // Reads the 8-byte block number straight from the file's bytes, so the expected values do not
    // depend on the mapping under test.
    auto entry = [&](uint64_t block, size_t index)
    {
        uint64_t value = 0;
        std::memcpy(&value, raw.data() + superBlock.BlockPosition(block) + index * 8, 8);
        return value;
    };
    const uint64_t single = inode->pointers[VyrFS::INode::kSingleIndirect];
    const uint64_t twice = inode->pointers[VyrFS::INode::kDoubleIndirect];
    EXPECT_EQ(entry(single, 0), inode->GetBlock(14 * 4096));
    EXPECT_EQ(entry(single, 511), inode->GetBlock(525 * 4096));
    // Two steps: entry 0 of the double indirect block names another pointer block, whose entry 0
    // names the data block.
    EXPECT_EQ(entry(entry(twice, 0), 0), inode->GetBlock(526 * 4096));
    EXPECT_EQ(VyrFS::INode::kNone, inode->GetBlock(527 * 4096));
    table.Release(inode);
    EXPECT_TRUE(data == ReadFile(*volume, "big"));
}

TEST_F(VersionOneLayoutTest, AFolderWhoseDataEndsWithStrayBytesListsOnlyTheEntriesBeforeThem)
{
    const test::VersionOneLayout layout = test::WriteVersionOneBank(Bank(), {{"Folder/a", "1"}, {"Folder/b", "2"}});
    const uint64_t record = test::VersionOneRecordPosition(Bank(), layout.inodes.at("Folder"));
    const std::string raw = test::ReadBytes(Bank());
    uint64_t size = 0;
    std::memcpy(&size, raw.data() + record + 4, 8);
    // Ten bytes are the size of an entry with an empty name (2 length + 0 name + 8 inode number),
    // so the tail is long enough to be taken for one.
    size += 10;
    test::PatchBytes(Bank(), record + 4, test::LittleEndian64(size));
    VyrFS volume(test::PathOfFile(Bank()), true);
    std::vector<Path> entries;
    volume.List(Path("Folder"), entries);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), test::FileNames(entries));
}
} // namespace
} // namespace vyr
