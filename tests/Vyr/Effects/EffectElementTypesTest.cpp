// The library's registration: the factory makes every effect by its names, old ones included, and the
// parameter ids follow the fixed registration order.
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/AnalogFilters/MoogLadder.h"
#include "Vyr/Effects/CompGate.h"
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
#include "Vyr/Effects/Multiband/CrossOverFilter.h"
#include "Vyr/Effects/Multiband/MultiBandComp.h"
#include "Vyr/Effects/Multiband/DummyGain.h"
#include "Vyr/Effects/Multiband/ThreeBandLimiter.h"
#include "Vyr/Effects/Multiband/VYRMastering.h"
#include "Vyr/Effects/Dynamics/ParameterSets.h"
#include "Vyr/Effects/Dynamics/Swell.h"
#include "Vyr/Effects/Dynamics/Velmar.h"
#include "Vyr/Effects/EffectRack.h"
#include "Vyr/Effects/Filters/BiquadFilter.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/Lumenverb.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Effects/SimpleDelay.h"
#include "Vyr/Effects/Tremolo.h"
#include "Vyr/Effects/TwoBandEq.h"
#include "Vyr/Engine/Elements/ElementFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
TEST(EffectElementTypesTest, TheFactoryMakesEveryEffect)
{
    vyr::RegisterEffectElementTypes();
    const vyr::ElementFactory& factory = vyr::ElementFactory::Instance();
    struct Case
    {
        const char* requested;
        const char* type;
    };
    const Case cases[] = {
        {"EffectRack", "EffectRack"},   {"Compressor", "Compressor"},     {"Gate", "Gate"},
        {"SimpleDelay", "SimpleDelay"}, {"FilteredDelay", "SimpleDelay"}, {"Drive", "Drive"},
        {"AnalogDrive", "Drive"},       {"MildDrive", "Drive"},           {"TwoBandEq", "TwoBandEq"},
        {"Tremolo", "Tremolo"},         {"BiquadFilter", "BiquadFilter"}, {"HPFBiQuad", "BiquadFilter"},
        {"LPFBiQuad", "BiquadFilter"},  {"BandBiQuad", "BiquadFilter"},   {"MoogLadder", "MoogLadder"}};
    for (const Case& c : cases)
    {
        std::shared_ptr<vyr::Element> made = factory.Create(vyr::String(c.requested));
        ASSERT_NE(made, nullptr) << c.requested;
        EXPECT_EQ(made->GetTypeName().Get(), vyr::String(c.type)) << c.requested;
    }
    for (const char* dynamic : {"CompExp", "FeedbackCompressor"})
        EXPECT_EQ(factory.Create(vyr::String(dynamic))->GetTypeName().Get(), vyr::String(dynamic));
    for (const char* withoutEntry : {"Ducker", "Swell"})
        EXPECT_EQ(factory.Create(vyr::String(withoutEntry)), nullptr) << withoutEntry;
    EXPECT_EQ(factory.Create(vyr::String("MildDrive"))->GetParameter<std::int32_t>(vyr::Drive::GetModeId()),
              1);
    EXPECT_EQ(factory.FindType(vyr::String("Gate"))->GetKind(), vyr::ElementKind::Effect);
    EXPECT_EQ(factory.FindType(vyr::String("Compressor"))->GetKind(), vyr::ElementKind::LegacyEffect);
    EXPECT_EQ(factory.FindType(vyr::String("MoogLadder"))->GetDisplayName(), vyr::String("Ladder"));
    EXPECT_EQ(factory.FindType(vyr::String("BiquadFilter"))->GetDisplayName(), vyr::String("Biquad Filter"));
}

