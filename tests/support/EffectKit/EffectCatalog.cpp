#include "support/EffectKit/EffectCatalog.h"

#include "Vyr/Effects/AnalogFilters/MoogLadder.h"
#include "Vyr/Effects/CompGate.h"
#include "Vyr/Effects/Distortion/BigMuffTone.h"
#include "Vyr/Effects/Distortion/DiodeClipper.h"
#include "Vyr/Effects/Distortion/DoubleDrive.h"
#include "Vyr/Effects/Distortion/Exciter.h"
#include "Vyr/Effects/Distortion/GarageFuzz.h"
#include "Vyr/Effects/Distortion/JCMAmp.h"
#include "Vyr/Effects/Distortion/SmoothOverdrive.h"
#include "Vyr/Effects/Distortion/StraightFuzz.h"
#include "Vyr/Effects/Distortion/TSDrive.h"
#include "Vyr/Effects/Distortion/VyrDrive.h"
#include "Vyr/Effects/Distortion/WaveShaper.h"
#include "Vyr/Effects/Drive.h"
#include "Vyr/Effects/Dynamics/BrickwallLimiter.h"
#include "Vyr/Effects/Dynamics/CompExp.h"
#include "Vyr/Effects/Dynamics/Ducker.h"
#include "Vyr/Effects/Dynamics/FeedbackCompressor.h"
#include "Vyr/Effects/Dynamics/LA2ACompProcessor.h"
#include "Vyr/Effects/Dynamics/Limiter.h"
#include "Vyr/Effects/Dynamics/Maximizer.h"
#include "Vyr/Effects/Dynamics/Swell.h"
#include "Vyr/Effects/Dynamics/Velmar.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/EffectRack.h"
#include "Vyr/Effects/Multiband/CrossOverFilter.h"
#include "Vyr/Effects/Multiband/MultiBandComp.h"
#include "Vyr/Effects/Multiband/ThreeBandLimiter.h"
#include "Vyr/Effects/Multiband/VYRMastering.h"
#include "Vyr/Effects/Filters/BiquadFilter.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/Lumenverb.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Effects/SimpleDelay.h"
#include "Vyr/Effects/TwoBandEq.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "support/EffectKit/ImpulseFiles.h"

