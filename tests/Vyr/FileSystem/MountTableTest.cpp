/*
 * Checks how MountTable reads the kernel's mount list and answers questions from it. Text is
 * parsed into entries, and those entries are then searched for disks inside given folders or for
 * the mount on one folder. The table's order matters throughout, because a later mount on the same
 * folder covers an earlier one.
 */
#include "Vyr/FileSystem/MountTable.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
// Builds one line of the table. The mount point goes in as given, so a blank in it would have to
// be written as \040 by the caller.
std::string Line(const std::string& mountPoint, const std::string& type,
                 const std::string& source = "/dev/sdb1")
{
    return "40 30 8:17 / " + mountPoint + " rw,nosuid shared:20 - " + type + " " + source + " rw\n";
}
} // namespace

TEST(MountTableTest, ParsesTheKernelLayout)
{
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
        "25 22 0:21 / /proc rw,nosuid - proc proc rw\n"                                  // no optional fields
        "61 22 8:17 / /media/ann/My\\040Disk rw shared:5 master:2 - vfat /dev/sdb1 rw\n" // escaped blank
        "62 22 8:18 / /mnt/back\\134slash rw - ext4 /dev/sdb2 rw\n"
        "broken line\n"
        "63 22 8:19 / /mnt/x rw shared:1 ext4 /dev/sdb3 rw\n" // no separator
        "64 22 8:20 / /mnt/y rw - ext4\n"                     // no source
        "\n"
        "65 22 8:21 / /mnt/last rw - udf /dev/sr0 ro"; // no final line feed
    const std::vector<MountEntry> entries = MountTable::Parse(text);
    // Nine lines give five entries: the broken one, the ones lacking a separator or source and the
    // empty one are dropped without ending the parse. The assertion also guards the indexing
    // below.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[0].fileSystemType, "ext4");
    EXPECT_EQ(entries[0].source, "/dev/sda1");
    EXPECT_EQ(entries[1].mountPoint, "/proc");
    EXPECT_EQ(entries[1].fileSystemType, "proc");
    EXPECT_EQ(entries[2].mountPoint, "/media/ann/My Disk");
    EXPECT_EQ(entries[2].fileSystemType, "vfat");
    EXPECT_EQ(entries[3].mountPoint, "/mnt/back\\slash");
    EXPECT_EQ(entries[4].mountPoint, "/mnt/last");
    EXPECT_EQ(entries[4].source, "/dev/sr0");

    EXPECT_TRUE(MountTable::Parse("").empty());
    EXPECT_TRUE(MountTable::Parse("\n\n   \n").empty());
}

TEST(MountTableTest, UnescapesOnlyCompleteOctalCodes)
{
    // A code is a backslash and three octal digits that fit a byte: \040 is 32, a blank. \04 is
    // too short, 8 is no octal digit, and \400 would be 256, so these stay as they are.
    const struct
    {
        const char* field;
        const char* expected;
    } cases[] = {
        {"a\\040b", "a b"}, {"\\011tab", "\ttab"}, {"nl\\012", "nl\n"}, {"\\134", "\\"},    {"\\04", "\\04"},
        {"end\\", "end\\"}, {"\\089", "\\089"},    {"\\400", "\\400"},  {"plain", "plain"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MountTable::Unescape(c.field), c.expected) << c.field;
}

TEST(MountTableTest, RecognisesOpticalFileSystems)
{
    // Case is ignored, but the whole name has to match: "udf2" and "iso" are refused below.
    for (const char* optical : {"iso9660", "udf", "UDF", "cd9660", "cdfs", "cddafs"})
        EXPECT_TRUE(MountTable::IsOpticalFileSystem(optical)) << optical;
    for (const char* other : {"ext4", "vfat", "udf2", "", "iso"})
        EXPECT_FALSE(MountTable::IsOpticalFileSystem(other)) << other;
}

TEST(MountTableTest, FindsDisksDirectlyInsideTheCandidateRoots)
{
    // Left out are the hidden name, the mount nested inside Photos, the one under bob, which is no
    // candidate, /home, and /mnt, which is a root itself and not inside one.
    const std::string text = Line("/", "ext4", "/dev/sda1") + Line("/media/ann/Photos", "vfat") +
                             Line("/media/ann/.hidden", "vfat") + Line("/media/ann/Photos/inner", "ext4") +
                             Line("/media/bob/Other", "vfat") + Line("/mnt/Disc", "udf") +
                             Line("/mnt", "ext4") + Line("/media/ann/Photos", "iso9660") +
                             Line("/run/media/ann/Card", "exfat") + Line("/home", "ext4");
    // One root ends in '/' and must still match. Disc comes before Card in the result although
    // /mnt is the last root, so the order is not that of the candidates.
    const std::vector<DiskFolder> disks =
        MountTable::FindDisks(MountTable::Parse(text), {"/media/ann", "/run/media/ann/", "/mnt"});
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].name, "Photos");
    EXPECT_EQ(disks[0].folder, "/media/ann/Photos");
    EXPECT_TRUE(disks[0].optical); // the last mount on a folder is the one seen
    EXPECT_EQ(disks[1].name, "Disc");
    EXPECT_TRUE(disks[1].optical);
    EXPECT_EQ(disks[2].name, "Card");
    EXPECT_EQ(disks[2].folder, "/run/media/ann/Card");
    EXPECT_FALSE(disks[2].optical);

    EXPECT_TRUE(MountTable::FindDisks(MountTable::Parse(text), {}).empty());
    // "/" is never a disk, even if a candidate root would hold it.
    EXPECT_TRUE(MountTable::FindDisks(MountTable::Parse(Line("/", "ext4")), {"/"}).empty());
}

TEST(MountTableTest, FindsTheTopmostMountOfAFolder)
{
    // "/" is mounted twice and the later overlay has to win, even with another mount between the
    // two. A trailing '/' in the question makes no difference, and a folder without a mount gives
    // null.
    const std::vector<MountEntry> entries = MountTable::Parse(
        Line("/", "ext4", "/dev/sda1") + Line("/data", "ext4") + Line("/", "overlay", "overlay"));
    const MountEntry* root = MountTable::FindMount(entries, "/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->source, "overlay");
    ASSERT_NE(MountTable::FindMount(entries, "/data/"), nullptr);
    EXPECT_EQ(MountTable::FindMount(entries, "/missing"), nullptr);
}
} // namespace vyr