TEST(EffectElementTypesTest, ParameterIdsFollowTheRegistrationOrder)
{
    vyr::RegisterEffectElementTypes();
    const auto& comp = vyr::GetCompGateParameterIds();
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
    EXPECT_EQ(vyr::SampledReverb::GetParameterIdAt(0) - vyr::Lumenverb::GetParameterIdAt(22), 1u);
    for (std::size_t k = 0; k + 1 < 16; ++k)
        EXPECT_EQ(vyr::SampledReverb::GetParameterIdAt(k + 1) - vyr::SampledReverb::GetParameterIdAt(k), 1u)
            << "SampledReverb, after position " << k;
    for (std::size_t k = 0; k + 1 < 23; ++k)
        EXPECT_EQ(vyr::Lumenverb::GetParameterIdAt(k + 1) - vyr::Lumenverb::GetParameterIdAt(k), 1u)
            << "Lumenverb, after position " << k;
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
    for (const vyr::PedalShaperIds* pedal :
         {&vyr::GarageFuzz::GetIds(), &vyr::SmoothOverdrive::GetIds(), &vyr::StraightFuzz::GetIds()})
        drives.insert(drives.end(), {pedal->inputGain, pedal->overdrive, pedal->trash, pedal->mix,
                                     pedal->outputGain, pedal->oversampling});
    drives.insert(drives.end(),
                  {vyr::WaveShaper::GetInputGainId(), vyr::WaveShaper::GetOutputGainId(),
                   vyr::WaveShaper::GetAmountId(), vyr::WaveShaper::GetKneeId(), vyr::WaveShaper::GetMixId(),
                   vyr::WaveShaper::GetPreFreqId(), vyr::WaveShaper::GetPostFreqId(),
                   vyr::WaveShaper::GetOversamplingId(), vyr::WaveShaper::GetModeId()});
    drives.insert(drives.end(), {vyr::Exciter::GetInputGainId(), vyr::Exciter::GetAmountId(),
                                 vyr::Exciter::GetMixId(), vyr::Exciter::GetModeId(),
                                 vyr::Exciter::GetOutputGainId(), vyr::Exciter::GetOversamplingId()});
    drives.insert(drives.end(), {vyr::TSDrive::GetDriveId(), vyr::TSDrive::GetInputVoltageId(),
                                 vyr::TSDrive::GetOutputGainId(), vyr::TSDrive::GetLowFreqId(),
                                 vyr::TSDrive::GetHighFreqId(), vyr::TSDrive::GetAsymmetryId()});
    drives.insert(drives.end(), {vyr::DiodeClipper::GetDriveId(), vyr::DiodeClipper::GetToneId(),
                                 vyr::DiodeClipper::GetHighPassId(), vyr::DiodeClipper::GetAsymmetryId(),
                                 vyr::DiodeClipper::GetOutputGainId()});
    drives.insert(drives.end(), {vyr::DoubleDrive::GetPreDriveId(), vyr::DoubleDrive::GetPostDriveId(),
                                 vyr::DoubleDrive::GetLowFreqId(), vyr::DoubleDrive::GetHighFreqId(),
                                 vyr::DoubleDrive::GetGainId()});
    drives.insert(drives.end(),
                  {vyr::VyrDrive::GetDriveId(), vyr::VyrDrive::GetCutoffId(), vyr::VyrDrive::GetQId(),
                   vyr::VyrDrive::GetGainId(), vyr::BigMuffTone::GetToneId(), vyr::BigMuffTone::GetGainId(),
                   vyr::GetWavefolderParameterIds().timbre});
    for (std::size_t k = 0; k + 1 < drives.size(); ++k)
        EXPECT_EQ(drives[k + 1] - drives[k], 1u) << "drives, after position " << k;
    // The levelling amplifier, the limiters and the maximizers, after the parameter sets.
    std::vector<vyr::ParameterId> limiters{vyr::GetShaperParameterIds().oversampling};
    for (const char* name :
         {"InputGain", "Compression", "Presence", "Limiter", "Makeup", "MakeupDrive", "Tube", "Mix",
          "LinkMode", "OptoType", "Treble", "External", "VU", "Responsiveness"})
        limiters.push_back(vyr::LA2ACompProcessor::GetIdByName(name));
    limiters.insert(limiters.end(),
                    {vyr::BrickwallLimiter::GetThresholdId(), vyr::BrickwallLimiter::GetMarginId(),
                     vyr::BrickwallLimiter::GetReleaseId(), vyr::BrickwallLimiter::GetMixId(),
                     vyr::Limiter::GetGainId(), vyr::Limiter::GetThresholdId(), vyr::Limiter::GetReleaseId(),
                     vyr::Limiter::GetCeilingId(), vyr::Limiter::GetMixId()});
    limiters.insert(limiters.end(), vyr::Maximizer::GetIds().begin(), vyr::Maximizer::GetIds().end());
    limiters.insert(limiters.end(), vyr::Velmar::GetIds().begin(), vyr::Velmar::GetIds().end());
    // Multiband, after the limiters.
    limiters.insert(limiters.end(), {vyr::CrossOverFilter::GetLowFrequencyId(),
                                     vyr::CrossOverFilter::GetHighFrequencyId(), vyr::CrossOverFilter::GetTypeId(),
                                     vyr::ThreeBandFX::GetLowMidFreqId(), vyr::ThreeBandFX::GetMidHighFreqId()});
    for (int which = 0; which < vyr::MultiBandComp::kGlobalCount; ++which)
        limiters.push_back(vyr::MultiBandComp::GetGlobalId(static_cast<vyr::MultiBandComp::Global>(which)));
    for (int band = 0; band < 3; ++band)
        for (int which = 0; which < vyr::MultiBandComp::kBandCount; ++which)
            limiters.push_back(vyr::MultiBandComp::GetBandId(band, static_cast<vyr::MultiBandComp::Band>(which)));
    for (int band = 0; band < 3; ++band)
        for (int kind = 0; kind < 4; ++kind)
            limiters.push_back(vyr::ThreeBandLimiter::GetBandParameterId(band, kind));
    for (int which = 0; which < vyr::VYRMastering::kParameterCount; ++which)
        limiters.push_back(vyr::VYRMastering::GetId(static_cast<vyr::VYRMastering::Parameter>(which)));
    limiters.push_back(vyr::DummyGain::GetVolumeId());
    for (std::size_t k = 0; k + 1 < limiters.size(); ++k)
        EXPECT_EQ(limiters[k + 1] - limiters[k], 1u) << "limiters, after position " << k;
}
} // namespace
