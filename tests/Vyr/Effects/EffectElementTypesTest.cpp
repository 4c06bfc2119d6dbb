// The library's registration: the factory makes every effect by its names, old ones included, and the
// parameter ids follow the fixed registration order.
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/AnalogFilters/ARP4023.h"
#include "Vyr/Effects/AnalogFilters/HighpassFilterRLProcessor.h"
#include "Vyr/Effects/AnalogFilters/LowpassGateParameterSet.h"
#include "Vyr/Effects/AnalogFilters/MS20.h"
#include "Vyr/Effects/AnalogFilters/MS20Dual.h"
#include "Vyr/Effects/AnalogFilters/SKF.h"
#include "Vyr/Effects/AnalogFilters/ToneStack.h"
#include "Vyr/Effects/AnalogFilters/MoogLadder.h"
#include "Vyr/Effects/AnalogFilters/XpanderFilter.h"
#include "Vyr/Effects/Analysis/DynamicAnalyzer.h"
#include "Vyr/Effects/Analysis/Oscilloscope.h"
#include "Vyr/Effects/Analysis/PhaseMeter.h"
#include "Vyr/Effects/Analysis/SpectrogramAnalyzer.h"
#include "Vyr/Effects/Analysis/SpectrumAnalyzer.h"
#include "Vyr/Effects/Analysis/Tuner.h"
#include "Vyr/Effects/Cabinet/DurAdududa.h"
#include "Vyr/Effects/Colour/BitCrusher.h"
#include "Vyr/Effects/Colour/ColourParameterSets.h"
#include "Vyr/Effects/Colour/FormantCrusher.h"
#include "Vyr/Effects/Colour/Granulizer.h"
#include "Vyr/Effects/Colour/Redux.h"
#include "Vyr/Effects/Colour/Redux2.h"
#include "Vyr/Effects/Colour/Widener.h"
#include "Vyr/Effects/CompGate.h"
#include "Vyr/Effects/Delays/BeatRepeat.h"
#include "Vyr/Effects/Delays/Bidelq.h"
#include "Vyr/Effects/Delays/DiffuseDelay.h"
#include "Vyr/Effects/Delays/DiffuseDelayNested.h"
#include "Vyr/Effects/Delays/DualDelay.h"
#include "Vyr/Effects/Delays/FatDelay.h"
#include "Vyr/Effects/Delays/FeedbackMachine.h"
#include "Vyr/Effects/Delays/FxDelay.h"
#include "Vyr/Effects/Delays/PingPongDelay.h"
#include "Vyr/Effects/Delays/StereoDelay.h"
#include "Vyr/Effects/Delays/TapeEcho.h"
#include "Vyr/Effects/Delays/TapeMachineParameters.h"
#include "Vyr/Effects/Distortion/BigMuffTone.h"
#include "Vyr/Effects/Distortion/DiodeClipper.h"
#include "Vyr/Effects/Distortion/DoubleDrive.h"
#include "Vyr/Effects/Distortion/Exciter.h"
#include "Vyr/Effects/Distortion/GarageFuzz.h"
#include "Vyr/Effects/Distortion/JCMAmp.h"
#include "Vyr/Effects/Distortion/ShaperParameters.h"
#include "Vyr/Effects/Distortion/SmoothOverdrive.h"
#include "Vyr/Effects/Distortion/StraightFuzz.h"
#include "Vyr/Effects/Distortion/TSDrive.h"
#include "Vyr/Effects/Distortion/VyrDrive.h"
#include "Vyr/Effects/Distortion/WaveShaper.h"
#include "Vyr/Effects/Distortion/WavefolderParameters.h"
#include "Vyr/Effects/Drive.h"
#include "Vyr/Effects/Dynamics/BrickwallLimiter.h"
#include "Vyr/Effects/Dynamics/CompExp.h"
#include "Vyr/Effects/Dynamics/Ducker.h"
#include "Vyr/Effects/Dynamics/FeedbackCompressor.h"
#include "Vyr/Effects/Dynamics/LA2ACompProcessor.h"
#include "Vyr/Effects/Dynamics/Limiter.h"
#include "Vyr/Effects/Dynamics/Maximizer.h"
#include "Vyr/Effects/Dynamics/ParameterSets.h"
#include "Vyr/Effects/Dynamics/Swell.h"
#include "Vyr/Effects/Dynamics/Velmar.h"
#include "Vyr/Effects/EQ/DigitalEq.h"
#include "Vyr/Effects/EQ/HardwareEqParameters.h"
#include "Vyr/Effects/EQ/ParametricEQ.h"
#include "Vyr/Effects/EQ/ThreeBandEq.h"
#include "Vyr/Effects/EQ/ThreeBandShelves.h"
#include "Vyr/Effects/EQ/TiltFilter.h"
#include "Vyr/Effects/EffectRack.h"
#include "Vyr/Effects/Filters/BiquadFilter.h"
#include "Vyr/Effects/Filters/CombFilter.h"
#include "Vyr/Effects/Filters/Retro.h"
#include "Vyr/Effects/Filters/Rez.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/OnePole.h"
#include "Vyr/Effects/Filters/SVF.h"
#include "Vyr/Effects/Modulation/Chorus.h"
#include "Vyr/Effects/Modulation/ChorusFlanger.h"
#include "Vyr/Effects/Modulation/Ensemble.h"
#include "Vyr/Effects/Modulation/Flanger.h"
#include "Vyr/Effects/Modulation/TapeModulationParameters.h"
#include "Vyr/Effects/Modulation/WhiteChorus.h"
#include "Vyr/Effects/Multiband/CrossOverFilter.h"
#include "Vyr/Effects/Multiband/DummyGain.h"
#include "Vyr/Effects/Multiband/MultiBandComp.h"
#include "Vyr/Effects/Multiband/ThreeBandLimiter.h"
#include "Vyr/Effects/Multiband/VYRMastering.h"
#include "Vyr/Effects/Phasers/CrossPhaser.h"
#include "Vyr/Effects/Phasers/Dispersor.h"
#include "Vyr/Effects/Phasers/Phaser.h"
#include "Vyr/Effects/Phasers/Phasor.h"
#include "Vyr/Effects/Pitch/FreqShifter.h"
#include "Vyr/Effects/Colour/Vinyl.h"
#include "Vyr/Effects/Delays/TrackDelay.h"
#include "Vyr/Effects/Delays/Zedo.h"
#include "Vyr/Effects/Filters/BrickwallFilter.h"
#include "Vyr/Effects/Filters/DigitalFilter.h"
#include "Vyr/Effects/Filters/FxFilter.h"
#include "Vyr/Effects/Filters/HarmonicResonators.h"
#include "Vyr/Effects/Filters/UnboundFilterParameters.h"
#include "Vyr/Effects/Filters/VyrFilter.h"
#include "Vyr/Effects/Filters/TalkBox.h"
#include "Vyr/Effects/Filters/VowelFilter.h"
#include "Vyr/Effects/Filters/Vowels.h"
#include "Vyr/Effects/Pitch/Harmonizer.h"
#include "Vyr/Effects/Spatial/Doppler.h"
#include "Vyr/Effects/Spatial/OneWayRotarySpeaker.h"
#include "Vyr/Effects/Spatial/Rotary.h"
#include "Vyr/Effects/Spatial/Rotary2.h"
#include "Vyr/Effects/Spatial/TwoWayRotarySpeaker.h"
#include "Vyr/Effects/Pitch/PVShifterFX.h"
#include "Vyr/Effects/Pitch/PitchShifterFX.h"
#include "Vyr/Effects/Pitch/Robotizer.h"
#include "Vyr/Effects/Pitch/Shifter.h"
#include "Vyr/Effects/Phasers/PhasorFilter.h"
#include "Vyr/Effects/Reverbs/ClassicReverb.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/Diffusion.h"
#include "Vyr/Effects/Reverbs/Smear.h"
#include "Vyr/Effects/Reverbs/Vadav.h"
#include "Vyr/Effects/Reverbs/Lumenverb.h"
#include "Vyr/Effects/Reverbs/ReverbParameterSets.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Effects/SimpleDelay.h"
#include "Vyr/Effects/Tremolo.h"
#include "Vyr/Effects/TwoBandEq.h"
#include "Vyr/Effects/Utility/Autopan.h"
#include "Vyr/Effects/Utility/Gain.h"
#include "Vyr/Effects/Utility/GainMatrix.h"
#include "Vyr/Effects/Utility/RingModulator.h"
#include "Vyr/Effects/Wah/AutoWah.h"
#include "Vyr/Effects/Wah/CryBaby.h"
#include "Vyr/Engine/Elements/ElementFactory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <vector>