namespace vyr::test::effects
{
namespace
{
/** A factory-made effect; its chain shares the ownership once it is added. */
std::shared_ptr<ProcessingElement> Made(const char* type)
{
    return std::static_pointer_cast<ProcessingElement>(ElementFactory::Instance().Create(String(type)));
}

KitOptions Configure(std::function<void(Element&)> configure, float tolerance = 1e-5f)
{
    KitOptions options;
    options.configure = std::move(configure);
    options.tolerance = tolerance;
    return options;
}

KitOptions DriveAt(std::int32_t octaves)
{
    // The amount's ramp is rendered per call: calls of other lengths round its steps a little differently.
    return Configure(
        [octaves](Element& e)
        {
            e.SetParameter(Drive::GetDriveAmountId(), 0.6f);
            e.SetParameter(Drive::GetOversamplingId(), octaves);
        },
        1e-4f);
}

KitOptions Biquad(std::int32_t mode)
{
    return Configure(
        [mode](Element& e)
        {
            e.SetParameter(BiquadFilter::GetModeId(), mode);
            e.SetParameter(FilterParameters::FreqId(), 2000.0f);
            e.SetParameter(FilterParameters::QId(), 0.5f);
            e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
        });
}

KitOptions Ladder(std::int32_t algorithm, std::int32_t oversampling, std::int32_t type)
{
    return Configure(
        [=](Element& e)
        {
            e.SetParameter(MoogLadder::GetAlgorithmId(), algorithm);
            e.SetParameter(MoogLadder::GetOversamplingId(), oversampling);
            e.SetParameter(MoogLadder::GetOversamplingTypeId(), type);
            e.SetParameter(FilterParameters::FreqId(), 3000.0f);
            e.SetParameter(FilterParameters::QId(), 0.6f);
            e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
            e.SetParameter(MoogLadder::GetVoltageRefId(), 0.5f);
        });
}

void ConfigureRack(Element& e)
{
    auto& rack = static_cast<EffectRack&>(e);
    rack.GetChain(0)->AddInsertEffect(Made("Tremolo").get());
    auto* second = new AuxEffect();
    rack.AddChain(second);
    const auto eq = Made("TwoBandEq");
    eq->SetParameter(TwoBandEq::GetLowGainId(), 6.0f);
    second->AddInsertEffect(eq.get());
    second->AddInsertEffect(Made("Gate").get());
}
/** A stereo response of 0.1 s that has decayed by 80 dB at three quarters of its length. */
void ConfigureConvolver(Element& e)
{
    EnableImpulseFiles();
    static const std::string path = WriteImpulseWav(
        "kit-convolver.wav", {DecayingNoise(4800, 390.0f, 31), DecayingNoise(4800, 390.0f, 32)}, 48000);
    e.SetParameter(Convolver::GetDryId(), 0.3f);
    static_cast<Convolver&>(e).LoadImpulseResponse(Path(String(path.c_str())));
}
/** A 0.15 s response, shortened, damped, widened and delayed by 20 ms. */
void ConfigureSampledReverb(Element& e)
{
    EnableImpulseFiles();
    static const std::string path = WriteImpulseWav(
        "kit-sampled-reverb.wav", {DecayingNoise(7200, 500.0f, 33), DecayingNoise(7200, 500.0f, 34)}, 44100);
    e.SetParameter(SampledReverb::GetIdByName("Time"), 0.8f);
    e.SetParameter(SampledReverb::GetIdByName("DampingHigh"), 0.5f);
    e.SetParameter(SampledReverb::GetIdByName("Width"), 0.5f);
    e.SetParameter(SampledReverb::GetIdByName("PreDelay"), 20.0f);
    static_cast<SampledReverb&>(e).LoadImpulseResponse(Path(String(path.c_str())));
}

/** A small room (0.4 s to -60 dB) with every stage of the network in use. */
KitOptions LumenverbRoom(std::int32_t quality, std::int32_t mode)
{
    return Configure(
        [=](Element& e)
        {
            e.SetParameter(Lumenverb::GetIdByName("RoomSize"), 8.0f);
            e.SetParameter(Lumenverb::GetIdByName("DecayTime"), 0.5f);
            e.SetParameter(Lumenverb::GetIdByName("Quality"), quality);
            e.SetParameter(Lumenverb::GetIdByName("Mode"), mode);
            e.SetParameter(Lumenverb::GetIdByName("DiffusionOnOff"), true);
            e.SetParameter(Lumenverb::GetIdByName("PreDelay"), 10.0f);
            e.SetParameter(Lumenverb::GetIdByName("Rolloff"), 8000.0f);
        },
        1e-4f);
}
/** The ducker keyed by its own signal: ducks 12 dB in decibels over a short hold. */
KitOptions DuckerKit()
{
    KitOptions options = Configure(
        [](Element& e)
        {
            e.SetParameter(Ducker::GetIdByName("Threshold"), -20.0f);
            e.SetParameter(Ducker::GetIdByName("Attenuation"), 12.0f);
            e.SetParameter(Ducker::GetIdByName("Hold"), 20.0f);
            e.SetParameter(Ducker::GetIdByName("GainScale"), std::int32_t{1});
        },
        1e-4f);
    options.make = [] { return Ducker::Create(String()); };
    return options;
}
/** The swell with a quick rise, so that the kit's notes fade in and are heard. */
/** A lookahead maximizer pressing the noise 12 dB up into its ceiling, with a soft knee and some attack. */
void ConfigureMaximizer(Element& e, const MaximizerIds& ids)
{
    e.SetParameter(ids[0], -12.0f);
    e.SetParameter(ids[1], 1.0f);
    e.SetParameter(ids[2], 3.0f);
    e.SetParameter(ids[3], 50.0f);
    e.SetParameter(ids[5], 3.0f);
}

KitOptions VelmarKit()
{
    KitOptions options = Configure([](Element& e) { ConfigureMaximizer(e, Velmar::GetIds()); }, 1e-4f);
    options.make = [] { return std::make_shared<Velmar>(); };
    return options;
}

KitOptions CrossoverKit(std::int32_t type)
{
    return Configure(
        [type](Element& e)
        {
            e.SetParameter(CrossOverFilter::GetLowFrequencyId(), 300.0f);
            e.SetParameter(CrossOverFilter::GetHighFrequencyId(), 3000.0f);
            e.SetParameter(CrossOverFilter::GetTypeId(), type);
        });
}

/** The three-band split without band elements: the base every multiband effect runs. */
class BareThreeBandSplit : public ThreeBandFX
{
  public:
    BareThreeBandSplit() : ThreeBandFX("ThreeBandSplit", String()) {}
};

KitOptions BareSplitKit()
{
    KitOptions options = Configure(
        [](Element& e)
        {
            e.SetParameter(ThreeBandFX::GetLowMidFreqId(), 300.0f);
            e.SetParameter(ThreeBandFX::GetMidHighFreqId(), 3000.0f);
        });
    options.make = [] { return std::make_shared<BareThreeBandSplit>(); };
    return options;
}

KitOptions SwellKit()
{
    KitOptions options = Configure([](Element& e) { e.SetParameter(Swell::GetRiseTimeId(), 0.05f); }, 1e-4f);
    options.make = [] { return std::make_shared<Swell>(); };
    return options;
}
/** A pedal driven into its curve, mixed, at an octave count. */
KitOptions PedalAt(const PedalShaperIds& ids, std::int32_t octaves)
{
    return Configure(
        [&ids, octaves](Element& e)
        {
            e.SetParameter(ids.inputGain, 3.0f);
            e.SetParameter(ids.overdrive, 4.0f);
            e.SetParameter(ids.trash, 0.4f);
            e.SetParameter(ids.mix, 80.0f);
            e.SetParameter(ids.outputGain, -6.0f);
            e.SetParameter(ids.oversampling, octaves);
        },
        1e-4f);
}
/** The wave shaper in a curve that uses drive and knee, part mixed, filtered both sides. */
KitOptions WaveShaperAt(std::int32_t mode, std::int32_t octaves)
{
    return Configure(
        [=](Element& e)
        {
            e.SetParameter(WaveShaper::GetModeId(), mode);
            e.SetParameter(WaveShaper::GetAmountId(), 0.3f);
            e.SetParameter(WaveShaper::GetKneeId(), 3.0f);
            e.SetParameter(WaveShaper::GetMixId(), 0.8f);
            e.SetParameter(WaveShaper::GetPreFreqId(), 8000.0f);
            e.SetParameter(WaveShaper::GetPostFreqId(), 40.0f);
            e.SetParameter(WaveShaper::GetOversamplingId(), octaves);
        },
        1e-4f);
}
KitOptions ExciterAt(std::int32_t mode, std::int32_t octaves)
{
    return Configure(
        [=](Element& e)
        {
            e.SetParameter(Exciter::GetModeId(), mode);
            e.SetParameter(Exciter::GetAmountId(), 9.0f);
            e.SetParameter(Exciter::GetMixId(), 70.0f);
            e.SetParameter(Exciter::GetInputGainId(), 3.0f);
            e.SetParameter(Exciter::GetOutputGainId(), -6.0f);
            e.SetParameter(Exciter::GetOversamplingId(), octaves);
        });
}
} // namespace

std::vector<EffectCase> EffectCatalog()
{
    RegisterEffectElementTypes();
    return {
        {"Compressor", "Compressor",
         Configure(
             [](Element& e)
             {
                 const auto& ids = GetCompGateParameterIds();
                 e.SetParameter(ids.threshold, 0.2f);
                 e.SetParameter(ids.ratio, 0.3f);
                 e.SetParameter(ids.attack, 0.002f);
             })},
        {"Gate", "Gate",
         Configure([](Element& e) { e.SetParameter(GetCompGateParameterIds().threshold, 0.6f); })},
        {"SimpleDelay", "SimpleDelay",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(SimpleDelay::GetDelayTimeId(), 0.01f);
                 e.SetParameter(SimpleDelay::GetFeedbackId(), 0.5f);
                 e.SetParameter(SimpleDelay::GetCutoffId(), -0.3f);
                 e.SetParameter(SimpleDelay::GetMixId(), 0.5f);
             })},
        {"Drive1x", "Drive", DriveAt(0)},
        {"Drive4x", "Drive", DriveAt(2)},
        {"Drive16x", "Drive", DriveAt(4)},
        {"TwoBandEq", "TwoBandEq",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(TwoBandEq::GetLowGainId(), 6.0f);
                 e.SetParameter(TwoBandEq::GetHighGainId(), -6.0f);
             })},
        {"Tremolo", "Tremolo", KitOptions{}},
        {"EffectRack", "EffectRack", Configure(ConfigureRack)},
        {"BiquadLowPass", "BiquadFilter", Biquad(1)},
        {"BiquadBandPass", "BiquadFilter", Biquad(2)},
        {"LadderExpFeZero", "MoogLadder", Ladder(0, 2, 0)},
        {"LadderExpFeLocal", "MoogLadder", Ladder(1, 3, 0)},
        {"LadderLinearImplicit", "MoogLadder", Ladder(2, 2, 0)},
        {"LadderPrecise4x", "MoogLadder", Ladder(2, 4, 1)},
        {"Convolver", "Convolver", Configure(ConfigureConvolver)},
        {"LumenverbLoFi", "Lumenverb", LumenverbRoom(2, 0)},
        {"LumenverbHigh", "Lumenverb", LumenverbRoom(4, 2)},
        {"SampledReverb", "SampledReverb", Configure(ConfigureSampledReverb, 1e-4f)},
        {"CompExp", "CompExp",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(CompExp::GetIdByName("CompThreshold"), -20.0f);
                 e.SetParameter(CompExp::GetIdByName("CompRatio"), 4.0f);
                 e.SetParameter(CompExp::GetIdByName("GateThreshold"), -50.0f);
                 e.SetParameter(CompExp::GetIdByName("GateRatio"), 2.0f);
                 e.SetParameter(CompExp::GetIdByName("AutoMakeUp"), true);
             },
             1e-4f)},
        {"Ducker", "Ducker", DuckerKit()},
        {"FeedbackCompressor", "FeedbackCompressor",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(FeedbackCompressor::GetIdByName("Threshold"), -20.0f);
                 e.SetParameter(FeedbackCompressor::GetIdByName("Attack"), 2.0f);
                 e.SetParameter(FeedbackCompressor::GetIdByName("Mix"), 0.8f);
             },
             1e-4f)},
        {"Swell", "Swell", SwellKit()},
        // Drives and amp models.
        {"JCMAmp", "JCMAmp",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(JCMAmp::GetDriveId(), 0.7f);
                 e.SetParameter(JCMAmp::GetBassId(), 0.4f);
                 e.SetParameter(JCMAmp::GetTrebleId(), 0.6f);
                 e.SetParameter(JCMAmp::GetInputVoltageId(), 0.5f);
             },
             1e-4f)},
        {"Crunch1x", "GarageFuzz", PedalAt(GarageFuzz::GetIds(), 0)},
        {"Crunch4x", "GarageFuzz", PedalAt(GarageFuzz::GetIds(), 2)},
        {"Crunch16x", "GarageFuzz", PedalAt(GarageFuzz::GetIds(), 4)},
        {"Overdrive1x", "SmoothOverdrive", PedalAt(SmoothOverdrive::GetIds(), 0)},
        {"Overdrive4x", "SmoothOverdrive", PedalAt(SmoothOverdrive::GetIds(), 2)},
        {"Overdrive16x", "SmoothOverdrive", PedalAt(SmoothOverdrive::GetIds(), 4)},
        {"Fuzz1x", "StraightFuzz", PedalAt(StraightFuzz::GetIds(), 0)},
        {"Fuzz4x", "StraightFuzz", PedalAt(StraightFuzz::GetIds(), 2)},
        {"Fuzz16x", "StraightFuzz", PedalAt(StraightFuzz::GetIds(), 4)},
        {"WaveShaperTanh1x", "WaveShaper", WaveShaperAt(2, 0)},
        {"WaveShaperTanh4x", "WaveShaper", WaveShaperAt(2, 2)},
        {"WaveShaperTanh16x", "WaveShaper", WaveShaperAt(2, 4)},
        {"WaveShaperExp4x", "WaveShaper", WaveShaperAt(10, 2)},
        {"WaveShaperAtan16x", "WaveShaper", WaveShaperAt(3, 4)},
        {"ExciterTape1x", "Exciter", ExciterAt(Exciter::kTape, 0)},
        {"ExciterTube4x", "Exciter", ExciterAt(Exciter::kTube, 2)},
        {"ExciterTape16x", "Exciter", ExciterAt(Exciter::kTape, 4)},
        {"DoubleDrive", "DoubleDrive",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(DoubleDrive::GetPreDriveId(), 0.6f);
                 e.SetParameter(DoubleDrive::GetPostDriveId(), 0.2f);
                 e.SetParameter(DoubleDrive::GetLowFreqId(), -0.4f);
                 e.SetParameter(DoubleDrive::GetHighFreqId(), 0.2f);
                 e.SetParameter(DoubleDrive::GetGainId(), 0.7f);
             })},
        {"VyrDriveLowPass", "VyrDrive",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(VyrDrive::GetDriveId(), 0.7f);
                 e.SetParameter(VyrDrive::GetCutoffId(), -0.4f);
                 e.SetParameter(VyrDrive::GetQId(), 0.3f);
                 e.SetParameter(VyrDrive::GetGainId(), 0.8f);
             })},
        {"VyrDriveHighPass", "VyrDrive",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(VyrDrive::GetDriveId(), 0.5f);
                 e.SetParameter(VyrDrive::GetCutoffId(), 0.3f);
                 e.SetParameter(VyrDrive::GetQId(), 0.5f);
             })},
        {"BigPiTone", "BigMuffTone",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(BigMuffTone::GetToneId(), 3.0f);
                 e.SetParameter(BigMuffTone::GetGainId(), 4.0f);
             })},
        {"TSDrive", "TSDrive",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(TSDrive::GetDriveId(), 0.7f);
                 e.SetParameter(TSDrive::GetInputVoltageId(), 0.5f);
                 e.SetParameter(TSDrive::GetAsymmetryId(), 0.3f);
                 e.SetParameter(TSDrive::GetLowFreqId(), 400.0f);
             })},
        {"DiodeClipper", "DiodeClipper",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(DiodeClipper::GetDriveId(), 18.0f);
                 e.SetParameter(DiodeClipper::GetToneId(), 6000.0f);
                 e.SetParameter(DiodeClipper::GetHighPassId(), 30.0f);
                 e.SetParameter(DiodeClipper::GetAsymmetryId(), 0.4f);
                 // The charge left between the coupling and the output capacitors bleeds off only through
                 // the diodes, over seconds: after the DC blocker's tail a few thousandths still drift at
                 // unity gain. Played 16 dB down, that lies below the kit's quiet level.
                 e.SetParameter(DiodeClipper::GetOutputGainId(), -16.0f);
             })},
        // The levelling amplifier, limiters and maximizers.
        {"LA2A", "LA2A",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(LA2ACompProcessor::GetIdByName("Compression"), 60.0f);
                 e.SetParameter(LA2ACompProcessor::GetIdByName("LinkMode"), 2);
                 e.SetParameter(LA2ACompProcessor::GetIdByName("MakeupDrive"), 6.0f);
             },
             1e-4f)},
        {"LA2ALinear", "LA2A",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(LA2ACompProcessor::GetIdByName("Compression"), 40.0f);
                 e.SetParameter(LA2ACompProcessor::GetIdByName("Tube"), false);
                 e.SetParameter(LA2ACompProcessor::GetIdByName("Treble"), false);
                 e.SetParameter(LA2ACompProcessor::GetIdByName("OptoType"), 0);
                 e.SetParameter(LA2ACompProcessor::GetIdByName("Mix"), 70.0f);
             },
             1e-4f)},
        {"BrickwallLimiter", "BrickwallLimiter",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(BrickwallLimiter::GetThresholdId(), -12.0f);
                 e.SetParameter(BrickwallLimiter::GetMarginId(), -1.0f);
                 e.SetParameter(BrickwallLimiter::GetReleaseId(), 50.0f);
             })},
        {"Limiter", "Limiter",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Limiter::GetGainId(), 2.0f);
                 e.SetParameter(Limiter::GetThresholdId(), 0.3f);
                 e.SetParameter(Limiter::GetReleaseId(), 0.05f);
                 e.SetParameter(Limiter::GetMixId(), 0.8f);
             })},
        {"Maximizer", "Maximizer",
         Configure([](Element& e) { ConfigureMaximizer(e, Maximizer::GetIds()); }, 1e-4f)},
        {"Velmar", "Velmar", VelmarKit()},
        // Multiband.
        {"CrossOverFilterLP", "CrossOverFilter", CrossoverKit(0)},
        {"CrossOverFilterBP", "CrossOverFilter", CrossoverKit(1)},
        {"CrossOverFilterHP", "CrossOverFilter", CrossoverKit(2)},
        {"ThreeBandSplit", "ThreeBandSplit", BareSplitKit()},
        {"ThreeBandComp", "ThreeBandComp",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kLowMidFreq), 300.0f);
                 e.SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kMidHighFreq), 3000.0f);
                 e.SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kGainOut), 3.0f);
                 for (int band = 0; band < 3; ++band)
                 {
                     e.SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kThreshold), -18.0f - 3.0f * band);
                     e.SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kRatio), 4.0f);
                     e.SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kAttack), 5.0f);
                     e.SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kMakeup), 4.0f);
                 }
                 e.SetParameter(MultiBandComp::GetBandId(1, MultiBandComp::kMix), 0.7f);
             })},
        {"VYRMastering", "VYRMastering",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(VYRMastering::GetId(VYRMastering::kTubeAmount), 6.0f);
                 e.SetParameter(VYRMastering::GetId(VYRMastering::kLowVolume), 1.4f);
                 e.SetParameter(VYRMastering::GetId(VYRMastering::kHighVolume), 0.7f);
                 e.SetParameter(VYRMastering::GetId(VYRMastering::kCompThres), -12.0f);
                 e.SetParameter(VYRMastering::GetId(VYRMastering::kLimiterThres), -6.0f);
             },
             1e-4f)},
        {"ThreeBandLimiter", "ThreeBandLimiter",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(ThreeBandFX::GetLowMidFreqId(), 300.0f);
                 e.SetParameter(ThreeBandFX::GetMidHighFreqId(), 3000.0f);
                 for (int band = 0; band < 3; ++band)
                 {
                     e.SetParameter(ThreeBandLimiter::GetBandParameterId(band, 0), -6.0f - 3.0f * band);
                     e.SetParameter(ThreeBandLimiter::GetBandParameterId(band, 1), -1.0f);
                     e.SetParameter(ThreeBandLimiter::GetBandParameterId(band, 2), 50.0f);
                 }
             })},
    };
}
} // namespace vyr::test::effects
