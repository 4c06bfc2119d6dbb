/*
 * Builds the table of cases that the effect kit runs: each row pairs a case name and an element
 * type name with KitOptions. The helpers above the table touch no effect themselves. They store a
 * callback that sets parameters once an element exists, so building the table and setting up an
 * effect happen at different times. Some rows also carry a make callback, which creates the
 * element without a lookup of the type name in the factory. EffectCatalog registers the element
 * types first and then returns the rows; several rows may run one type with different settings.
 */
#include "support/EffectKit/EffectCatalog.h"

#include "Vyr/Effects/AnalogFilters/ARP4023.h"
#include "Vyr/Effects/AnalogFilters/HighpassFilterRLProcessor.h"
#include "Vyr/Effects/AnalogFilters/MS20.h"
#include "Vyr/Effects/AnalogFilters/MS20Dual.h"
#include "Vyr/Effects/AnalogFilters/SKF.h"
#include "Vyr/Effects/AnalogFilters/ToneStack.h"
#include "Vyr/Effects/AnalogFilters/MoogLadder.h"
#include "Vyr/Effects/AnalogFilters/XpanderFilter.h"
#include "Vyr/Effects/Analysis/DynamicAnalyzer.h"
#include "Vyr/Effects/Analysis/LoudnessMeter.h"
#include "Vyr/Effects/Analysis/Oscilloscope.h"
#include "Vyr/Effects/Analysis/SpectrogramAnalyzer.h"
#include "Vyr/Effects/Colour/BitCrusher.h"
#include "Vyr/Effects/Colour/FormantCrusher.h"
#include "Vyr/Effects/Colour/Granulizer.h"
#include "Vyr/Effects/Colour/Redux.h"
#include "Vyr/Effects/Colour/Redux2.h"
#include "Vyr/Effects/Colour/Vinyl.h"
#include "Vyr/Effects/Colour/Widener.h"
#include "Vyr/Effects/CompGate.h"
#include "Vyr/Effects/Delays/BeatRepeat.h"
#include "Vyr/Effects/Delays/FatDelay.h"
#include "Vyr/Effects/Delays/FeedbackMachine.h"
#include "Vyr/Effects/Delays/FxDelay.h"
#include "Vyr/Effects/Delays/Bidelq.h"
#include "Vyr/Effects/Delays/DiffuseDelay.h"
#include "Vyr/Effects/Delays/DiffuseDelayNested.h"
#include "Vyr/Effects/Delays/DualDelay.h"
#include "Vyr/Effects/Delays/PingPongDelay.h"
#include "Vyr/Effects/Delays/StereoDelay.h"
#include "Vyr/Effects/Delays/TapeEcho.h"
#include "Vyr/Effects/Delays/TrackDelay.h"
#include "Vyr/Effects/Delays/Zedo.h"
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
#include "Vyr/Effects/EQ/DigitalEq.h"
#include "Vyr/Effects/EQ/ParametricEQ.h"
#include "Vyr/Effects/EQ/ThreeBandEq.h"
#include "Vyr/Effects/EQ/ThreeBandShelves.h"
#include "Vyr/Effects/EQ/TiltFilter.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/EffectRack.h"
#include "Vyr/Effects/Multiband/CrossOverFilter.h"
#include "Vyr/Effects/Multiband/MultiBandComp.h"
#include "Vyr/Effects/Multiband/ThreeBandLimiter.h"
#include "Vyr/Effects/Multiband/VYRMastering.h"
#include "Vyr/Effects/Filters/BiquadFilter.h"
#include "Vyr/Effects/Filters/BrickwallFilter.h"
#include "Vyr/Effects/Filters/CombFilter.h"
#include "Vyr/Effects/Filters/FxFilter.h"
#include "Vyr/Effects/Filters/HarmonicResonators.h"
#include "Vyr/Effects/Filters/VyrFilter.h"
#include "Vyr/Effects/Filters/DigitalFilter.h"
#include "Vyr/Effects/Filters/Retro.h"
#include "Vyr/Effects/Filters/Rez.h"
#include "Vyr/Effects/Filters/OnePole.h"
#include "Vyr/Effects/Filters/SVF.h"
#include "Vyr/Effects/Filters/TalkBox.h"
#include "Vyr/Effects/Filters/VowelFilter.h"
#include "Vyr/Effects/Filters/Vowels.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Modulation/Chorus.h"
#include "Vyr/Effects/Modulation/ChorusFlanger.h"
#include "Vyr/Effects/Modulation/Ensemble.h"
#include "Vyr/Effects/Modulation/Flanger.h"
#include "Vyr/Effects/Modulation/WhiteChorus.h"
#include "Vyr/Effects/Cabinet/DurAdududa.h"
#include "Vyr/Effects/Reverbs/ClassicReverb.h"
#include "Vyr/Effects/Phasers/CrossPhaser.h"
#include "Vyr/Effects/Phasers/Dispersor.h"
#include "Vyr/Effects/Phasers/Phaser.h"
#include "Vyr/Effects/Phasers/Phasor.h"
#include "Vyr/Effects/Phasers/PhasorFilter.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/Diffusion.h"
#include "Vyr/Effects/Reverbs/Lumenverb.h"
#include "Vyr/Effects/Reverbs/Smear.h"
#include "Vyr/Effects/Reverbs/Vadav.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Effects/SimpleDelay.h"
#include "Vyr/Effects/TwoBandEq.h"
#include "Vyr/Effects/Utility/Autopan.h"
#include "Vyr/Effects/Utility/Gain.h"
#include "Vyr/Effects/Utility/GainMatrix.h"
#include "Vyr/Effects/Pitch/FreqShifter.h"
#include "Vyr/Effects/Pitch/Harmonizer.h"
#include "Vyr/Effects/Pitch/PVShifterFX.h"
#include "Vyr/Effects/Pitch/PitchShifterFX.h"
#include "Vyr/Effects/Pitch/Robotizer.h"
#include "Vyr/Effects/Pitch/Shifter.h"
#include "Vyr/Effects/Spatial/Doppler.h"
#include "Vyr/Effects/Spatial/OneWayRotarySpeaker.h"
#include "Vyr/Effects/Spatial/Rotary.h"
#include "Vyr/Effects/Spatial/Rotary2.h"
#include "Vyr/Effects/Spatial/TwoWayRotarySpeaker.h"
#include "Vyr/Effects/Utility/RingModulator.h"
#include "Vyr/Effects/Wah/AutoWah.h"
#include "Vyr/Effects/Wah/CryBaby.h"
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
    // The cast is unchecked, so the name has to belong to a type that derives from
    // ProcessingElement; an empty pointer from the factory would come out as an empty pointer. A
    // caller that writes Made(...).get() holds the element only until the end of that full
    // expression, so the chain has to take its share during the call.
    return std::static_pointer_cast<ProcessingElement>(ElementFactory::Instance().Create(String(type)));
}

// Stores a parameter callback and a tolerance and leaves the other options at their defaults;
// helpers that need make or sampleRate set it on the returned object. The callback does not run
// here, so whatever it captures has to stay valid until it does. A tolerance of 1e-4 allows ten
// times the default of 1e-5.
KitOptions Configure(std::function<void(Element&)> configure, float tolerance = 1e-5f)
{
    KitOptions options;
    options.configure = std::move(configure);
    options.tolerance = tolerance;
    return options;
}

/** The Doppler through its type record's creator (the factory has none), the source off centre. */
KitOptions DopplerRow()
{
    KitOptions options = Configure(
        [](Element& e)
        {
            // The id is looked up by name when the callback runs, so a misspelt name still
            // compiles. Effects that offer a getter per parameter, such as Drive, have the same
            // mistake caught by the compiler.
            e.SetParameter(Doppler::GetIdByName("Position"), 0.2f);
            e.SetParameter(Doppler::GetIdByName("Mix"), 0.8f);
        },
        1e-4f);
    // Captures nothing and asks the type record for its creator on each call, so the row does not
    // depend on an entry in ElementFactory. The returned options can therefore be copied and kept
    // freely.
    options.make = [] { return Doppler::GetTypeRecord().GetCreator()(String("Doppler")); };
    return options;
}

// Options for the Drive rows, with oversampling given in octaves: 0 gives 2^0 = 1x, 2 gives 2^2 =
// 4x and 4 gives 2^4 = 16x, as the row names say. Passing the factor itself would pick another
// rate, since 4 means 16x here.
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

// Options for the two biquad rows, which pass 1 for the low-pass and 2 for the band-pass. Cutoff,
// resonance and tracking are the same in both, so a difference between the rows comes from the
// mode alone. The default tolerance of 1e-5 applies.
KitOptions Biquad(std::int32_t mode)
{
    return Configure(
        [mode](Element& e)
        {
            e.SetParameter(BiquadFilter::GetModeId(), mode);
            // FilterParameters holds ids that many filter types share, so the same calls also
            // serve the ladder, Xpander, SKF, ARP4023 and MS20 settings below. DigitalFilter is
            // different: its helper uses that class's own frequency, Q and tracking ids.
            e.SetParameter(FilterParameters::FreqId(), 2000.0f);
            e.SetParameter(FilterParameters::QId(), 0.5f);
            // A non-zero amount ties the cutoff to the played note, so the frequency set above is
            // a base value and not the cutoff that every note gets.
            e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
        });
}

/** Resonant, spread and key-tracked, so that every path of the design runs. */
KitOptions DigitalFilterRow(std::int32_t type, std::int32_t slope, float spread)
{
    return Configure(
        [type, slope, spread](Element& e)
        {
            e.SetParameter(DigitalFilter::GetTypeId(), type);
            // The slope is an index and not a figure in decibels: the row called
            // DigitalFilterPeak96 passes 7 and the one called DigitalFilterLowPass18 passes 2.
            e.SetParameter(DigitalFilter::GetSlopeId(), slope);
            e.SetParameter(DigitalFilter::GetFreqId(), 1500.0f);
            e.SetParameter(DigitalFilter::GetQId(), 2.0f);
            e.SetParameter(DigitalFilter::GetGainId(), 9.0f);
            // The peak row passes 12 and the low-pass row 0, so the catalogue holds one case with
            // the channels spread and one without.
            e.SetParameter(DigitalFilter::GetSpreadId(), spread);
            e.SetParameter(DigitalFilter::GetKeyTrackingId(), 0.5f);
        });
}

