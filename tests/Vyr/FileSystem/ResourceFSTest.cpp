#include "Vyr/FileSystem/ResourceFS.h"
#include "Vyr/FileSystem/NativeResourceManager.h"

#include "Vyr/FileSystem/TestArchive.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
using test::Texts;
struct Flags
{
    bool exists, isDirectory, isFile, isWritable;
};

class ResourceFSTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        archive = folder.Child("resource.zip");
        ASSERT_TRUE(test::WriteTestArchive(archive, {
                                                        {"images/a.png", "A-bytes", 0},
                                                        {"fonts/", "", 0},
                                                        {"images/b.png", "B-bytes", 9},
                                                        {"fonts/sub/x.ttf", "font", 9},
                                                        {"empty/", "", 0},
                                                        {"top.txt", "top", 0},
                                                    }));
        ASSERT_TRUE(manager.SetArchiveFile(archive));
    }

    std::vector<std::string> List(ResourceFS& volume, const char* local)
    {
        std::vector<Path> entries;
        volume.List(Path(local), entries);
        return Texts(entries);
    }

    std::string Open(ResourceFS& volume, const char* local)
    {
        std::unique_ptr<InputStream> stream = volume.CreateInputStream(Path(local));
        return stream != nullptr ? test::ReadAll(*stream) : std::string("<null>");
    }

    test::TempFolder folder;
    juce::File archive;
    NativeResourceManager manager;
};
} // namespace

TEST_F(ResourceFSTest, IsTheReadOnlyVolumeNamedResource)
{
    ResourceFS volume(manager);
    EXPECT_EQ(volume.GetName(), "Resource");
    EXPECT_EQ(volume.GetDisplayName(), "Resource");
    EXPECT_EQ(test::Text(volume.GetBasePath()), "Resource");
    EXPECT_EQ(test::Text(volume.GetRootPath()), "$Resource");
    EXPECT_EQ(volume.GetKind(), Volume::KindResource);
    EXPECT_EQ(volume.GetMediaType(), Volume::MediaNone);
    EXPECT_TRUE(volume.IsReadable());
    EXPECT_FALSE(volume.IsWritable());
    EXPECT_TRUE(volume.IsValid());

    EXPECT_EQ(volume.CreateOutputStream(Path("images/new.png"), false), nullptr);
    EXPECT_EQ(volume.CreateOutputStream(Path("images/a.png"), true), nullptr);
    EXPECT_FALSE(volume.CreateDirectory(Path("new"), true));
    EXPECT_FALSE(volume.Delete(Path("images/a.png"), false));
    EXPECT_EQ(Open(volume, "images/a.png"), "A-bytes");
}

TEST_F(ResourceFSTest, ListsChildrenInArchiveOrder)
{
    ResourceFS volume(manager);
    const std::vector<std::string> images = {"$Resource/images/a.png", "$Resource/images/b.png"};
    EXPECT_EQ(List(volume, "images"), images);
    EXPECT_EQ(List(volume, "images/"), images);
    EXPECT_EQ(List(volume, "x/../images"),
              std::vector<std::string>({"$Resource/x/../images/a.png", "$Resource/x/../images/b.png"}));
    EXPECT_EQ(List(volume, ""), std::vector<std::string>({"$Resource/images", "$Resource/fonts",
                                                          "$Resource/empty", "$Resource/top.txt"}));
    EXPECT_EQ(List(volume, "fonts"), std::vector<std::string>({"$Resource/fonts/sub"}));
    EXPECT_TRUE(List(volume, "empty").empty());
    EXPECT_TRUE(List(volume, "images/a.png").empty());
    EXPECT_TRUE(List(volume, "missing").empty());
}

TEST_F(ResourceFSTest, AttributesComeFromTheNameTree)
{
    ResourceFS volume(manager);
    const struct
    {
        const char* local;
        Flags expected;
    } cases[] = {
        {"", {true, true, true, false}},
        {"images", {true, true, true, false}},
        {"images/", {true, true, true, false}},
        {"images/a.png", {true, false, true, false}},
        {"images/./a.png", {true, false, true, false}},
        {"x/../images/a.png", {true, false, true, false}},
        {"fonts", {true, true, true, false}},
        {"empty", {true, false, true, false}},
        {"images/c.png", {false, false, false, false}},
        {"Images/a.png", {false, false, false, false}},
        {"../images/a.png", {false, false, false, false}},
    };
    for (const auto& c : cases)
    {
        const PathAttributes got = volume.GetAttributes(Path(c.local));
        EXPECT_EQ(got.exists, c.expected.exists) << c.local;
        EXPECT_EQ(got.isDirectory, c.expected.isDirectory) << c.local;
        EXPECT_EQ(got.isFile, c.expected.isFile) << c.local;
        EXPECT_EQ(got.isWritable, c.expected.isWritable) << c.local;
    }
}

TEST_F(ResourceFSTest, OpensEntriesByTheirNormalisedName)
{
    ResourceFS volume(manager);
    const struct
    {
        const char* local;
        const char* expected;
    } cases[] = {
        {"images/a.png", "A-bytes"},      {"images/b.png", "B-bytes"}, {"images/./a.png", "A-bytes"},
        {"x/../images/a.png", "A-bytes"}, {"fonts/sub/x.ttf", "font"}, {"images", "<null>"},
        {"IMAGES/a.png", "<null>"},       {"images/A.png", "<null>"},  {"images/c.png", "<null>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Open(volume, c.local), c.expected) << c.local;
}

TEST_F(ResourceFSTest, WithoutAnArchiveOnlyTheTopFolderExists)
{
    NativeResourceManager empty;
    ResourceFS volume(empty);
    EXPECT_TRUE(volume.IsValid());
    EXPECT_TRUE(List(volume, "").empty());
    const PathAttributes top = volume.GetAttributes(Path(""));
    EXPECT_TRUE(top.exists);
    EXPECT_FALSE(top.isDirectory);
    EXPECT_FALSE(volume.GetAttributes(Path("images")).exists);
    EXPECT_EQ(Open(volume, "images/a.png"), "<null>");
}

TEST_F(ResourceFSTest, PathsReachTheMountedVolumeOnce)
{
    VFSHolder* registry = VFSHolder::GetInstance();
    if (std::shared_ptr<Volume> stale = registry->GetVolumeByName("Resource"))
        registry->Unmount(stale.get());
    ASSERT_TRUE(NativeResourceManager::GetInstance()->SetArchiveFile(archive));

    ASSERT_TRUE(registry->MountResourceVolume("com.example.tessorin", true, folder.GetPathText()));
    const std::shared_ptr<Volume> first = registry->GetVolumeByName("Resource");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(registry->MountResourceVolume("com.example.tessorin", true, folder.GetPathText()));
    EXPECT_EQ(registry->GetVolumeByName("Resource"), first);

    std::vector<Path> entries;
    Path("$Resource/images").List(entries);
    EXPECT_EQ(Texts(entries), std::vector<std::string>({"$Resource/images/a.png", "$Resource/images/b.png"}));
    std::unique_ptr<InputStream> stream = Path("$Resource/images/b.png").CreateInputStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(test::ReadAll(*stream), "B-bytes");
    EXPECT_TRUE(Path("$Resource/fonts").IsDirectory());
    EXPECT_EQ(Path("$Resource/images/new.png").CreateOutputStream(false), nullptr);

    registry->Unmount(first.get());
}
} // namespace vyr
