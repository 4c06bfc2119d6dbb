// The oscillators' parameter ids follow their registration order: documents and modulation routings store
// ids, so a registration moved or inserted in the middle would re-point them. Later oscillators extend it.
#include "Vyr/Oscillators/Additive.h"
#include "Vyr/Oscillators/BassDrumOscillator.h"
#include "Vyr/Oscillators/BowedStringOscillatorModal.h"
#include "Vyr/Oscillators/DrumOscillator.h"
#include "Vyr/Oscillators/Grain/GrainParameterSets.h"
#include "Vyr/Oscillators/Grain/GranularOscillator.h"
#include "Vyr/Oscillators/Grain/MultiGrainOscillator.h"
#include "Vyr/Oscillators/HarmonicResonatorsOscillator.h"
#include "Vyr/Oscillators/HyperSaw.h"
#include "Vyr/Oscillators/MinBlepGeneratorStack.h"
#include "Vyr/Oscillators/PdOscillator.h"
#include "Vyr/Oscillators/BuchlaOscillator.h"
#include "Vyr/Oscillators/NewGranularOscillator.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/Organ.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/PSOLAOscillator.h"
#include "Vyr/Oscillators/PluckOscillator.h"
#include "Vyr/Oscillators/SynthesisParameterSets.h"
#include "Vyr/Oscillators/TextureOscillator.h"
#include "Vyr/Oscillators/UnboundOscillatorParameters.h"
#include "Vyr/Oscillators/VosimOscillator.h"
#include "Vyr/Oscillators/WaveTableOscillator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::WaveTableOscillator;

/** Some oscillators register their own descriptions when first made, and any test may make one first: the
    program registers every oscillator type, in the product's order, before its first test. */
class OscillatorRegistrationEnvironment : public ::testing::Environment
{
  public:
    // Googletest calls this when the run starts, before the first test of any file in the program.
    // The tests below call the same function again, so registration runs several times within one
    // process.
    void SetUp() override { vyr::RegisterOscillatorElementTypes(); }
};
// Initializing this namespace-scope variable is what adds the environment, ahead of RUN_ALL_TESTS.
// Googletest takes ownership of the object and deletes it itself, so nothing here may delete it.
// The pointer is never read, hence the maybe_unused.
[[maybe_unused]] ::testing::Environment* const kRegistration =
    ::testing::AddGlobalTestEnvironment(new OscillatorRegistrationEnvironment);

// The tests here cover one long run of ids, though not in the run's order. This one checks the
// wavetable block, then jumps to what follows Texture. The next two fill the stretch between them,
// from the wavetable's last id to Texture's peakQ, and the last two carry on from the sound-path
// set. An oscillator registered after all of these extends the last chain.
TEST(OscillatorElementTypesTest, ParameterIdsFollowTheRegistrationOrder)
{
    // Each test registers before it reads its first id. An oscillator that registers itself on
    // first use would otherwise get its place from the order of the test's own getters.
    vyr::RegisterOscillatorElementTypes();
    // The 24 ids stand in the order they must be registered in. Their absolute values are left
    // open: the block only has to be gapless and to start somewhere above the noise oscillator's
    // stereo id, so other ids may lie between the two.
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
    // 24 entries give 23 comparisons. An id inserted inside the block shows up as a difference of
    // 2 at one k, while the pairs after it still pass, so the printed index points at the lower
    // neighbour of the gap.
    for (std::size_t k = 0; k + 1 < std::size(wavetable); ++k)
        EXPECT_EQ(wavetable[k + 1] - wavetable[k], 1u) << k;

    // Additive, right after the Texture oscillator, in the order of its Parameter list.
    vyr::ParameterId expected = vyr::TextureOscillator::GetParameterIds().peakQ + 1;
    // The cast relies on the enumerators running from 0 to kParameterCount - 1 without holes. From
    // here to the end of the test, expected goes up by one per check and is never set anew, so one
    // extra id makes every later check fail by one too: the first failure reported is the place to
    // look.
    for (std::uint32_t p = 0; p < vyr::Additive::kParameterCount; ++p)
        EXPECT_EQ(vyr::Additive::GetParameterId(static_cast<vyr::Additive::Parameter>(p)), expected++) << p;
    // Drum.
    for (std::uint32_t p = 0; p < vyr::DrumOscillator::kParameterCount; ++p)
        EXPECT_EQ(vyr::DrumOscillator::GetParameterId(static_cast<vyr::DrumOscillator::Parameter>(p)),
                  expected++)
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
    // The last id of this set is where the granular chain further down starts, which ties the two
    // tests together.
    for (const vyr::ParameterId id : vyr::GetSoundPathParameterIds())
        EXPECT_EQ(id, expected++);
}