// Options for the brickwall rows. Type 0 is the low-pass row and 1 the high-pass row; the slope is
// again an index, with 2 in the row named 96 and 0 in the row named 24. These indices do not match
// those of DigitalFilterRow, so a slope cannot be carried over from one helper to the other.
KitOptions BrickwallRow(std::int32_t type, std::int32_t slope, float freq)
{
    return Configure(
        [type, slope, freq](Element& e)
        {
            e.SetParameter(BrickwallFilter::GetTypeId(), type);
            e.SetParameter(BrickwallFilter::GetSlopeId(), slope);
            e.SetParameter(FilterParameters::FreqId(), freq);
        });
}

// Options for the four ladder rows. Algorithms 0 and 1 are the two ExpFe rows and 2 is the linear
// implicit one. The precise row repeats algorithm 2 and changes only the oversampling pair, from
// (2, 0) to (4, 1), so comparing those two rows isolates the effect of oversampling.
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

// Options for the three Xpander rows. By the row names, curve 0 is soft, 1 is hard and 2 is
// linear, while the mode picks the response: 3 in the Lp4 row, 9 in Bp4 and 5 in Hp2. Only the Bp4
// row uses algorithm 1. Drive is raised in each of them, so that the chosen curve has something to
// bend.
KitOptions Xpander(std::int32_t mode, std::int32_t curve, std::int32_t algorithm)
{
    return Configure(
        [=](Element& e)
        {
            e.SetParameter(XpanderFilter::GetModeId(), mode);
            e.SetParameter(XpanderFilter::GetDistortionTypeId(), curve);
            e.SetParameter(XpanderFilter::GetAlgorithmId(), algorithm);
            e.SetParameter(XpanderFilter::GetDriveId(), 6.0f);
            e.SetParameter(FilterParameters::FreqId(), 2500.0f);
            e.SetParameter(FilterParameters::QId(), 0.7f);
            e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
        });
}

// Options for the two SKF rows. Both pass a range of 0.2, so the output index, 0 or 1, is the one
// setting in which they differ.
KitOptions SallenKey(std::int32_t output, float range)
{
    return Configure(
        [=](Element& e)
        {
            e.SetParameter(SKF::GetOutputId(), output);
            e.SetParameter(FilterParameters::FreqId(), 1800.0f);
            e.SetParameter(FilterParameters::QId(), 0.6f);
            e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
            e.SetParameter(SKF::GetSaturationRangeId(), range);
            // A bias away from zero makes the saturation treat the two halves of the wave
            // differently, which a symmetric setting would not exercise.
            e.SetParameter(SKF::GetSaturationBiasId(), -0.2f);
        });
}

// Options for the two ARP4023 rows. The row named 4x passes 4 for oversampling, whereas Drive4x
// passes 2, so this argument must not be read as a count of octaves. That row also turns the opa
// saturation on, so the two rows differ in both settings at once.
KitOptions Arp4023(std::int32_t oversampling, bool opaSaturation)
{
    return Configure(
        [=](Element& e)
        {
            e.SetParameter(ARP4023::GetOversamplingId(), oversampling);
            e.SetParameter(ARP4023::GetOpaSaturationId(), opaSaturation);
            e.SetParameter(ARP4023::GetVoltageReferenceId(), 8.0f);
            e.SetParameter(ARP4023::GetHighPassCutoffId(), 0.3f);
            e.SetParameter(FilterParameters::FreqId(), 1500.0f);
            e.SetParameter(FilterParameters::QId(), 0.7f);
            e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
        });
}

// Leaves the rack with a Tremolo in its existing chain 0 and with a TwoBandEq followed by a Gate
// in a second chain. The cast to EffectRack is unchecked, so this callback belongs only with a row
// of that type. It adds to what the rack already holds: a second run on the same rack would add
// the effects and a chain again.
void ConfigureRack(Element& e)
{
    auto& rack = static_cast<EffectRack&>(e);
    // The temporary shared pointer lives until the end of this statement, which is long enough for
    // the chain to take its own share from the raw pointer.
    rack.GetChain(0)->AddInsertEffect(Made("Tremolo").get());
    // The rack receives a raw pointer and nothing in this function deletes it. The pointer is
    // still used after AddChain, because the chain is filled while it already belongs to the rack.
    auto* second = new AuxEffect();
    rack.AddChain(second);
    // Kept in a variable, unlike the Tremolo, because its low gain is set before it joins the
    // chain. When the function returns this share is dropped and the chain's share keeps the
    // effect alive.
    const auto eq = Made("TwoBandEq");
    eq->SetParameter(TwoBandEq::GetLowGainId(), 6.0f);
    second->AddInsertEffect(eq.get());
    second->AddInsertEffect(Made("Gate").get());
}
/** A stereo response of 0.1 s that has decayed by 80 dB at three quarters of its length. */
void ConfigureConvolver(Element& e)
{
    // Runs at every configuration and before the load, while the file below is written only once
    // per process.
    EnableImpulseFiles();
    // The static local is initialised on the first run only, so later elements load the same file
    // instead of writing it again. 4800 frames at 48000 Hz make the 0.1 s. The channels differ
    // only in the last argument, 31 against 32, which keeps left and right from being the same
    // response.
    static const std::string path = WriteImpulseWav(
        "kit-convolver.wav", {DecayingNoise(4800, 390.0f, 31), DecayingNoise(4800, 390.0f, 32)}, 48000);
    e.SetParameter(Convolver::GetDryId(), 0.3f);
    // The unchecked cast reaches a method that Element does not offer, so this callback belongs
    // only with a Convolver row. The path string is static and outlives the call.
    static_cast<Convolver&>(e).LoadImpulseResponse(Path(String(path.c_str())));
}
/** A 0.15 s response, shortened, damped, widened and delayed by 20 ms. */
void ConfigureSampledReverb(Element& e)
{
    EnableImpulseFiles();
    // Written once per process, as for the convolver, but at 44100 Hz, where 7200 frames last
    // about 163 ms. The file name has to differ from the convolver's, or the two configurations
    // would overwrite each other's response.
    static const std::string path = WriteImpulseWav(
        "kit-sampled-reverb.wav", {DecayingNoise(7200, 500.0f, 33), DecayingNoise(7200, 500.0f, 34)}, 44100);
    e.SetParameter(SampledReverb::GetIdByName("Time"), 0.8f);
    e.SetParameter(SampledReverb::GetIdByName("DampingHigh"), 0.5f);
    e.SetParameter(SampledReverb::GetIdByName("Width"), 0.5f);
    e.SetParameter(SampledReverb::GetIdByName("PreDelay"), 20.0f);
    // The load comes last, so time, damping, width and pre-delay are already in place when the
    // response arrives. The cast is unchecked and needs a SampledReverb.
    static_cast<SampledReverb&>(e).LoadImpulseResponse(Path(String(path.c_str())));
}

