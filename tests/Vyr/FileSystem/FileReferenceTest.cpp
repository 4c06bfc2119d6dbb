/*
 * Checks how the path of a referenced file is turned into what a document stores, and how a stored
 * path is turned back on loading. PrepareForSave takes its settings from a FileReferenceContext,
 * may copy the file into the destination folder, and notes in the same context which volumes the
 * document will need. ResolveRelativeTo goes the other way, from stored text and the document's
 * folder to a full path. Failures arrive through a handler that the fixture installs for each test
 * and that fills one shared list.
 */
#include "Vyr/FileSystem/FileReference.h"

#include "FolderWalkTestVolume.h"
#include "PreferencesTestSupport.h"
#include "VolumeTestSupport.h"

#include "Vyr/FileSystem/FavouriteVolume.h"
#include "Vyr/FileSystem/FileReferenceContext.h"
#include "Vyr/FileSystem/NativeFS.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::ScopedMount;
using test::Text;
using test::TreeVolume;

// Title and text of each failure, in order of arrival. It lives outside the fixture because Record
// is a plain function with no test object to write to, so SetUp has to clear it.
std::vector<std::pair<std::string, std::string>> reported;

void Record(const String& title, const String& text)
{
    reported.emplace_back(title.ToStdString(), text.ToStdString());
}

class FileReferenceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        reported.clear();
        FileReference::SetFailureHandler(&Record);
        std::filesystem::create_directories(scratch_ / "Images");
        std::filesystem::create_directories(scratch_ / "Programs/Collected");
        test::WriteWholeFile(scratch_ / "Images/bg.png", "png bytes");
    }
    // Takes Record out again, so that failures met by other tests in the same program do not end
    // up in this list.
    void TearDown() override { FileReference::SetFailureHandler(nullptr); }

    Path Native(const std::string& relative) const { return Path(String((scratch_ / relative).string())); }

    // Declared before scratch_, so "/" is mounted before the folder is made and stays mounted
    // until after the folder object is gone. The absolute paths that Native builds are looked up
    // through this mount.
    ScopedMount root_{std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk)};
    test::ScratchFolder scratch_{"vyr-fileref"};
};

TEST_F(FileReferenceTest, NativeFileIsCopiedAndStoredRelativeToTheDocument)
{
    FileReferenceContext context;
    context.copyReferencedFiles = true;
    context.destinationFolder = Native("Programs/Collected");

    // makePathsRelative is not set yet, so the full path of the copy comes back rather than that
    // of the original.
    const Path stored = FileReference::PrepareForSave(Native("Images/bg.png"), context);
    EXPECT_EQ(Text(stored), Text(Native("Programs/Collected/bg.png")));
    EXPECT_EQ(test::ReadWholeFile(scratch_ / "Programs/Collected/bg.png"), "png bytes");
    EXPECT_TRUE(context.neededVolumes.empty());

    context.makePathsRelative = true;
    // With p.vyrp dropped, the base is Programs, and Programs/Collected/bg.png becomes
    // ./Collected/bg.png. The copy made by the first save is already there, and the file still
    // keeps its name.
    context.referencePath = Native("Programs/p.vyrp"); // a file: its own name does not count
    EXPECT_EQ(Text(FileReference::PrepareForSave(Native("Images/bg.png"), context)), "./Collected/bg.png");

    context.copyReferencedFiles = false;
    // Without copying, the path leads to the original: one step up from Programs, then into
    // Images. The leading "./" is part of the stored form.
    const Path relative = FileReference::PrepareForSave(Native("Images/bg.png"), context);
    EXPECT_EQ(Text(relative), "./../Images/bg.png");
    // Loading takes it from the document's folder back to the file.
    EXPECT_EQ(Text(FileReference::ResolveRelativeTo(relative, Native("Programs"))),
              Text(Native("Images/bg.png")));
    EXPECT_TRUE(reported.empty());
}

TEST_F(FileReferenceTest, FailedCopyIsReportedAndTheOriginalKept)
{
    FileReferenceContext context;
    context.copyReferencedFiles = true;
    // With no write permission on Programs, the folder Locked cannot be created inside it.
    std::filesystem::permissions(scratch_ / "Programs",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    context.destinationFolder = Native("Programs/Locked");
    // Permission bits do not stop root, so the access check decides whether the second half of the
    // test can expect a failure.
    const bool canStillWrite = ::access((scratch_ / "Programs").c_str(), W_OK) == 0; // running as root

    // This copy fails with or without the permissions, since the source does not exist. The
    // original path comes back, so the document does not point at a copy that was never made, and
    // the message names the destination rather than the source.
    const Path stored = FileReference::PrepareForSave(Native("Images/missing.png"), context);
    EXPECT_EQ(Text(stored), Text(Native("Images/missing.png")));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, "Error");
    EXPECT_EQ(reported[0].second,
              "Couldn't save the file '" + Text(Native("Programs/Locked/missing.png")) + "'");

    if (!canStillWrite)
    {
        reported.clear();
        EXPECT_EQ(Text(FileReference::PrepareForSave(Native("Images/bg.png"), context)),
                  Text(Native("Images/bg.png")));
        EXPECT_EQ(reported.size(), 1u);
    }
    // Write access is needed again for the scratch folder to be removed.
    std::filesystem::permissions(scratch_ / "Programs", std::filesystem::perms::owner_all);
}

