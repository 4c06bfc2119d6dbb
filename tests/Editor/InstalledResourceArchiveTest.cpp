// The bundle as installed carries its resource archive, and the resource volume over it lists the archive's
// files: the editor's fonts and images, and every later resource that joins the resource folder.
#include "Vyr/FileSystem/NativeResourceManager.h"
#include "Vyr/FileSystem/ResourceFS.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
std::vector<std::string> InstalledArchiveListing(vyr::Volume& volume, const char* folder)
{
    std::vector<vyr::Path> entries;
    volume.List(vyr::Path(folder), entries);
    std::vector<std::string> names;
    for (const vyr::Path& entry : entries)
        names.push_back(entry.ToString().ToStdString());
    return names;
}

TEST(InstalledResourceArchive, TheResourceVolumeListsTheBundlesArchive)
{
    const juce::File archive = juce::File(VYR_PLUGIN_BUNDLE).getChildFile("Contents/Resources/resource.zip");
    ASSERT_TRUE(archive.existsAsFile()) << archive.getFullPathName();
    juce::ZipFile zip(archive);
    ASSERT_GT(zip.getNumEntries(), 0);

    vyr::NativeResourceManager manager;
    ASSERT_TRUE(manager.SetArchiveFile(archive));
    vyr::ResourceFS volume(manager);
    const std::vector<std::string> top = InstalledArchiveListing(volume, "");
    EXPECT_NE(std::find(top.begin(), top.end(), "$Resource/fonts"), top.end());
    const std::vector<std::string> fonts = InstalledArchiveListing(volume, "fonts");
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "$Resource/fonts/DejaVuSans.ttf"), fonts.end());

    // Every file of the archive is reachable through the volume under its own name.
    for (int index = 0; index < zip.getNumEntries(); ++index)
    {
        const juce::String name = zip.getEntry(index)->filename;
        if (name.endsWithChar('/'))
            continue;
        const vyr::PathAttributes attributes = volume.GetAttributes(vyr::Path(name.toRawUTF8()));
        EXPECT_TRUE(attributes.exists && attributes.isFile) << name;
        EXPECT_NE(volume.CreateInputStream(vyr::Path(name.toRawUTF8())), nullptr) << name;
    }
}
} // namespace
} // namespace tzr