namespace
{
// Asks the factory for elements by name and compares the type name each one reports, so an old
// name passes only if it makes the current type. The tests here call the registration themselves
// before touching the factory or an id, which lets them run alone or in any order.
TEST(EffectElementTypesTest, TheFactoryMakesEveryEffect)
{
    // The factory and the parameter registry are reached through Instance() and shared by the
    // whole process, so this call may find the types already registered by another test. A repeat
    // must leave the existing entries and ids as they are, or the order checks below would depend
    // on which test ran first.
    vyr::RegisterEffectElementTypes();
    const vyr::ElementFactory& factory = vyr::ElementFactory::Instance();
    // The name handed to the factory and the type name the made element must report. The two
    // differ where the request is an alias, as with FilteredDelay, which makes a SimpleDelay.
    struct Case
    {
        const char* requested;
        const char* type;
    };
    // Several requests may lead to one type: AnalogDrive and MildDrive both make a Drive, and the
    // three names ending in BiQuad make a BiquadFilter. The table compares types alone; a setting
    // that comes with an alias needs a check of its own, like the one for MildDrive further down.
    const Case cases[] = {
        {"EffectRack", "EffectRack"},   {"Compressor", "Compressor"},     {"Gate", "Gate"},
        {"SimpleDelay", "SimpleDelay"}, {"FilteredDelay", "SimpleDelay"}, {"Drive", "Drive"},
        {"AnalogDrive", "Drive"},       {"MildDrive", "Drive"},           {"TwoBandEq", "TwoBandEq"},
        {"Tremolo", "Tremolo"},         {"BiquadFilter", "BiquadFilter"}, {"HPFBiQuad", "BiquadFilter"},
        {"LPFBiQuad", "BiquadFilter"},  {"BandBiQuad", "BiquadFilter"},   {"MoogLadder", "MoogLadder"}};
    for (const Case& c : cases)
    {
        std::shared_ptr<vyr::Element> made = factory.Create(vyr::String(c.requested));
        // An assertion and not an expectation, because the next line dereferences the element. An
        // unknown name ends the test here with the name in the message instead of crashing it.
        ASSERT_NE(made, nullptr) << c.requested;
        EXPECT_EQ(made->GetTypeName().Get(), vyr::String(c.type)) << c.requested;
    }
    // These names are not aliases, so one string serves both as the request and as the expected
    // answer. The element is a temporary that lives until the comparison is done.
    for (const char* dynamic : {"CompExp", "FeedbackCompressor"})
        EXPECT_EQ(factory.Create(vyr::String(dynamic))->GetTypeName().Get(), vyr::String(dynamic));
    for (const char* equaliser : {"ThreeBandEq", "ThreeBandShelves", "Tilt", "DigitalEq", "ParametricEQ"})
        EXPECT_EQ(factory.Create(vyr::String(equaliser))->GetTypeName().Get(), vyr::String(equaliser));
    // Two old names of the eight-band equaliser. The made element reports the current name, so
    // anything that writes the reported type name moves on from the old one.
    for (const char* older : {"EQ", "Parametric"})
        EXPECT_EQ(factory.Create(vyr::String(older))->GetTypeName().Get(), vyr::String("ParametricEQ"))
            << older;
    // Registering parameters and entering a type in the factory are separate steps: both types
    // have ids in the dynamics list of the order test, yet the factory answers their names with
    // null. Giving either one a factory entry means moving its name out of this loop.
    for (const char* withoutEntry : {"Ducker", "Swell"})
        EXPECT_EQ(factory.Create(vyr::String(withoutEntry)), nullptr) << withoutEntry;
    // An alias can carry a setting as well as a type. MildDrive makes a Drive whose mode is
    // already 1, so mapping the name to the plain type would keep the table above passing and fail
    // here.
    EXPECT_EQ(factory.Create(vyr::String("MildDrive"))->GetParameter<std::int32_t>(vyr::Drive::GetModeId()),
              1);
    // Kind and display name are read from the type's entry in the factory, so no element is made
    // for these checks. Gate and Compressor differ in kind although their parameters come from one
    // common set.
    EXPECT_EQ(factory.FindType(vyr::String("Gate"))->GetKind(), vyr::ElementKind::Effect);
    EXPECT_EQ(factory.FindType(vyr::String("Compressor"))->GetKind(), vyr::ElementKind::LegacyEffect);
    // The display name is separate from the type name: this type is requested as MoogLadder but
    // shown as Ladder. Changing the shown text must not change the name that Create accepts.
    EXPECT_EQ(factory.FindType(vyr::String("MoogLadder"))->GetDisplayName(), vyr::String("Ladder"));
    EXPECT_EQ(factory.FindType(vyr::String("BiquadFilter"))->GetDisplayName(), vyr::String("Biquad Filter"));
    // Lo-fi and stereo colour: the older two by their type names, as documents name them.
    for (const char* colour : {"Redux2", "Redux", "BitCrusher", "FormantCrusher", "Widener", "Granulizer"})
    {
        // A new element per name, held in a local so that the null check and the type comparison
        // look at the same object.
        std::shared_ptr<vyr::Element> made = factory.Create(vyr::String(colour));
        ASSERT_NE(made, nullptr) << colour;
        EXPECT_EQ(made->GetTypeName().Get(), vyr::String(colour));
    }
    // BitCrusher and Redux are the two of the six that carry the legacy kind. They are still made
    // under their own names, so the kind marks a type without removing it from the factory.
    EXPECT_EQ(factory.FindType(vyr::String("BitCrusher"))->GetKind(), vyr::ElementKind::LegacyEffect);
    EXPECT_EQ(factory.FindType(vyr::String("Redux"))->GetKind(), vyr::ElementKind::LegacyEffect);
    // Redux is the display name of Redux2 and also the type name of another, legacy element. Code
    // that looks a type up by its shown text would therefore get the wrong one; lookups have to
    // use the type name.
    EXPECT_EQ(factory.FindType(vyr::String("Redux2"))->GetDisplayName(), vyr::String("Redux"));
    EXPECT_EQ(factory.FindType(vyr::String("Widener"))->GetDisplayName(), vyr::String("VYR Wide"));
}

// Checks three things per request: that an element is made, which type it reports, and which name
// it shows. The numbered old names must give the same type and display name as the current ones.
TEST(EffectElementTypesTest, TheFactoryMakesTheChorusFamilyByItsNamesOldOnesIncluded)
{
    vyr::RegisterEffectElementTypes();
    const vyr::ElementFactory& factory = vyr::ElementFactory::Instance();
    // The display name is expected next to the type because the two are independent here: Chorus2
    // reports AnalogChorus and shows the same words with a space.
    struct Case
    {
        const char* requested;
        const char* type;
        const char* display;
    };
    // Chorus and Flanger are types of their own and not short forms of the analog pair, so they
    // must not be folded into the aliases. WhiteChorus and Ensemble are shown under names that
    // cannot be derived from their type names, which is why the table spells all three strings
    // out.
    const Case cases[] = {{"AnalogChorus", "AnalogChorus", "Analog Chorus"},
                          {"Chorus2", "AnalogChorus", "Analog Chorus"},
                          {"AnalogFlanger", "AnalogFlanger", "Analog Flanger"},
                          {"Flanger2", "AnalogFlanger", "Analog Flanger"},
                          {"WhiteChorus", "WhiteChorus", "Vorus"},
                          {"Flanger", "Flanger", "Flanger"},
                          {"Ensemble", "Ensemble", "Zuroraze 505"},
                          {"Chorus", "Chorus", "Chorus"}};
    for (const Case& c : cases)
    {
        std::shared_ptr<vyr::Element> made = factory.Create(vyr::String(c.requested));
        ASSERT_NE(made, nullptr) << c.requested;
        EXPECT_EQ(made->GetTypeName().Get(), vyr::String(c.type)) << c.requested;
        // The display type belongs to ProcessingElement, not to the Element pointer the factory
        // returns. The static_cast does no run-time check, so a row added to this table must name
        // a type derived from ProcessingElement.
        EXPECT_EQ(static_cast<vyr::ProcessingElement&>(*made).GetDisplayType().Get(), vyr::String(c.display))
            << c.requested;
    }
    // Flanger2 makes a ChorusFlanger in mode 1, so the name selects the mode of a shared class.
    // The element is a temporary, and the reference to it is valid until the end of this
    // statement, which is long enough for the call.
    EXPECT_EQ(static_cast<vyr::ChorusFlanger&>(*factory.Create(vyr::String("Flanger2"))).GetMode(), 1);
    // The kinds differ within the family: Ensemble is a current effect and Chorus a legacy one.
    // Neither follows from the type or display names compared above.
    EXPECT_EQ(factory.FindType(vyr::String("Ensemble"))->GetKind(), vyr::ElementKind::Effect);
    EXPECT_EQ(factory.FindType(vyr::String("Chorus"))->GetKind(), vyr::ElementKind::LegacyEffect);
}

// Lists ids in their expected order and requires each to be exactly one above its neighbour. Most
// lists open with the last id of the list before, so the joint between two groups is checked like
// any other step. A parameter slipped into a group breaks the one step where it was inserted,
// since the ids after it still follow each other, and the message gives that position.
TEST(EffectElementTypesTest, ParameterIdsFollowTheRegistrationOrder)
{
    vyr::RegisterEffectElementTypes();
    // The compressor and the gate draw on this one set, so it takes six ids in total and not six
    // per element.
    const auto& comp = vyr::GetCompGateParameterIds();
    // 34 ids in a row, counted from the compressor's threshold as position 0. The delay starts at
    // 6, the drive at 10, the two-band equaliser at 13, the tremolo at 17, the shared filter
    // parameters at 19, the ladder at 23 and the convolver at 29. Frequency, Q and key tracking
    // stand here once; an element that binds the shared ones, as the tilt does with its frequency,
    // adds no id for them.
    const vyr::ParameterId sequence[] = {comp.threshold,
                                         comp.attack,
                                         comp.release,
                                         comp.ratio,
                                         comp.makeUp,
                                         comp.mix,
                                         vyr::SimpleDelay::GetDelayTimeId(),
                                         vyr::SimpleDelay::GetFeedbackId(),
                                         vyr::SimpleDelay::GetCutoffId(),
                                         vyr::SimpleDelay::GetMixId(),
                                         vyr::Drive::GetDriveAmountId(),
                                         vyr::Drive::GetModeId(),
                                         vyr::Drive::GetOversamplingId(),
                                         vyr::TwoBandEq::GetLowFreqId(),
                                         vyr::TwoBandEq::GetLowGainId(),
                                         vyr::TwoBandEq::GetHighFreqId(),
                                         vyr::TwoBandEq::GetHighGainId(),
                                         vyr::Tremolo::GetDepthId(),
                                         vyr::Tremolo::GetFreqId(),
                                         vyr::FilterParameters::FreqId(),
                                         vyr::FilterParameters::QId(),
                                         vyr::FilterParameters::KeyTrackingId(),
                                         vyr::BiquadFilter::GetModeId(),
                                         vyr::MoogLadder::GetVoltageRefId(),
                                         vyr::MoogLadder::GetResonanceTrimId(),
                                         vyr::MoogLadder::GetGainCompensationId(),
                                         vyr::MoogLadder::GetAlgorithmId(),
                                         vyr::MoogLadder::GetOversamplingId(),
                                         vyr::MoogLadder::GetOversamplingTypeId(),
                                         vyr::Convolver::GetDryId(),
                                         vyr::Convolver::GetWetId(),
                                         vyr::Convolver::GetSamplePathId(),
                                         vyr::Convolver::GetNormalizePowerId(),
                                         vyr::Lumenverb::GetParameterIdAt(0)};
    // Joins the two reverbs. With the first Lumenverb id at position 33 of the list above, its 23
    // ids fill 33 to 55 and the sampled reverb begins at 56.
    EXPECT_EQ(vyr::SampledReverb::GetParameterIdAt(0) - vyr::Lumenverb::GetParameterIdAt(22), 1u);
    // 16 ids give 15 steps, k running from 0 to 14. Writing the bound as k + 1 < 16 keeps the read
    // of position k + 1 inside the set.
    for (std::size_t k = 0; k + 1 < 16; ++k)
        EXPECT_EQ(vyr::SampledReverb::GetParameterIdAt(k + 1) - vyr::SampledReverb::GetParameterIdAt(k), 1u)
            << "SampledReverb, after position " << k;
    // The counts 23 and 16 are written out here, so a parameter added to either reverb needs its
    // loop bound and the joint above changed as well.
    for (std::size_t k = 0; k + 1 < 23; ++k)
        EXPECT_EQ(vyr::Lumenverb::GetParameterIdAt(k + 1) - vyr::Lumenverb::GetParameterIdAt(k), 1u)
            << "Lumenverb, after position " << k;
    // The later id minus the earlier one must be 1. A duplicate gives 0 and a swapped pair cannot
    // give 1, so both fail. Position 9, for instance, is the step from the delay's mix to the
    // drive amount.
    for (std::size_t k = 0; k + 1 < std::size(sequence); ++k)
        EXPECT_EQ(sequence[k + 1] - sequence[k], 1u) << "after position " << k;

    // The further dynamics, after the sampled reverb.
    const vyr::ParameterId dynamics[] = {vyr::SampledReverb::GetParameterIdAt(15),
                                         vyr::CompExp::GetIdByName("AutoMakeUp"),
                                         vyr::CompExp::GetIdByName("MakeUpGain"),
                                         vyr::CompExp::GetIdByName("CompThreshold"),
                                         vyr::CompExp::GetIdByName("CompRatio"),
                                         vyr::CompExp::GetIdByName("CompAttack"),
                                         vyr::CompExp::GetIdByName("CompRelease"),
                                         vyr::CompExp::GetIdByName("GateThreshold"),
                                         vyr::CompExp::GetIdByName("GateRatio"),
                                         vyr::CompExp::GetIdByName("GateAttack"),
                                         vyr::CompExp::GetIdByName("GateRelease"),
                                         vyr::CompExp::GetIdByName("Mix"),
                                         vyr::Ducker::GetIdByName("Threshold"),
                                         vyr::Ducker::GetIdByName("Attack"),
                                         vyr::Ducker::GetIdByName("Hold"),
                                         vyr::Ducker::GetIdByName("Decay"),
                                         vyr::Ducker::GetIdByName("Attenuation"),
                                         vyr::Ducker::GetIdByName("LowCut"),
                                         vyr::Ducker::GetIdByName("HighCut"),
                                         vyr::Ducker::GetIdByName("Hysteresis"),
                                         vyr::Ducker::GetIdByName("GainScale"),
                                         vyr::FeedbackCompressor::GetIdByName("Threshold"),
                                         vyr::FeedbackCompressor::GetIdByName("Ratio"),
                                         vyr::FeedbackCompressor::GetIdByName("Knee"),
                                         vyr::FeedbackCompressor::GetIdByName("DynamicRange"),
                                         vyr::FeedbackCompressor::GetIdByName("Attack"),
                                         vyr::FeedbackCompressor::GetIdByName("Release"),
                                         vyr::FeedbackCompressor::GetIdByName("Makeup"),
                                         vyr::FeedbackCompressor::GetIdByName("Mix"),
                                         vyr::FeedbackCompressor::GetIdByName("OutputGain"),
                                         vyr::FeedbackCompressor::GetIdByName("InputGain"),
                                         vyr::Swell::GetRiseTimeId(),
                                         vyr::GetCompanderParameterIds().front(),
                                         vyr::GetCompanderParameterIds().back(),
                                         vyr::GetGateParameterIds().front()};
    // The list has 35 entries: the joint, 11 for CompExp, 9 for the ducker, 10 for the feedback
    // compressor, the swell's rise time and the three from the parameter sets. The compander's
    // front and back stand side by side, so they too must be one apart. The order of names
    // matters: CompExp puts its mix last, while the feedback compressor has two gains after its
    // own.
    for (std::size_t k = 0; k + 1 < std::size(dynamics); ++k)
        EXPECT_EQ(dynamics[k + 1] - dynamics[k], 1u) << "dynamics, after position " << k;
    // Drives and amp models, after the dynamics.
    std::vector<vyr::ParameterId> drives{vyr::GetTransientParameterIds().back(),
                                         vyr::JCMAmp::GetDriveId(),
                                         vyr::JCMAmp::GetBassId(),
                                         vyr::JCMAmp::GetMiddleId(),
                                         vyr::JCMAmp::GetTrebleId(),
                                         vyr::JCMAmp::GetInputVoltageId(),
                                         vyr::JCMAmp::GetOutputGainId()};
    // The three pedals share one id structure but own separate ids, so the same six fields are
    // appended three times. The list holds pointers because an initializer list cannot hold
    // references. The pedals begin at positions 7, 13 and 19.
    for (const vyr::PedalShaperIds* pedal :
         {&vyr::GarageFuzz::GetIds(), &vyr::SmoothOverdrive::GetIds(), &vyr::StraightFuzz::GetIds()})
        drives.insert(drives.end(), {pedal->inputGain, pedal->overdrive, pedal->trash, pedal->mix,
                                     pedal->outputGain, pedal->oversampling});
    // Positions 25 to 33. The field order differs from the pedals: here both gains come first and
    // the mode comes after the oversampling, so the pedal loop cannot be reused.
    drives.insert(drives.end(),
                  {vyr::WaveShaper::GetInputGainId(), vyr::WaveShaper::GetOutputGainId(),
                   vyr::WaveShaper::GetAmountId(), vyr::WaveShaper::GetKneeId(), vyr::WaveShaper::GetMixId(),
                   vyr::WaveShaper::GetPreFreqId(), vyr::WaveShaper::GetPostFreqId(),
                   vyr::WaveShaper::GetOversamplingId(), vyr::WaveShaper::GetModeId()});
    // Positions 34 to 39. The output gain stands between mode and oversampling, unlike in the wave
    // shaper, where it directly follows the input gain.
    drives.insert(drives.end(), {vyr::Exciter::GetInputGainId(), vyr::Exciter::GetAmountId(),
                                 vyr::Exciter::GetMixId(), vyr::Exciter::GetModeId(),
                                 vyr::Exciter::GetOutputGainId(), vyr::Exciter::GetOversamplingId()});
    // Positions 40 to 45. Low and high frequency come after the output gain, and the asymmetry
    // closes the set.
    drives.insert(drives.end(), {vyr::TSDrive::GetDriveId(), vyr::TSDrive::GetInputVoltageId(),
                                 vyr::TSDrive::GetOutputGainId(), vyr::TSDrive::GetLowFreqId(),
                                 vyr::TSDrive::GetHighFreqId(), vyr::TSDrive::GetAsymmetryId()});
    // Positions 46 to 50. The asymmetry comes before the output gain here, the other way round
    // from the set just above.
    drives.insert(drives.end(), {vyr::DiodeClipper::GetDriveId(), vyr::DiodeClipper::GetToneId(),
                                 vyr::DiodeClipper::GetHighPassId(), vyr::DiodeClipper::GetAsymmetryId(),
                                 vyr::DiodeClipper::GetOutputGainId()});
    // Positions 51 to 55, the two drive stages before the two frequencies and the gain.
    drives.insert(drives.end(), {vyr::DoubleDrive::GetPreDriveId(), vyr::DoubleDrive::GetPostDriveId(),
                                 vyr::DoubleDrive::GetLowFreqId(), vyr::DoubleDrive::GetHighFreqId(),
                                 vyr::DoubleDrive::GetGainId()});
    // Positions 56 to 62: four ids, then two, then the first wavefolder id as the joint to the
    // parameter sets that follow. The list ends at that id, so the rest of the wavefolder set is
    // not walked here.
    drives.insert(drives.end(),
                  {vyr::VyrDrive::GetDriveId(), vyr::VyrDrive::GetCutoffId(), vyr::VyrDrive::GetQId(),
                   vyr::VyrDrive::GetGainId(), vyr::BigMuffTone::GetToneId(), vyr::BigMuffTone::GetGainId(),
                   vyr::GetWavefolderParameterIds().timbre});
    // 63 entries make 62 steps. A failure after position 24 would mean a gap between the last
    // pedal's oversampling and the wave shaper's input gain.
    for (std::size_t k = 0; k + 1 < drives.size(); ++k)
        EXPECT_EQ(drives[k + 1] - drives[k], 1u) << "drives, after position " << k;
    // The levelling amplifier, the limiters and the maximizers, after the parameter sets.
    std::vector<vyr::ParameterId> limiters{vyr::GetShaperParameterIds().oversampling};
    // The ids are fetched by name, so the strings must match the registered names exactly, and
    // their order in this list is the expected id order. These 14 names take positions 1 to 14. A
    // name such as Mix occurs in many elements; the lookup goes through the class, which settles
    // whose it is.
    for (const char* name :
         {"InputGain", "Compression", "Presence", "Limiter", "Makeup", "MakeupDrive", "Tube", "Mix",
          "LinkMode", "OptoType", "Treble", "External", "VU", "Responsiveness"})
        limiters.push_back(vyr::LA2ACompProcessor::GetIdByName(name));
    // Positions 15 to 18 for the brickwall limiter and 19 to 23 for the limiter. Both have
    // threshold, release and mix, yet each owns its ids; sharing one would show up as a step other
    // than 1.
    limiters.insert(limiters.end(),
                    {vyr::BrickwallLimiter::GetThresholdId(), vyr::BrickwallLimiter::GetMarginId(),
                     vyr::BrickwallLimiter::GetReleaseId(), vyr::BrickwallLimiter::GetMixId(),
                     vyr::Limiter::GetGainId(), vyr::Limiter::GetThresholdId(), vyr::Limiter::GetReleaseId(),
                     vyr::Limiter::GetCeilingId(), vyr::Limiter::GetMixId()});
    // Begin and end come from two separate calls, so GetIds has to return a reference to one
    // lasting container. Returning a copy would pair iterators of two different temporaries. The
    // same holds for the other sets appended in this way.
    limiters.insert(limiters.end(), vyr::Maximizer::GetIds().begin(), vyr::Maximizer::GetIds().end());
    limiters.insert(limiters.end(), vyr::Velmar::GetIds().begin(), vyr::Velmar::GetIds().end());
    // From position 24 on, the list follows the sizes the two sets report, so a parameter added at
    // the end of a set is walked without a change here. The step into the next set then still has
    // to be 1.
    for (std::size_t k = 0; k + 1 < limiters.size(); ++k)
        EXPECT_EQ(limiters[k + 1] - limiters[k], 1u) << "limiters, after position " << k;

    // The chorus family, then the tape sets that hold the later ids in place.
    std::vector<vyr::ParameterId> modulation{
        vyr::Velmar::GetIds().back(), vyr::ChorusFlanger::GetSpeedId(), vyr::ChorusFlanger::GetWidthId(),
        vyr::ChorusFlanger::GetIntensityId(), vyr::ChorusFlanger::GetTransientEnhancementId()};
    // Starts at position 5, after the joint and the four ids of the chorus-flanger. Because the
    // class supplies the count, the positions of everything appended later move with it.
    for (std::size_t k = 0; k < vyr::WhiteChorus::kParameterCount; ++k)
        modulation.push_back(vyr::WhiteChorus::GetParameterIdAt(k));
    // Twelve ids: five for the flanger, three for the ensemble and four for the chorus. The
    // flanger has its feedback before the delay time, the order of registration and not the one a
    // reader might expect from the chorus.
    modulation.insert(modulation.end(),
                      {vyr::Flanger::GetSpeedId(), vyr::Flanger::GetFeedbackId(),
                       vyr::Flanger::GetDelayTimeId(), vyr::Flanger::GetDepthId(), vyr::Flanger::GetMixId(),
                       vyr::Ensemble::GetModeId(), vyr::Ensemble::GetToneId(), vyr::Ensemble::GetMixId(),
                       vyr::Chorus::GetSpeedId(), vyr::Chorus::GetDelayTimeId(), vyr::Chorus::GetDepthId(),
                       vyr::Chorus::GetMixId()});
    const auto& tapeChorus = vyr::TapeChorusProcessor::GetIds();
    const auto& tapeFlanger = vyr::TapeFlangerProcessor::GetIds();
    // The size is checked on its own because the step check cannot see it: a set one parameter
    // longer or shorter would still count up by 1. An assertion ends the test at once, before the
    // lists that build on this set.
    ASSERT_EQ(tapeChorus.size(), 36u);
    ASSERT_EQ(tapeFlanger.size(), 44u);
    // The two tape sets add 36 + 44 = 80 ids in one run, the chorus set first. Swapping them would
    // break the step before the pair, the one between the two and the one that opens the next
    // list.
    modulation.insert(modulation.end(), tapeChorus.begin(), tapeChorus.end());
    modulation.insert(modulation.end(), tapeFlanger.begin(), tapeFlanger.end());
    // One loop covers the steps inside the sets and the joints between them. It needs no special
    // case because the sets were flattened into one list.
    for (std::size_t k = 0; k + 1 < modulation.size(); ++k)
        EXPECT_EQ(modulation[k + 1] - modulation[k], 1u) << "modulation, after position " << k;

    // Equalisers and analysers, after the tape flanger's set.
    std::vector<vyr::ParameterId> equalisers{vyr::TapeFlangerProcessor::GetIds().back(),
                                             vyr::ThreeBandEq::GetLowGainId(),
                                             vyr::ThreeBandEq::GetMidFreqId(),
                                             vyr::ThreeBandEq::GetMidGainId(),
                                             vyr::ThreeBandEq::GetMidQId(),
                                             vyr::ThreeBandEq::GetHighGainId(),
                                             vyr::ThreeBandShelves::GetFreqLowMidId(),
                                             vyr::ThreeBandShelves::GetFreqMidHighId(),
                                             vyr::ThreeBandShelves::GetGainLowId(),
                                             vyr::ThreeBandShelves::GetGainMidId(),
                                             vyr::ThreeBandShelves::GetGainHighId(),
                                             vyr::TiltFilter::GetTiltId()};
    // The id is asked for by flat position, so the loop runs over the global fields plus bands
    // times fields per band. The list already holds 12 entries here: the joint, five for the
    // three-band equaliser, five for the shelves and one for the tilt, whose frequency is the
    // shared one from the first list.
    for (std::size_t k = 0;
         k < vyr::DigitalEq::kGlobalFields + vyr::DigitalEq::kBands * vyr::DigitalEq::kBandFields; ++k)
        equalisers.push_back(vyr::DigitalEq::GetParameterIdAt(k));
    // The band is the outer loop because a band's four fields have neighbouring ids, so the step
    // from field 3 of one band to field 0 of the next must also be 1. All bands have four ids
    // here, the pass bands too, although those ignore their gain.
    for (std::size_t band = 0; band < vyr::ParametricEQState::kBands; ++band)
        for (std::size_t field = 0; field < 4; ++field)
            equalisers.push_back(vyr::ParametricEQ::GetBandParameterId(band, field));
    // The analyser has just two ids, written out by hand. The sets after it are appended whole
    // through the helper below.
    equalisers.insert(equalisers.end(),
                      {vyr::DynamicAnalyzer::GetDecayId(), vyr::DynamicAnalyzer::GetRangeDecibelsId()});
    // Generic so that it accepts id sets of different container types or sizes. It captures the
    // list by reference, so the calls extend the list itself, and their order is the order under
    // test.
    const auto append = [&equalisers](const auto& ids)
    { equalisers.insert(equalisers.end(), ids.begin(), ids.end()); };
    append(vyr::Oscilloscope::GetIds());
    append(vyr::PhaseMeter::GetIds());
    append(vyr::Tuner::GetIds());
    append(vyr::SpectrumAnalyzer::GetIds());
    append(vyr::SpectrogramAnalyzer::GetIds());
    // The two hardware-style sets close the list, the passive one first. The last id of the
    // console set opens the next list, so appending anything after it here means changing that
    // joint as well.
    append(vyr::Pultec::GetIds());
    append(vyr::ConsoleEq::GetIds());
    // The position in a message counts over the whole flattened list. To find the parameter,
    // subtract the sizes of the sets before it: positions 1 to 5 are the three-band equaliser, 6
    // to 10 the shelves and 11 the tilt.
    for (std::size_t k = 0; k + 1 < equalisers.size(); ++k)
        EXPECT_EQ(equalisers[k + 1] - equalisers[k], 1u) << "equalisers and analysers, after position " << k;

    // Lo-fi and stereo colour, after the console equaliser's set; the colour sets consume ids without an
    // element.
    std::vector<vyr::ParameterId> colour{vyr::ConsoleEq::GetIds().back()};
    // Redux2 comes before Redux, so the order does not follow the names. Appending them the other
    // way round would already fail at the first step.
    colour.insert(colour.end(), vyr::Redux2::GetIds().begin(), vyr::Redux2::GetIds().end());
    colour.insert(colour.end(), vyr::Redux::GetIds().begin(), vyr::Redux::GetIds().end());
    // Sixteen ids: five for the bit crusher, seven for the formant crusher and four for the
    // widener. The formant crusher has mix and bite between its formant and its two filter
    // choices, an order that differs from the similarly named controls of the vowel filter further
    // down.
    colour.insert(colour.end(), {vyr::BitCrusher::GetEffectiveSampleRateId(), vyr::BitCrusher::GetBitSizeId(),
                                 vyr::BitCrusher::GetDriveId(), vyr::BitCrusher::GetCutoffId(),
                                 vyr::BitCrusher::GetMixId(), vyr::FormantCrusher::GetMorphId(),
                                 vyr::FormantCrusher::GetQId(), vyr::FormantCrusher::GetFormantId(),
                                 vyr::FormantCrusher::GetMixId(), vyr::FormantCrusher::GetBiteId(),
                                 vyr::FormantCrusher::GetFilterAId(), vyr::FormantCrusher::GetFilterBId(),
                                 vyr::Widener::GetDelayId(), vyr::Widener::GetWidthId(),
                                 vyr::Widener::GetShelfFreqId(), vyr::Widener::GetShelfGainId()});
    colour.insert(colour.end(), vyr::Granulizer::GetIds().begin(), vyr::Granulizer::GetIds().end());
    // The grain, tape colour and pulse sets come from free functions and not from an element's
    // class. Leaving one out would make the step across its place as large as the set plus one.
    colour.insert(colour.end(), vyr::GetGrainParameterIds().begin(), vyr::GetGrainParameterIds().end());
    colour.insert(colour.end(), vyr::GetTapeColorParameterIds().begin(),
                  vyr::GetTapeColorParameterIds().end());
    colour.insert(colour.end(), vyr::GetPulseParameterIds().begin(), vyr::GetPulseParameterIds().end());
    // The list ends with the last pulse id, which the delays take up as their first entry, so the
    // two lists meet without a gap in the checks.
    for (std::size_t k = 0; k + 1 < colour.size(); ++k)
        EXPECT_EQ(colour[k + 1] - colour[k], 1u) << "colour, after position " << k;

    // More delays, after the colour sets, the tape-machine set before the beat repeat.
    std::vector<vyr::ParameterId> delays{
        vyr::GetPulseParameterIds().back(),     vyr::StereoDelay::GetFeedbackId(),
        vyr::StereoDelay::GetLeftDelayTimeId(), vyr::StereoDelay::GetRightDelayTimeId(),
        vyr::StereoDelay::GetCutoffId(),        vyr::StereoDelay::GetMixId(),
        vyr::PingPongDelay::GetDelayTimeId(),   vyr::PingPongDelay::GetFeedbackId(),
        vyr::PingPongDelay::GetCutoffId(),      vyr::PingPongDelay::GetSpreadId(),
        vyr::PingPongDelay::GetMixId()};
    // The names take positions 11 to 22, after the joint and five ids each for the stereo and the
    // ping-pong delay. They are listed in id order: the three head delays stand together before
    // the mix, and the tape stop comes last.
    for (const char* name : {"Speed", "Feedback", "Mode", "Bass", "Treble", "Delay1", "Delay2", "Delay3",
                             "Mix", "ReverbGain", "NoiseLevel", "TapeStop"})
        delays.push_back(vyr::TapeEcho::GetIdByName(name));
    // Positions 23 to 25 for the feedback machine, 26 to 30 for the fat delay and 31 to 36 for the
    // last of the three. The bypass switch of that one follows its mix, so the mix is not the last
    // id of every delay.
    delays.insert(delays.end(),
                  {vyr::FeedbackMachine::GetDelayTimeId(), vyr::FeedbackMachine::GetFeedbackId(),
                   vyr::FeedbackMachine::GetMixId(), vyr::FatDelay::GetDelayTimeId(),
                   vyr::FatDelay::GetFeedbackId(), vyr::FatDelay::GetDiffusionId(),
                   vyr::FatDelay::GetCutoffId(), vyr::FatDelay::GetMixId(), vyr::FxDelay::GetDelayTimeId(),
                   vyr::FxDelay::GetFeedbackId(), vyr::FxDelay::GetCutoffId(), vyr::FxDelay::GetSpeedId(),
                   vyr::FxDelay::GetMixId(), vyr::FxDelay::GetBypassDriveId()});
    // Held by reference so that begin and end on the next line belong to the same container. The
    // set starts at position 37.
    const vyr::TapeMachineParameterIds& tapeMachine = vyr::TapeDelayProcessor::GetIds();
    delays.insert(delays.end(), tapeMachine.begin(), tapeMachine.end());
    // These four come after the whole tape-machine set. The active switch is the last of them and
    // serves as the joint to the cabinet below.
    delays.insert(delays.end(), {vyr::BeatRepeat::GetTimeId(), vyr::BeatRepeat::GetFadeTimeId(),
                                 vyr::BeatRepeat::GetMixId(), vyr::BeatRepeat::GetActiveId()});
    // A wrong step after position 10 would point at the ping-pong delay's mix and the tape echo's
    // speed, and one after position 36 at the start of the tape-machine set.
    for (std::size_t k = 0; k + 1 < delays.size(); ++k)
        EXPECT_EQ(delays[k + 1] - delays[k], 1u) << "delays, after position " << k;

    using Classic = vyr::ClassicReverbParameters;
    using Cabinet = vyr::DurAdududa;
    // Eleven ids, five for the cabinet and six for the classic reverb. This list opens with its
    // own first id and not with the last one of the delays, so the joint needs the separate check
    // below.
    const vyr::ParameterId reverbs[] = {
        Cabinet::GetMixId(),     Cabinet::GetSeparationId(), Cabinet::GetSpreadId(), Cabinet::GetModelId(),
        Cabinet::GetMicTypeId(), Classic::DecayTimeId(),     Classic::CutoffId(),    Classic::HighDampId(),
        Classic::GateTimeId(),   Classic::PreDelayId(),      Classic::MixId()};
    EXPECT_EQ(reverbs[0] - vyr::BeatRepeat::GetActiveId(), 1u) << "the cabinet after the beat repeat";
    // Walks the ten steps inside the list. The step after position 4 is the one from the cabinet's
    // microphone type to the reverb's decay time.
    for (std::size_t k = 0; k + 1 < std::size(reverbs); ++k)
        EXPECT_EQ(reverbs[k + 1] - reverbs[k], 1u) << "cabinet and classic reverbs, after position " << k;
    // Phasers, wah pedals, autopan and ring modulator, then the gain utilities, after the shaper set.
    const vyr::ParameterId phasers[] = {vyr::ClassicReverbParameters::MixId(),
                                        vyr::Phasor::GetSpeedId(),
                                        vyr::Phasor::GetMinFreqId(),
                                        vyr::Phasor::GetMaxFreqId(),
                                        vyr::Phasor::GetFeedbackId(),
                                        vyr::Phasor::GetDepthId(),
                                        vyr::Phasor::GetSpreadId(),
                                        vyr::Phasor::GetOrderId(),
                                        vyr::Phasor::GetShapeId(),
                                        vyr::Autopan::GetDepthId(),
                                        vyr::Autopan::GetSpeedId(),
                                        vyr::Autopan::GetModeId(),
                                        vyr::CryBaby::GetWahId(),
                                        vyr::CryBaby::GetDriveId(),
                                        vyr::CryBaby::GetMasterId(),
                                        vyr::CryBaby::GetModelId(),
                                        vyr::PhasorFilter::GetFreqId(),
                                        vyr::PhasorFilter::GetFeedbackId(),
                                        vyr::PhasorFilter::GetDepthId(),
                                        vyr::PhasorFilter::GetSpreadId(),
                                        vyr::PhasorFilter::GetOrderId(),
                                        vyr::PhasorFilter::GetCutoffModeId(),
                                        vyr::Dispersor::GetSpreadId(),
                                        vyr::Dispersor::GetFreqId(),
                                        vyr::Dispersor::GetOrderId(),
                                        vyr::Dispersor::GetStagesId(),
                                        vyr::Phaser::GetIds().speed,
                                        vyr::Phaser::GetIds().minFreq,
                                        vyr::Phaser::GetIds().maxFreq,
                                        vyr::Phaser::GetIds().feedback,
                                        vyr::Phaser::GetIds().depth,
                                        vyr::CrossPhaser::GetIds().speed,
                                        vyr::CrossPhaser::GetIds().minFreq,
                                        vyr::CrossPhaser::GetIds().maxFreq,
                                        vyr::CrossPhaser::GetIds().feedback,
                                        vyr::CrossPhaser::GetIds().depth,
                                        vyr::AutoWah::GetQId(),
                                        vyr::AutoWah::GetSensitivityId(),
                                        vyr::AutoWah::GetDriveId(),
                                        vyr::AutoWah::GetGainId(),
                                        vyr::RingModulator::GetFreqId(),
                                        vyr::RingModulator::GetMixId(),
                                        vyr::Gain::GetVolumeId(),
                                        vyr::GainMatrix::GetGainId(0, 0)};
    // 44 entries, with the joint at 0. The phasor starts at 1, the autopan at 9, the wah at 12,
    // the phasor filter at 16, the dispersor at 22, the two phasers at 26 and 31, the auto wah at
    // 36 and the ring modulator at 40. Volume is at 42 and the first matrix gain at 43.
    for (std::size_t k = 0; k + 1 < std::size(phasers); ++k)
        EXPECT_EQ(phasers[k + 1] - phasers[k], 1u) << "phasers and utilities, after position " << k;
    // A 12 by 12 matrix has 144 gains, so the last lies 143 above the first: 11 * 12 + 11. Just
    // the two corners are compared, so this fixes the size of the block but not whether rows or
    // columns run first.
    EXPECT_EQ(vyr::GainMatrix::GetGainId(11, 11) - vyr::GainMatrix::GetGainId(0, 0), 143u);
    // Multiband, after the gain matrix.
    std::vector<vyr::ParameterId> multiband{
        vyr::GainMatrix::GetGainId(11, 11),         vyr::CrossOverFilter::GetLowFrequencyId(),
        vyr::CrossOverFilter::GetHighFrequencyId(), vyr::CrossOverFilter::GetTypeId(),
        vyr::ThreeBandFX::GetLowMidFreqId(),        vyr::ThreeBandFX::GetMidHighFreqId()};
    // The loop variable is cast to the enumeration, so the enumerators must count up from 0
    // without gaps and in registration order, and the count must match them. The same holds for
    // the band and mastering loops below.
    for (int which = 0; which < vyr::MultiBandComp::kGlobalCount; ++which)
        multiband.push_back(vyr::MultiBandComp::GetGlobalId(static_cast<vyr::MultiBandComp::Global>(which)));
    // A band's parameters lie together, hence the band as the outer loop. With the globals
    // starting at position 6, parameter w of band b is at 6 + kGlobalCount + b * kBandCount + w.
    // Swapping the loops would give steps of kBandCount.
    for (int band = 0; band < 3; ++band)
        for (int which = 0; which < vyr::MultiBandComp::kBandCount; ++which)
            multiband.push_back(
                vyr::MultiBandComp::GetBandId(band, static_cast<vyr::MultiBandComp::Band>(which)));
    // Three bands of four kinds make 12 ids, again band by band. The kind is a plain number from 0
    // to 3 here, so the order inside a band is the one the getter defines.
    for (int band = 0; band < 3; ++band)
        for (int kind = 0; kind < 4; ++kind)
            multiband.push_back(vyr::ThreeBandLimiter::GetBandParameterId(band, kind));
    for (int which = 0; which < vyr::VYRMastering::kParameterCount; ++which)
        multiband.push_back(vyr::VYRMastering::GetId(static_cast<vyr::VYRMastering::Parameter>(which)));
    // A single id that closes the list and opens the next one, where it stands as position 0.
    multiband.push_back(vyr::DummyGain::GetVolumeId());
    // Positions 1 to 3 are the crossover filter and 4 and 5 the two split frequencies, both ahead
    // of the compressor's globals. After those, positions depend on the counts the classes supply.
    for (std::size_t k = 0; k + 1 < multiband.size(); ++k)
        EXPECT_EQ(multiband[k + 1] - multiband[k], 1u) << "multiband, after position " << k;
    // Further reverbs, after the multiband set.
    std::vector<vyr::ParameterId> further = {vyr::DummyGain::GetVolumeId(), vyr::Diffusion::GetDiffusionId(),
                                             vyr::Diffusion::GetDiffusionStartId(),
                                             vyr::Diffusion::GetMixId()};
    // Uses std::begin and std::end where the earlier helper calls the members, so it accepts plain
    // arrays as well as containers. The capture by reference lets each call extend the list.
    const auto appendFurther = [&](const auto& ids)
    { further.insert(further.end(), std::begin(ids), std::end(ids)); };
    // Pins the size, which the step check cannot do. The plate set fills positions 4 to 72 and the
    // room reverb follows from 73; a plate of another length would shift the later positions
    // without breaking a step.
    ASSERT_EQ(vyr::GetPlateParameterIds().size(), 69u);
    appendFurther(vyr::GetPlateParameterIds());
    // From here to the last call the sets are appended in the order of their ids. Their sizes are
    // not pinned, so a set may grow at its end as long as the next one still follows directly.
    appendFurther(vyr::GetRoomReverbParameterIds());
    appendFurther(vyr::GetTransposingDiffuseDelayParameterIds());
    appendFurther(vyr::GetNestedDiffuseDelayParameterIds());
    appendFurther(vyr::GetGranularReverbParameterIds());
    appendFurther(vyr::GetModalReverbParameterIds());
    appendFurther(vyr::GetPedalResonanceParameterIds());
    appendFurther(vyr::GetDecayDelayCutoffParameterIds());
    appendFurther(vyr::GetDurationDensityParameterIds());
    // This one loop also covers the joints between the ten sets. A failure after position 3 lies
    // between the diffusion's mix and the first plate id, and one after position 72 between the
    // plate and the room reverb.
    for (std::size_t k = 0; k + 1 < further.size(); ++k)
        EXPECT_EQ(further[k + 1] - further[k], 1u) << "further reverbs, after position " << k;

    // The diffuse and dual delays follow the utilities.
    EXPECT_EQ(vyr::DualDelay::GetParameterIdAt(0) - vyr::GetDurationDensityParameterIds().back(), 1u);
    // Walks the ids by position without copying them into a list. With kCount ids there are kCount
    // - 1 steps, and the k + 1 bound stops before reading past the last one.
    for (std::size_t k = 0; k + 1 < vyr::DualDelay::kCount; ++k)
        EXPECT_EQ(vyr::DualDelay::GetParameterIdAt(k + 1) - vyr::DualDelay::GetParameterIdAt(k), 1u)
            << "DualDelay, after position " << k;
    // The joint of the two delays, the last id of one against the first of the other. The loops
    // around it stay inside their own set, so without this line a gap between the sets would go
    // unseen.
    EXPECT_EQ(vyr::DiffuseDelay::GetParameterIdAt(0) -
                  vyr::DualDelay::GetParameterIdAt(vyr::DualDelay::kCount - 1),
              1u);
    // The same walk for the second delay. Its last id, at kCount - 1, is picked up as the first
    // entry of the next list.
    for (std::size_t k = 0; k + 1 < vyr::DiffuseDelay::kCount; ++k)
        EXPECT_EQ(vyr::DiffuseDelay::GetParameterIdAt(k + 1) - vyr::DiffuseDelay::GetParameterIdAt(k), 1u)
            << "DiffuseDelay, after position " << k;
    // The classic synth filters follow the diffuse delay.
    const vyr::ParameterId filters[] = {vyr::DiffuseDelay::GetParameterIdAt(vyr::DiffuseDelay::kCount - 1),
                                        vyr::SVF::GetFilterModeId(), vyr::SVF::GetDriveModeId(),
                                        vyr::OnePole::GetModeId()};
    // With four entries there are three steps. The one after position 2 runs from the
    // state-variable filter's drive mode to the one-pole filter's mode.
    for (std::size_t k = 0; k + 1 < std::size(filters); ++k)
        EXPECT_EQ(filters[k + 1] - filters[k], 1u) << "classic synth filters, after position " << k;

    // Pitch effects, after the one-pole filter.
    using vyr::FreqShifter;
    // Ten ids for the frequency shifter, then five each for the robotizer and the shifter. The
    // frequency shifter's two enable switches come last and in the opposite order to their
    // frequencies: the crossover frequency precedes the pre-high-pass one, but the pre-high-pass
    // switch precedes the crossover switch.
    const vyr::ParameterId pitch[] = {vyr::OnePole::GetModeId(), FreqShifter::GetCoarseFreqId(),
                                      FreqShifter::GetFineFreqId(),       FreqShifter::GetChannelSpreadId(),
                                      FreqShifter::GetCrossoverFreqId(),  FreqShifter::GetPreHighPassFreqId(),
                                      FreqShifter::GetMixId(),            FreqShifter::GetWetGainId(),
                                      FreqShifter::GetMirrorId(),         FreqShifter::GetPreHighPassEnabledId(),
                                      FreqShifter::GetCrossoverEnabledId(), vyr::Robotizer::GetFreqId(),
                                      vyr::Robotizer::GetDepthId(),       vyr::Robotizer::GetFmId(),
                                      vyr::Robotizer::GetCutoffId(),      vyr::Robotizer::GetMixId(),
                                      vyr::Shifter::GetDetuneId(),        vyr::Shifter::GetFineTuneId(),
                                      vyr::Shifter::GetQuantizeTuneId(),  vyr::Shifter::GetGrainSizeId(),
                                      vyr::Shifter::GetMixId()};
    // 21 entries give 20 steps. The robotizer starts at position 11 and the shifter at 16, so a
    // failure after 10 or 15 lies at a joint and not inside an effect.
    for (std::size_t k = 0; k + 1 < std::size(pitch); ++k)
        EXPECT_EQ(pitch[k + 1] - pitch[k], 1u) << "pitch effects, after position " << k;
    // The harmonizer's voices in turn, then its grain size.
    std::vector<vyr::ParameterId> harmonizer{vyr::Shifter::GetMixId()};
    // Five voices of three ids, enable, detune and gain. Voice k starts at position 1 + 3k, so the
    // last gain is at 15 and the grain size lands on 16. Grouping all the enables first would give
    // steps of 3.
    for (std::size_t k = 0; k < 5; ++k)
        harmonizer.insert(harmonizer.end(), {vyr::Harmonizer::GetEnabledId(k), vyr::Harmonizer::GetDetuneId(k),
                                             vyr::Harmonizer::GetGainId(k)});
    harmonizer.push_back(vyr::Harmonizer::GetGrainSizeId());
    // The first step also ties the harmonizer to the shifter, since position 0 is the shifter's
    // mix.
    for (std::size_t k = 0; k + 1 < harmonizer.size(); ++k)
        EXPECT_EQ(harmonizer[k + 1] - harmonizer[k], 1u) << "harmonizer, after position " << k;
    // The rest of the classic synth filters, each "Mode" its own description.
    const vyr::ParameterId moreFilters[] = {vyr::Harmonizer::GetGrainSizeId(), vyr::Retro::GetModeId(),
                                            vyr::Rez::GetModeId(), vyr::CombFilter::GetModeId()};
    for (std::size_t k = 0; k + 1 < std::size(moreFilters); ++k)
        EXPECT_EQ(moreFilters[k + 1] - moreFilters[k], 1u) << "more classic synth filters, after position " << k;
    // Both parameters are modes of a filter, but each has its own id and so its own description.
    // Binding the comb filter to the biquad's mode would give it the wrong list of choices.
    EXPECT_NE(vyr::CombFilter::GetModeId(), vyr::BiquadFilter::GetModeId());
    // Bidelq's 41, then the nested diffuse delay's 7, after the comb filter.
    std::vector<vyr::ParameterId> lastDelays{vyr::CombFilter::GetModeId()};
    // The class supplies the count, and the list grows to 1 + 41 = 42 entries, so the nested delay
    // begins at position 42.
    for (std::size_t k = 0; k < vyr::Bidelq::kCount; ++k)
        lastDelays.push_back(vyr::Bidelq::GetParameterIdAt(k));
    for (std::size_t k = 0; k < vyr::DiffuseDelayNested::kCount; ++k)
        lastDelays.push_back(vyr::DiffuseDelayNested::GetParameterIdAt(k));
    // With the nested delay's seven ids the list has 49 entries and 48 steps. A failure after
    // position 41 lies between the two delays.
    for (std::size_t k = 0; k + 1 < lastDelays.size(); ++k)
        EXPECT_EQ(lastDelays[k + 1] - lastDelays[k], 1u) << "Bidelq and the nested diffuse delay, after position " << k;
    // The record player, the speaking filters and the tape and track delays follow the nested diffuse delay.
    using vyr::Vinyl;
    // Opens with the last entry of the list above instead of a named id, so the joint stays right
    // if the nested delay gains a parameter. After it come 10 ids for the record player, 2 for the
    // talk box, 7 and 5 for the two vowel filters, 1 for the track delay and 8 for the last delay:
    // 33 new ids.
    const std::vector<vyr::ParameterId> colours{lastDelays.back(),
                                                Vinyl::GetMechanicalNoiseGainId(),
                                                Vinyl::GetWearId(),
                                                Vinyl::GetElectricalNoiseGainId(),
                                                Vinyl::GetDustGainId(),
                                                Vinyl::GetDustAmountId(),
                                                Vinyl::GetScratchGainId(),
                                                Vinyl::GetScratchAmountId(),
                                                Vinyl::GetYearId(),
                                                Vinyl::GetRPMTypeId(),
                                                Vinyl::GetMixToMonoId(),
                                                vyr::TalkBox::GetFilterModeId(),
                                                vyr::TalkBox::GetVowelModeId(),
                                                vyr::VowelFilter::GetMorphId(),
                                                vyr::VowelFilter::GetQId(),
                                                vyr::VowelFilter::GetFormantId(),
                                                vyr::VowelFilter::GetFilterAId(),
                                                vyr::VowelFilter::GetFilterBId(),
                                                vyr::VowelFilter::GetModeId(),
                                                vyr::VowelFilter::GetNumFormantsId(),
                                                vyr::Vowels::GetMorphXId(),
                                                vyr::Vowels::GetMorphYId(),
                                                vyr::Vowels::GetFormantId(),
                                                vyr::Vowels::GetModeId(),
                                                vyr::Vowels::GetNumFormantsId(),
                                                vyr::TrackDelay::GetDelayTimeId(),
                                                vyr::Zedo::GetTrashId(),
                                                vyr::Zedo::GetSpreadId(),
                                                vyr::Zedo::GetDelayId(),
                                                vyr::Zedo::GetFeedbackId(),
                                                vyr::Zedo::GetWetId(),
                                                vyr::Zedo::GetDryId(),
                                                vyr::Zedo::GetDistortionModeId(),
                                                vyr::Zedo::GetInterpolationTimeId()};
    // The talk box starts at position 11, the vowel filter at 13, its morphing relative at 20, the
    // track delay at 25 and the last delay at 26. Both vowel filters have formant and mode
    // controls, and a shared id between them would break a step.
    for (std::size_t k = 0; k + 1 < colours.size(); ++k)
        EXPECT_EQ(colours[k + 1] - colours[k], 1u) << "colours and delays, after position " << k;
    // The rotary speaker model's 34 parameters, after the tape delay.
    EXPECT_EQ(vyr::Rotary2::GetParameterIdByIndex(0) - colours.back(), 1u);
    // 34 parameters give 33 steps, k from 0 to 32. The joint to the delays is the separate line
    // above, as this loop sees just the model's own ids.
    for (std::size_t k = 0; k + 1 < vyr::Rotary2::GetParameterCount(); ++k)
        EXPECT_EQ(vyr::Rotary2::GetParameterIdByIndex(k + 1) - vyr::Rotary2::GetParameterIdByIndex(k), 1u)
            << "rotary speaker model, after position " << k;
    // The older rotary's 16, after the model's.
    EXPECT_EQ(vyr::Rotary::GetParameterIdByIndex(0) - vyr::Rotary2::GetParameterIdByIndex(vyr::Rotary2::GetParameterCount() - 1), 1u);
    // 16 parameters, 15 steps. The two rotary models have separate ids throughout, since one block
    // begins where the other ends.
    for (std::size_t k = 0; k + 1 < vyr::Rotary::GetParameterCount(); ++k)
        EXPECT_EQ(vyr::Rotary::GetParameterIdByIndex(k + 1) - vyr::Rotary::GetParameterIdByIndex(k), 1u)
            << "rotary, after position " << k;
    // The two-rotor speaker's 5 and the one-rotor speaker's 4 after it.
    std::vector<vyr::ParameterId> speakers{vyr::Rotary::GetParameterIdByIndex(vyr::Rotary::GetParameterCount() - 1)};
    // Adds positions 1 to 5 after the joint, and the next loop 6 to 9. Collecting both speakers in
    // one list lets a single loop check the step between them.
    for (std::size_t k = 0; k < vyr::TwoWayRotarySpeaker::GetParameterCount(); ++k)
        speakers.push_back(vyr::TwoWayRotarySpeaker::GetParameterIdByIndex(k));
    for (std::size_t k = 0; k < vyr::OneWayRotarySpeaker::GetParameterCount(); ++k)
        speakers.push_back(vyr::OneWayRotarySpeaker::GetParameterIdByIndex(k));
    // Ten entries, nine steps. The one after position 5 is the joint between the two speakers.
    for (std::size_t k = 0; k + 1 < speakers.size(); ++k)
        EXPECT_EQ(speakers[k + 1] - speakers[k], 1u) << "rotary speakers, after position " << k;
    // The Doppler's 14, last.
    EXPECT_EQ(vyr::Doppler::GetParameterIdByIndex(0) - speakers.back(), 1u);
    // 14 parameters give 13 steps. The line above has tied the first of them to the one-rotor
    // speaker's last id.
    for (std::size_t k = 0; k + 1 < vyr::Doppler::GetParameterCount(); ++k)
        EXPECT_EQ(vyr::Doppler::GetParameterIdByIndex(k + 1) - vyr::Doppler::GetParameterIdByIndex(k), 1u)
            << "doppler, after position " << k;
    // The phase-vocoder and granular shifters, after the Doppler.
    using vyr::PitchShifterFX;
    using vyr::PVShifterFX;
    // Seven ids for the phase-vocoder shifter and five for the granular one. Both have a detune, a
    // grain size and a mix, and the ids stay separate. The granular shifter's position variation
    // stands between its detune and its grain size, so the order is not the same in both.
    const vyr::ParameterId shifters[] = {vyr::Doppler::GetParameterIdByIndex(vyr::Doppler::GetParameterCount() - 1),
                                         PVShifterFX::GetDetuneId(),
                                         PVShifterFX::GetFineTuneId(),
                                         PVShifterFX::GetQuantizeTuneId(),
                                         PVShifterFX::GetGrainSizeId(),
                                         PVShifterFX::GetMixId(),
                                         PVShifterFX::GetMagnitudeThresholdId(),
                                         PVShifterFX::GetPhaseModeId(),
                                         PitchShifterFX::GetDetuneId(),
                                         PitchShifterFX::GetPositionVariationId(),
                                         PitchShifterFX::GetGrainSizeId(),
                                         PitchShifterFX::GetNumVoicesId(),
                                         PitchShifterFX::GetMixId()};
    // 13 entries and 12 steps. The step after position 7 runs from the phase mode to the second
    // shifter's detune.
    for (std::size_t k = 0; k + 1 < std::size(shifters); ++k)
        EXPECT_EQ(shifters[k + 1] - shifters[k], 1u) << "pitch shifters, after position " << k;
    // The bloom reverb after the pitch shifters, then the smear network.
    std::vector<vyr::ParameterId> bloomAndSmear{vyr::PitchShifterFX::GetMixId()};
    // The bloom reverb starts at position 1, directly after the shifter's mix, and the smear
    // network follows once all of its parameters are in the list.
    for (std::size_t k = 0; k < vyr::Vadav::kParameterCount; ++k)
        bloomAndSmear.push_back(vyr::Vadav::GetParameterIdAt(k));
    for (std::size_t k = 0; k < vyr::SmearFX::kParameterCount; ++k)
        bloomAndSmear.push_back(vyr::SmearFX::GetParameterIdAt(k));
    // The step after position kParameterCount of the bloom reverb is the joint to the smear
    // network, as position 0 is taken by the shifter's mix.
    for (std::size_t k = 0; k + 1 < bloomAndSmear.size(); ++k)
        EXPECT_EQ(bloomAndSmear[k + 1] - bloomAndSmear[k], 1u) << "bloom reverb and smear, after position " << k;
    // The digital filters, the brickwall, the one-knob filters, the harmonic resonators and the unbound filter
    // parameter sets, after the smear network.
    const std::vector<vyr::ParameterId> digitalFilters{bloomAndSmear.back(),
                                                vyr::DigitalFilter::GetTypeId(),
                                                vyr::DigitalFilter::GetSlopeId(),
                                                vyr::DigitalFilter::GetFreqId(),
                                                vyr::DigitalFilter::GetKeyTrackingId(),
                                                vyr::DigitalFilter::GetSpreadId(),
                                                vyr::DigitalFilter::GetQId(),
                                                vyr::DigitalFilter::GetGainId(),
                                                vyr::DigitalFilter::GetBandwidthId(),
                                                vyr::BrickwallFilter::GetTypeId(),
                                                vyr::BrickwallFilter::GetSlopeId(),
                                                vyr::BrickwallFilter::GetSoftBypassId(),
                                                vyr::VyrFilter::GetCutoffId(),
                                                vyr::VyrFilter::GetQId(),
                                                vyr::VyrFilter::GetMappingModeId(),
                                                vyr::HarmonicResonators::GetBandParameterId(0, vyr::HarmonicResonators::Coarse),
                                                vyr::HarmonicResonators::GetBandParameterId(0, vyr::HarmonicResonators::Fine),
                                                vyr::HarmonicResonators::GetBandParameterId(0, vyr::HarmonicResonators::Gain),
                                                vyr::HarmonicResonators::GetBandParameterId(0, vyr::HarmonicResonators::Coupling),
                                                vyr::HarmonicResonators::GetBandParameterId(0, vyr::HarmonicResonators::Enable),
                                                vyr::HarmonicResonators::GetBandParameterId(1, vyr::HarmonicResonators::Coarse),
                                                vyr::HarmonicResonators::GetBandParameterId(1, vyr::HarmonicResonators::Fine),
                                                vyr::HarmonicResonators::GetBandParameterId(1, vyr::HarmonicResonators::Gain),
                                                vyr::HarmonicResonators::GetBandParameterId(1, vyr::HarmonicResonators::Coupling),
                                                vyr::HarmonicResonators::GetBandParameterId(1, vyr::HarmonicResonators::Enable),
                                                vyr::HarmonicResonators::GetBandParameterId(2, vyr::HarmonicResonators::Coarse),
                                                vyr::HarmonicResonators::GetBandParameterId(2, vyr::HarmonicResonators::Fine),
                                                vyr::HarmonicResonators::GetBandParameterId(2, vyr::HarmonicResonators::Gain),
                                                vyr::HarmonicResonators::GetBandParameterId(2, vyr::HarmonicResonators::Coupling),
                                                vyr::HarmonicResonators::GetBandParameterId(2, vyr::HarmonicResonators::Enable),
                                                vyr::HarmonicResonators::GetBandParameterId(3, vyr::HarmonicResonators::Coarse),
                                                vyr::HarmonicResonators::GetBandParameterId(3, vyr::HarmonicResonators::Fine),
                                                vyr::HarmonicResonators::GetBandParameterId(3, vyr::HarmonicResonators::Gain),
                                                vyr::HarmonicResonators::GetBandParameterId(3, vyr::HarmonicResonators::Coupling),
                                                vyr::HarmonicResonators::GetBandParameterId(3, vyr::HarmonicResonators::Enable),
                                                vyr::HarmonicResonators::GetBandParameterId(4, vyr::HarmonicResonators::Coarse),
                                                vyr::HarmonicResonators::GetBandParameterId(4, vyr::HarmonicResonators::Fine),
                                                vyr::HarmonicResonators::GetBandParameterId(4, vyr::HarmonicResonators::Gain),
                                                vyr::HarmonicResonators::GetBandParameterId(4, vyr::HarmonicResonators::Coupling),
                                                vyr::HarmonicResonators::GetBandParameterId(4, vyr::HarmonicResonators::Enable),
                                                vyr::HarmonicResonators::GetBandParameterId(5, vyr::HarmonicResonators::Coarse),
                                                vyr::HarmonicResonators::GetBandParameterId(5, vyr::HarmonicResonators::Fine),
                                                vyr::HarmonicResonators::GetBandParameterId(5, vyr::HarmonicResonators::Gain),
                                                vyr::HarmonicResonators::GetBandParameterId(5, vyr::HarmonicResonators::Coupling),
                                                vyr::HarmonicResonators::GetBandParameterId(5, vyr::HarmonicResonators::Enable),
                                                vyr::HarmonicResonators::GetNoteId(),
                                                vyr::HarmonicResonators::GetToneId(),
                                                vyr::HarmonicResonators::GetDecayId(),
                                                vyr::HarmonicResonators::GetDecayScalingId(),
                                                vyr::HarmonicResonators::GetGainId(),
                                                vyr::HarmonicResonators::GetMixId(),
                                                vyr::HarmonicResonators::GetModDepthId(),
                                                vyr::HarmonicResonators::GetCouplingModeId(),
                                                vyr::HarmonicResonators::GetKeyTrackingId(),
                                                vyr::FxFilter::GetLowFreqId(),
                                                vyr::FxFilter::GetHighFreqId(),
                                                vyr::FxFilter::GetLowQId(),
                                                vyr::FxFilter::GetHighQId(),
                                                vyr::GetUnboundDriveId(),
                                                vyr::GetThreeBandFilterParameterIds().bands[0][0],
                                                vyr::GetThreeBandFilterParameterIds().bands[0][1],
                                                vyr::GetThreeBandFilterParameterIds().bands[0][2],
                                                vyr::GetThreeBandFilterParameterIds().bands[0][3],
                                                vyr::GetThreeBandFilterParameterIds().bands[1][0],
                                                vyr::GetThreeBandFilterParameterIds().bands[1][1],
                                                vyr::GetThreeBandFilterParameterIds().bands[1][2],
                                                vyr::GetThreeBandFilterParameterIds().bands[1][3],
                                                vyr::GetThreeBandFilterParameterIds().bands[2][0],
                                                vyr::GetThreeBandFilterParameterIds().bands[2][1],
                                                vyr::GetThreeBandFilterParameterIds().bands[2][2],
                                                vyr::GetThreeBandFilterParameterIds().bands[2][3],
                                                vyr::GetResonatorBankParameterIds().bands[0][0],
                                                vyr::GetResonatorBankParameterIds().bands[0][1],
                                                vyr::GetResonatorBankParameterIds().bands[0][2],
                                                vyr::GetResonatorBankParameterIds().bands[0][3],
                                                vyr::GetResonatorBankParameterIds().bands[1][0],
                                                vyr::GetResonatorBankParameterIds().bands[1][1],
                                                vyr::GetResonatorBankParameterIds().bands[1][2],
                                                vyr::GetResonatorBankParameterIds().bands[1][3],
                                                vyr::GetResonatorBankParameterIds().bands[2][0],
                                                vyr::GetResonatorBankParameterIds().bands[2][1],
                                                vyr::GetResonatorBankParameterIds().bands[2][2],
                                                vyr::GetResonatorBankParameterIds().bands[2][3],
                                                vyr::GetResonatorBankParameterIds().bands[3][0],
                                                vyr::GetResonatorBankParameterIds().bands[3][1],
                                                vyr::GetResonatorBankParameterIds().bands[3][2],
                                                vyr::GetResonatorBankParameterIds().bands[3][3],
                                                vyr::GetResonatorBankParameterIds().bands[4][0],
                                                vyr::GetResonatorBankParameterIds().bands[4][1],
                                                vyr::GetResonatorBankParameterIds().bands[4][2],
                                                vyr::GetResonatorBankParameterIds().bands[4][3],
                                                vyr::GetResonatorBankParameterIds().bands[5][0],
                                                vyr::GetResonatorBankParameterIds().bands[5][1],
                                                vyr::GetResonatorBankParameterIds().bands[5][2],
                                                vyr::GetResonatorBankParameterIds().bands[5][3],
                                                vyr::GetResonatorBankParameterIds().bands[6][0],
                                                vyr::GetResonatorBankParameterIds().bands[6][1],
                                                vyr::GetResonatorBankParameterIds().bands[6][2],
                                                vyr::GetResonatorBankParameterIds().bands[6][3],
                                                vyr::GetResonatorBankParameterIds().bands[7][0],
                                                vyr::GetResonatorBankParameterIds().bands[7][1],
                                                vyr::GetResonatorBankParameterIds().bands[7][2],
                                                vyr::GetResonatorBankParameterIds().bands[7][3],
                                                vyr::GetResonatorBankParameterIds().gainScaling};
    // To read a failure, take the position back to a band: position 37 is 15 + 5 * 4 + 2, the gain
    // of resonator band 4, and position 80 is 71 + 4 * 2 + 1, field 1 of bank band 2.
    for (std::size_t k = 0; k + 1 < digitalFilters.size(); ++k)
        EXPECT_EQ(digitalFilters[k + 1] - digitalFilters[k], 1u) << "digital filters, after position " << k;
    // The circuit-model filters follow the digital filters.
    using vyr::XpanderFilter;
    // 38 new ids after the joint. The first filter has positions 1 to 6, then three and four for
    // the related pair, three for the next, six from 17, five for the tone stack from 23, six from
    // 28 and five for the low-pass gate from 34. The related pair both have a resonance trim and a
    // reference voltage, with separate ids.
    const vyr::ParameterId circuits[] = {digitalFilters.back(), XpanderFilter::GetModeId(),
                                         XpanderFilter::GetDistortionTypeId(), XpanderFilter::GetDriveId(),
                                         XpanderFilter::GetFatId(),            XpanderFilter::GetAlgorithmId(),
                                         XpanderFilter::GetOversamplingId(),   vyr::MS20::GetResonanceTrimId(),
                                         vyr::MS20::GetReferenceVoltageId(),   vyr::MS20::GetMorphId(),
                                         vyr::MS20Dual::GetFreqHPId(),         vyr::MS20Dual::GetQHPId(),
                                         vyr::MS20Dual::GetResonanceTrimId(),  vyr::MS20Dual::GetReferenceVoltageId(),
                                         vyr::SKF::GetSaturationRangeId(),     vyr::SKF::GetSaturationBiasId(),
                                         vyr::SKF::GetOutputId(),
                                         vyr::ARP4023::GetVoltageReferenceId(),
                                         vyr::ARP4023::GetOversamplingId(),
                                         vyr::ARP4023::GetHighPassCutoffId(),
                                         vyr::ARP4023::GetOtaSaturationId(),
                                         vyr::ARP4023::GetOpaSaturationId(),
                                         vyr::ARP4023::GetAltOutputId(),
                                         vyr::ToneStack::GetBassId(),
                                         vyr::ToneStack::GetMidId(),
                                         vyr::ToneStack::GetTrebleId(),
                                         vyr::ToneStack::GetGainId(),
                                         vyr::ToneStack::GetModelId(),
                                         vyr::HighpassFilterRLProcessor::GetHighPassId(),
                                         vyr::HighpassFilterRLProcessor::GetDriveId(),
                                         vyr::HighpassFilterRLProcessor::GetInputGainId(),
                                         vyr::HighpassFilterRLProcessor::GetOutputGainId(),
                                         vyr::HighpassFilterRLProcessor::GetModelId(),
                                         vyr::HighpassFilterRLProcessor::GetInductorId(),
                                         vyr::LowpassGateParameterSet::GetIds()[0],
                                         vyr::LowpassGateParameterSet::GetIds()[1],
                                         vyr::LowpassGateParameterSet::GetIds()[2],
                                         vyr::LowpassGateParameterSet::GetIds()[3],
                                         vyr::LowpassGateParameterSet::GetIds()[4]};
    // 39 entries make 38 steps. The last list of the test: a set registered after the low-pass
    // gate needs a new list that opens with the gate's last id, or nothing here will look at it.
    for (std::size_t k = 0; k + 1 < std::size(circuits); ++k)
        EXPECT_EQ(circuits[k + 1] - circuits[k], 1u) << "circuit-model filters, after position " << k;
}
} // namespace
