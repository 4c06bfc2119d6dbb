// The version-1 storage engine: the device's block window and its cipher, the inode table's shared
// inodes, block mapping and allocation through the indirect blocks (and past the last one), and the bitmaps.
#include "VersionOneTestSupport.h"

#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/fs1/Bitmap.h"
#include "Vyr/FileSystem/fs1/Device.h"
#include "Vyr/FileSystem/fs1/FileTable.h"
#include "Vyr/FileSystem/fs1/INode.h"
#include "Vyr/FileSystem/fs1/INodeTable.h"
#include "Vyr/Utils/OutputStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace vyr
{
namespace
{
using test::VersionOneEntry;
using test::VersionOneOptions;

// Tests built on this fixture follow one path: a bank is written to the temporary folder, mounted
// as a VyrFS, and then examined through streams or through the device and inode table beneath
// them. WriteAndMount gives a read-only volume and fills layout_ with the inode numbers;
// MountWritable expects a bank already on disk and leaves layout_ alone. Tests that check what was
// stored end the writable volume or device first and then read the file again.
class VersionOneStorage : public test::VersionOneBankTest
{
  protected:
    VyrFS::INodeTable& Inodes(VyrFS& volume) { return volume.GetFileTable()->GetINodeTable(); }
    VyrFS::Device& DeviceOf(VyrFS& volume) { return volume.GetFileTable()->GetDevice(); }

    // EXPECT is used because gtest's ASSERT macros return void and cannot stand in a function that
    // returns a value. A mount that is not writable is reported, and the volume is still handed
    // back.
    std::unique_ptr<VyrFS> MountWritable(const char* name = "Bank.vyf")
    {
        auto volume = std::make_unique<VyrFS>(test::PathOfFile(Bank(name)), false);
        EXPECT_TRUE(volume->IsWritable());
        return volume;
    }
};

TEST_F(VersionOneStorage, TwoSmallReadsOfOneBlockReadItFromTheStreamOnce)
{
    // 5000 bytes take two blocks of 4096, and both ten-byte reads fall in the first, so the second
    // has to be served from the window.
    std::unique_ptr<VyrFS> volume = WriteAndMount({{"a", test::PatternBytes(5000)}});
    std::unique_ptr<InputStream> stream = volume->CreateInputStream(Path("a"));
    ASSERT_NE(nullptr, stream);
    // Counted once the stream is open, so that blocks loaded for mounting and for finding the path
    // stay out of the difference.
    const uint64_t before = DeviceOf(*volume).GetBlockLoads();
    char piece[10];
    ASSERT_EQ(10, stream->Read(piece, 10));
    ASSERT_EQ(10, stream->Read(piece, 10));
    EXPECT_EQ(before + 1, DeviceOf(*volume).GetBlockLoads());
    // Bytes 10 to 19 show that the second read went on from the first one's end.
    EXPECT_EQ(test::PatternBytes(5000).substr(10, 10), std::string(piece, 10));
}

TEST_F(VersionOneStorage, AReadOnlyMountReadsItsTablesAndFirstBlocksOnlyAndThenReadsEveryFile)
{
    // Blocks of 512 bytes make groups of 2 MiB: the files span three of them, whose bitmaps a read-only
    // mount has no use for.
    VersionOneOptions options;
    options.blockSize = 512;
    options.maxInodes = 1024;
    options.manifestXml = "<Manifest><Main><ProductName>Groups</ProductName></Main></Manifest>";
    // A file of 1800000 bytes takes 3516 blocks of 512, so the three large ones need 10548, more
    // than the 8192 that two groups of 4096 blocks hold. With 64 pointers to a block they also run
    // past the single-indirect block into the double-indirect one.
    const std::vector<VersionOneEntry> entries{{"Samples/small.wav", test::PatternBytes(700, 1)},
                                               {"Samples/one.wav", test::PatternBytes(1800000, 2)},
                                               {"Samples/two.wav", test::PatternBytes(1800000, 3)},
                                               {"Samples/three.wav", test::PatternBytes(1800000, 4)}};
    std::unique_ptr<VyrFS> volume = WriteAndMount(entries, options);
    ASSERT_TRUE(volume->IsValid());
    const VyrFS::SuperBlock& geometry = DeviceOf(*volume).GetSuperBlock();
    // The sum is exact: the super block record, the inode bitmap, eight bytes for each inode table
    // entry and four blocks. It has to be checked before the file reads below, which add to the
    // same counter.
    EXPECT_EQ(VyrFS::SuperBlock::kRecordBytes + geometry.InodeBitmapBytes() + geometry.InodeTableEntries() * 8 +
                  4 * geometry.blockSize,
              DeviceOf(*volume).GetBytesRead());
    EXPECT_EQ(0u, DeviceOf(*volume).GetNumGroups());
    EXPECT_EQ(String("Groups"), volume->GetManifestValue(String("Main"), String("ProductName"), String()));
    for (const VersionOneEntry& entry : entries)
        EXPECT_EQ(entry.data, ReadFile(*volume, entry.path.c_str())) << entry.path;
}

TEST_F(VersionOneStorage, AnEncipheredBankKeepsItsManifestPlainAndDeciphersTheNextFilesBlocks)
{
    const std::string manifestXml = "<Manifest><Main><ProductName>Strings</ProductName></Main></Manifest>";
    for (const char* cipher : {"blowfish", "light"})
    {
        SCOPED_TRACE(cipher);
        VersionOneOptions options;
        options.manifestXml = manifestXml;
        options.cipherName = cipher;
        options.key = "a key of the bank";
        const std::string data = test::PatternBytes(9000, 3);
        // The setting goes by the bank's file name and must be in place before enciphered blocks
        // are read. It lives outside the volume, so it is cleared again below, or a later mount of
        // that name would still find it.
        CipherSettings::SetBankContentCipher("Bank.vyf", {cipher, options.key});
        std::unique_ptr<VyrFS> volume = WriteAndMount({{"Samples/a.wav", data}}, options);
        ASSERT_TRUE(volume->IsValid());
        // The manifest is read before and after the enciphered file, so a device that carried one
        // file's choice of plain or enciphered over to the next would fail one of these three
        // reads.
        EXPECT_EQ(test::ManifestBytes(manifestXml), ReadFile(*volume, VyrFS::kManifestName));
        // Comparing inside EXPECT_TRUE keeps a failure from printing 9000 bytes of pattern.
        EXPECT_TRUE(data == ReadFile(*volume, "Samples/a.wav"));
        EXPECT_EQ(test::ManifestBytes(manifestXml), ReadFile(*volume, VyrFS::kManifestName));
        EXPECT_EQ("Strings", volume->GetManifestValue("Main", "ProductName", "").ToStdString());
        // On disk the file's data is cipher text; the manifest is not.
        const std::string raw = test::ReadBytes(Bank());
        // The first 64 bytes lie within one block, so the search would find them if that block
        // were stored plain. A longer piece could be missed merely because its blocks are not
        // neighbours.
        EXPECT_EQ(std::string::npos, raw.find(data.substr(0, 64)));
        EXPECT_NE(std::string::npos, raw.find(manifestXml));
        CipherSettings::ClearBankContentCipher("Bank.vyf");
        // Without the bank's cipher the same bank mounts and reads its manifest; its folders, enciphered
        // too, name nothing.
        VyrFS plain(test::PathOfFile(Bank()), true);
        ASSERT_TRUE(plain.IsValid());
        EXPECT_EQ("Strings", plain.GetManifestValue("Main", "ProductName", "").ToStdString());
        EXPECT_EQ("<none>", ReadFile(plain, "Samples/a.wav"));
    }
}

// Both threads read through one volume and so through one device. The manifest is plain and the
// sample enciphered, so a block deciphered by the other thread's rule, or taken from its window,
// shows as wrong bytes on one side.
TEST_F(VersionOneStorage, ManifestReadsOnOneThreadLeaveAnotherThreadsSampleDeciphered)
{
    VersionOneOptions options;
    options.cipherName = "blowfish";
    options.key = "concurrent key";
    // 64 blocks read in pieces of 1000 bytes make 263 reads a round, which gives the threads many
    // chances to interleave.
    const std::string data = test::PatternBytes(64 * 4096, 5);
    CipherSettings::SetBankContentCipher("Bank.vyf", {options.cipherName, options.key});
    std::unique_ptr<VyrFS> volume = WriteAndMount({{"sample", data}}, options);
    ASSERT_TRUE(volume->IsValid());
    // The reference copy is taken while no second thread is reading.
    const std::string manifest = ReadFile(*volume, VyrFS::kManifestName);
    std::atomic<bool> stop{false};
    std::atomic<int> wrongManifests{0};
    std::thread manifestReader(
        [&]
        {
            while (!stop.load())
                if (ReadFile(*volume, VyrFS::kManifestName) != manifest)
                    ++wrongManifests;
        });
    // Mismatches are counted, not asserted: a fatal assertion would leave the function with the
    // thread still joinable, and destroying such a std::thread ends the program. A plain int will
    // do, as this thread alone touches it.
    int wrongSamples = 0;
    for (int round = 0; round < 20; ++round)
        if (ReadFile(*volume, "sample") != data)
            ++wrongSamples;
    // The flag must be set before the join, or the reader's loop would not end and the join would
    // wait for good.
    stop.store(true);
    manifestReader.join();
    CipherSettings::ClearBankContentCipher("Bank.vyf");
    EXPECT_EQ(0, wrongSamples);
    EXPECT_EQ(0, wrongManifests.load());
}

TEST_F(VersionOneStorage, LongReadsTakeRunsOfWholeBlocksInOneStreamReadDecipheredInPlace)
{
    // The empty name stands for a bank without a cipher, for which no setting is made.
    for (const char* cipher : {"", "blowfish", "light"})
    {
        SCOPED_TRACE(cipher);
        VersionOneOptions options;
        options.cipherName = cipher;
        options.key = "run key";
        if (*cipher != 0)
            CipherSettings::SetBankContentCipher("Bank.vyf", {cipher, options.key});
        const std::string data = test::PatternBytes(40 * 4096 + 123, 7);
        std::unique_ptr<VyrFS> volume = WriteAndMount({{"a", data}}, options);
        std::unique_ptr<InputStream> stream = volume->CreateInputStream(Path("a"));
        ASSERT_NE(nullptr, stream);
        // From the start of block 1, the 81920 bytes cover blocks 1 to 20 whole, with no partial
        // block at either end.
        ASSERT_TRUE(stream->Seek(4096));
        std::string read(20 * 4096, '\0');
        const uint64_t before = DeviceOf(*volume).GetBlockLoads();
        ASSERT_EQ(int(read.size()), stream->Read(read.data(), int(read.size())));
        // Blocks 1 to 13 lie one after the other; the single-indirect block sits between 13 and 14.
        EXPECT_LE(DeviceOf(*volume).GetBlockLoads() - before, 3u);
        EXPECT_TRUE(data.substr(4096, read.size()) == read);
        // Reading the whole file in small pieces also covers the last block, of which 123 bytes
        // are in use.
        EXPECT_TRUE(data == ReadFile(*volume, "a"));
        CipherSettings::ClearBankContentCipher("Bank.vyf");
    }
}

TEST_F(VersionOneStorage, ABlockThatCannotBeReadWholeFailsAndLeavesTheWindowEmptyAndFilled)
{
    std::unique_ptr<VyrFS> volume = WriteAndMount({{"a", "abc"}});
    VyrFS::Device& device = DeviceOf(*volume);
    // A full block's length beyond the container's end, so not one byte of it exists.
    const uint64_t past = device.GetContainerBytes() + 4096;
    EXPECT_FALSE(device.ReadBlock(past, false));
    // With no start recorded, a later read cannot take the 0xFF filler for a block that was
    // loaded.
    EXPECT_EQ(VyrFS::Device::kNone, device.GetWindowStart());
    for (uint8_t byte : device.GetWindowBuffer())
        ASSERT_EQ(0xFF, byte);
    // The failure does not stick: the next ordinary read loads its blocks afresh.
    EXPECT_EQ("abc", ReadFile(*volume, "a"));
}

TEST_F(VersionOneStorage, ReadsStopAtTheSize)
{
    std::unique_ptr<VyrFS> volume = WriteAndMount({{"a", test::PatternBytes(6000)}});
    VyrFS::INodeTable& table = Inodes(*volume);
    VyrFS::INode* inode = table.Get(layout_.inodes["a"]);
    ASSERT_NE(nullptr, inode);
    std::string buffer(8000, '\0');
    // A position equal to the size is allowed and yields zero bytes.
    inode->dataPosition = 6000;
    EXPECT_EQ(0u, inode->Read(buffer.data(), 100));
    // 8000 bytes are asked for but 6000 - 5000 = 1000 are left. The size sets the limit, not the
    // end of the second block at 8192.
    inode->dataPosition = 5000;
    EXPECT_EQ(1000u, inode->Read(buffer.data(), 8000));
    EXPECT_EQ(test::PatternBytes(6000).substr(5000), buffer.substr(0, 1000));
    table.Release(inode);
}

TEST_F(VersionOneStorage, AFileOf15BlocksReadsItsLastBlockThroughTheSingleIndirectBlock)
{
    const std::string data = test::PatternBytes(15 * 4096);
    std::unique_ptr<VyrFS> volume = WriteAndMount({{"a", data}});
    VyrFS::INodeTable& table = Inodes(*volume);
    VyrFS::INode* inode = table.Get(layout_.inodes["a"]);
    ASSERT_NE(nullptr, inode);
    // The direct pointers cover blocks 0 to 13, so block 14 is the first to need the
    // single-indirect block, and nothing needs the double-indirect one yet.
    EXPECT_NE(VyrFS::INode::kNone, inode->pointers[VyrFS::INode::kSingleIndirect]);
    EXPECT_EQ(VyrFS::INode::kNone, inode->pointers[VyrFS::INode::kDoubleIndirect]);
    std::vector<uint64_t> blocks;
    inode->CollectBlocks(blocks);
    // The count is of data blocks; the pointer block is not among them.
    EXPECT_EQ(15u, blocks.size());
    std::string last(4096, '\0');
    inode->dataPosition = 14 * 4096;
    EXPECT_EQ(4096u, inode->Read(last.data(), 4096));
    EXPECT_TRUE(data.substr(14 * 4096) == last);
    table.Release(inode);
}

TEST_F(VersionOneStorage, AnInodeInUseIsSharedAndGoesWithItsLastRelease)
{
    std::unique_ptr<VyrFS> volume = WriteAndMount({{"a", "1"}});
    VyrFS::INodeTable& table = Inodes(*volume);
    // The mounted volume may hold inodes of its own, so later counts are compared with this figure
    // and not with zero.
    const size_t before = table.GetNumInUse();
    VyrFS::INode* first = table.Get(layout_.inodes["a"]);
    VyrFS::INode* second = table.Get(layout_.inodes["a"]);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(2, first->useCount);
    // One user is left after this, so the inode has to stay in the table. The second release takes
    // it out, and neither pointer may be used from then on.
    table.Release(first);
    EXPECT_EQ(before + 1, table.GetNumInUse());
    table.Release(second);
    EXPECT_EQ(before, table.GetNumInUse());
    // Inode numbers run from 0 to maxInodes - 1, so kNone and maxInodes itself both give null.
    EXPECT_EQ(nullptr, table.Get(VyrFS::INode::kNone));
    EXPECT_EQ(nullptr, table.Get(table.GetDevice().GetSuperBlock().maxInodes));
}

TEST_F(VersionOneStorage, AllocatingPastASingleIndirectBlockWritesThePointerBlockBack)
{
    test::WriteVersionOneBank(Bank(), {{"a", test::PatternBytes(15 * 4096)}});
    const uint64_t number = test::WriteVersionOneBank(Bank(), {{"a", test::PatternBytes(15 * 4096)}}).inodes.at("a");
    uint64_t single = 0;
    uint64_t added = 0;
    {
        std::unique_ptr<VyrFS> volume = MountWritable();
        VyrFS::INodeTable& table = Inodes(*volume);
        VyrFS::INode* inode = table.Get(number);
        ASSERT_NE(nullptr, inode);
        ASSERT_NE(VyrFS::INode::kNone, inode->GetBlock(14 * 4096));
        // AllocBlock works at dataPosition, so this must come first: 15 * 4096 is block 15, which
        // is entry 15 - 14 = 1 of the single-indirect block.
        inode->dataPosition = 15 * 4096;
        added = inode->AllocBlock();
        ASSERT_NE(VyrFS::INode::kNone, added);
        single = inode->pointers[VyrFS::INode::kSingleIndirect];
        table.Release(inode);
    }
    const std::string raw = test::ReadBytes(Bank());
    uint64_t stored = 0;
    // Entry 1 starts 8 bytes into the pointer block, as a pointer takes eight bytes. The volume is
    // gone by now, so the raw file shows what was written back.
    std::memcpy(&stored, raw.data() + test::VersionOneBlockPosition(Bank(), single) + 8, 8);
    EXPECT_EQ(added, stored);
}

TEST_F(VersionOneStorage, AppendingToAFileStoresItsNewSizeWhenTheStreamCloses)
{
    const uint64_t number = test::WriteVersionOneBank(Bank(), {{"a", std::string(100, 'a')}}).inodes.at("a");
    {
        std::unique_ptr<VyrFS> volume = MountWritable();
        // Passing true keeps the file's content, and the seek to 100 puts the write at its end:
        // 100 + 10 = 110 bytes.
        std::unique_ptr<OutputStream> stream = volume->CreateOutputStream(Path("a"), true);
        ASSERT_NE(nullptr, stream);
        ASSERT_TRUE(stream->Seek(100));
        ASSERT_TRUE(stream->Write("0123456789", 10));
        // The table hands back the inode the open stream is using, so the new size shows here
        // while it is still marked modified. At the end of the scope the stream goes before the
        // volume, since locals are destroyed in reverse order.
        VyrFS::INode* inode = Inodes(*volume).Get(number);
        EXPECT_TRUE(inode->modified);
        EXPECT_EQ(110u, inode->size);
        Inodes(*volume).Release(inode);
    }
    VyrFS volume(test::PathOfFile(Bank()), true);
    EXPECT_EQ(std::string(100, 'a') + "0123456789", ReadFile(volume, "a"));
}

TEST(VersionOneBitmap, AllocBitsTakesAllOrNothingUnlessPartialIsAllowed)
{
    VyrFS::Bitmap bitmap(2);
    // Bits count from the lowest of each byte, so 0 to 7 are taken and the second byte leaves 9
    // and 10 free.
    bitmap.bits = {0xFF, 0b11111001};
    std::vector<uint64_t> found;
    // Two free bits cannot meet a request for three: without partial results nothing is marked and
    // the list stays empty.
    EXPECT_FALSE(bitmap.AllocBits(3, found, false));
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(0b11111001, bitmap.bits[1]);
    EXPECT_TRUE(bitmap.AllocBits(3, found, true));
    EXPECT_EQ((std::vector<uint64_t>{9, 10}), found);
    EXPECT_EQ(0xFF, bitmap.bits[1]);
    // The hint stands at the last bit taken, and clearing a lower bit moves it back, so the next
    // search finds bit 3. The list is replaced by that call, not added to.
    EXPECT_EQ(10u, bitmap.hint);
    bitmap.ClearBit(3);
    EXPECT_EQ(3u, bitmap.hint);
    EXPECT_TRUE(bitmap.AllocBits(1, found, false));
    EXPECT_EQ((std::vector<uint64_t>{3}), found);
}

TEST_F(VersionOneStorage, ANewContainerWritesTheGroup0BitmapAtTheDataStartAndBlock0AfterIt)
{
    auto device = std::make_unique<VyrFS::Device>();
    ASSERT_TRUE(device->Open(std::make_unique<VyrFS::SuperBlock>(), test::PathOfFile(Bank()), true));
    const uint64_t dataStart = device->GetSuperBlock().DataStart();
    // The group's bitmap takes one block from the data start, so block 0 begins just where the new
    // container ends.
    EXPECT_EQ(dataStart + 4096, device->GetContainerBytes());
    EXPECT_EQ(dataStart + 4096, device->GetSuperBlock().BlockPosition(0));
    std::vector<uint64_t> blocks;
    ASSERT_TRUE(device->AllocBlocks(2, blocks));
    EXPECT_EQ((std::vector<uint64_t>{0, 1}), blocks);
    ASSERT_TRUE(device->WriteGroupBitmaps());
    device->Close();
    const std::string raw = test::ReadBytes(Bank());
    ASSERT_GE(raw.size(), dataStart + 1);
    // Blocks 0 and 1 are the two lowest bits of the bitmap's first byte: 1 + 2 = 3.
    EXPECT_EQ(0x03, raw[dataStart]);
    // The length is given because the zero byte after the name is compared too.
    EXPECT_EQ(std::string("VyrFS\0", 6), raw.substr(0, 6));
}

TEST_F(VersionOneStorage, AFullInodeTableRefusesNewFilesWithoutWritingAnything)
{
    VersionOneOptions options;
    options.maxInodes = 8;
    test::WriteVersionOneBank(Bank(), {{"a", "1"}, {"b", "2"}}, options);
    std::unique_ptr<VyrFS> volume = MountWritable();
    int made = 0;
    // The returned stream is a temporary that closes at once, so it is the created files that use
    // up the table, not open streams.
    for (int i = 0; i < 10; ++i)
        if (volume->CreateOutputStream(Path(String("n" + std::to_string(i))), false) != nullptr)
            ++made;
    // The root and the two files hold three of the eight inodes.
    EXPECT_EQ(5, made);
    volume.reset();
    VyrFS reread(test::PathOfFile(Bank()), true);
    std::vector<Path> entries;
    reread.List(Path(), entries);
    // These are a, b and the five files made; the refused names left no entry.
    EXPECT_EQ(7u, entries.size());
}

TEST_F(VersionOneStorage, AWritePastTheLastBlockTheFileCanHoldStopsThereAndWritesNothingMore)
{
    // Blocks of 512 bytes hold 64 pointers: a file ends after 14 + 64 + 64 * 64 blocks, where allocating a
    // data block finds none.
    VersionOneOptions options;
    options.blockSize = 512;
    // (14 + 64 + 4096) * 512 = 2137088 bytes.
    const uint64_t most = (VyrFS::SuperBlock::kDirectBlocks + 64 + 64 * 64) * 512;
    const struct
    {
        uint64_t before;
        const char* what;
    } cases[] = {{most, "a full file"}, {most - 100, "a file 100 bytes short of full"}};
    for (const auto& c : cases)
    {
        const std::string data = test::PatternBytes(c.before, 5);
        test::WriteVersionOneBank(Bank(), {{"a", data}}, options);
        const std::string rawBefore = test::ReadBytes(Bank());
        {
            std::unique_ptr<VyrFS> volume = MountWritable();
            ASSERT_EQ(most, DeviceOf(*volume).GetSuperBlock().MaxFileBytes());
            std::unique_ptr<OutputStream> stream = volume->CreateOutputStream(Path("a"), true);
            ASSERT_NE(nullptr, stream) << c.what;
            ASSERT_TRUE(stream->Seek(int64_t(c.before))) << c.what;
            // In the second case the last block is already allocated with 412 bytes in use, so 100
            // of the 1000 bytes still fit. Write returns false all the same, because the rest does
            // not.
            EXPECT_FALSE(stream->Write(std::string(1000, 'x').data(), 1000)) << c.what;
            EXPECT_FALSE(stream->Write("y", 1)) << c.what;
        }
        // This holds for the full file alone, as the other case does store 100 bytes.
        if (c.before == most)
            EXPECT_TRUE(test::ReadBytes(Bank()) == rawBefore) << "a refused write changes nothing in the container";
        VyrFS reread(test::PathOfFile(Bank()), true);
        // The file gains 0 or 100 x's, and the refused y appears in neither case.
        EXPECT_EQ(data + std::string(most - c.before, 'x'), ReadFile(reread, "a")) << c.what;
    }
}
} // namespace
} // namespace vyr
