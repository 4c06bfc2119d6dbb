// Containers are outside input: cut short, flipped, with impossible counts, sizes and offsets, or with
// leaves, children and folders linked in cycles, they give invalid file systems, empty look-ups, short
// listings and short streams; nothing crashes, hangs or allocates by a record's claim, and the file is
// never written.
#include "BankBuilder/BankBuilder.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"

#include "Vyr/FileSystem/fs2/BPTree.h"
#include "Vyr/FileSystem/fs2/FileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyr::fs2
{
namespace
{
using test::LittleEndian32;
using test::LittleEndian64;

// Builds one intact bank, writes damaged copies of it and walks them as a program would, checking
// that the walk ends, stays within the file's size and leaves the file alone. SetUp keeps the
// intact bytes and the layout with the offsets of records, tree nodes and data; Patched uses them
// to spoil one field at a time. WalkAll opens a copy and Walk recurses through its folders, adding
// names and byte counts to a WalkResult. Tests that need one exact answer call lookup or Walk
// directly instead of WalkAll.
struct WalkResult
{
    std::vector<std::string> paths;
    uint64_t bytesRead = 0;
};

/** Lists every folder and reads every file it can reach. */
void Walk(FileSystem& fs, const std::string& path, int depth, WalkResult& result)
{
    const std::shared_ptr<INode> node = fs.lookup(path).get();
    // The depth limit ends the recursion when a damaged folder leads back to one of its ancestors.
    // The starting folder is depth 0, so folders down to depth 8 are listed.
    if (node == nullptr || node->kind != INode::kFolderKind || depth > 8)
        return;
    const std::shared_ptr<BPTree> tree = static_cast<Directory&>(*node).tree.get();
    if (tree == nullptr)
        return;
    for (auto entry = tree->begin(), end = tree->end(); entry != end; ++entry)
    {
        const std::string child = path.empty() ? entry->name : path + "/" + entry->name;
        // Recorded before the node is loaded, so paths also holds entries whose record turns out
        // to be unreadable.
        result.paths.push_back(child);
        const std::shared_ptr<INode> item = entry->node.get();
        if (item == nullptr)
            continue;
        if (item->kind == INode::kFolderKind)
        {
            Walk(fs, child, depth + 1, result);
            continue;
        }
        std::unique_ptr<juce::InputStream> stream = static_cast<File&>(*item).createInputStream();
        if (stream == nullptr)
            continue;
        // A record may claim any size, but the stream must not report more than the whole
        // container holds.
        EXPECT_LE(uint64_t(stream->getTotalLength()), fs.getContainerLength());
        char buffer[700];
        for (int got; (got = stream->read(buffer, sizeof buffer)) > 0;)
            result.bytesRead += uint64_t(got);
    }
}

WalkResult WalkAll(const juce::File& file)
{
    WalkResult result;
    FileSystem fs(file, true);
    // Set before the walk because the bank holds files of kind 2, which give no stream without it.
    fs.setContentCipher("light", "content");
    if (fs.isValid())
    {
        Walk(fs, "", 0, result);
        // The result is ignored: on a damaged bank either answer will do, as long as the call
        // returns.
        fs.VerifyChecksum();
    }
    return result;
}

class DamagedContainer : public testing::Test
{
  protected:
    void SetUp() override
    {
        test::BankOptions options;
        options.contentCipherName = "light";
        options.contentKey = "content";
        // The first letter picks the kind: 'a' is 97, and 97 % 3 = 1, 'b' gives 2, 'c' gives 0,
        // then the same again for d, e and f. Each kind occurs twice, and 700 bytes reach into a
        // second 512-byte block.
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"})
            entries_.push_back({std::string("Samples/") + name, std::string(700, name[0]), name[0] % 3});
        entries_.push_back({"Programs/p.vyrp", "<Program/>"});
        entries_.push_back({".__manifest__.", test::ManifestBytes("<Manifest/>")});
        layout_ = test::WriteBank(original_, entries_, options);
        bytes_ = test::ReadBytes(original_);
    }

    /** A copy of the bank with bytes replaced. */
    const juce::File& Patched(uint64_t offset, const std::string& bytes)
    {
        // The whole intact bank is written first, so patches never add up. The returned file is
        // the same one each time; a file system on the previous patch must be finished with before
        // the next call.
        test::WriteBytes(damaged_, bytes_);
        test::PatchBytes(damaged_, offset, bytes);
        return damaged_;
    }

    // A leaf is an 8-byte head, 264 bytes for each entry, another 8-byte field and then the link
    // to the next leaf. With two entries the link lies at leaf + 8 + 528 + 8 = leaf + 544.
    uint64_t LeafNextOffset(uint64_t leaf, size_t entries) const { return leaf + 8 + entries * 264 + 8; }

    test::TempFolder folder_;
    juce::File original_ = folder_.Child("Original.vyf");
    juce::File damaged_ = folder_.Child("Damaged.vyf");
    std::vector<test::BankEntry> entries_;
    test::BankLayout layout_;
    std::string bytes_;
};

TEST_F(DamagedContainer, TheUntouchedBankWalksWhole)
{
    const WalkResult result = WalkAll(original_);
    // Eight files and the two folders Samples and Programs make ten paths. The bytes are six times
    // 700, 10 for the program and 15 for the manifest, 4225 in all.
    EXPECT_EQ(result.paths.size(), 10u);
    EXPECT_EQ(result.bytesRead, 6u * 700 + 10 + 15);
}

TEST_F(DamagedContainer, ACutShortBankIsInvalidOrReadsShort)
{
    for (size_t length = 0; length < bytes_.size(); length += 11)
    {
        test::WriteBytes(damaged_, bytes_.substr(0, length));
        const WalkResult result = WalkAll(damaged_);
        if (length < 305)
        {
            EXPECT_FALSE(FileSystem(damaged_, true).isValid()) << length;
        }
        // Holds at each cut, also where the file system is still valid and its records point past
        // the new end.
        EXPECT_LE(result.bytesRead, length) << length;
        EXPECT_EQ(test::ReadBytes(damaged_).size(), length);
    }
}

TEST_F(DamagedContainer, FlippedBytesInHeadersRecordsAndNodesNeverCrashOrWrite)
{
    // Headers, records and tree nodes; file data is only data.
    std::vector<bool> isData(bytes_.size(), false);
    for (const auto& [path, offset] : layout_.dataOffsets)
    {
        // Two blocks of 512 cover a 700-byte file; the min keeps the index inside isData for data
        // near the end of the bank.
        for (uint64_t i = offset; i < std::min<uint64_t>(offset + 1024, bytes_.size()); ++i)
            isData[i] = true;
    }
    for (size_t offset = 0; offset < bytes_.size(); offset += 3)
    {
        if (isData[offset])
            continue;
        const std::string flipped(1, char(~uint8_t(bytes_[offset])));
        WalkAll(Patched(offset, flipped));
        // The expected file is the intact one with the single flipped byte, so a write anywhere
        // during the walk would show.
        std::string expected = bytes_;
        expected[offset] = flipped[0];
        ASSERT_EQ(test::ReadBytes(damaged_), expected) << offset;
    }
}

TEST_F(DamagedContainer, ImpossibleEntryCountsMarkTheNodeDamaged)
{
    const std::vector<uint64_t>& leaves = layout_.leaves.at("Samples");
    ASSERT_EQ(leaves.size(), 3u);
    // A leaf here has two entries, 528 bytes; even a count of 40 claims 10560. 0x80000000 is
    // negative as a signed number, and times 264 it wraps to 0 in 32 bits, so a check on the
    // wrapped product would let it through.
    for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 1000000u, 40u})
    {
        SCOPED_TRACE(count);
        FileSystem fs(Patched(leaves[1] + 4, LittleEndian32(count)), true);
        // The damaged leaf finds nothing; its neighbours are untouched.
        EXPECT_EQ(fs.lookup("Samples/c.wav").get(), nullptr);
        EXPECT_NE(fs.lookup("Samples/a.wav").get(), nullptr);
        EXPECT_NE(fs.lookup("Samples/f.wav").get(), nullptr);
        WalkResult result;
        Walk(fs, "Samples", 0, result);
        // The listing follows the links from leaf to leaf and ends at the damaged one, which loses
        // e and f too. The look-up of f.wav above still succeeds because it comes down through the
        // inner node.
        EXPECT_EQ(result.paths, (std::vector<std::string>{"Samples/a.wav", "Samples/b.wav"}));
    }
}

