// The product's sound-bank creators are asked in a fixed order: version-1 containers, version-2
// containers, legacy banks.
#include "Tessorin/VolumeCreators.h"

#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/FileSystem/fs1/VyrFS.h"
#include "Vyr/Import/Vyr1Volume.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
TEST(TessorinVolumeCreators, VersionOneThenVersionTwoThenLegacyBanks)
{
    vyr::VFSHolder registry;
    RegisterVolumeCreators(registry);
    const std::vector<const vyr::VolumeCreator*> creators = registry.GetVolumeCreators();
    ASSERT_EQ(3u, creators.size());
    EXPECT_NE(nullptr, dynamic_cast<const vyr::VyrFSVolumeCreator*>(creators[0]));
    EXPECT_NE(nullptr, dynamic_cast<const vyr::VyrFS2VolumeCreator*>(creators[1]));
    EXPECT_NE(nullptr, dynamic_cast<const vyr::Vyr1VolumeCreator*>(creators[2]));
}
} // namespace
} // namespace tzr