/** Each id one above the one before. */
void ExpectConsecutive(const std::vector<vyr::ParameterId>& chain)
{
    // Writing k + 1 < size() instead of k < size() - 1 keeps an empty chain harmless, since the
    // unsigned subtraction would wrap to a huge bound. A chain of one id passes without a
    // comparison. A repeated id gives a difference of 0 and fails like a gap does.
    for (std::size_t k = 0; k + 1 < chain.size(); ++k)
        EXPECT_EQ(chain[k + 1] - chain[k], 1u) << k;
}

// The chain starts with the wavetable's last id and grows by 32 pluck ids, 18 drawbar ids, 3
// percussion ids, 11 Vosim ids, 8 vocal ids and 4 pulse ids, 77 entries in all. The pulse offset
// therefore has to lie exactly 76 above the aliasing tolerance.
TEST(OscillatorElementTypesTest, PhysicalVoicesAndTheSetsFollowTheWavetable)
{
    vyr::RegisterOscillatorElementTypes();
    std::vector<vyr::ParameterId> chain{WaveTableOscillator::GetAliasingToleranceId()};
    const std::vector<vyr::ParameterId> pluck = vyr::PluckOscillator::GetParameterIdsInOrder();
    // The pluck ids come as a list from the oscillator itself, so a parameter missing from both
    // its registration and its list would still leave a gapless chain. The fixed count catches
    // that, and ASSERT stops the test before a chain of the wrong length is compared.
    ASSERT_EQ(pluck.size(), 32u);
    chain.insert(chain.end(), pluck.begin(), pluck.end());
    // Gain and pan alternate per drawbar rather than forming two blocks of nine. With the 33
    // entries already in the chain, drawbar 0 has its gain at index 33 and its pan at 34, drawbar
    // 8 at 49 and 50, and percussion follows at 51.
    for (std::size_t i = 0; i < 9; ++i)
    {
        chain.push_back(vyr::Organ::GetDrawbarGainId(i));
        chain.push_back(vyr::Organ::GetDrawbarPanId(i));
    }
    chain.insert(chain.end(), {vyr::Organ::GetPercussionId(), vyr::Organ::GetFastPercussionId(),
                               vyr::Organ::GetPercussionHarmonicId()});
    using vyr::VosimOscillator;
    chain.insert(chain.end(), {VosimOscillator::GetFormantId(), VosimOscillator::GetResonanceId(),
                               VosimOscillator::GetPulseWidthId(), VosimOscillator::GetModRateId(),
                               VosimOscillator::GetModDepthId(), VosimOscillator::GetModTypeId(),
                               VosimOscillator::GetPhonemId(), VosimOscillator::GetMorphTimeId(),
                               VosimOscillator::GetFormantShiftId(), VosimOscillator::GetNumFormantsId(),
                               VosimOscillator::GetModeId()});
    const vyr::VocalSynthesisParameterIds& vocal = vyr::GetVocalSynthesisParameterIds();
    // The vocal set has a phonem id of its own, apart from the Vosim oscillator's: both are in
    // this chain, and one shared id would break the step of one.
    chain.insert(chain.end(), {vocal.breathiness, vocal.voicing, vocal.openness, vocal.growl, vocal.asymmetry,
                               vocal.vibratoRate, vocal.vibratoDepth, vocal.phonem});
    const vyr::PulseShapeParameterIds& pulse = vyr::GetPulseShapeParameterIds();
    chain.insert(chain.end(), {pulse.pulseWidth, pulse.dutyCycle, pulse.skew, pulse.offset});
    ExpectConsecutive(chain);
}