TEST_F(DamagedContainer, CyclicLeafLinksEndTheListing)
{
    const std::vector<uint64_t>& leaves = layout_.leaves.at("Samples");
    // The second leaf links back to the first or to itself, so the third is never reached by the
    // links.
    for (uint64_t target : {leaves[0], leaves[1]})
    {
        FileSystem fs(Patched(LeafNextOffset(leaves[1], 2), LittleEndian64(target)), true);
        WalkResult result;
        Walk(fs, "Samples", 0, result);
        // Entries may repeat before the cycle is noticed, but there can be no more of them than
        // 264-byte entries would fit in the file.
        EXPECT_LE(result.paths.size(), bytes_.size() / 264);
        ASSERT_GE(result.paths.size(), 4u);
        EXPECT_EQ(result.paths[3], "Samples/d.wav");
        EXPECT_NE(fs.lookup("Samples/f.wav").get(), nullptr);
    }
}

TEST_F(DamagedContainer, AChildThatIsItsOwnAncestorEndsTheDescent)
{
    const std::vector<uint64_t>& inner = layout_.innerNodes.at("Samples");
    ASSERT_EQ(inner.size(), 1u);
    // Root inner node: 2 entries, then children 0, 1 and 2.
    const uint64_t children = inner[0] + 8 + 2 * 264;
    for (int child = 0; child < 3; ++child)
    {
        FileSystem fs(Patched(children + 8 * uint64_t(child), LittleEndian64(inner[0])), true);
        for (const char* name : {"a.wav", "c.wav", "e.wav", "f.wav"})
        {
            // Each child holds two names: a and b are under child 0, c and d under 1, e and f
            // under 2. 'e' gives 4 / 2 = 2, so it is lost exactly when child 2 points back to the
            // root.
            const bool inCutChild = (name[0] - 'a') / 2 == child;
            EXPECT_EQ(fs.lookup(std::string("Samples/") + name).get() == nullptr, inCutChild) << child << name;
        }
    }
}

