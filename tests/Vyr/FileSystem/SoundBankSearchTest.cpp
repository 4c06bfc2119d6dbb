// The file-layer side of loading a document that needs sound-bank volumes: the search folders are read
// from the preferences, each is searched for the volume's file, and the file found is mounted.
#include "PreferencesTestSupport.h"
#include "VolumeTestSupport.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/FileReference.h"
#include "Vyr/FileSystem/FileReferenceContext.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VolumeCreator.h"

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

/** Accepts files ending in ".banktest" as containers named after the file. */
class BankCreator : public VolumeCreator
{
  public:
    bool CanOpen(const Path& path) override
    {
        return path.GetExtension() == String(".banktest") && path.GetAttributes().isFile;
    }
    std::unique_ptr<Volume> CreateVolume(const Path& path, bool) override
    {
        return std::make_unique<test::FakeVolume>(path.GetFileName().CStr(), Volume::KindContainer,
                                                  path.ToString().CStr());
    }
};

void RegisterBankCreatorOnce()
{
    static const bool registered = []
    {
        VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<BankCreator>());
        return true;
    }();
    (void)registered;
}

/** What the document reader does for one needed volume: look through the folders in order, then mount
    what was found (or the stored path when nothing was). */
bool FindAndMount(const std::vector<SearchPaths::Entry>& folders, const Path& stored, String& error)
{
    Path file = stored;
    for (const SearchPaths::Entry& folder : folders)
    {
        if (file.GetAttributes().exists)
            break;
        std::vector<std::pair<Path, bool>> items{{Path(stored.GetFileName()), false}};
        if (folder.path.LocateFiles(items, folder.recursive))
            file = items[0].first;
    }
    return file.Mount(true, error);
}

class SoundBankSearchTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RegisterBankCreatorOnce();
        std::filesystem::create_directories(scratch_ / "Flat");
        std::filesystem::create_directories(scratch_ / "Tree/Vendor/Strings");
        test::WriteWholeFile(scratch_ / "Tree/Vendor/Strings/Strings.banktest", "bank");
        test::WriteWholeFile(scratch_ / "Flat/Piano.banktest", "bank");
    }

    Path Native(const std::string& relative) const { return Path(String((scratch_ / relative).string())); }

    ScopedMount root_{std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk)};
    test::ScratchFolder scratch_{"vyr-banksearch"};
    ConfigFile store_{String(test::UniquePreferencesDomain("banksearch"))};
};

TEST_F(SoundBankSearchTest, AMovedVolumeIsFoundInTheSearchFoldersAndMounted)
{
    SearchPaths::WriteEntries(store_, "SoundBanksFolders",
                              {SearchPaths::Entry(Native("Flat"), false, true, true, true),
                               SearchPaths::Entry(Native("Tree"), true, true, true, true)});
    const std::vector<SearchPaths::Entry> folders = SearchPaths::ReadEntries(&store_, "SoundBanksFolders");
    ASSERT_EQ(folders.size(), 2u);

    String error;
    ASSERT_TRUE(FindAndMount(folders, Path("/nowhere/Strings.banktest"), error)) << error.CStr();
    const std::shared_ptr<Volume> strings = VFSHolder::GetInstance()->GetVolumeByName("Strings.banktest");
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(Text(strings->GetBasePath()), Text(Native("Tree/Vendor/Strings/Strings.banktest")));

    // Mounting it again counts as mounted; the registry keeps the first volume.
    EXPECT_TRUE(FindAndMount(folders, Path("/nowhere/Strings.banktest"), error));
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("Strings.banktest"), strings);
    VFSHolder::GetInstance()->Unmount(strings.get());
}

TEST_F(SoundBankSearchTest, AVolumeBelowAFolderSearchedFlatIsNotFound)
{
    const std::vector<SearchPaths::Entry> folders{
        SearchPaths::Entry(Native("Tree"), false, true, true, true)};
    String error;
    EXPECT_FALSE(FindAndMount(folders, Path("/nowhere/Strings.banktest"), error));
    EXPECT_EQ(error.ToStdString(),
              "Unable to mount the Volume from '/nowhere/Strings.banktest' (File not found)");
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("Strings.banktest"), nullptr);
}

TEST_F(SoundBankSearchTest, PathCarriesTheFolderAndReferenceOperations)
{
    const Path flat = Native("Flat");
    const Path root(String(scratch_.Get().string()));
    const Path piano = Native("Flat/Piano.banktest");
    const Path strings = Native("Tree/Vendor/Strings/Strings.banktest");
    Path found;
    EXPECT_TRUE(piano.FindNextFile(found, root, true, true));
    EXPECT_EQ(Text(found), Text(strings));
    EXPECT_TRUE(strings.FindPreviousFile(found, root, true, true));
    EXPECT_EQ(Text(found), Text(piano));
    EXPECT_TRUE(Native("Flat").GetNextSibling(found, true, true));
    EXPECT_EQ(Text(found), Text(Native("Tree")));
    EXPECT_FALSE(Native("Flat").GetPreviousSibling(found, true, true));

    EXPECT_TRUE(Native("Flat/Piano.banktest").CopyFileTo(Native("Flat/Copy.banktest")));
    EXPECT_TRUE(Native("Tree").CopyTo(flat, true));
    EXPECT_EQ(test::ReadWholeFile(scratch_ / "Flat/Vendor/Strings/Strings.banktest"), "bank");

    FileReferenceContext context;
    context.makePathsRelative = true;
    context.referencePath = Native("Flat/p.vyrp");
    const Path stored = Path::PrepareForSave(Native("Flat/Copy.banktest"), context);
    EXPECT_EQ(Text(stored), "./Copy.banktest");
    EXPECT_EQ(Text(Path::ResolveRelativeTo(stored, flat)), Text(Native("Flat/Copy.banktest")));

    const Path temp = Path::CreateTempFilePath(".wav");
    EXPECT_TRUE(temp.GetAttributes().isFile);
    EXPECT_EQ(temp.GetParent(), Path::GetTempDirectory());
    temp.Delete(false);
}
} // namespace
} // namespace vyr
