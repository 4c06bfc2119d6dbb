// The wavetable oscillator through the oscillator kit, made by the element factory and playing the default
// table from the resource folder.
#include "support/OscillatorKit/OscillatorKit.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Oscillators/WaveTableOscillator.h"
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
TEST(WaveTableOscillatorKit, FmCarriesOnAcrossBlocksWhateverTheirLength)
{
    // The sine modulator continues from one block to the next and is seeded again every so many blocks:
    // several seeds fall inside the note at every block length, and the output still matches.
    ResourceVolume resource;
    vyr::test::oscillators::OscillatorKitOptions options;
    options.length = 40000;
    options.prepare = [](vyr::Oscillator& oscillator)
    {
        using vyr::WaveTableOscillator;
        oscillator.SetParameter(WaveTableOscillator::GetEnableFmId(), true);
        oscillator.SetParameter(WaveTableOscillator::GetFmDepthId(), 1.0f);
        oscillator.SetParameter(WaveTableOscillator::GetFmRatioId(), 7.0f);
    };
    vyr::test::oscillators::CheckOscillatorBlockSizes("WaveTableOscillator", options);
}
} // namespace
