// The wavetable oscillator through the oscillator kit, made by the element factory and playing the default
// table from the resource folder.
#include "support/OscillatorKit/OscillatorKit.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <gtest/gtest.h>

namespace
{
/** The repository's resource folder as the "Resource" volume. */
class ResourceVolume
{
  public:
    ResourceVolume() { vyr::InstallVolumeSampleReaders(); }

  private:
    vyr::test::ScopedMount mount{std::make_shared<vyr::NativeFS>(
        "Resource", vyr::Path(vyr::String(VYR_TEST_DATA_DIR "/../../resource")),
        vyr::Volume::MediaFixedDisk)};
};

TEST(WaveTableOscillatorKit, DefaultTablePassesTheKit)
{
    ResourceVolume resource;
    vyr::test::oscillators::RunOscillatorKit("WaveTableOscillator");
}
} // namespace
