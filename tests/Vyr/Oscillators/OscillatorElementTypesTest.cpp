// The oscillators' parameter ids follow their registration order: documents and modulation routings store
// ids, so a registration moved or inserted in the middle would re-point them. Later oscillators extend it.
#include "Vyr/Oscillators/Additive.h"
#include "Vyr/Oscillators/BassDrumOscillator.h"
#include "Vyr/Oscillators/BowedStringOscillatorModal.h"
#include "Vyr/Oscillators/DrumOscillator.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/UnboundOscillatorParameters.h"
#include "Vyr/Oscillators/WaveTableOscillator.h"

#include <gtest/gtest.h>

namespace
{
using vyr::WaveTableOscillator;

TEST(OscillatorElementTypesTest, ParameterIdsFollowTheRegistrationOrder)
{
    vyr::RegisterOscillatorElementTypes();
    const vyr::ParameterId wavetable[] = {WaveTableOscillator::GetWavetablePathId(),
                                          WaveTableOscillator::GetStartPhaseId(),
                                          WaveTableOscillator::GetPhaseDistortionAmountId(),
                                          WaveTableOscillator::GetPhaseDistortionModeId(),
                                          WaveTableOscillator::GetSpreadId(),
                                          WaveTableOscillator::GetDetuneModeId(),
                                          WaveTableOscillator::GetWaveIndexId(),
                                          WaveTableOscillator::GetWaveIndexSpreadId(),
                                          WaveTableOscillator::GetStereoSpreadId(),
                                          WaveTableOscillator::GetStereoSpreadModeId(),
                                          WaveTableOscillator::GetNumOscsId(),
                                          WaveTableOscillator::GetFadeMipMapId(),
                                          WaveTableOscillator::GetFadeWaveIndexId(),
                                          WaveTableOscillator::GetStereoId(),
                                          WaveTableOscillator::GetPhaseSpreadId(),
                                          WaveTableOscillator::GetEnableFmId(),
                                          WaveTableOscillator::GetFmDepthId(),
                                          WaveTableOscillator::GetFmRatioId(),
                                          WaveTableOscillator::GetFmRatioFineId(),
                                          WaveTableOscillator::GetFmRatioModeId(),
                                          WaveTableOscillator::GetFmFreqId(),
                                          WaveTableOscillator::GetFmFixedFreqId(),
                                          WaveTableOscillator::GetFmFreqMultiplierId(),
                                          WaveTableOscillator::GetAliasingToleranceId()};
    // The wavetable registers after the oscillators before it.
    EXPECT_GT(wavetable[0], vyr::NoiseOscillator::GetStereoId());
    for (std::size_t k = 0; k + 1 < std::size(wavetable); ++k)
        EXPECT_EQ(wavetable[k + 1] - wavetable[k], 1u) << k;

    // Additive, right after the wavetable, in the order of its Parameter list.
    vyr::ParameterId expected = wavetable[std::size(wavetable) - 1] + 1;
    for (std::uint32_t p = 0; p < vyr::Additive::kParameterCount; ++p)
        EXPECT_EQ(vyr::Additive::GetParameterId(static_cast<vyr::Additive::Parameter>(p)), expected++) << p;
    // Drum.
    for (std::uint32_t p = 0; p < vyr::DrumOscillator::kParameterCount; ++p)
        EXPECT_EQ(vyr::DrumOscillator::GetParameterId(static_cast<vyr::DrumOscillator::Parameter>(p)), expected++)
            << p;
    // 8o8 Bass Drum.
    for (std::uint32_t p = 0; p < vyr::BassDrumOscillator::kParameterCount; ++p)
        EXPECT_EQ(vyr::BassDrumOscillator::GetParameterId(static_cast<vyr::BassDrumOscillator::Parameter>(p)),
                  expected++)
            << p;
    // Bowed String.
    for (std::uint32_t p = 0; p < vyr::BowedStringOscillatorModal::kParameterCount; ++p)
        EXPECT_EQ(vyr::BowedStringOscillatorModal::GetParameterId(
                      static_cast<vyr::BowedStringOscillatorModal::Parameter>(p)),
                  expected++)
            << p;
    // Then the two sets no element binds.
    for (const vyr::ParameterId id : vyr::GetThreeOperatorFmParameterIds())
        EXPECT_EQ(id, expected++);
    for (const vyr::ParameterId id : vyr::GetSoundPathParameterIds())
        EXPECT_EQ(id, expected++);
}
} // namespace