// Counted from the pulse offset, the 32 grain ids take +1 to +32, the pitch-synchronous set +33 to
// +59 and Texture's 24 ids +60 to +83. Each block is checked inside and then joined to the one
// before it by a separate comparison.
TEST(OscillatorElementTypesTest, GrainsThePitchSynchronousSetAndTextureFollowTheSynthesisSets)
{
    vyr::RegisterOscillatorElementTypes();
    const vyr::NewGranularOscillator::ParameterIds& g = vyr::NewGranularOscillator::GetParameterIds();
    const vyr::ParameterId grains[] = {g.formantShift,
                                       g.schedulingMode,
                                       g.pitchCompMode,
                                       g.durationVariation,
                                       g.period,
                                       g.autoPeriod,
                                       g.skipFirstGap,
                                       g.randomPan,
                                       g.grainSize,
                                       g.position,
                                       g.linkLoopStart,
                                       g.loopSize,
                                       g.loopStart,
                                       g.density,
                                       g.direction,
                                       g.speed,
                                       g.reverse,
                                       g.skip,
                                       g.jitter,
                                       g.panSpread,
                                       g.positionVariation,
                                       g.pitchVariation,
                                       g.numVoices,
                                       g.positionSpread,
                                       g.timeSpread,
                                       g.detune,
                                       g.envelopeSymmetry,
                                       g.envelopeWidth,
                                       g.envelopePeakiness,
                                       g.bandWidth,
                                       g.bandCenter,
                                       g.bandLimitGrains};
    // This joins the block to the end of the previous test's chain. The loop below compares
    // neighbours within the array only, so it would not notice a registration slipped in ahead of
    // formantShift.
    EXPECT_EQ(grains[0], vyr::GetPulseShapeParameterIds().offset + 1);
    for (std::size_t k = 0; k + 1 < std::size(grains); ++k)
        EXPECT_EQ(grains[k + 1] - grains[k], 1u) << k;
    EXPECT_EQ(vyr::PSOLAOscillator::GetFirstId(), g.bandLimitGrains + 1);
    // A distance of 26 between first and last means a span of 27 ids. Only the two ends are
    // compared, so a reordering inside the span does not show here.
    EXPECT_EQ(vyr::PSOLAOscillator::GetLastId() - vyr::PSOLAOscillator::GetFirstId(), 26u);

    const vyr::TextureOscillator::ParameterIds& t = vyr::TextureOscillator::GetParameterIds();
    const vyr::ParameterId texture[] = {
        t.samplePath, t.samplePath2, t.width,     t.pitch1,        t.pitch2,        t.gain1,
        t.gain2,      t.pan1,        t.pan2,      t.mix,           t.sampleStart,   t.randomStartDepth,
        t.legato,     t.lowpass,     t.highpass,  t.playbackMode1, t.playbackMode2, t.bpOnOff,
        t.bandpass,   t.bandwidth,   t.peakOnOff, t.peakFreq,      t.peakGain,      t.peakQ};
    // The last entry of this array, peakQ, is the id the first test counts on from when it checks
    // Additive.
    EXPECT_EQ(texture[0], vyr::PSOLAOscillator::GetLastId() + 1);
    for (std::size_t k = 0; k + 1 < std::size(texture); ++k)
        EXPECT_EQ(texture[k + 1] - texture[k], 1u) << k;
}
// ---- The granular oscillators and their two sets, after the sound-path set ----

TEST(OscillatorElementTypesTest, GranularOscillatorsAndTheirSetsFollowTheSoundPathSet)
{
    vyr::RegisterOscillatorElementTypes();
    // back() needs a set that is not empty. Starting with the last id of the previous set puts the
    // joint itself under the same neighbour check as the rest of the chain.
    std::vector<vyr::ParameterId> chain{vyr::GetSoundPathParameterIds().back()};
    const vyr::GranularOscillator::ParameterIds& g = vyr::GranularOscillator::GetParameterIds();
    chain.insert(chain.end(), {g.direction, g.speed, g.grainSize, g.grainSymmetry, g.grainFade, g.density, g.jitter,
                               g.position, g.positionVariation, g.pitchVariation, g.loopMode, g.pitchCompMode,
                               g.window});
    const vyr::MultiGrainOscillator::ParameterIds& m = vyr::MultiGrainOscillator::GetParameterIds();
    // These 19 ids share many names with the 13 of the granular oscillator above, yet they are
    // separate registrations in a different order: position comes third here and eighth there. The
    // lists can't be swapped or shared.
    chain.insert(chain.end(), {m.direction, m.speed, m.position, m.grainSize, m.grainSymmetry, m.grainFade,
                               m.positionVariation, m.numVoices, m.positionSpread, m.density, m.jitter,
                               m.durationVariation, m.detune, m.window, m.loopMode, m.reverse, m.timeSpread,
                               m.pitchVariation, m.pitchCompMode});
    // The two sets are taken in the order they hold themselves, and no count is asserted for them.
    // The check covers their being gapless and following each other directly.
    const auto& spectral = vyr::GetSpectralOscillatorParameterIds();
    chain.insert(chain.end(), spectral.begin(), spectral.end());
    const auto& voice = vyr::GetGrainVoiceParameterIds();
    chain.insert(chain.end(), voice.begin(), voice.end());
    ExpectConsecutive(chain);
}

