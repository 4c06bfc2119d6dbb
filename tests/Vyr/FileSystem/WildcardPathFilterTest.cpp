// The browsers' wildcard filter (patterns from a ';' list, case ignored, folders by their flag only) and the
// root paths under which volumes address their files.
#include "Vyr/FileSystem/WildcardPathFilter.h"

#include "VolumeTestSupport.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vyr::Path;
using vyr::Volume;
using vyr::WildcardPathFilter;

TEST(WildcardPathFilter, MatchesThePatternsIgnoringCaseAndLetsFoldersPassByTheirFlag)
{
    vyr::test::TempFolder folder;
    vyr::test::ScopedMount disk(std::make_shared<vyr::NativeFS>(folder.GetFile().getFileName().toRawUTF8(),
                                                                Path(folder.GetPathText().c_str()),
                                                                Volume::MediaFixedDisk));
    for (const char* name : {"Loop.Wav", "beat.AIF", "loop.flac", "Loop.wav.txt"})
        folder.WriteFile(name, "x");
    folder.Child("Drums").createDirectory();
    const auto at = [&](const char* name) { return Path((folder.GetPathText() + "/" + name).c_str()); };

    const WildcardPathFilter filter(vyr::String("*.WAV;;*.aif"), true, true, false);
    EXPECT_EQ(filter.GetPatterns(), (std::vector<vyr::String>{vyr::String("*.wav"), vyr::String("*.aif")}));
    EXPECT_TRUE(filter.Accepts(at("Loop.Wav")));
    EXPECT_TRUE(filter.Accepts(at("beat.AIF")));
    EXPECT_FALSE(filter.Accepts(at("loop.flac")));
    EXPECT_FALSE(filter.Accepts(at("Loop.wav.txt")));
    EXPECT_FALSE(filter.Accepts(at("missing.wav")));
    EXPECT_TRUE(filter.Accepts(at("Drums")));

    const WildcardPathFilter none(vyr::String(), true, true, false);
    EXPECT_TRUE(none.GetPatterns().empty());
    EXPECT_FALSE(none.Accepts(at("Loop.Wav")));
    EXPECT_TRUE(none.Accepts(at("Drums")));
    const WildcardPathFilter noFolders(vyr::String("*"), true, false, false);
    EXPECT_FALSE(noFolders.Accepts(at("Drums"))) << "folders never meet the patterns, yet the flag holds";
    EXPECT_TRUE(noFolders.Accepts(at("loop.flac")));
    EXPECT_TRUE(WildcardPathFilter(vyr::String("b?at.*"), true, true, false).Accepts(at("beat.AIF")));
}

TEST(VolumeRootPath, NativeVolumesAreAddressedByTheirFolderAndTheOthersByTheirName)
{
    vyr::test::FakeVolume root("/", Volume::KindNative, "/");
    vyr::test::FakeVolume disk("Samples", Volume::KindNative, "/Volumes/Samples");
    vyr::test::FakeVolume container("Strings.vyf", Volume::KindContainer, "/banks/Strings.vyf");
    vyr::test::FakeVolume favourite("Desktop", Volume::KindFavorite, "/home/u/Desktop");
    EXPECT_EQ(root.GetRootPath().ToString(), "/");
    EXPECT_EQ(disk.GetRootPath().ToString(), "/Volumes/Samples");
    EXPECT_EQ(container.GetRootPath().ToString(), "$Strings.vyf");
    EXPECT_EQ(favourite.GetRootPath().ToString(), "$Desktop");
    EXPECT_FALSE(container.IsFavorite()) << "the saved-place flag starts clear";
    container.SetFavorite(true);
    EXPECT_TRUE(container.IsFavorite());
}