TEST_F(DamagedContainer, AFolderHoldingItsParentIsNotFoundThroughTheCycle)
{
    // Samples' first entry ("a.wav") names the root folder instead.
    const uint64_t entryId = layout_.leaves.at("Samples")[0] + 8 + 256;
    FileSystem fs(Patched(entryId, LittleEndian64(layout_.records.at(""))), true);
    EXPECT_EQ(fs.lookup("Samples/a.wav").get(), nullptr);
    // Through the cycle this path would lead from the root back into Samples and to a real file.
    EXPECT_EQ(fs.lookup("Samples/a.wav/Samples/b.wav").get(), nullptr);
    EXPECT_NE(fs.lookup("Samples/b.wav").get(), nullptr);
}

TEST_F(DamagedContainer, SizesAndOffsetsPastTheEndReadShort)
{
    const uint64_t record = layout_.records.at("Programs/p.vyrp");
    // The record's size follows 4 + 256 bytes; the offset and the one-byte kind come straight
    // after it, so one patch replaces all three.
    const uint64_t sizeField = record + 4 + 256;
    struct Case
    {
        uint64_t size;
        uint64_t offset;
    };
    const uint64_t dataOffset = layout_.dataOffsets.at("Programs/p.vyrp");
    // With a size of 2^64 - 1, offset + size wraps to offset - 1, which looks as if it lay inside
    // the file. Size 10 placed three bytes before the end must give a length of 3, and an offset
    // past the end a length of 0.
    for (const Case& c : {Case{~uint64_t(0), dataOffset}, Case{uint64_t(1) << 63, dataOffset},
                          Case{1000000, dataOffset}, Case{10, ~uint64_t(0)}, Case{10, bytes_.size() - 3},
                          Case{~uint64_t(0), ~uint64_t(0) - 5}})
    {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.offset);
        for (int kind : {0, 1})
        {
            FileSystem fs(Patched(sizeField, LittleEndian64(c.size) + LittleEndian64(c.offset) + std::string(1, char(kind))),
                          true);
            const std::shared_ptr<File> file = Handle<File>(fs.lookup("Programs/p.vyrp")).get();
            ASSERT_NE(file, nullptr);
            std::unique_ptr<juce::InputStream> stream = file->createInputStream();
            ASSERT_NE(stream, nullptr);
            const uint64_t available = c.offset < bytes_.size() ? bytes_.size() - c.offset : 0;
            EXPECT_EQ(uint64_t(stream->getTotalLength()), std::min(c.size, available));
            std::string all;
            char buffer[512];
            for (int got; (got = stream->read(buffer, sizeof buffer)) > 0;)
                all.append(buffer, size_t(got));
            // An upper bound, not the exact length: an enciphered file whose last block is cut off
            // may deliver less than its length says.
            EXPECT_LE(all.size(), available);
        }
    }
}
} // namespace
} // namespace vyr::fs2