// ---- Resonator and stacked oscillators (appended after the granular oscillators' sets) ----

TEST(OscillatorElementTypesTest, ResonatorAndStackedOscillatorsFollowTheGranularOscillatorsSets)
{
    vyr::RegisterOscillatorElementTypes();
    using vyr::HarmonicResonatorsOscillator;
    const HarmonicResonatorsOscillator::ParameterIds& h = HarmonicResonatorsOscillator::GetParameterIds();
    // The grain voice set's last id leads the chain as its link to the previous test. It counts as
    // an entry in the sizes asserted below.
    std::vector<vyr::ParameterId> chain{vyr::GetGrainVoiceParameterIds().back(),
                                        h.samplePath,
                                        h.samplePath2,
                                        h.textureKeyFollow,
                                        h.transientKeyFollow,
                                        h.width,
                                        h.pitchTexture,
                                        h.pitchTransient,
                                        h.gainTexture,
                                        h.gainTransient,
                                        h.gainNoise,
                                        h.mix,
                                        h.sampleStart,
                                        h.randomStartDepth};
    // Each band contributes its five fields together, so the ids run band by band and not field by
    // field.
    for (const auto& band : h.bands)
        chain.insert(chain.end(), {band[HarmonicResonatorsOscillator::BandCoarse],
                                   band[HarmonicResonatorsOscillator::BandFine],
                                   band[HarmonicResonatorsOscillator::BandGain],
                                   band[HarmonicResonatorsOscillator::BandCoupling],
                                   band[HarmonicResonatorsOscillator::BandEnable]});
    chain.insert(chain.end(), {h.textureOnOff, h.transientOnOff, h.noiseOnOff, h.tone, h.decay, h.decayScaling,
                               h.modDepth, h.couplingMode, h.tilt, h.tiltFreq, h.noiseDensity, h.noiseCutoff,
                               h.attackTime, h.holdTime, h.decayTime});
    // One linking id, 13 ids ahead of the bands, 5 per band and 15 after them make 59 only with
    // six bands: 1 + 13 + 30 + 15. A change in the number of bands stops the test here, before it
    // can pass as a longer but still gapless chain.
    ASSERT_EQ(chain.size(), 59u);
    const vyr::HyperSaw::ParameterIds& saw = vyr::HyperSaw::GetParameterIds();
    chain.insert(chain.end(), {saw.numOscs, saw.stackMode, saw.detuneKeyTrack, saw.phaseSpread, saw.detune,
                               saw.panSpread, saw.detuneCurve, saw.modDepth, saw.modSpeed, saw.blend, saw.oscMode});
    // The stack's 104, generator by generator.
    for (std::size_t g = 0; g < vyr::MinBlepGeneratorStack::kGenerators; ++g)
        for (std::uint16_t f = 0; f < vyr::MinBlepGeneratorStack::kFieldCount; ++f)
            chain.push_back(vyr::MinBlepGeneratorStack::GetParameterIdOf(g, static_cast<vyr::MinBlepGeneratorStack::Field>(f)));
    // The 104 is the product of kGenerators and kFieldCount, written as a number on purpose for
    // the check: if either constant changed, the loops above would follow it silently. The chain
    // holds 174 entries at this point.
    ASSERT_EQ(chain.size(), 59u + 11u + 104u);
    const vyr::PdOscillator::ParameterIds& pd = vyr::PdOscillator::GetParameterIds();
    chain.insert(chain.end(), {pd.symmetry, pd.shape, pd.swing, pd.inflexion, pd.depth, pd.random, pd.oversampling,
                               pd.fuzz, pd.scale});
    const vyr::BuchlaOscillator::ParameterIds& complex = vyr::BuchlaOscillator::GetParameterIds();
    chain.insert(chain.end(), {complex.symmetry, complex.timbre, complex.order, complex.sineType});
    // With 9 more ids from the phase-distortion block and 4 from the last one, 187 entries are
    // compared in 186 steps.
    ExpectConsecutive(chain);
}

// ---- end of the resonator and stacked oscillators ----
} // namespace
