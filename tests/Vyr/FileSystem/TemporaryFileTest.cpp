/*
 * Checks how names for temporary files are chosen and created below TMPDIR. The fixture points
 * TMPDIR at a scratch folder, so the expected paths can be built from that folder and the
 * effective user id. The tests put obstacles there, such as taken names, links or a folder open to
 * others, and compare the returned path and the file modes with what is on disk.
 */
#include "Vyr/FileSystem/TemporaryFile.h"

#include "PreferencesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vyr
{
namespace
{
/** Points TMPDIR at a fresh folder for the test and puts the old value back afterwards. */
class TemporaryFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Copied into a string before setenv, which may invalidate the pointer from getenv. An
        // empty optional means the variable was unset, which differs from set to an empty text.
        if (const char* old = std::getenv("TMPDIR"))
            previous_ = old;
        ::setenv("TMPDIR", scratch_.Get().c_str(), 1);
    }
    void TearDown() override
    {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    std::string PrivateFolder() const { return (scratch_ / ("vyr-" + std::to_string(::geteuid()))).string(); }

    test::ScratchFolder scratch_{"vyr-tempfile"};
    std::optional<std::string> previous_;
};

TEST_F(TemporaryFileTest, NamesAreCreatedInAPrivateFolderOneByOne)
{
    // Creating the file is what reserves a name: the second call finds temp.wav taken and goes on
    // to temp 1.wav.
    const Path first = TemporaryFile::CreateTempFilePath(".wav");
    const Path second = TemporaryFile::CreateTempFilePath(".wav");
    const Path third = TemporaryFile::CreateTempFilePath(".wav");
    EXPECT_EQ(first.ToString().ToStdString(), PrivateFolder() + "/temp.wav");
    EXPECT_EQ(second.ToString().ToStdString(), PrivateFolder() + "/temp 1.wav");
    EXPECT_EQ(third.ToString().ToStdString(), PrivateFolder() + "/temp 2.wav");
    EXPECT_EQ(TemporaryFile::GetTempDirectory().ToString().ToStdString(), PrivateFolder());

    struct stat info
    {
    };
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
    ASSERT_EQ(::lstat(PrivateFolder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(first.ToString().CStr(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
}

TEST_F(TemporaryFileTest, ExistingNamesOfAnyKindAreSkipped)
{
    std::filesystem::create_directories(PrivateFolder() + "/take.aif"); // a folder of that name
    // The link's target does not exist, so a check that follows links would call this name free,
    // and creating a file through it would make the target.
    std::filesystem::create_symlink("/nonexistent-target", PrivateFolder() + "/take 1.aif");
    const Path path = TemporaryFile::GetNonexistentChild("take", ".aif");
    EXPECT_EQ(path.ToString().ToStdString(), PrivateFolder() + "/take 2.aif");
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-target"));
}

TEST_F(TemporaryFileTest, SlashesCannotLeadOutOfTheFolder)
{
    // Slashes in both the name and the extension become underscores. The dots stay, since without
    // a slash they are part of an ordinary file name.
    const Path path = TemporaryFile::GetNonexistentChild("../escape", "/x");
    EXPECT_EQ(path.ToString().ToStdString(), PrivateFolder() + "/.._escape_x");
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "escape"));
}

TEST_F(TemporaryFileTest, AFolderThatIsNotPrivateIsNeverUsed)
{
    // Someone made the folder name a link to a place of their choosing.
    std::filesystem::create_directories(scratch_ / "elsewhere");
    std::filesystem::create_directory_symlink(scratch_ / "elsewhere", PrivateFolder());
    const Path path = TemporaryFile::CreateTempFilePath(".wav");
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_TRUE(std::filesystem::is_empty(scratch_ / "elsewhere"));
    const std::string folder = path.GetParent().ToString().ToStdString();
    EXPECT_NE(folder, PrivateFolder());
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // An own folder that others may enter is closed before use.
    std::filesystem::remove(PrivateFolder());
    // The umask may clear bits from the mode given to mkdir, so the chmod after it is what really
    // opens the folder to others.
    ASSERT_EQ(::mkdir(PrivateFolder().c_str(), 0777), 0);
    ::chmod(PrivateFolder().c_str(), 0777);
    // The folder is judged anew in this call: the fallback used above is not kept once the usual
    // name is a real folder of this user.
    EXPECT_EQ(TemporaryFile::CreateTempFilePath(".wav").GetParent().ToString().ToStdString(),
              PrivateFolder());
    ASSERT_EQ(::lstat(PrivateFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}
} // namespace
} // namespace vyr