TEST_F(FileReferenceTest, NothingIsCopiedWithoutADestinationOrOntoItself)
{
    FileReferenceContext context;
    // Copying is on but destinationFolder is left unset. That counts as nothing to do and not as a
    // failure: the path comes back unchanged and the list is still empty at the end.
    context.copyReferencedFiles = true;
    EXPECT_EQ(Text(FileReference::PrepareForSave(Native("Images/bg.png"), context)),
              Text(Native("Images/bg.png")));

    // The destination is the file's own folder: the file is its own copy and must not be emptied.
    context.destinationFolder = Native("Images");
    EXPECT_EQ(Text(FileReference::PrepareForSave(Native("Images/bg.png"), context)),
              Text(Native("Images/bg.png")));
    EXPECT_EQ(test::ReadWholeFile(scratch_ / "Images/bg.png"), "png bytes");
    EXPECT_TRUE(reported.empty());
}

TEST_F(FileReferenceTest, ContainerReferencesRecordTheirVolume)
{
    auto bank = std::make_shared<TreeVolume>("RefBank.vyf", Volume::KindContainer);
    bank->AddFile("Images/a.png", "bank png");
    ScopedMount mounted(bank);

    FileReferenceContext context;
    context.copyReferencedFiles = true;
    context.destinationFolder = Native("Programs/Collected");

    // Not copied from a container unless every volume is asked for; the container is needed.
    EXPECT_EQ(Text(FileReference::PrepareForSave(Path("$RefBank.vyf/Images/a.png"), context)),
              "$RefBank.vyf/Images/a.png");
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "Programs/Collected/a.png"));
    ASSERT_EQ(context.neededVolumes.size(), 1u);
    // Each entry pairs a volume with a name. A mounted volume is entered by its pointer with a
    // null name; one that is not mounted has a null pointer and its name instead.
    EXPECT_EQ(context.neededVolumes.begin()->first, bank.get());
    EXPECT_TRUE(context.neededVolumes.begin()->second.IsNull());

    // A bank that is not mounted is needed by name, once however often it is met.
    for (int i = 0; i < 2; ++i)
        FileReference::PrepareForSave(Path("$Strings.vyf/Images/a.png"), context);
    // One entry for the mounted bank and one for Strings.vyf, although the latter was met twice.
    // The name is stored without the leading "$" and without the path inside the bank.
    EXPECT_EQ(context.neededVolumes.size(), 2u);
    EXPECT_EQ(context.neededVolumes.count({nullptr, String("Strings.vyf")}), 1u);

    context.copyFromEveryVolume = true;
    EXPECT_EQ(Text(FileReference::PrepareForSave(Path("$RefBank.vyf/Images/a.png"), context)),
              Text(Native("Programs/Collected/a.png")));
    EXPECT_EQ(test::ReadWholeFile(scratch_ / "Programs/Collected/a.png"), "bank png");
}

TEST_F(FileReferenceTest, FavouritePlacesAreJudgedByTheirTargets)
{
    auto bank = std::make_shared<TreeVolume>("RefBank2.vyf", Volume::KindContainer);
    bank->AddFile("Images/a.png", "bank png");
    ScopedMount mountedBank(bank);
    // Both favourites look alike in a path; only the place behind them differs. The first leads to
    // a native folder, so its file is copied; the second leads into a container, so its file is
    // not.
    ScopedMount nativeFavourite(std::make_shared<Favorite>("RefFavNative", Native("Images")));
    ScopedMount bankFavourite(std::make_shared<Favorite>("RefFavBank", Path("$RefBank2.vyf/Images")));

    FileReferenceContext context;
    context.copyReferencedFiles = true;
    context.destinationFolder = Native("Programs/Collected");

    EXPECT_EQ(Text(FileReference::PrepareForSave(Path("$RefFavNative/bg.png"), context)),
              Text(Native("Programs/Collected/bg.png")));
    // The path keeps the favourite's name and is not rewritten to $RefBank2.vyf/Images/a.png.
    EXPECT_EQ(Text(FileReference::PrepareForSave(Path("$RefFavBank/a.png"), context)), "$RefFavBank/a.png");
    EXPECT_TRUE(context.neededVolumes.empty()); // a favourite is never needed itself
}

TEST_F(FileReferenceTest, StoredReferencesResolveAgainstTheDocumentFolder)
{
    auto bank = std::make_shared<TreeVolume>("RefBank3.vyf", Volume::KindContainer);
    // The bank is mounted without a single file in it, so the expected paths below have to come
    // out without the file being there.
    ScopedMount mountedBank(bank);
    ScopedMount favourite(std::make_shared<Favorite>("RefFavDocs", Native("Programs")));

    struct Case
    {
        const char* stored;
        std::string folder;
        std::string expected;
    };
    // Relative paths start from the folder: "../Images/a.png" in /Users/x/Programs goes up to
    // /Users/x and down into Images. Paths starting with "/" or "$" ignore the folder, and an
    // empty one stays empty. Inside a bank the climb ends at the bank's own root: in
    // "./../../b.png" the first ".." leaves Programs and the second changes nothing.
    const Case cases[] = {
        {"../Images/a.png", "/Users/x/Programs", "/Users/x/Images/a.png"},
        {"./../Images/a.png", "/Users/x/Programs", "/Users/x/Images/a.png"},
        {"/Users/x/a.png", "/Users/y", "/Users/x/a.png"},
        {"$Resource/a.png", "/Users/y", "$Resource/a.png"},
        {"", "/Users/y", ""},
        {"../../../../a.png", "/x", "/a.png"}, // never above the root
        {"./../b.png", "$RefBank3.vyf/Programs", "$RefBank3.vyf/b.png"},
        {"./../../b.png", "$RefBank3.vyf/Programs", "$RefBank3.vyf/b.png"},
        {"./Collected/bg.png", "$RefFavDocs",
         Text(Native("Programs/Collected/bg.png"))}, // favourite resolved
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(FileReference::ResolveRelativeTo(Path(c.stored), Path(String(c.folder)))), c.expected)
            << c.stored << " in " << c.folder;
}
} // namespace
} // namespace vyr
