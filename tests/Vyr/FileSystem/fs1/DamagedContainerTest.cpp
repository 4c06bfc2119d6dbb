// Version-1 banks damaged on purpose: geometry that would divide by zero or claim exabytes, inode numbers
// beyond the table, holes, blocks past the end, sizes past what the pointers reach, banks cut short,
// over-long names and folders that hold themselves. Each gives a volume that is not valid, nothing
// listed, or a short stream; never a crash, a hang, or another file's bytes.
#include "VersionOneTestSupport.h"

#include "Vyr/FileSystem/Ciphers/CipherSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace vyr
{
namespace
{
using test::VersionOneEntry;

// Offsets inside an inode record, to be added to the position that Record() gives. The size is a
// 64-bit little-endian number at byte 4.
constexpr uint64_t kSizeField = 4;
constexpr uint64_t kKindField = 0;
// Block pointers are 8 bytes each from byte 32 of the record, so pointer 1 is at 40 and pointer 2
// at 48.
uint64_t PointerField(int index)
{
    return 32 + 8 * uint64_t(index);
}

// A folder entry is a 2-byte name length, low byte first, then the name without a terminator, then
// the 8-byte inode number. "a" takes 2 + 1 + 8 = 11 bytes. Names must stay below 65536 characters
// to fit the length.
std::string FolderEntryBytes(const std::string& name, uint64_t number)
{
    std::string bytes;
    bytes.push_back(char(name.size() & 0xFF));
    bytes.push_back(char(name.size() >> 8));
    return bytes + name + test::LittleEndian64(number);
}

/** Every folder listed and every file read; stops at a depth no bank reaches. */
void WalkVersionOne(VyrFS& volume, const std::string& local, int depth, uint64_t bankBytes, int& files)
{
    std::vector<Path> entries;
    volume.List(Path(String(local)), entries);
    for (const Path& entry : entries)
    {
        // Builds a path local to the volume; at the root the name stands alone, without a leading
        // slash.
        const std::string child = local.empty() ? entry.GetFileName().ToStdString()
                                                : local + "/" + entry.GetFileName().ToStdString();
        const PathAttributes attributes = volume.GetAttributes(Path(String(child)));
        if (attributes.isDirectory)
        {
            // A folder that contains itself would otherwise recurse without end.
            if (depth < 8)
                WalkVersionOne(volume, child, depth + 1, bankBytes, files);
            continue;
        }
        // A damaged bank may list a name whose inode cannot be opened, so a missing stream is
        // passed over and not counted.
        std::unique_ptr<InputStream> stream = volume.CreateInputStream(Path(String(child)));
        if (stream == nullptr)
            continue;
        // The announced length is checked before reading, so an absurd size fails here and is not
        // read out first. ASSERT leaves just this call, which is why the function returns void and
        // counts through a reference.
        ASSERT_LE(uint64_t(stream->GetLength()), bankBytes) << child;
        ASSERT_LE(test::ReadStream(*stream).size(), bankBytes) << child;
        ++files;
    }
}

class DamagedVersionOneBank : public test::VersionOneBankTest
{
  protected:
    // Looks the path up in the layout of the latest Write, so it must be called after it; at()
    // throws for a path that was not written.
    uint64_t Record(const char* path) { return test::VersionOneRecordPosition(Bank(), layout_.inodes.at(path)); }
    void Write(const std::vector<VersionOneEntry>& entries, const test::VersionOneOptions& options = {})
    {
        layout_ = test::WriteVersionOneBank(Bank(), entries, options);
    }
    std::unique_ptr<VyrFS> Mount() { return std::make_unique<VyrFS>(test::PathOfFile(Bank()), true); }
    uint64_t Field64(uint64_t position)
    {
        const std::string raw = test::ReadBytes(Bank());
        uint64_t value = 0;
        std::memcpy(&value, raw.data() + position, 8);
        return value;
    }
};

TEST_F(DamagedVersionOneBank, AGeometryThatPlacesNothingDefinedIsRefused)
{
    // The offsets are those of the superblock fields: header size at 8, block size at 12, inode
    // count at 16. A block size of 2^30 is a power of two, yet beyond the accepted range.
    const struct
    {
        uint64_t offset;
        std::string bytes;
    } patches[] = {{12, test::LittleEndian32(0)},                       // B = 0
                   {12, test::LittleEndian32(1000)},                    // not a power of two
                   {12, test::LittleEndian32(1u << 30)},                // a gigabyte window
                   {16, test::LittleEndian64(~uint64_t(0) >> 2)},        // exabytes of inode tables
                   {8, test::LittleEndian32(0xFFFFFF00u)}};             // tables far past the end
    for (const auto& patch : patches)
    {
        // The bank is written anew for each patch, so each case carries a single damage.
        Write({{"a", "1"}});
        test::PatchBytes(Bank(), patch.offset, patch.bytes);
        std::unique_ptr<VyrFS> volume = Mount();
        EXPECT_FALSE(volume->IsValid()) << patch.offset;
        // The refusal is silent: the volume is invalid but has no error text. Listing it must
        // still work and give nothing.
        EXPECT_TRUE(volume->GetErrorText().IsEmpty());
        std::vector<Path> entries;
        volume->List(Path(), entries);
        EXPECT_TRUE(entries.empty());
    }
}

TEST_F(DamagedVersionOneBank, AVersion0SuperBlockReadsWithTheVersion2Layout)
{
    Write({{"a", "1"}});
    // Bytes 6 and 7 hold the version, directly after the six bytes of the magic.
    test::PatchBytes(Bank(), 6, std::string(2, '\0'));
    std::unique_ptr<VyrFS> volume = Mount();
    ASSERT_TRUE(volume->IsValid());
    EXPECT_EQ("1", ReadFile(*volume, "a"));
}

TEST_F(DamagedVersionOneBank, AnInodeNumberBeyondTheTableNamesNothing)
{
    Write({{"Alpha", "a"}, {"Beta", "b"}});
    const std::string raw = test::ReadBytes(Bank());
    // Finds the entry by its length 5 and its name. The literal is split because "\x00A" would be
    // read as one longer hex escape. These 7 bytes are followed by the inode number, hence entry +
    // 7 below.
    const size_t entry = raw.find(std::string("\x05\x00" "Alpha", 7));
    ASSERT_NE(std::string::npos, entry);
    // 262144 is the first number outside a table that covers 0 to 262143, and the last value, 2^64
    // - 2, would wrap if it were rounded up. Each round overwrites the same 8 bytes, so the bank
    // need not be rewritten.
    for (uint64_t number : {uint64_t(262144), uint64_t(262144) * 4096, ~uint64_t(0) - 1})
    {
        test::PatchBytes(Bank(), entry + 7, test::LittleEndian64(number));
        std::unique_ptr<VyrFS> volume = Mount();
        ASSERT_TRUE(volume->IsValid());
        EXPECT_FALSE(volume->GetAttributes(Path("Alpha")).exists);
        EXPECT_EQ("<none>", ReadFile(*volume, "Alpha"));
        // The neighbouring entry must stay readable, so one bad number does not spoil the folder.
        EXPECT_EQ("b", ReadFile(*volume, "Beta"));
    }
}

TEST_F(DamagedVersionOneBank, ReadsEndAtHolesAtBlocksPastTheEndAndWhereThePointersEnd)
{
    const std::string data = test::PatternBytes(3 * 4096);
    // The file has three blocks, and reading ends before the first one that cannot be fetched: a
    // bad pointer 1 leaves 4096 bytes, pointer 0 none, pointer 2 leaves 8192. The value 2^64 - 8
    // would wrap when multiplied by the block size. With a size of 2^61 the three real blocks are
    // still delivered.
    const struct
    {
        const char* what;
        uint64_t field;
        std::string bytes;
        size_t readable;
    } cases[] = {{"a hole", PointerField(1), test::LittleEndian64(~uint64_t(0)), 4096},
                 {"a block past the end", PointerField(0), test::LittleEndian64(1000000), 0},
                 {"a block beyond every file", PointerField(2), test::LittleEndian64(~uint64_t(0) - 7), 8192},
                 {"a size past the pointers' reach", kSizeField, test::LittleEndian64(uint64_t(1) << 61), 3 * 4096}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Write({{"a", data}, {"b", "bee"}});
        test::PatchBytes(Bank(), Record("a") + c.field, c.bytes);
        std::unique_ptr<VyrFS> volume = Mount();
        std::unique_ptr<InputStream> stream = volume->CreateInputStream(Path("a"));
        ASSERT_NE(nullptr, stream);
        // The reported length is held to the container's length even when the record claims 2^61
        // bytes.
        EXPECT_LE(uint64_t(stream->GetLength()), layout_.length);
        const std::string read = test::ReadStream(*stream);
        EXPECT_EQ(c.readable, read.size());
        EXPECT_TRUE(data.substr(0, c.readable) == read);
        EXPECT_EQ("bee", ReadFile(*volume, "b"));
    }
}

TEST_F(DamagedVersionOneBank, ABankCutShortReadsNoOtherFilesBytesInTheMissingPart)
{
    const std::string first = test::PatternBytes(2 * 4096, 1);
    const std::string last = test::PatternBytes(2 * 4096, 2);
    Write({{"first", first}, {"last", last}});
    const std::string raw = test::ReadBytes(Bank());
    // Locates the second block of "last" by its first 64 bytes, searching from the end of the
    // bank.
    const size_t lastBlock = raw.rfind(last.substr(4096, 64));
    ASSERT_NE(std::string::npos, lastBlock);
    // 2000 of that block's 4096 bytes remain. The block is then dropped whole, so 4096 bytes are
    // read and not 6096.
    test::WriteBytes(Bank(), raw.substr(0, lastBlock + 2000));
    std::unique_ptr<VyrFS> volume = Mount();
    ASSERT_TRUE(volume->IsValid());
    EXPECT_TRUE(first == ReadFile(*volume, "first"));
    const std::string read = ReadFile(*volume, "last");
    EXPECT_EQ(4096u, read.size());
    EXPECT_TRUE(last.substr(0, 4096) == read);
    // Read in one call, the whole blocks go as one run, which ends at the last whole block too.
    std::unique_ptr<InputStream> stream = volume->CreateInputStream(Path("last"));
    std::string whole(3 * 4096, '\0');
    // Asks for three blocks of a two-block file of which one is complete, and must get 4096.
    ASSERT_EQ(4096, stream->Read(whole.data(), int(whole.size())));
    EXPECT_TRUE(last.substr(0, 4096) == whole.substr(0, 4096));
}

TEST_F(DamagedVersionOneBank, OverLongNamesAndEntriesThatNameTheirOwnFolderOrAParentAreLeftOut)
{
    // The 2000 filler bytes give the file a data block that can take the crafted entries.
    Write({{"a", "ay"}, {"Folder/crafted", std::string(2000, 'x')}});
    const uint64_t crafted = layout_.inodes.at("Folder/crafted");
    // The entries take 1110 + 11 + 16 + 14 + 14 = 1165 bytes. The over-long name comes first, so
    // finding "a" shows that the reader steps over a bad entry and goes on. The last three point
    // to the folder above, the root and the folder itself.
    const std::string data = FolderEntryBytes(std::string(1100, 'n'), layout_.inodes.at("a")) +
                             FolderEntryBytes("a", layout_.inodes.at("a")) +
                             FolderEntryBytes("parent", layout_.inodes.at("Folder")) +
                             FolderEntryBytes("root", layout_.inodes.at("")) + FolderEntryBytes("self", crafted);
    {
        // Writes through a mount of its own, which is closed again before the record is patched on
        // disk.
        VyrFS volume(test::PathOfFile(Bank()), false);
        std::unique_ptr<OutputStream> stream = volume.CreateOutputStream(Path("Folder/crafted"), false);
        ASSERT_TRUE(stream->Write(data.data(), int(data.size())));
    }
    // Kind 1 turns the file into a folder.
    test::PatchBytes(Bank(), Record("Folder/crafted") + kKindField, std::string("\x01\x00", 2));
    // The size must shrink from 2000 to 1165, or the leftover filler would be taken for further
    // entries.
    test::PatchBytes(Bank(), Record("Folder/crafted") + kSizeField, test::LittleEndian64(data.size()));
    std::unique_ptr<VyrFS> volume = Mount();
    std::vector<Path> listed;
    volume->List(Path("Folder/crafted"), listed);
    EXPECT_EQ((std::vector<std::string>{"a"}), test::FileNames(listed));
    EXPECT_EQ("ay", ReadFile(*volume, "Folder/crafted/a"));
    int files = 0;
    WalkVersionOne(*volume, "", 0, layout_.length, files);
    // The same inode is counted twice, as "a" and as "Folder/crafted/a". A followed loop would
    // give more.
    EXPECT_EQ(2, files);
}

TEST_F(DamagedVersionOneBank, TruncatedAndFlippedBanksNeverCrashOrReadPastThemselves)
{
    test::VersionOneOptions enciphered;
    enciphered.cipherName = "light";
    enciphered.key = "damage";
    // The setting goes by the bank's file name and must be in place before the mounts. It stays
    // for both rounds, the plain one included, and is cleared at the end because other banks here
    // use the same name.
    CipherSettings::SetBankContentCipher("Bank.vyf", {enciphered.cipherName, enciphered.key});
    for (const test::VersionOneOptions& options : {test::VersionOneOptions{}, enciphered})
    {
        Write({{"Samples/a.wav", test::PatternBytes(70000)}, {"Samples/Sub/b.wav", "bee"}, {"c", "see"}}, options);
        const std::string original = test::ReadBytes(Bank());
        // Each damage is a function that builds its copy when called, so one damaged bank is in
        // memory at a time. They refer to original, which is declared earlier in the same round
        // and outlives them.
        std::vector<std::function<std::string()>> damages;
        // At most 23 lengths spread evenly over the bank, beginning with an empty file.
        for (size_t cut = 0; cut < original.size(); cut += original.size() / 23 + 1)
            damages.push_back([&original, cut] { return original.substr(0, cut); });
        // At most 61 positions, the first being byte 0 of the magic.
        for (size_t at = 0; at < original.size(); at += original.size() / 61 + 1)
            damages.push_back(
                [&original, at]
                {
                    std::string flipped = original;
                    // XOR with a value other than zero changes the byte whatever it was.
                    flipped[at] = char(flipped[at] ^ 0xA5);
                    return flipped;
                });
        // These are starts of superblock fields. Setting their fourth byte makes the number huge:
        // a header size of 512 becomes 0x7F000200, or 2130706944.
        for (size_t at : {size_t(8), size_t(12), size_t(16), size_t(24), size_t(32)})
            damages.push_back(
                [&original, at]
                {
                    std::string flipped = original;
                    flipped[at + 3] = char(0x7F);
                    return flipped;
                });
        for (const auto& damage : damages)
        {
            const std::string bytes = damage();
            test::WriteBytes(Bank(), bytes);
            std::unique_ptr<VyrFS> volume = Mount();
            int files = 0;
            // The limit is the damaged bank's own size, so a shortened bank may not yield more
            // than it still has. The count is not checked, since damage may remove any of the
            // files. The manifest is read separately because folders do not list it.
            WalkVersionOne(*volume, "", 0, bytes.size(), files);
            (void)ReadFile(*volume, VyrFS::kManifestName);
        }
    }
    CipherSettings::ClearBankContentCipher("Bank.vyf");
}
} // namespace
} // namespace vyr