/** A small room (0.4 s to -60 dB) with every stage of the network in use. */
KitOptions LumenverbRoom(std::int32_t quality, std::int32_t mode)
{
    // The two rows pass quality 2 with mode 0 and quality 4 with mode 2. Room, decay, diffusion,
    // pre-delay and roll-off are common to both, so a difference between them comes from that
    // pair. Capturing by value matters here, since the callback runs after the arguments are gone.
    return Configure(
        [=](Element& e)
        {
            // A small room and a short decay keep the tail brief, so that a case does not need a
            // long render before the reverb falls quiet.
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
/** A small room (0.4 s to -60 dB) in one of the three structures, with modulation, a pre-delay and a
    roll-off in use. */
KitOptions VadavRoom(std::int32_t structure)
{
    // The three Vadav rows pass 0 for the single structure, 1 for the parallel and 2 for the
    // serial one, with the same room, decay and modulation in each.
    return Configure(
        [=](Element& e)
        {
            e.SetParameter(Vadav::GetIdByName("RoomSize"), 8.0f);
            e.SetParameter(Vadav::GetIdByName("DecayTime"), 0.5f);
            e.SetParameter(Vadav::GetIdByName("StructuralMode"), structure);
            e.SetParameter(Vadav::GetIdByName("PreDelay"), 10.0f);
            e.SetParameter(Vadav::GetIdByName("Rolloff"), 8000.0f);
            e.SetParameter(Vadav::GetIdByName("ModDepth"), 8.0f);
        },
        1e-4f);
}

/** The smear network, made from its type record (the factory has no entry), with feedback and some
    modulation. */
KitOptions SmearKit(std::int32_t order, std::int32_t stages, float feedback)
{
    // Feedback is 0.5 in both Smear rows; they differ in the size of the network. It has to stay
    // below one for the tail to die away.
    KitOptions options = Configure(
        [=](Element& e)
        {
            // The row called Smear16x8 passes order 4 and 8 stages, so the order counts doublings:
            // 2^4 = 16. The plain Smear row passes 3 and 4, a network half as wide with half as
            // many stages.
            e.SetParameter(SmearFX::GetIdByName("Order"), order);
            e.SetParameter(SmearFX::GetIdByName("NumStages"), stages);
            e.SetParameter(SmearFX::GetIdByName("Feedback"), feedback);
            e.SetParameter(SmearFX::GetIdByName("Delay"), 0.05f);
            e.SetParameter(SmearFX::GetIdByName("Mix"), 0.7f);
        });
    // Taken from the type record as in DopplerRow. The settings above are not applied here; they
    // stay in the configure callback.
    options.make = [] { return SmearFX::GetTypeRecord().GetCreator()(String("Smear")); };
    return options;
}

/** The ducker keyed by its own signal: ducks 12 dB in decibels over a short hold. */
KitOptions DuckerKit()
{
    KitOptions options = Configure(
        [](Element& e)
        {
            e.SetParameter(Ducker::GetIdByName("Threshold"), -20.0f);
            // Twelve decibels down is a gain of 10^(-12/20), about 0.25. GainScale below selects
            // the decibel scale, so the two settings have to be changed together.
            e.SetParameter(Ducker::GetIdByName("Attenuation"), 12.0f);
            e.SetParameter(Ducker::GetIdByName("Hold"), 20.0f);
            e.SetParameter(Ducker::GetIdByName("GainScale"), std::int32_t{1});
        },
        1e-4f);
    // Ducker's own Create function builds the element, so the type name in the row plays no part
    // in making it.
    options.make = [] { return Ducker::Create(String()); };
    return options;
}
/** The swell with a quick rise, so that the kit's notes fade in and are heard. */
/** A lookahead maximizer pressing the noise 12 dB up into its ceiling, with a soft knee and some attack. */
void ConfigureMaximizer(Element& e, const MaximizerIds& ids)
{
    // The ids are addressed by position, so the order in MaximizerIds has to mean the same for
    // both effects that use this function, Velmar and Maximizer. Position 4 is skipped and keeps
    // its starting value. The 12 dB named above is a gain of 10^(12/20), about 4.
    e.SetParameter(ids[0], -12.0f);
    e.SetParameter(ids[1], 1.0f);
    e.SetParameter(ids[2], 3.0f);
    e.SetParameter(ids[3], 50.0f);
    e.SetParameter(ids[5], 3.0f);
}

// Uses the same settings as the Maximizer row, so the two can be compared directly. Velmar is
// built with make_shared while the Maximizer row has no make callback. The ids are fetched when
// the callback runs and not when the table is built.
KitOptions VelmarKit()
{
    KitOptions options = Configure([](Element& e) { ConfigureMaximizer(e, Velmar::GetIds()); }, 1e-4f);
    options.make = [] { return std::make_shared<Velmar>(); };
    return options;
}

// Options for the three crossover rows: type 0 gives the low band, 1 the middle band and 2 the
// high band. The corners stay the same, so the three rows are complementary views of one split.
KitOptions CrossoverKit(std::int32_t type)
{
    return Configure(
        [type](Element& e)
        {
            // The corners lie a decade apart, with the middle band centred near the square root of
            // 300 times 3000, about 949 Hz. The low corner has to stay below the high one for a
            // middle band to exist.
            e.SetParameter(CrossOverFilter::GetLowFrequencyId(), 300.0f);
            e.SetParameter(CrossOverFilter::GetHighFrequencyId(), 3000.0f);
            e.SetParameter(CrossOverFilter::GetTypeId(), type);
        });
}

/** The three-band split without band elements: the base every multiband effect runs. */
class BareThreeBandSplit : public ThreeBandFX
{
  public:
    // The constructor takes no arguments so that make_shared can build the class without any. The
    // first string is the same name as the type given in the catalogue's ThreeBandSplit row.
    BareThreeBandSplit() : ThreeBandFX("ThreeBandSplit", String()) {}
};

// The split on its own, with the corners of 300 and 3000 Hz that CrossoverKit and the
// ThreeBandComp and ThreeBandLimiter rows also use. Because the corners match, the difference
// between this row and those two is the work done inside the bands.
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

// Sets a rise time of 0.05 and builds Swell directly with make_shared. With a slow rise a short
// note would end before it had faded in, and the case would then measure little but silence.
KitOptions SwellKit()
{
    KitOptions options = Configure([](Element& e) { e.SetParameter(Swell::GetRiseTimeId(), 0.05f); }, 1e-4f);
    options.make = [] { return std::make_shared<Swell>(); };
    return options;
}
/** A cabinet model and microphone, mixed, with the microphones apart and the image narrowed. */
KitOptions CabinetKit(std::int32_t model, std::int32_t mic, float mix, float separation, float spread)
{
    // The three rows vary model, microphone, mix, separation and spread together, so each is a
    // case of its own and not one step of a sweep. Separation takes either sign: the rows pass 4,
    // -3 and 0.
    return Configure(
        [=](Element& e)
        {
            e.SetParameter(DurAdududa::GetModelId(), model);
            e.SetParameter(DurAdududa::GetMicTypeId(), mic);
            e.SetParameter(DurAdududa::GetMixId(), mix);
            e.SetParameter(DurAdududa::GetSeparationId(), separation);
            e.SetParameter(DurAdududa::GetSpreadId(), spread);
        },
        1e-4f);
}
/** A short classic reverb (a second to -100 dB), half damped, mixed to half: the filter position, the
    pre-delay and the gate's hold where the type has them. */
KitOptions ClassicReverbKit(float cutoff, float preDelay, float gateTime)
{
    return Configure(
        [=](Element& e)
        {
            using Classic = ClassicReverbParameters;
            // These six parameters are set on every classic reverb type that uses this helper,
            // including the plain one. Rows whose subject is something else pass the same stock
            // values, such as 0.1 for the pre-delay and 0.3 for the gate time.
            e.SetParameter(Classic::DecayTimeId(), 0.7f);
            e.SetParameter(Classic::HighDampId(), 0.5f);
            e.SetParameter(Classic::MixId(), 0.5f);
            // A position with zero in the middle and not a frequency: the low-pass row passes
            // -0.4, the high-pass row 0.5, and the remaining reverb rows 0.
            e.SetParameter(Classic::CutoffId(), cutoff);
            e.SetParameter(Classic::PreDelayId(), preDelay);
            e.SetParameter(Classic::GateTimeId(), gateTime);
        },
        1e-4f);
}
/** A pedal driven into its curve, mixed, at an octave count. */
KitOptions PedalAt(const PedalShaperIds& ids, std::int32_t octaves)
{
    // The ids are captured by reference and read when the callback runs, so they have to outlive
    // the returned options and every copy of them. Passing a temporary PedalShaperIds would leave
    // the callback with a dangling reference. The octave count is copied.
    return Configure(
        [&ids, octaves](Element& e)
        {
            e.SetParameter(ids.inputGain, 3.0f);
            e.SetParameter(ids.overdrive, 4.0f);
            e.SetParameter(ids.trash, 0.4f);
            // The mix is a percentage here and in ExciterAt, but a fraction in WaveShaperAt, so 80
            // and 0.8 mean the same share in the two helpers. Copying a value across without
            // converting it would change the case completely.
            e.SetParameter(ids.mix, 80.0f);
            e.SetParameter(ids.outputGain, -6.0f);
            // Counts octaves as in DriveAt: the rows pass 0, 2 and 4 for 1x, 4x and 16x.
            e.SetParameter(ids.oversampling, octaves);
        },
        1e-4f);
}
/** The wave shaper in a curve that uses drive and knee, part mixed, filtered both sides. */
KitOptions WaveShaperAt(std::int32_t mode, std::int32_t octaves)
{
    // The rows pass mode 2 for the tanh curve, 3 for atan and 10 for exp. The tanh curve is run at
    // all three octave counts; exp is run only at 4x and atan only at 16x.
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
// Options for the three exciter rows, with the octave counts of the drives. Unlike PedalAt and
// WaveShaperAt it passes no tolerance, so these rows are held to the stricter 1e-5. A change that
// makes the output depend slightly on the block length would show here first.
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
/** Four bands of 24 dB per octave (two sections each): high-pass, low shelf, high shelf, low-pass. */
void ConfigureDigitalEq(Element& e)
{
    // Writes one band through positional ids: 0 switches it on, 2 is the type, 3 the slope, 5 the
    // frequency and 7 the gain. Positions 1, 4 and 6 keep their starting values. The lambda refers
    // to the element by reference, which is sound because it is used only within this function.
    const auto band = [&e](std::size_t b, std::int32_t type, float freq, float gain)
    {
        e.SetParameter(DigitalEq::GetBandParameterId(b, 0), true);
        e.SetParameter(DigitalEq::GetBandParameterId(b, 2), type);
        // An index and not decibels: 3 stands for the 24 dB per octave, which is four steps of 6
        // dB when counted from 0.
        e.SetParameter(DigitalEq::GetBandParameterId(b, 3), std::int32_t{3});
        e.SetParameter(DigitalEq::GetBandParameterId(b, 5), freq);
        e.SetParameter(DigitalEq::GetBandParameterId(b, 7), gain);
    };
    // The pass bands sit at the outer ends and take a gain of 0, while the shelves between them
    // move in opposite directions, up 4 and down 4.
    band(0, DigitalFilter::HighPass, 40.0f, 0.0f);
    band(1, DigitalFilter::LowShelf, 200.0f, 4.0f);
    band(2, DigitalFilter::HighShelf, 5000.0f, -4.0f);
    band(3, DigitalFilter::LowPass, 12000.0f, 0.0f);
}
/** Mid/side with a side-only peak, a first-order low-pass on both, key tracking and a transposition. */
void ConfigureDigitalEqMidSide(Element& e)
{
    // Switches the equaliser to mid/side. The settings up to position 3 belong to the whole
    // equaliser and are addressed by a flat index, while the band settings below need a band
    // number as well.
    e.SetParameter(DigitalEq::GetParameterIdAt(0), std::int32_t{1});
    e.SetParameter(DigitalEq::GetParameterIdAt(1), 0.5f);
    e.SetParameter(DigitalEq::GetParameterIdAt(2), 0.5f);
    e.SetParameter(DigitalEq::GetParameterIdAt(3), -2.0f);
    e.SetParameter(DigitalEq::GetBandParameterId(0, 0), true);
    // The braces turn the enumerator into a std::int32_t at compile time and would reject a
    // narrowing conversion, so the parameter receives an integer and not the enum type.
    e.SetParameter(DigitalEq::GetBandParameterId(0, 2), std::int32_t{DigitalFilter::Peak});
    // Position 4 chooses the channel, and 2 restricts this peak to the side signal. Band 1 leaves
    // the position alone, which is why its low-pass works on both mid and side.
    e.SetParameter(DigitalEq::GetBandParameterId(0, 4), std::int32_t{2});
    e.SetParameter(DigitalEq::GetBandParameterId(0, 5), 700.0f);
    e.SetParameter(DigitalEq::GetBandParameterId(0, 7), 9.0f);
    e.SetParameter(DigitalEq::GetBandParameterId(1, 0), true);
    e.SetParameter(DigitalEq::GetBandParameterId(1, 2), std::int32_t{DigitalFilter::LowPass});
    // Slope index 0 is first order, 6 dB per octave, against index 3 and 24 dB in
    // ConfigureDigitalEq. It is written out so that the row does not depend on the default.
    e.SetParameter(DigitalEq::GetBandParameterId(1, 3), std::int32_t{0});
    e.SetParameter(DigitalEq::GetBandParameterId(1, 5), 3000.0f);
}
/** Every band on and audible: the pass bands near the ends, the peaks and shelves boosted or cut. */
void ConfigureParametricEq(Element& e)
{
    // Indexed by band, with 0 at both ends, where the pass bands are. If kBands fell below eight
    // this initialiser would not compile; if it grew, the extra bands would silently get a gain of
    // 0 and no longer be audible as peaks.
    const float gains[ParametricEQState::kBands] = {0.0f, 4.0f, -3.0f, 5.0f, -6.0f, 3.0f, -4.0f, 0.0f};
    for (std::size_t b = 0; b < ParametricEQState::kBands; ++b)
    {
        // Each band is switched on explicitly, so the case costs the full number of bands whatever
        // a new equaliser starts with.
        e.SetParameter(ParametricEQ::GetEnableId(b), true);
        e.SetParameter(ParametricEQ::GetGainId(b), gains[b]);
    }
}
/** An analyser the factory does not make, from its own type record. */
template <class Analyzer> KitOptions AnalyzerWithoutEntry(const char* type)
{
    // Does not go through Configure, so these cases have no parameter callback and keep the
    // default tolerance of KitOptions: the analyser runs just as its creator makes it.
    KitOptions options;
    // Only the pointer is captured and the characters are not copied, so the name has to be a
    // string with static storage. The callers pass literals, which meet that.
    options.make = [type] { return Analyzer::GetTypeRecord().GetCreator()(String(type)); };
    return options;
}
/** A shifter the factory does not make, from its own type record, in settings where it audibly works. */
template <class Shifter> KitOptions ShifterWithoutEntry(const char* type, std::function<void(Element&)> settings)
{
    // The settings are handed on by move, and the looser tolerance of 1e-4 is applied to every
    // shifter made through this helper.
    KitOptions options = Configure(std::move(settings), 1e-4f);
    // As with the analysers, the name is kept as a bare pointer and has to outlive the options.
    // The lambda is instantiated for each shifter type, so the wrong template argument would build
    // a different effect under the row's name.
    options.make = [type] { return Shifter::GetTypeRecord().GetCreator()(String(type)); };
    return options;
}
/** The feedback machine with an equaliser in its one chain: every repeat loses more of the highs. */
void ConfigureFeedbackMachine(Element& e)
{
    // A short delay with feedback below one, so the repeats follow each other closely and still
    // die away.
    e.SetParameter(FeedbackMachine::GetDelayTimeId(), 0.01f);
    e.SetParameter(FeedbackMachine::GetFeedbackId(), 0.6f);
    e.SetParameter(FeedbackMachine::GetMixId(), 0.5f);
    // The equaliser sits inside the feedback loop, so its cut adds up: highs that have gone round
    // once are down 6, twice 12 and three times 18, on top of the loss from the feedback itself.
    const auto eq = Made("TwoBandEq");
    eq->SetParameter(TwoBandEq::GetHighGainId(), -6.0f);
    // Relies on the machine already having a chain 0 when it is configured. The cast is unchecked,
    // so the callback belongs only with a FeedbackMachine row. The chain takes its share before
    // the local pointer goes away.
    static_cast<FeedbackMachine&>(e).GetChain(0)->AddInsertEffect(eq.get());
}
/** The tape echo at a short spacing, half mixed, in a mode. */
KitOptions TapeEchoIn(std::int32_t mode)
{
    return Configure(
        [mode](Element& e)
        {
            // The two rows pass 1 and 11. All three delays below are set whichever mode is chosen,
            // spaced evenly by 0.04, so the rows differ in nothing but the mode.
            e.SetParameter(TapeEcho::GetIdByName("Mode"), mode);
            e.SetParameter(TapeEcho::GetIdByName("Feedback"), 0.6f);
            e.SetParameter(TapeEcho::GetIdByName("Delay1"), 0.06f);
            e.SetParameter(TapeEcho::GetIdByName("Delay2"), 0.1f);
            e.SetParameter(TapeEcho::GetIdByName("Delay3"), 0.14f);
        },
        1e-4f);
}
} // namespace

// Returns a fresh table on each call. Building it only stores callbacks and creates no effect, so
// the cost of a call lies in filling the vector and in the registration. The rows come from an
// initialiser list, whose elements are copied into the vector, so everything an option captures
// has to be copyable.
std::vector<EffectCase> EffectCatalog()
{
    // Comes before the rows are handed out, so the type names in them can be resolved by the
    // factory when the kit creates its elements.
    RegisterEffectElementTypes();
    return {
        {"Compressor", "Compressor",
         Configure(
             [](Element& e)
             {
                 // The Compressor and Gate rows read their ids from the same structure, since the
                 // two effects share one set of parameters. The thresholds here are positive
                 // fractions, unlike the negative decibel values in the CompExp and
                 // FeedbackCompressor rows.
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
                 // A signed position and not a frequency in hertz. In the rows of other effects
                 // that name their response, a negative cutoff goes with a low-pass and a positive
                 // one with a high-pass.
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
                 // The bands are moved by the same amount in opposite directions, so exchanging
                 // low and high would change the result.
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
                 // The gate threshold lies 30 below the compressor threshold, so the two sections
                 // act on separate ranges of level and the case exercises both.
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
                 // Part of the dry signal stays in, so the path that mixes dry and compressed
                 // sound is exercised as well.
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
                 // Both corner settings are signed positions, as the negative value shows, and
                 // must not be replaced by figures in hertz.
                 e.SetParameter(DoubleDrive::GetLowFreqId(), -0.4f);
                 e.SetParameter(DoubleDrive::GetHighFreqId(), 0.2f);
                 e.SetParameter(DoubleDrive::GetGainId(), 0.7f);
             })},
        {"VyrDriveLowPass", "VyrDrive",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(VyrDrive::GetDriveId(), 0.7f);
                 // The sign selects the response: -0.4 in this low-pass row against 0.3 in the
                 // high-pass row that follows. No separate mode parameter is set, so changing the
                 // sign would turn one case into the other.
                 e.SetParameter(VyrDrive::GetCutoffId(), -0.4f);
                 e.SetParameter(VyrDrive::GetQId(), 0.3f);
                 e.SetParameter(VyrDrive::GetGainId(), 0.8f);
             })},
        {"VyrDriveHighPass", "VyrDrive",
         Configure(
             [](Element& e)
             {
                 // Leaves the gain at its starting value, unlike the low-pass row, so the levels
                 // of the two cases are not directly comparable.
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
                 // Given in hertz, unlike the signed corner positions of the DoubleDrive row.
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
                 // A plain integer choice. It is set only in this row; the linear row leaves the
                 // link mode as it starts.
                 e.SetParameter(LA2ACompProcessor::GetIdByName("LinkMode"), 2);
                 e.SetParameter(LA2ACompProcessor::GetIdByName("MakeupDrive"), 6.0f);
             },
             1e-4f)},
        {"LA2ALinear", "LA2A",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(LA2ACompProcessor::GetIdByName("Compression"), 40.0f);
                 // Switching the tube and treble stages off and choosing opto type 0 leaves a
                 // simpler path than in the first LA2A row. The first row sets none of these
                 // three, so it depends on what a new element starts with.
                 e.SetParameter(LA2ACompProcessor::GetIdByName("Tube"), false);
                 e.SetParameter(LA2ACompProcessor::GetIdByName("Treble"), false);
                 e.SetParameter(LA2ACompProcessor::GetIdByName("OptoType"), 0);
                 // A percentage, so 70 leaves 30 percent dry. The compressor rows above take their
                 // mix as a fraction.
                 e.SetParameter(LA2ACompProcessor::GetIdByName("Mix"), 70.0f);
             },
             1e-4f)},
        {"BrickwallLimiter", "BrickwallLimiter",
         Configure(
             [](Element& e)
             {
                 // Threshold and margin are negative levels, with the threshold 11 below the
                 // margin, so loud input is pushed well into limiting.
                 e.SetParameter(BrickwallLimiter::GetThresholdId(), -12.0f);
                 e.SetParameter(BrickwallLimiter::GetMarginId(), -1.0f);
                 e.SetParameter(BrickwallLimiter::GetReleaseId(), 50.0f);
             })},
        {"Limiter", "Limiter",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Limiter::GetGainId(), 2.0f);
                 // A positive fraction here, unlike the brickwall limiter's negative threshold in
                 // the row above. With the gain raised before it, ordinary levels already reach
                 // the limiting range.
                 e.SetParameter(Limiter::GetThresholdId(), 0.3f);
                 e.SetParameter(Limiter::GetReleaseId(), 0.05f);
                 e.SetParameter(Limiter::GetMixId(), 0.8f);
             })},
        {"Maximizer", "Maximizer",
         Configure([](Element& e) { ConfigureMaximizer(e, Maximizer::GetIds()); }, 1e-4f)},
        {"Velmar", "Velmar", VelmarKit()},
        // Chorus, flanger and ensemble effects.
        {"AnalogChorus", "AnalogChorus",
         Configure([](Element& e) { e.SetParameter(ChorusFlanger::GetIntensityId(), 4.0f); }, 1e-4f)},
        {"AnalogFlanger", "AnalogFlanger",
         Configure([](Element& e) { e.SetParameter(ChorusFlanger::GetSpeedId(), 1.0f); }, 1e-4f)},
        {"Vorus", "WhiteChorus",
         Configure(
             [](Element& e)
             {
                 // Ids are taken by position. Positions 1, 2, 4 and 6 are set and the others keep
                 // their starting values, so inserting a parameter in the middle of WhiteChorus's
                 // list would quietly redirect these calls.
                 e.SetParameter(WhiteChorus::GetParameterIdAt(1), 12.0f);
                 e.SetParameter(WhiteChorus::GetParameterIdAt(2), 0.3f);
                 e.SetParameter(WhiteChorus::GetParameterIdAt(4), 150.0f);
                 e.SetParameter(WhiteChorus::GetParameterIdAt(6), 0.8f);
             },
             1e-4f)},
        {"Flanger", "Flanger",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Flanger::GetFeedbackId(), 0.5f);
                 e.SetParameter(Flanger::GetDepthId(), 0.3f);
                 e.SetParameter(Flanger::GetMixId(), 0.7f);
             })},
        {"EnsembleII", "Ensemble",
         Configure(
             [](Element& e)
             {
                 // The mode index runs one behind the name: 1 is the row called EnsembleII and 2
                 // the row called EnsembleIII. This row is also mixed to 0.8, while the other
                 // leaves the mix alone.
                 e.SetParameter(Ensemble::GetModeId(), std::int32_t{1});
                 e.SetParameter(Ensemble::GetMixId(), 0.8f);
             })},
        {"EnsembleIII", "Ensemble",
         Configure([](Element& e) { e.SetParameter(Ensemble::GetModeId(), std::int32_t{2}); })},
        {"Chorus", "Chorus", Configure([](Element& e) { e.SetParameter(Chorus::GetMixId(), 0.5f); })},
        // Equalisers and analysers.
        {"ThreeBandEq", "ThreeBandEq",
         Configure(
             [](Element& e)
             {
                 // Low and high are raised and the middle is cut, so each band leaves a mark of
                 // its own on the spectrum.
                 e.SetParameter(ThreeBandEq::GetLowGainId(), 6.0f);
                 e.SetParameter(ThreeBandEq::GetMidFreqId(), 1000.0f);
                 e.SetParameter(ThreeBandEq::GetMidGainId(), -6.0f);
                 e.SetParameter(ThreeBandEq::GetMidQId(), 0.5f);
                 e.SetParameter(ThreeBandEq::GetHighGainId(), 4.0f);
             })},
        {"ThreeBandShelves", "ThreeBandShelves",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(ThreeBandShelves::GetGainLowId(), 6.0f);
                 e.SetParameter(ThreeBandShelves::GetGainMidId(), -3.0f);
                 e.SetParameter(ThreeBandShelves::GetGainHighId(), 4.0f);
             })},
        {"Tilt", "Tilt",
         Configure(
             [](Element& e)
             {
                 // The tilt amount has its own id, while the pivot uses the frequency id shared by
                 // the filters.
                 e.SetParameter(TiltFilter::GetTiltId(), 4.0f);
                 e.SetParameter(FilterParameters::FreqId(), 800.0f);
             })},
        {"DigitalEq", "DigitalEq", Configure(ConfigureDigitalEq)},
        {"DigitalEqMidSide", "DigitalEq", Configure(ConfigureDigitalEqMidSide)},
        {"ParametricEQ", "ParametricEQ", Configure(ConfigureParametricEq)},
        {"PhaseMeter", "PhaseMeter", KitOptions{}},
        {"SpectrumAnalyzer", "SpectrumAnalyzer", KitOptions{}},
        {"Tuner", "Tuner", KitOptions{}},
        {"DynamicAnalyzer", "DynamicAnalyzer", AnalyzerWithoutEntry<DynamicAnalyzer>("DynamicAnalyzer")},
        {"LoudnessMeter", "LoudnessMeter", AnalyzerWithoutEntry<LoudnessMeter>("LoudnessMeter")},
        {"Oscilloscope", "Oscilloscope", AnalyzerWithoutEntry<Oscilloscope>("Oscilloscope")},
        {"SpectrogramAnalyzer", "SpectrogramAnalyzer",
         AnalyzerWithoutEntry<SpectrogramAnalyzer>("SpectrogramAnalyzer")},
        // Lo-fi and stereo colour.
        {"Redux2At8k", "Redux2",
         Configure(
             [](Element& e)
             {
                 // At a sample rate of 48 kHz, 8000 Hz means one new value every sixth frame, so
                 // each value is held for six.
                 e.SetParameter(Redux2::GetIdByName("Frequency"), 8000.0f);
                 // Ten bits give 2^10 = 1024 steps. Redux2 takes the bit count as a float, whereas
                 // the Redux rows below pass an integer, so the type of the literal has to follow
                 // the effect.
                 e.SetParameter(Redux2::GetIdByName("Bits"), 10.0f);
                 e.SetParameter(Redux2::GetIdByName("FilterPosition"), 2);
                 e.SetParameter(Redux2::GetIdByName("FilterFreq"), 5000.0f);
                 e.SetParameter(Redux2::GetIdByName("FilterRes"), 0.3f);
                 e.SetParameter(Redux2::GetIdByName("Mix"), 0.9f);
             },
             1e-4f)},
        // At 44.1 kHz its highest frequency takes a new sample every frame: the reducer's most costly case.
        {"Redux2AtRate", "Redux2", [] {
             KitOptions options = Configure(
                 [](Element& e)
                 {
                     // The frequency is not set in this row, which therefore rests on the value a
                     // new Redux2 starts with. Choosing a lower one would make the reducer hold
                     // its samples and remove the cost that the case is about.
                     e.SetParameter(Redux2::GetIdByName("Type"), 0);
                     e.SetParameter(Redux2::GetIdByName("QuantizeLaw"), 1);
                     e.SetParameter(Redux2::GetIdByName("Bits"), 8.0f);
                 },
                 1e-4f);
             // Configure has no argument for the rate, so the row is built by a lambda that is
             // called on the spot and adjusts the options before returning them. It is the one row
             // that changes the sample rate.
             options.sampleRate = 44100.0f;
             return options;
         }()},
        // Without its order-16 anti-aliasing cascade: the quantiser, the ring and one resonant section.
        {"Redux", "Redux",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Redux::GetIdByName("Frequency"), 6000.0f);
                 e.SetParameter(Redux::GetIdByName("Bits"), 8);
                 // Written out because the cascade is the costly part. The ReduxDecimate row does
                 // not touch this switch and so keeps whatever a new element has.
                 e.SetParameter(Redux::GetIdByName("Antialiasing"), false);
                 e.SetParameter(Redux::GetIdByName("FilterPosition"), 1);
                 e.SetParameter(Redux::GetIdByName("FilterMode"), 1);
                 e.SetParameter(Redux::GetIdByName("FilterFreq"), 2000.0f);
                 e.SetParameter(Redux::GetIdByName("Mix"), 0.8f);
             },
             1e-4f)},
        {"ReduxDecimate", "Redux",
         Configure(
             [](Element& e)
             {
                 // Changes type and quantiser law against the row before it and sets no filter, so
                 // the two Redux rows cover different paths and not different depths of one path.
                 e.SetParameter(Redux::GetIdByName("Type"), 0);
                 e.SetParameter(Redux::GetIdByName("QuantizeLaw"), 1);
                 e.SetParameter(Redux::GetIdByName("Frequency"), 12000.0f);
                 e.SetParameter(Redux::GetIdByName("Bits"), 10);
             },
             1e-4f)},
        {"BitCrusher", "BitCrusher",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(BitCrusher::GetEffectiveSampleRateId(), 8000.0f);
                 // Six bits give 2^6 = 64 steps, coarse enough for the rounding to dominate the
                 // sound.
                 e.SetParameter(BitCrusher::GetBitSizeId(), 6.0f);
                 e.SetParameter(BitCrusher::GetDriveId(), 0.3f);
                 e.SetParameter(BitCrusher::GetCutoffId(), -0.2f);
             })},
        {"FormantCrusher", "FormantCrusher",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(FormantCrusher::GetMorphId(), 0.4f);
                 e.SetParameter(FormantCrusher::GetBiteId(), 0.5f);
                 e.SetParameter(FormantCrusher::GetFormantId(), 0.2f);
                 e.SetParameter(FormantCrusher::GetMixId(), 0.8f);
             },
             1e-4f)},
        {"Widener", "Widener",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Widener::GetWidthId(), 0.6f);
                 // The figure is 4 here while the delay rows pass hundredths, so it is not in
                 // their unit and cannot be copied to or from them.
                 e.SetParameter(Widener::GetDelayId(), 4.0f);
                 e.SetParameter(Widener::GetShelfGainId(), 6.0f);
             })},
        {"Granulizer", "Granulizer",
         Configure(
             [](Element& e)
             {
                 // Tuning is an integer step count and the delay a short time; density, period and
                 // feedback stay as they start. The dense row after this one sets those instead
                 // and leaves the tuning alone.
                 e.SetParameter(Granulizer::GetIdByName("CoarseTune"), 5);
                 e.SetParameter(Granulizer::GetIdByName("Delay"), 0.01f);
                 e.SetParameter(Granulizer::GetIdByName("Mix"), 0.7f);
             },
             1e-4f)},
        {"GranulizerDense", "Granulizer",
         Configure(
             [](Element& e)
             {
                 // Many grains within a short period make them overlap heavily, which costs more
                 // voices at once than the plain Granulizer row.
                 e.SetParameter(Granulizer::GetIdByName("Density"), 10.0f);
                 e.SetParameter(Granulizer::GetIdByName("Period"), 0.02f);
                 e.SetParameter(Granulizer::GetIdByName("DetuneSpread"), 20.0f);
                 e.SetParameter(Granulizer::GetIdByName("Feedback"), 0.3f);
                 e.SetParameter(Granulizer::GetIdByName("Direction"), 2);
             },
             1e-4f)},
        // More delays.
        {"StereoDelay", "StereoDelay",
         Configure(
             [](Element& e)
             {
                 // The two sides get different lengths: at 48 kHz, 0.01 s is 480 samples and 0.007
                 // s is 336. If the channels were exchanged the output would change, which equal
                 // times would hide.
                 e.SetParameter(StereoDelay::GetLeftDelayTimeId(), 0.01f);
                 e.SetParameter(StereoDelay::GetRightDelayTimeId(), 0.007f);
                 e.SetParameter(StereoDelay::GetFeedbackId(), 0.5f);
                 e.SetParameter(StereoDelay::GetCutoffId(), -0.3f);
                 e.SetParameter(StereoDelay::GetMixId(), 0.5f);
             })},
        {"PingPongDelay", "PingPongDelay",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(PingPongDelay::GetDelayTimeId(), 0.01f);
                 e.SetParameter(PingPongDelay::GetFeedbackId(), 0.5f);
                 // A negative spread starts from the side opposite to a positive one, so the value
                 // tests the sign handling as well as the amount.
                 e.SetParameter(PingPongDelay::GetSpreadId(), -0.5f);
                 e.SetParameter(PingPongDelay::GetCutoffId(), 0.2f);
                 e.SetParameter(PingPongDelay::GetMixId(), 0.5f);
             })},
        {"TapeEchoMode1", "TapeEcho", TapeEchoIn(1)},
        {"TapeEchoMode11", "TapeEcho", TapeEchoIn(11)},
        {"FeedbackMachine", "FeedbackMachine", Configure(ConfigureFeedbackMachine, 1e-4f)},
        {"FatDelay", "FatDelay",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(FatDelay::GetDelayTimeId(), 0.01f);
                 e.SetParameter(FatDelay::GetFeedbackId(), 0.4f);
                 e.SetParameter(FatDelay::GetDiffusionId(), 0.5f);
                 e.SetParameter(FatDelay::GetCutoffId(), -0.2f);
                 e.SetParameter(FatDelay::GetMixId(), 0.5f);
             })},
        {"FxDelay", "FxDelay",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(FxDelay::GetDelayTimeId(), 0.01f);
                 e.SetParameter(FxDelay::GetFeedbackId(), 0.5f);
                 e.SetParameter(FxDelay::GetCutoffId(), 0.3f);
                 e.SetParameter(FxDelay::GetSpeedId(), 2.0f);
                 e.SetParameter(FxDelay::GetMixId(), 0.5f);
             })},
        {"BeatRepeat", "BeatRepeat",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(BeatRepeat::GetTimeId(), 0.05f);
                 // The fade is a tenth of the repeat time, so the joins are smoothed while the
                 // greater part of each repeat plays at full level.
                 e.SetParameter(BeatRepeat::GetFadeTimeId(), 0.005f);
                 e.SetParameter(BeatRepeat::GetMixId(), 0.5f);
                 // The effect has an on switch of its own, and the row sets it so that the repeat
                 // runs without waiting for a trigger from elsewhere.
                 e.SetParameter(BeatRepeat::GetActiveId(), true);
             })},
        {"RiraduRavezStereo", "DurAdududa", CabinetKit(7, 1, 0.8f, 4.0f, 0.6f)},
        {"RiraduRavezDevice", "DurAdududa", CabinetKit(10, 2, 1.0f, -3.0f, 1.0f)},
        // The longest response: past 2048 samples at 48 kHz, a head of 128 taps and partitions of 2048.
        {"RiraduRavezLongest", "DurAdududa", CabinetKit(13, 1, 0.5f, 0.0f, 1.0f)},
        {"PlainReverb", "PlainReverb", ClassicReverbKit(0.0f, 0.1f, 0.3f)},
        {"SimpleReverbLowPass", "FilteredReverb", ClassicReverbKit(-0.4f, 0.1f, 0.3f)},
        {"SimpleReverbHighPass", "FilteredReverb", ClassicReverbKit(0.5f, 0.1f, 0.3f)},
        {"PredelayVerb", "DelayedReverb", ClassicReverbKit(0.0f, 0.02f, 0.3f)},
        {"GateReverb", "GateReverb", ClassicReverbKit(0.0f, 0.03f, 0.2f)},
        // Phasers, wah pedals, autopan and ring modulator, then the gain utilities.
        {"Phasor", "Phasor", KitOptions{}},
        {"PhasorRandom", "Phasor",
         Configure(
             [](Element& e)
             {
                 // Shape 3 is the random one, going by the row name. The plain Phasor row sets
                 // nothing, so the pair covers the starting state and a changed shape, order and
                 // speed.
                 e.SetParameter(Phasor::GetShapeId(), 3);
                 e.SetParameter(Phasor::GetOrderId(), 6);
                 e.SetParameter(Phasor::GetSpeedId(), 2.0f);
             })},
        {"Autopan", "Autopan", KitOptions{}},
        {"AutopanRotate", "Autopan",
         Configure(
             [](Element& e)
             {
                 // The cast passes the enumerator as the integer type that the mode parameters use
                 // throughout the table.
                 e.SetParameter(Autopan::GetModeId(), static_cast<std::int32_t>(Autopan::kRotate));
                 e.SetParameter(Autopan::GetSpeedId(), 7.0f);
             })},
        {"WahWah", "WahWah",
         Configure(
             [](Element& e)
             {
                 // The WahWah type takes its ids from CryBaby, so a change to that class's
                 // parameters affects this row.
                 e.SetParameter(CryBaby::GetWahId(), 0.3f);
                 e.SetParameter(CryBaby::GetDriveId(), 0.6f);
                 e.SetParameter(CryBaby::GetMasterId(), 1.0f);
             },
             1e-4f)},
        {"PhasorFilter", "PhasorFilter",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(PhasorFilter::GetSpreadId(), 6.0f);
                 // Half tracking lets the played note move the filter, so the notes of a case do
                 // not all run with the same coefficients.
                 e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
             })},
        {"Dispersor", "Dispersor", KitOptions{}},
        {"DispersorSecondOrder", "Dispersor",
         Configure(
             [](Element& e)
             {
                 // Order, frequency and number of stages differ from the plain Dispersor row,
                 // which keeps the starting state. The 16 stages repeat one section, so the cost
                 // grows with that number.
                 e.SetParameter(Dispersor::GetOrderId(), 2);
                 e.SetParameter(Dispersor::GetFreqId(), 400.0f);
                 e.SetParameter(Dispersor::GetStagesId(), 16);
             })},
        {"Phaser", "Phaser", KitOptions{}},
        {"CrossPhaser", "CrossPhaser", KitOptions{}},
        {"AutoWah", "AutoWah",
         Configure([](Element& e) { e.SetParameter(AutoWah::GetDriveId(), 0.4f); }, 1e-4f)},
        {"RingModulator", "RingModulator",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(RingModulator::GetFreqId(), 300.0f);
                 e.SetParameter(RingModulator::GetMixId(), 0.7f);
             })},
        {"Gain", "Gain", Configure([](Element& e) { e.SetParameter(Gain::GetVolumeId(), 0.5f); })},
        {"GainMatrix", "GainMatrix",
         Configure(
             [](Element& e)
             {
                 // The four gains differ from each other, so swapping the two indices would be
                 // noticed: (1, 0) holds -0.5 and (0, 1) holds 0.7. The negative entry covers
                 // inverted polarity and the zero a path that is silent.
                 e.SetParameter(GainMatrix::GetGainId(0, 0), 0.5f);
                 e.SetParameter(GainMatrix::GetGainId(1, 0), -0.5f);
                 e.SetParameter(GainMatrix::GetGainId(0, 1), 0.7f);
                 e.SetParameter(GainMatrix::GetGainId(1, 1), 0.0f);
             })},
        // Multiband.
        {"CrossOverFilterLP", "CrossOverFilter", CrossoverKit(0)},
        {"CrossOverFilterBP", "CrossOverFilter", CrossoverKit(1)},
        {"CrossOverFilterHP", "CrossOverFilter", CrossoverKit(2)},
        {"ThreeBandSplit", "ThreeBandSplit", BareSplitKit()},
        {"ThreeBandComp", "ThreeBandComp",
         Configure(
             [](Element& e)
             {
                 // The same corners as in the bare split, so comparing the two rows shows what the
                 // compressors add.
                 e.SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kLowMidFreq), 300.0f);
                 e.SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kMidHighFreq), 3000.0f);
                 e.SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kGainOut), 3.0f);
                 for (int band = 0; band < 3; ++band)
                 {
                     // The threshold falls by 3 from band to band: -18 for band 0, -21 for band 1
                     // and -24 for band 2. With different values, a mix-up of the bands would
                     // change the output.
                     e.SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kThreshold), -18.0f - 3.0f * band);
                     e.SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kRatio), 4.0f);
                     e.SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kAttack), 5.0f);
                     e.SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kMakeup), 4.0f);
                 }
                 // Set after the loop and for the middle band only, so one band runs with dry
                 // signal mixed in while the others keep their own starting mix.
                 e.SetParameter(MultiBandComp::GetBandId(1, MultiBandComp::kMix), 0.7f);
             })},
        {"VYRMastering", "VYRMastering",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(VYRMastering::GetId(VYRMastering::kTubeAmount), 6.0f);
                 // Taken as plain factors, 1.4 is about 2.9 dB up and 0.7 about 3.1 dB down, so
                 // the outer bands move apart by roughly 6 dB.
                 e.SetParameter(VYRMastering::GetId(VYRMastering::kLowVolume), 1.4f);
                 e.SetParameter(VYRMastering::GetId(VYRMastering::kHighVolume), 0.7f);
                 e.SetParameter(VYRMastering::GetId(VYRMastering::kCompThres), -12.0f);
                 // The limiter's threshold lies 6 above the compressor's, so the compressor starts
                 // to act first and the limiter deals with what still rises past it.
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
                     // The first setting falls by 3 per band, giving -6, -9 and -12. The other two
                     // settings are the same in every band. The ids are positional within a band,
                     // so their order in ThreeBandLimiter matters.
                     e.SetParameter(ThreeBandLimiter::GetBandParameterId(band, 0), -6.0f - 3.0f * band);
                     e.SetParameter(ThreeBandLimiter::GetBandParameterId(band, 1), -1.0f);
                     e.SetParameter(ThreeBandLimiter::GetBandParameterId(band, 2), 50.0f);
                 }
             })},
        {"Diffusion", "Diffusion",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Diffusion::GetDiffusionId(), 0.5f);
                 e.SetParameter(Diffusion::GetDiffusionStartId(), 1.0f);
                 e.SetParameter(Diffusion::GetMixId(), 0.7f);
             })},
        {"DualDelay", "DualDelay",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(DualDelay::GetParameterIdAt(DualDelay::kDelayTime), 0.01f);
                 e.SetParameter(DualDelay::GetParameterIdAt(DualDelay::kFeedback), 0.5f);
                 // Rotation and the delay ratio below make the two sides differ, so the case does
                 // not collapse into two identical delays.
                 e.SetParameter(DualDelay::GetParameterIdAt(DualDelay::kRotation), 90.0f);
                 e.SetParameter(DualDelay::GetParameterIdAt(DualDelay::kDelayRatio), 0.3f);
                 e.SetParameter(DualDelay::GetParameterIdAt(DualDelay::kPeakGain), -6.0f);
                 // No modulation: its swing is sampled per piece, so that blocks of other sizes differ.
                 e.SetParameter(DualDelay::GetParameterIdAt(DualDelay::kInputWidth), 0.7f);
             })},
        {"DiffuseDelay", "DiffuseDelay",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(DiffuseDelay::GetParameterIdAt(DiffuseDelay::kDelayTime), 0.02f);
                 // Feedback, crosstalk and damping are all in use together, which means the loop
                 // gain depends on more than this one value; raising any of them affects how long
                 // the tail lasts.
                 e.SetParameter(DiffuseDelay::GetParameterIdAt(DiffuseDelay::kFeedback), 0.5f);
                 e.SetParameter(DiffuseDelay::GetParameterIdAt(DiffuseDelay::kCrossTalk), 0.3f);
                 e.SetParameter(DiffuseDelay::GetParameterIdAt(DiffuseDelay::kDamp), 0.2f);
                 e.SetParameter(DiffuseDelay::GetParameterIdAt(DiffuseDelay::kRandomness), 0.2f);
                 e.SetParameter(DiffuseDelay::GetParameterIdAt(DiffuseDelay::kModDepth), 5.0f);
             })},
        {"DiffuseDelayNested", "DiffuseDelayNested",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(DiffuseDelayNested::GetParameterIdAt(DiffuseDelayNested::kDelayTime), 0.03f);
                 e.SetParameter(DiffuseDelayNested::GetParameterIdAt(DiffuseDelayNested::kDiffusion), 0.3f);
                 e.SetParameter(DiffuseDelayNested::GetParameterIdAt(DiffuseDelayNested::kMix), 0.7f);
                 // A fixed seed ties the row to one chosen pattern, so its result does not move if
                 // the default seed is changed.
                 e.SetParameter(DiffuseDelayNested::GetParameterIdAt(DiffuseDelayNested::kSeed), std::int32_t{7});
                 e.SetParameter(DiffuseDelayNested::GetParameterIdAt(DiffuseDelayNested::kShape), std::int32_t{4});
             })},
        // Every stage of the loop off: the two lines and their matrices.
        {"Bidelq", "Bidelq",
         Configure(
             [](Element& e)
             {
                 // The crusher, dispersion, diffusion and tape switches are not written in this
                 // row, so their being off depends on how a new Bidelq starts. If one of those
                 // defaults changed, that stage would join this case and its cost.
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kDelayTime), 0.01f);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kFeedback), 0.5f);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kRotation), 30.0f);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kReflection), true);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kDelayRatio), 0.3f);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kFiltering), false);
                 // An attenuation of 0 leaves the ducker with nothing to take away, which is how
                 // this stage is turned off; no separate switch is used for it.
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kDuckerAttenuation), 0.0f);
             })},
        // Every stage on: crusher, filters, dispersion, diffusion, tape and ducking.
        {"BidelqAllStages", "Bidelq",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kDelayTime), 0.02f);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kFeedback), 0.6f);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kRotation), 90.0f);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kPeakGain), 4.0f);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kLowCut), 80.0f);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kHighCut), 9000.0f);
                 // The switch has to be set along with the two crusher values below it, which
                 // would otherwise describe a stage that does not run. The same holds for
                 // diffusion and its spread, and for the tape and its drive.
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kCrusher), true);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kCrusherFreq), std::int32_t{4});
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kCrusherBits), std::int32_t{10});
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kDispersion), true);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kDiffusion), true);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kDiffusionSpread), 5.0f);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kTapeSaturation), true);
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kTapeDrive), 0.3f);
                 // Only the threshold is lowered. How far the ducker pulls the level down, and
                 // whether filtering is on, comes from the starting values that the plain Bidelq
                 // row overrides.
                 e.SetParameter(Bidelq::GetParameterIdAt(Bidelq::kDuckerThreshold), -20.0f);
             })},
        {"SVFBandPassSoft", "SVF",
         Configure(
             [](Element& e)
             {
                 // Mode numbers belong to each filter class: the band-pass is 1 here but 2 in the
                 // Biquad and Retro rows. A mode cannot be copied from one filter row to another.
                 e.SetParameter(SVF::GetFilterModeId(), std::int32_t{1});
                 e.SetParameter(SVF::GetDriveModeId(), std::int32_t{1});
                 e.SetParameter(FilterParameters::FreqId(), 2000.0f);
                 e.SetParameter(FilterParameters::QId(), 0.7f);
                 e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
             })},
        {"OnePoleLowPass", "OnePole",
         Configure(
             [](Element& e)
             {
                 // No resonance is set, since a single pole has none to offer; cutoff and tracking
                 // describe this filter completely.
                 e.SetParameter(FilterParameters::FreqId(), 1500.0f);
                 e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
             })},
        {"LowPass24", "MoogFilter",
         Configure(
             [](Element& e)
             {
                 // The type uses only the shared filter ids, so nothing but the type name in the
                 // row separates these settings from those of another low-pass.
                 e.SetParameter(FilterParameters::FreqId(), 1500.0f);
                 e.SetParameter(FilterParameters::QId(), 0.5f);
                 e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
             })},
        {"AnalogBandPass", "Retro",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Retro::GetModeId(), std::int32_t{2});
                 e.SetParameter(FilterParameters::FreqId(), 1200.0f);
                 e.SetParameter(FilterParameters::QId(), 0.6f);
                 e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
             })},
        {"RezHighPass", "Rez",
         Configure(
             [](Element& e)
             {
                 // Mode 1 is the high-pass of this class; the same number selects a low-pass in
                 // BiquadFilter.
                 e.SetParameter(Rez::GetModeId(), std::int32_t{1});
                 e.SetParameter(FilterParameters::FreqId(), 2500.0f);
                 e.SetParameter(FilterParameters::QId(), 0.5f);
                 e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
             })},
        {"LowPass12", "IIRLFOFilter",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(FilterParameters::FreqId(), 1200.0f);
                 e.SetParameter(FilterParameters::QId(), 0.1f);
                 e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
             })},
        {"CombMinus", "CombFilter",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(CombFilter::GetModeId(), std::int32_t{1});
                 // Close to middle C. At 48 kHz its period is 48000 / 261.63, about 183.5 samples,
                 // so the comb has to read between samples and its interpolation is exercised.
                 e.SetParameter(FilterParameters::FreqId(), 261.63f);
                 e.SetParameter(FilterParameters::QId(), 0.5f);
                 e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
             })},
        {"FreqShifter", "FreqShifter",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(FreqShifter::GetCoarseFreqId(), 150.0f);
                 // The spread makes the two channels shift by different amounts, so a mono input
                 // comes out different on the left and right.
                 e.SetParameter(FreqShifter::GetChannelSpreadId(), 40.0f);
                 e.SetParameter(FreqShifter::GetMixId(), 0.8f);
                 // The frequency on the next line matters only while this switch is on, so the two
                 // belong together.
                 e.SetParameter(FreqShifter::GetPreHighPassEnabledId(), true);
                 e.SetParameter(FreqShifter::GetPreHighPassFreqId(), 80.0f);
             })},
        {"Robotizer", "Robotizer",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Robotizer::GetFreqId(), 120.0f);
                 e.SetParameter(Robotizer::GetDepthId(), 0.4f);
                 e.SetParameter(Robotizer::GetFmId(), 3.0f);
                 // Another signed position, in contrast to the 120 above, which is a frequency.
                 e.SetParameter(Robotizer::GetCutoffId(), -0.4f);
                 e.SetParameter(Robotizer::GetMixId(), 0.8f);
             })},
        {"Shifter", "Shifter",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Shifter::GetDetuneId(), 7.0f);
                 e.SetParameter(Shifter::GetGrainSizeId(), 20.0f);
                 e.SetParameter(Shifter::GetMixId(), 0.7f);
             },
             // A grain's delay at the edge of a step is rounded in single precision, so the split of the
             // block moves the interpolation a little.
             1e-4f)},
        {"Harmonizer", "Harmonizer",
         Configure(
             [](Element& e)
             {
                 // Voice 1 is only retuned and is not switched on here, so it counts on being
                 // enabled from the start. Voice 2 is enabled explicitly, and the two are tuned in
                 // opposite directions, 4 up and 5 down.
                 e.SetParameter(Harmonizer::GetDetuneId(1), 4.0f);
                 e.SetParameter(Harmonizer::GetEnabledId(2), true);
                 e.SetParameter(Harmonizer::GetDetuneId(2), -5.0f);
                 e.SetParameter(Harmonizer::GetGainId(2), -6.0f);
             },
             1e-4f)},
        {"Vinyl", "Vinyl",
         Configure(
             [](Element& e)
             {
                 // The noise, dust and scratch sources are all given a level and an amount of
                 // their own, so that each of them takes part in the case and not just the wear.
                 e.SetParameter(Vinyl::GetWearId(), 45.0f);
                 e.SetParameter(Vinyl::GetYearId(), std::int32_t{2});
                 e.SetParameter(Vinyl::GetMechanicalNoiseGainId(), -6.0f);
                 e.SetParameter(Vinyl::GetElectricalNoiseGainId(), -12.0f);
                 e.SetParameter(Vinyl::GetDustGainId(), 6.0f);
                 e.SetParameter(Vinyl::GetDustAmountId(), 90.0f);
                 e.SetParameter(Vinyl::GetScratchGainId(), -12.0f);
                 e.SetParameter(Vinyl::GetScratchAmountId(), 30.0f);
                 e.SetParameter(Vinyl::GetRPMTypeId(), std::int32_t{2});
             })},
        {"TalkBox", "TalkBox",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(FilterParameters::FreqId(), 3000.0f);
                 e.SetParameter(FilterParameters::QId(), 0.6f);
                 e.SetParameter(TalkBox::GetVowelModeId(), std::int32_t{3});
             })},
        {"VowelFilter", "VowelFilter",
         Configure(
             [](Element& e)
             {
                 // A morph of 0.4 lies between two vowels, so both sets of formants contribute.
                 // The second vowel is chosen two lines below; if it equalled the first, the morph
                 // would make no difference.
                 e.SetParameter(VowelFilter::GetMorphId(), 0.4f);
                 e.SetParameter(VowelFilter::GetQId(), 14.0f);
                 e.SetParameter(VowelFilter::GetFilterBId(), std::int32_t{7});
                 e.SetParameter(VowelFilter::GetNumFormantsId(), std::int32_t{4});
             })},
        {"Vowels", "Vowels",
         Configure(
             [](Element& e)
             {
                 // The two positions differ, so exchanging the axes would land on another point
                 // between the vowels.
                 e.SetParameter(Vowels::GetMorphXId(), 0.3f);
                 e.SetParameter(Vowels::GetMorphYId(), 0.6f);
                 e.SetParameter(Vowels::GetNumFormantsId(), std::int32_t{5});
             })},
        {"TrackDelay", "TrackDelay",
         Configure([](Element& e) { e.SetParameter(TrackDelay::GetDelayTimeId(), 0.0123f); })},
        {"Zedo", "Zedo",
         Configure(
             [](Element& e)
             {
                 // The value is 60 where the other delay rows pass hundredths, so it is in a
                 // different unit and must not be copied across.
                 e.SetParameter(Zedo::GetDelayId(), 60.0f);
                 e.SetParameter(Zedo::GetFeedbackId(), 0.5f);
                 e.SetParameter(Zedo::GetTrashId(), 0.4f);
                 e.SetParameter(Zedo::GetSpreadId(), 1.4f);
             })},
        {"Rotary2", "Rotary2",
         Configure(
             [](Element& e)
             {
                 // The box reverb is left as it starts here, while the dry row below turns it off.
                 // The order is the same in both, but this row also sets a drive, so the gap
                 // between them is not the reverb alone.
                 e.SetParameter(Rotary2::GetOrderId(), 3);
                 e.SetParameter(Rotary2::GetDriveId(), 0.4f);
             },
             1e-4f)},
        // Without the box reverb: the paths' cost on their own, in "Chorale".
        {"Rotary2Dry", "Rotary2",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(Rotary2::GetOrderId(), 3);
                 e.SetParameter(Rotary2::GetSpeedModeId(), 0);
                 e.SetParameter(Rotary2::GetBoxReverbId(), false);
             },
             1e-4f)},
        {"Rotary", "Rotary",
         Configure(
             [](Element& e)
             {
                 // Looks its ids up by name, unlike the getters of Rotary2, so renaming a
                 // parameter would not be caught when this row is compiled.
                 e.SetParameter(Rotary::GetIdByName("Order"), 3);
                 e.SetParameter(Rotary::GetIdByName("Drive"), 0.3f);
             },
             1e-4f)},
        {"TwoWayRotarySpeaker", "TwoWayRotarySpeaker",
         Configure([](Element& e) { e.SetParameter(TwoWayRotarySpeaker::GetParameterIdByIndex(1), 6.0f); }, 1e-4f)},
        {"OneWayRotarySpeaker", "OneWayRotarySpeaker",
         Configure([](Element& e) { e.SetParameter(OneWayRotarySpeaker::GetParameterIdByIndex(3), 0.7f); }, 1e-4f)},
        {"Doppler", "Doppler", DopplerRow()},
        {"PVShifterFX", "PVShifterFX",
         ShifterWithoutEntry<PVShifterFX>("PVShifterFX",
                                          [](Element& e)
                                          {
                                              e.SetParameter(PVShifterFX::GetDetuneId(), 7.0f);
                                              e.SetParameter(PVShifterFX::GetMixId(), 0.8f);
                                          })},
        {"PitchShifterFX", "PitchShifterFX",
         ShifterWithoutEntry<PitchShifterFX>("PitchShifterFX",
                                             [](Element& e)
                                             {
                                                 // The detune is 700 here against 7 in the
                                                 // PVShifterFX row, which fits cents in one and
                                                 // semitones in the other. Copying the number between
                                                 // the rows would ask for a very different shift.
                                                 e.SetParameter(PitchShifterFX::GetDetuneId(), 700.0f);
                                                 e.SetParameter(PitchShifterFX::GetPositionVariationId(), 0.02f);
                                                 e.SetParameter(PitchShifterFX::GetMixId(), 0.8f);
                                             })},
        {"VadavSingle", "Vadav", VadavRoom(0)},
        {"VadavParallel", "Vadav", VadavRoom(1)},
        {"VadavSerial", "Vadav", VadavRoom(2)},
        {"Smear", "Smear", SmearKit(3, 4, 0.5f)},
        {"Smear16x8", "Smear", SmearKit(4, 8, 0.5f)},
        {"DigitalFilterPeak96", "DigitalFilter", DigitalFilterRow(DigitalFilter::Peak, 7, 12.0f)},
        {"DigitalFilterLowPass18", "DigitalFilter", DigitalFilterRow(DigitalFilter::LowPass, 2, 0.0f)},
        {"BrickwallLowPass96", "BrickwallFilter", BrickwallRow(0, 2, 2000.0f)},
        {"BrickwallHighPass24", "BrickwallFilter", BrickwallRow(1, 0, 600.0f)},
        {"VyrFilterLowPass", "VyrFilter",
         Configure(
             [](Element& e)
             {
                 // The sign of the position decides the response, as in the VyrDrive rows:
                 // negative for this low-pass and positive for the high-pass below.
                 e.SetParameter(VyrFilter::GetCutoffId(), -0.4f);
                 e.SetParameter(VyrFilter::GetQId(), 0.5f);
             })},
        {"VyrFilterHighPassLegacy", "VyrFilter",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(VyrFilter::GetCutoffId(), 0.3f);
                 e.SetParameter(VyrFilter::GetQId(), 0.3f);
                 // Selects another mapping of the controls than the row above, which leaves the
                 // mode alone. The same cutoff and Q positions may therefore mean different
                 // coefficients in the two rows.
                 e.SetParameter(VyrFilter::GetMappingModeId(), std::int32_t{2});
             })},
        // Chunks of the lines follow the block, so the glides round a little differently per block size.
        // Every band switched on by name (a new element's own state), as the resonator oscillator's bench
        // case that this row is the peer of.
        {"HarmonicResonators", "HarmonicResonators",
         Configure(
             [](Element& e)
             {
                 // The loop covers every band through kBands, so the case grows with the class if
                 // bands are added.
                 for (std::size_t b = 0; b < HarmonicResonators::kBands; ++b)
                     e.SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Enable), true);
             },
             1e-4f)},
        {"HarmonicResonatorsRotCirc", "HarmonicResonators",
         Configure(
             [](Element& e)
             {
                 for (std::size_t b = 0; b < HarmonicResonators::kBands; ++b)
                 {
                     // Steps of 7 wrapped at 24 scatter the tunings: bands 0 to 4 get 0, 7, 14, 21
                     // and 28 % 24 = 4. Since 7 and 24 share no factor, no value repeats within
                     // the first 24 bands. The cast is needed because the band index is unsigned
                     // and wider than the parameter.
                     e.SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Coarse),
                                    static_cast<std::int32_t>(b * 7 % 24));
                     e.SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Coupling), 0.4f);
                 }
                 // The coupling amounts set in the loop act through this mode, so the two have to
                 // be chosen together. Band switches are not written in this row and stay as a new
                 // element has them.
                 e.SetParameter(HarmonicResonators::GetCouplingModeId(), std::int32_t{2});
                 e.SetParameter(HarmonicResonators::GetKeyTrackingId(), true);
                 e.SetParameter(HarmonicResonators::GetMixId(), 0.6f);
             },
             1e-4f)},
        {"FxFilter", "FxFilter",
         Configure(
             [](Element& e)
             {
                 // The two cutoffs are signed positions on either side of zero, and each section
                 // has a resonance of its own, so both filters are active at once.
                 e.SetParameter(FxFilter::GetLowFreqId(), -0.3f);
                 e.SetParameter(FxFilter::GetHighFreqId(), 0.2f);
                 e.SetParameter(FxFilter::GetLowQId(), 0.5f);
                 e.SetParameter(FxFilter::GetHighQId(), 0.4f);
             })},
        {"XpanderSoftLp4", "XpanderFilter", Xpander(3, 0, 0)},
        {"XpanderHardBp4II", "XpanderFilter", Xpander(9, 1, 1)},
        {"XpanderLinearHp2", "XpanderFilter", Xpander(5, 2, 0)},
        {"MS20", "MS20",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(FilterParameters::FreqId(), 1500.0f);
                 e.SetParameter(FilterParameters::QId(), 0.8f);
                 e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
                 // A morph of 0.7 lies between the ends of its range, so the case exercises the
                 // blend of responses and not a single one.
                 e.SetParameter(MS20::GetMorphId(), 0.7f);
                 e.SetParameter(MS20::GetReferenceVoltageId(), 2.0f);
             })},
        {"MS20Dual", "MS20Dual",
         Configure(
             [](Element& e)
             {
                 e.SetParameter(FilterParameters::FreqId(), 2500.0f);
                 e.SetParameter(FilterParameters::QId(), 0.7f);
                 e.SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
                 // The high-pass corner at 300 stays below the low-pass cutoff of 2500, which
                 // leaves a band between them. The high-pass has its own ids, while the low-pass
                 // uses the shared ones.
                 e.SetParameter(MS20Dual::GetFreqHPId(), 300.0f);
                 e.SetParameter(MS20Dual::GetQHPId(), 0.5f);
                 e.SetParameter(MS20Dual::GetReferenceVoltageId(), 2.0f);
             })},
        {"SKFSoft", "SKF", SallenKey(0, 0.2f)},
        {"SKFHard", "SKF", SallenKey(1, 0.2f)},
        {"ARP4023", "ARP4023", Arp4023(1, false)},
        {"ARP4023Rails4x", "ARP4023", Arp4023(4, true)},
        {"ToneStack", "ToneStack",
         Configure(
             [](Element& e)
             {
                 // Picks one model by index; the component values behind it determine what the
                 // three tone positions below do, so the same positions give another curve for
                 // another index.
                 e.SetParameter(ToneStack::GetModelId(), std::int32_t{9});
                 e.SetParameter(ToneStack::GetBassId(), 0.8f);
                 e.SetParameter(ToneStack::GetMidId(), 0.3f);
                 e.SetParameter(ToneStack::GetTrebleId(), 0.7f);
                 e.SetParameter(ToneStack::GetGainId(), 0.2f);
             })},
        {"MagneticBassShaper", "HighpassFilterRL",
         Configure(
             [](Element& e)
             {
                 // The row name, the type name and the class differ here: the HighpassFilterRL
                 // type takes its ids from HighpassFilterRLProcessor. Model and inductor are
                 // separate indices, both given as integers, while the other settings are floats.
                 e.SetParameter(HighpassFilterRLProcessor::GetHighPassId(), 120.0f);
                 e.SetParameter(HighpassFilterRLProcessor::GetDriveId(), 12.0f);
                 e.SetParameter(HighpassFilterRLProcessor::GetInputGainId(), 6.0f);
                 e.SetParameter(HighpassFilterRLProcessor::GetModelId(), std::int32_t{2});
                 e.SetParameter(HighpassFilterRLProcessor::GetInductorId(), std::int32_t{3});
             })},
    };
}
} // namespace vyr::test::effects
