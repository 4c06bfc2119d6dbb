/*
 * Sets up the effects once per process: shared DSP tables first, then the parameter descriptions
 * of the effect types, then the creators that let ElementFactory build an effect from its name.
 * Parameter ids follow the order of registration, so the long middle part is a fixed sequence,
 * including sets that no element binds. Most creators just construct one class; a few small
 * helpers look at the requested name to choose a class or a mode. Nothing is returned: the results
 * live in the parameter registry, the factory and the tables.
 */
#include "Vyr/Effects/EffectElementTypes.h"

#include "Vyr/DSP/ARP4023DiodeTable.h"
#include "Vyr/DSP/BipolarCutoffTable.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/Primes.h"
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
#include "Vyr/Effects/Analysis/LoudnessMeter.h"
#include "Vyr/Effects/Analysis/Oscilloscope.h"
#include "Vyr/Effects/Analysis/PhaseMeter.h"
#include "Vyr/Effects/Analysis/SpectrogramAnalyzer.h"
#include "Vyr/Effects/Analysis/SpectrumAnalyzer.h"
#include "Vyr/Effects/Analysis/Tuner.h"
#include "Vyr/Effects/Colour/BitCrusher.h"
#include "Vyr/Effects/Colour/ColourParameterSets.h"
#include "Vyr/Effects/Colour/FormantCrusher.h"
#include "Vyr/Effects/Colour/Granulizer.h"
#include "Vyr/Effects/Colour/Redux.h"
#include "Vyr/Effects/Colour/Redux2.h"
#include "Vyr/Effects/Colour/Vinyl.h"
#include "Vyr/Effects/Colour/Widener.h"
#include "Vyr/Effects/Cabinet/DurAdududa.h"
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
#include "Vyr/Effects/Delays/TapeMachineParameters.h"
#include "Vyr/Effects/Distortion/BigMuffTone.h"
#include "Vyr/Effects/Distortion/DiodeClipper.h"
#include "Vyr/Effects/Distortion/DoubleDrive.h"
#include "Vyr/Effects/Distortion/Exciter.h"
#include "Vyr/Effects/Distortion/FuzzCircuitParameters.h"
#include "Vyr/Effects/Distortion/GarageFuzz.h"
#include "Vyr/Effects/Distortion/HarmonicShaperParameters.h"
#include "Vyr/Effects/Distortion/JCMAmp.h"
#include "Vyr/Effects/Distortion/SmoothOverdrive.h"
#include "Vyr/Effects/Distortion/ShaperParameters.h"
#include "Vyr/Effects/Distortion/StraightFuzz.h"
#include "Vyr/Effects/Distortion/TSDrive.h"
#include "Vyr/Effects/Distortion/VyrDrive.h"
#include "Vyr/Effects/Distortion/WavefolderParameters.h"
#include "Vyr/Effects/Distortion/WaveShaper.h"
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
#include "Vyr/Effects/Multiband/CrossOverFilter.h"
#include "Vyr/Effects/Multiband/MultiBandComp.h"
#include "Vyr/Effects/Multiband/ThreeBandFX.h"
#include "Vyr/Effects/Multiband/ThreeBandLimiter.h"
#include "Vyr/Effects/Multiband/VYRMastering.h"
#include "Vyr/Effects/Filters/BiquadFilter.h"
#include "Vyr/Effects/Filters/BrickwallFilter.h"
#include "Vyr/Effects/Filters/CombFilter.h"
#include "Vyr/Effects/Filters/DigitalFilter.h"
#include "Vyr/Effects/Filters/IIRLFOFilter.h"
#include "Vyr/Effects/Filters/MoogFilter.h"
#include "Vyr/Effects/Filters/Retro.h"
#include "Vyr/Effects/Filters/Rez.h"
#include "Vyr/Effects/Filters/OnePole.h"
#include "Vyr/Effects/Filters/TalkBox.h"
#include "Vyr/Effects/Filters/UnboundFilterParameters.h"
#include "Vyr/Effects/Filters/VowelFilter.h"
#include "Vyr/Effects/Filters/Vowels.h"
#include "Vyr/Effects/Filters/SVF.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/FxFilter.h"
#include "Vyr/Effects/Filters/HarmonicResonators.h"
#include "Vyr/Effects/Filters/VyrFilter.h"
#include "Vyr/Effects/Modulation/Chorus.h"
#include "Vyr/Effects/Modulation/ChorusFlanger.h"
#include "Vyr/Effects/Modulation/Ensemble.h"
#include "Vyr/Effects/Modulation/Flanger.h"
#include "Vyr/Effects/Modulation/TapeModulationParameters.h"
#include "Vyr/Effects/Modulation/WhiteChorus.h"
#include "Vyr/Effects/Reverbs/ClassicReverb.h"
#include "Vyr/Effects/Phasers/CrossPhaser.h"
#include "Vyr/Effects/Phasers/Dispersor.h"
#include "Vyr/Effects/Phasers/Phaser.h"
#include "Vyr/Effects/Phasers/Phasor.h"
#include "Vyr/Effects/Pitch/FreqShifter.h"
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
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/Diffusion.h"
#include "Vyr/Effects/Reverbs/Lumenverb.h"
#include "Vyr/Effects/Reverbs/ReverbParameterSets.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Effects/Reverbs/Smear.h"
#include "Vyr/Effects/Reverbs/Vadav.h"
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
#include "Vyr/Engine/Elements/ElementTypeTable.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// Creator behind two factory names. The name is looked up as a CompGateType, and the type decides
// which class is built; the new element itself is not told the name.
std::shared_ptr<Element> MakeCompGate(const String& requestedName)
{
    const std::optional<std::int32_t> type = CompGateTypeForName(requestedName);
    // An optional without a value means the name is no known type, and the caller gets a null
    // pointer. The test asks whether a value is present, so a type numbered 0 still counts as
    // found.
    if (!type)
        return nullptr;
    // The lookup yields a plain integer, so the enumerator is cast before the comparison.
    if (*type == static_cast<std::int32_t>(CompGateType::Compressor))
        return std::make_shared<Compressor>();
    // Reached for any found type other than Compressor; a further CompGateType would come out as a
    // Gate unless a branch is added above.
    return std::make_shared<Gate>();
}

// Unlike MakeCompGate and MakeChorusFlanger, this one does not fail on an unknown name: the Drive
// is built first and then keeps the mode it was constructed with.
std::shared_ptr<Element> MakeDrive(const String& requestedName)
{
    auto drive = std::make_shared<Drive>();
    // Presence decides, not the number, so mode 0 is written too. The mode id has to be registered
    // by then; RegisterEffectElementTypes does that before it installs this creator. Naming
    // Element in the call picks that class's SetParameter even where Drive or a class between
    // declares its own of that name.
    if (const std::optional<std::int32_t> mode = DriveModeForName(requestedName))
        drive->Element::SetParameter(Drive::GetModeId(), *mode);
    return drive;
}

// One class stands behind two factory names. The mode goes to the constructor, instead of being
// set afterwards as for Drive, and an unknown name gives a null pointer.
std::shared_ptr<Element> MakeChorusFlanger(const String& requestedName)
{
    const std::optional<std::int32_t> mode = ChorusFlangerModeForName(requestedName);
    if (!mode)
        return nullptr;
    // Dereferencing is valid only after the check above; reading an empty optional this way is
    // undefined.
    return std::make_shared<ChorusFlanger>(*mode);
}

// The requested name is ignored; the parameter is there to match the signature of the other
// creators.
std::shared_ptr<Element> MakeFeedbackCompressor(const String&)
{
    return std::make_shared<FeedbackCompressor>();
}
} // namespace

// Call it at start-up, before an effect is constructed by other means: constructors such as those
// of ThreeBandShelves and TiltFilter register their own parameters, and one that ran earlier would
// take its ids ahead of the sequence below. Later calls return without doing anything, and a call
// made while the first is still running waits for it.
void RegisterEffectElementTypes()
{
    static std::once_flag once;
    // If something in the lambda throws, the flag stays unset and the next call starts again from
    // the top. Registrations with their own once_flag, as ThreeBandShelves and TiltFilter have,
    // are then not repeated once they have completed.
    std::call_once(once,
                   []
                   {
                       // The tables are filled before a creator is installed, so an effect built
                       // through one of the names below finds them ready.
                       InitSineTables();
                       BipolarCutoffTable::Init();
                       FillARP4023DiodeTable();
                       // No result is taken, so the call counts only for what it does inside.
                       NextPrime(3);

                       // Start of the id sequence. Inserting, removing or swapping a call from
                       // here to the last registration moves the ids of what follows, even where
                       // the neighbours have nothing to do with each other. A new effect's call
                       // belongs after the last one, not beside its relatives. For example, a set
                       // placed between SimpleDelay and Drive would push Drive, TwoBandEq and the
                       // rest to higher ids.
                       CompGateParameters::Register();
                       SimpleDelay::RegisterParameters();
                       Drive::RegisterParameters();
                       TwoBandEq::RegisterParameters();
                       Tremolo::RegisterParameters();
                       // The shared filter parameters before any filter's own.
                       FilterParameters::RegisterParameters();
                       // BiquadFilter and MoogLadder come after the shared set; effects further
                       // down that bind a shared filter parameter, TiltFilter among them, rely on
                       // it as well.
                       BiquadFilter::RegisterParameters();
                       MoogLadder::RegisterParameters();
                       // Three reverbs stand here, far ahead of the later reverb calls; moving
                       // them down would shift the ids in between.
                       Convolver::RegisterParameters();
                       Lumenverb::RegisterParameters();
                       SampledReverb::RegisterParameters();
                       // More dynamics.
                       CompExp::RegisterParameters();
                       // The ducker and the swell have no factory entry: their parameters only.
                       Ducker::RegisterParameters();
                       // Has a creator below, unlike the Ducker before it and the Swell after it.
                       FeedbackCompressor::RegisterParameters();
                       Swell::RegisterParameters();
                       // Free functions, not members of an effect class. The gate set is a
                       // registration of its own, separate from CompGateParameters at the top,
                       // which is the one that goes with the "Compressor" and "Gate" creators.
                       RegisterCompanderParameters();
                       RegisterGateParameters();
                       RegisterTransientParameters();
                       // Drives and amp models.
                       JCMAmp::RegisterParameters();
                       // The drives register in a different order from their creators: JCMAmp
                       // comes first here, but its creator follows the one for DiodeClipper. The
                       // two orders are independent, since ids follow this one while a creator is
                       // found by its name.
                       GarageFuzz::RegisterParameters();
                       SmoothOverdrive::RegisterParameters();
                       StraightFuzz::RegisterParameters();
                       WaveShaper::RegisterParameters();
                       Exciter::RegisterParameters();
                       TSDrive::RegisterParameters();
                       DiodeClipper::RegisterParameters();
                       DoubleDrive::RegisterParameters();
                       VyrDrive::RegisterParameters();
                       BigMuffTone::RegisterParameters();
                       // Parameter sets no element binds; they hold the ids after them in place.
                       RegisterWavefolderParameters();
                       // Dropping one of these four calls because nothing uses it would pull all
                       // later ids down.
                       RegisterFuzzCircuitParameters();
                       RegisterHarmonicShaperParameters();
                       RegisterShaperParameters();
                       // The levelling amplifier, limiters and maximizers; Velmar has no factory entry: its
                       // parameters only.
                       LA2ACompProcessor::RegisterParameters();
                       BrickwallLimiter::RegisterParameters();
                       Limiter::RegisterParameters();
                       Maximizer::RegisterParameters();
                       Velmar::RegisterParameters();
                       // Chorus, flanger and ensemble effects.
                       ChorusFlanger::RegisterParameters();
                       // ChorusFlanger, WhiteChorus, Flanger and Chorus are four separate classes,
                       // so one call does not cover the descriptions of another.
                       WhiteChorus::RegisterParameters();
                       Flanger::RegisterParameters();
                       Ensemble::RegisterParameters();
                       Chorus::RegisterParameters();
                       // The tape chorus and flanger sets no element binds hold the ids after them in place.
                       TapeChorusProcessor::RegisterParameters();
                       TapeFlangerProcessor::RegisterParameters();
                       // Equalisers and analysers.
                       ThreeBandEq::RegisterParameters();
                       // Adds the two crossover frequencies first, then the three gains from low
                       // to high; that inner order is part of the sequence too.
                       ThreeBandShelves::RegisterParameters();
                       // TiltFilter also asks for the shared filter parameters, which have been in
                       // place since before BiquadFilter, so what it adds at this point is the
                       // tilt alone.
                       TiltFilter::RegisterParameters();
                       DigitalEq::RegisterParameters();
                       ParametricEQ::RegisterParameters();
                       // Every analyser registers its own descriptions; four of them have no factory entry.
                       DynamicAnalyzer::RegisterParameters();
                       // The four without a creator are DynamicAnalyzer, LoudnessMeter,
                       // Oscilloscope and SpectrogramAnalyzer; PhaseMeter, Tuner and
                       // SpectrumAnalyzer can be built by name.
                       LoudnessMeter::RegisterParameters();
                       Oscilloscope::RegisterParameters();
                       PhaseMeter::RegisterParameters();
                       Tuner::RegisterParameters();
                       SpectrumAnalyzer::RegisterParameters();
                       SpectrogramAnalyzer::RegisterParameters();
                       // Pultec and ConsoleEq get no creator in this function. They come after the
                       // analysers, and moving them up to the other equalisers would shift the
                       // analysers' ids.
                       Pultec::RegisterParameters();
                       ConsoleEq::RegisterParameters();
                       // Lo-fi and stereo colour, then the colour parameter sets no element binds.
                       Redux2::RegisterParameters();
                       // Redux2 comes before Redux, so the numbering in the names says nothing
                       // about the order of the ids.
                       Redux::RegisterParameters();
                       BitCrusher::RegisterParameters();
                       FormantCrusher::RegisterParameters();
                       Widener::RegisterParameters();
                       Granulizer::RegisterParameters();
                       RegisterGrainParameters();
                       RegisterTapeColorParameters();
                       RegisterPulseParameters();
                       // More delays.
                       StereoDelay::RegisterParameters();
                       PingPongDelay::RegisterParameters();
                       TapeEcho::RegisterParameters();
                       FeedbackMachine::RegisterParameters();
                       FatDelay::RegisterParameters();
                       FxDelay::RegisterParameters();
                       // A parameter set no element binds; it holds the ids after it in place.
                       TapeDelayProcessor::RegisterParameters();
                       // BeatRepeat and DurAdududa keep their ids only as long as the tape delay
                       // set stays before them.
                       BeatRepeat::RegisterParameters();
                       // Its header is filed with the cabinets, but both its registration and its
                       // creator stand with the delays.
                       DurAdududa::RegisterParameters();
                       // The four classic reverbs share one set.
                       ClassicReverbParameters::Register();
                       // Phasers, wah pedals, autopan and ring modulator, then the gain utilities.
                       Phasor::RegisterParameters();
                       Autopan::RegisterParameters();
                       CryBaby::RegisterParameters();
                       // Phasor, PhasorFilter, Phaser and CrossPhaser are four distinct classes
                       // with similar names, each with a call here and a creator below. Swapping
                       // two of them would still compile and would quietly exchange their places
                       // in the id sequence.
                       PhasorFilter::RegisterParameters();
                       Dispersor::RegisterParameters();
                       Phaser::RegisterParameters();
                       CrossPhaser::RegisterParameters();
                       AutoWah::RegisterParameters();
                       RingModulator::RegisterParameters();
                       Gain::RegisterParameters();
                       GainMatrix::RegisterParameters();
                       // Multiband: the crossover filter, the three-band split and the effects on it.
                       CrossOverFilter::RegisterParameters();
                       // The only one of this group without a creator: CrossOverFilter before it
                       // and the three effects after it can all be built by name.
                       ThreeBandFX::RegisterParameters();
                       MultiBandComp::RegisterParameters();
                       ThreeBandLimiter::RegisterParameters();
                       VYRMastering::RegisterParameters();
                       // Further reverbs: the diffusion chains.
                       Diffusion::RegisterParameters();
                       RegisterFurtherReverbVocabularies();
                       // Two delays registered among the reverbs: their ids come after those of
                       // Diffusion, and their creators stand close to its creator as well.
                       DualDelay::RegisterParameters();
                       DiffuseDelay::RegisterParameters();
                       // Classic synth filters.
                       SVF::RegisterParameters();
                       OnePole::RegisterParameters();
                       // Four pitch effects sit between two groups of synth filters. Moving them
                       // down beside PVShifterFX and PitchShifterFX would lower the ids of Retro,
                       // Rez, CombFilter and whatever else lies between.
                       FreqShifter::RegisterParameters();
                       Robotizer::RegisterParameters();
                       Shifter::RegisterParameters();
                       Harmonizer::RegisterParameters();
                       // The rest of the classic synth filters; the LowPass 24 and LowPass 12 bind only the
                       // shared filter parameters.
                       Retro::RegisterParameters();
                       Rez::RegisterParameters();
                       CombFilter::RegisterParameters();
                       // Bidelq and the nested diffuse delay, after the classic synth filters.
                       Bidelq::RegisterParameters();
                       // Registered apart from DiffuseDelay, with the synth filters and pitch
                       // effects in between, because its ids belong at this point of the sequence.
                       DiffuseDelayNested::RegisterParameters();
                       // From Vinyl to OneWayRotarySpeaker, ten calls in a row have a creator
                       // below, and there they stand in the same order.
                       Vinyl::RegisterParameters();
                       TalkBox::RegisterParameters();
                       // VowelFilter and Vowels are two classes with a call each; neither stands
                       // in for the other.
                       VowelFilter::RegisterParameters();
                       Vowels::RegisterParameters();
                       TrackDelay::RegisterParameters();
                       Zedo::RegisterParameters();
                       Rotary2::RegisterParameters();
                       Rotary::RegisterParameters();
                       TwoWayRotarySpeaker::RegisterParameters();
                       OneWayRotarySpeaker::RegisterParameters();
                       // Its record's creator makes it; the factory offers no "Doppler".
                       Doppler::RegisterParameters();
                       // Registered, but not offered by the factory: their own type records make them.
                       PVShifterFX::RegisterParameters();
                       // Shifter, registered further up, is a third class, and the one that the
                       // factory does build under its name.
                       PitchShifterFX::RegisterParameters();
                       // The bloom reverb.
                       Vadav::RegisterParameters();
                       // The smear network: a type record without a factory entry.
                       SmearFX::RegisterParameters();
                       DigitalFilter::RegisterParameters();
                       BrickwallFilter::RegisterParameters();
                       VyrFilter::RegisterParameters();
                       HarmonicResonators::RegisterParameters();
                       FxFilter::RegisterParameters();
                       // Sets no element binds: they only hold their ids in the sequence.
                       RegisterDriveParameter();
                       // The circuit-model filters after this group depend on these calls for
                       // their ids, although nothing else in this function refers to the sets.
                       RegisterThreeBandFilterParameters();
                       RegisterResonatorBankParameters();
                       // The circuit-model filters.
                       XpanderFilter::RegisterParameters();
                       MS20::RegisterParameters();
                       MS20Dual::RegisterParameters();
                       SKF::RegisterParameters();
                       ARP4023::RegisterParameters();
                       ToneStack::RegisterParameters();
                       HighpassFilterRLProcessor::RegisterParameters();
                       // Last registration, and the place after which a new effect's call can be
                       // added without moving an id handed out above. This set has no creator
                       // below.
                       LowpassGateParameterSet::RegisterParameters();

                       // The creators come after the last registration, so an effect built by name
                       // cannot take ids out of turn. The string is the key that callers ask for
                       // and need not match the class: "LA2A", "WahWah", "ThreeBandComp" and
                       // "HighpassFilterRL" build classes with other names. Renaming a class must
                       // therefore leave its string alone. The order of the creators does not
                       // affect the ids.
                       ElementFactory& factory = ElementFactory::Instance();
                       // The rack takes the requested name as its type name, as racks that derive from it do.
                       factory.SetCreator(String("EffectRack"), [](const String& name)
                                          { return std::make_shared<EffectRack>(name, String()); });
                       // The same function serves this name and "Gate"; it works because the
                       // factory hands the requested name to the creator. A lambda that ignored
                       // the name could not tell the two apart.
                       factory.SetCreator(String("Compressor"), MakeCompGate);
                       factory.SetCreator(String("Gate"), MakeCompGate);
                       // The pattern for a class with one name: the lambda ignores the request and
                       // constructs with default arguments. Each call makes a new object, and the
                       // shared pointer to the concrete class converts to one to Element.
                       factory.SetCreator(String("SimpleDelay"),
                                          [](const String&) { return std::make_shared<SimpleDelay>(); });
                       // Goes through MakeDrive, not a plain lambda, so that the requested name
                       // can choose the mode.
                       factory.SetCreator(String("Drive"), MakeDrive);
                       factory.SetCreator(String("TwoBandEq"),
                                          [](const String&) { return std::make_shared<TwoBandEq>(); });
                       factory.SetCreator(String("Tremolo"),
                                          [](const String&) { return std::make_shared<Tremolo>(); });
                       // A named creator function; unlike the lambdas around it, it receives the
                       // requested name and can act on it.
                       factory.SetCreator(String("BiquadFilter"), CreateBiquadFilter);
                       factory.SetCreator(String("MoogLadder"),
                                          [](const String&) { return std::make_shared<MoogLadder>(); });
                       factory.SetCreator(String("Convolver"),
                                          [](const String&) { return std::make_shared<Convolver>(); });
                       factory.SetCreator(String("Lumenverb"),
                                          [](const String&) { return std::make_shared<Lumenverb>(); });
                       factory.SetCreator(String("SampledReverb"),
                                          [](const String&) { return std::make_shared<SampledReverb>(); });
                       factory.SetCreator(String("CompExp"),
                                          [](const String&) { return std::make_shared<CompExp>(); });
                       factory.SetCreator(String("FeedbackCompressor"), MakeFeedbackCompressor);
                       // Drives and amp models.
                       factory.SetCreator(String("GarageFuzz"),
                                          [](const String&) { return std::make_shared<GarageFuzz>(); });
                       factory.SetCreator(String("SmoothOverdrive"),
                                          [](const String&) { return std::make_shared<SmoothOverdrive>(); });
                       factory.SetCreator(String("StraightFuzz"),
                                          [](const String&) { return std::make_shared<StraightFuzz>(); });
                       factory.SetCreator(String("WaveShaper"),
                                          [](const String&) { return std::make_shared<WaveShaper>(); });
                       factory.SetCreator(String("Exciter"),
                                          [](const String&) { return std::make_shared<Exciter>(); });
                       factory.SetCreator(String("DiodeClipper"),
                                          [](const String&) { return std::make_shared<DiodeClipper>(); });
                       factory.SetCreator(String("JCMAmp"),
                                          [](const String&) { return std::make_shared<JCMAmp>(); });
                       factory.SetCreator(String("DoubleDrive"),
                                          [](const String&) { return std::make_shared<DoubleDrive>(); });
                       factory.SetCreator(String("VyrDrive"),
                                          [](const String&) { return std::make_shared<VyrDrive>(); });
                       factory.SetCreator(String("BigMuffTone"),
                                          [](const String&) { return std::make_shared<BigMuffTone>(); });
                       factory.SetCreator(String("TSDrive"),
                                          [](const String&) { return std::make_shared<TSDrive>(); });
                       // The levelling amplifier, limiters and maximizers.
                       factory.SetCreator(String("LA2A"),
                                          [](const String&) { return std::make_shared<LA2ACompProcessor>(); });
                       factory.SetCreator(String("BrickwallLimiter"),
                                          [](const String&) { return std::make_shared<BrickwallLimiter>(); });
                       factory.SetCreator(String("Limiter"),
                                          [](const String&) { return std::make_shared<Limiter>(); });
                       factory.SetCreator(String("Maximizer"),
                                          [](const String&) { return std::make_shared<Maximizer>(); });
                       // Chorus, flanger and ensemble effects.
                       factory.SetCreator(String("AnalogChorus"), MakeChorusFlanger);
                       // Both analog names lead to ChorusFlanger and differ in the mode that the
                       // name selects. A further name added here needs a mode in
                       // ChorusFlangerModeForName as well; otherwise the creator returns null.
                       factory.SetCreator(String("AnalogFlanger"), MakeChorusFlanger);
                       factory.SetCreator(String("WhiteChorus"),
                                          [](const String&) { return std::make_shared<WhiteChorus>(); });
                       // Not the same as "AnalogFlanger": this name builds the separate Flanger
                       // class.
                       factory.SetCreator(String("Flanger"),
                                          [](const String&) { return std::make_shared<Flanger>(); });
                       factory.SetCreator(String("Ensemble"),
                                          [](const String&) { return std::make_shared<Ensemble>(); });
                       // Likewise separate from "AnalogChorus" and "WhiteChorus", which build
                       // ChorusFlanger and WhiteChorus.
                       factory.SetCreator(String("Chorus"),
                                          [](const String&) { return std::make_shared<Chorus>(); });
                       // Equalisers and analysers.
                       factory.SetCreator(String("ThreeBandEq"),
                                          [](const String&) { return std::make_shared<ThreeBandEq>(); });
                       // The key equals the type name that the ThreeBandShelves constructor passes
                       // to its base; a new name has to be entered in both places to keep them in
                       // step.
                       factory.SetCreator(String("ThreeBandShelves"),
                                          [](const String&) { return std::make_shared<ThreeBandShelves>(); });
                       // TiltFilter passes "Tilt" to its base as the type name, and the
                       // description of its own parameter uses it as the owner type, so this key
                       // follows the type name and not the class name.
                       factory.SetCreator(String("Tilt"),
                                          [](const String&) { return std::make_shared<TiltFilter>(); });
                       factory.SetCreator(String("DigitalEq"),
                                          [](const String&) { return std::make_shared<DigitalEq>(); });
                       factory.SetCreator(String("ParametricEQ"),
                                          [](const String&) { return std::make_shared<ParametricEQ>(); });
                       // Three of the seven analysers are offered here; the other four get their
                       // parameters registered and nothing more in this function.
                       factory.SetCreator(String("PhaseMeter"),
                                          [](const String&) { return std::make_shared<PhaseMeter>(); });
                       factory.SetCreator(String("SpectrumAnalyzer"),
                                          [](const String&) { return std::make_shared<SpectrumAnalyzer>(); });
                       factory.SetCreator(String("Tuner"), [](const String&) { return std::make_shared<Tuner>(); });
                       // Lo-fi and stereo colour.
                       factory.SetCreator(String("Redux2"),
                                          [](const String&) { return std::make_shared<Redux2>(); });
                       factory.SetCreator(String("Redux"), [](const String&) { return std::make_shared<Redux>(); });
                       factory.SetCreator(String("BitCrusher"),
                                          [](const String&) { return std::make_shared<BitCrusher>(); });
                       factory.SetCreator(String("FormantCrusher"),
                                          [](const String&) { return std::make_shared<FormantCrusher>(); });
                       factory.SetCreator(String("Widener"),
                                          [](const String&) { return std::make_shared<Widener>(); });
                       factory.SetCreator(String("Granulizer"),
                                          [](const String&) { return std::make_shared<Granulizer>(); });
                       // More delays.
                       factory.SetCreator(String("StereoDelay"),
                                          [](const String&) { return std::make_shared<StereoDelay>(); });
                       factory.SetCreator(String("PingPongDelay"),
                                          [](const String&) { return std::make_shared<PingPongDelay>(); });
                       factory.SetCreator(String("TapeEcho"),
                                          [](const String&) { return std::make_shared<TapeEcho>(); });
                       // Takes the requested name as its type name, as the rack does.
                       factory.SetCreator(String("FeedbackMachine"), [](const String& name)
                                          { return std::make_shared<FeedbackMachine>(name, String()); });
                       factory.SetCreator(String("FatDelay"),
                                          [](const String&) { return std::make_shared<FatDelay>(); });
                       factory.SetCreator(String("FxDelay"),
                                          [](const String&) { return std::make_shared<FxDelay>(); });
                       factory.SetCreator(String("BeatRepeat"),
                                          [](const String&) { return std::make_shared<BeatRepeat>(); });
                       factory.SetCreator(String("DurAdududa"),
                                          [](const String&) { return std::make_shared<DurAdududa>(); });
                       // Installs creators of its own, so the classic reverb names are not listed
                       // here. It has to follow ClassicReverbParameters::Register, which gives
                       // those reverbs their shared set.
                       RegisterClassicReverbCreators();
                       // Phasers, wah pedals, autopan and ring modulator, then the gain utilities.
                       factory.SetCreator(String("Phasor"),
                                          [](const String&) { return std::make_shared<Phasor>(); });
                       factory.SetCreator(String("Autopan"),
                                          [](const String&) { return std::make_shared<Autopan>(); });
                       // The class is CryBaby, but this function installs no creator under that
                       // name. "AutoWah" is a different class and not a mode of this one.
                       factory.SetCreator(String("WahWah"),
                                          [](const String&) { return std::make_shared<CryBaby>(); });
                       factory.SetCreator(String("PhasorFilter"),
                                          [](const String&) { return std::make_shared<PhasorFilter>(); });
                       factory.SetCreator(String("Dispersor"),
                                          [](const String&) { return std::make_shared<Dispersor>(); });
                       factory.SetCreator(String("Phaser"),
                                          [](const String&) { return std::make_shared<Phaser>(); });
                       factory.SetCreator(String("CrossPhaser"),
                                          [](const String&) { return std::make_shared<CrossPhaser>(); });
                       factory.SetCreator(String("AutoWah"),
                                          [](const String&) { return std::make_shared<AutoWah>(); });
                       factory.SetCreator(String("RingModulator"),
                                          [](const String&) { return std::make_shared<RingModulator>(); });
                       factory.SetCreator(String("Gain"), [](const String&) { return std::make_shared<Gain>(); });
                       factory.SetCreator(String("GainMatrix"),
                                          [](const String&) { return std::make_shared<GainMatrix>(); });
                       // Multiband.
                       factory.SetCreator(String("CrossOverFilter"),
                                          [](const String&) { return std::make_shared<CrossOverFilter>(); });
                       // Builds MultiBandComp, so searching the sources for the factory name alone
                       // does not lead to the class.
                       factory.SetCreator(String("ThreeBandComp"),
                                          [](const String&) { return std::make_shared<MultiBandComp>(); });
                       factory.SetCreator(String("ThreeBandLimiter"),
                                          [](const String&) { return std::make_shared<ThreeBandLimiter>(); });
                       factory.SetCreator(String("VYRMastering"),
                                          [](const String&) { return std::make_shared<VYRMastering>(); });
                       factory.SetCreator(String("Diffusion"),
                                          [](const String&) { return std::make_shared<Diffusion>(); });
                       factory.SetCreator(String("Vadav"), [](const String&) { return std::make_shared<Vadav>(); });
                       factory.SetCreator(String("DualDelay"),
                                          [](const String&) { return std::make_shared<DualDelay>(); });
                       factory.SetCreator(String("DiffuseDelay"),
                                          [](const String&) { return std::make_shared<DiffuseDelay>(); });
                       factory.SetCreator(String("SVF"), [](const String&) { return std::make_shared<SVF>(); });
                       factory.SetCreator(String("OnePole"),
                                          [](const String&) { return std::make_shared<OnePole>(); });
                       // Neither MoogFilter nor IIRLFOFilter below makes a registration call of
                       // its own in the sequence above. MoogLadder is another class, with its own
                       // call and its own key, and does not cover this one.
                       factory.SetCreator(String("MoogFilter"),
                                          [](const String&) { return std::make_shared<MoogFilter>(); });
                       factory.SetCreator(String("Retro"), [](const String&) { return std::make_shared<Retro>(); });
                       factory.SetCreator(String("Rez"), [](const String&) { return std::make_shared<Rez>(); });
                       factory.SetCreator(String("IIRLFOFilter"),
                                          [](const String&) { return std::make_shared<IIRLFOFilter>(); });
                       // Passes a function that gets the requested name. The ampersand changes
                       // nothing: a function name given without it, as for MakeCompGate, amounts
                       // to the same creator.
                       factory.SetCreator(String("CombFilter"), &CreateCombFilter);
                       // Pitch effects.
                       factory.SetCreator(String("FreqShifter"),
                                          [](const String&) { return std::make_shared<FreqShifter>(); });
                       factory.SetCreator(String("Robotizer"),
                                          [](const String&) { return std::make_shared<Robotizer>(); });
                       // Builds Shifter only; PVShifterFX and PitchShifterFX have no key here and
                       // are not reached through this name.
                       factory.SetCreator(String("Shifter"),
                                          [](const String&) { return std::make_shared<Shifter>(); });
                       factory.SetCreator(String("Harmonizer"),
                                          [](const String&) { return std::make_shared<Harmonizer>(); });
                       factory.SetCreator(String("Bidelq"),
                                          [](const String&) { return std::make_shared<Bidelq>(); });
                       // The nested variant is a class of its own, not a setting of DiffuseDelay.
                       factory.SetCreator(String("DiffuseDelayNested"),
                                          [](const String&) { return std::make_shared<DiffuseDelayNested>(); });
                       // Speaking and record-player colours, the tape and track delays.
                       factory.SetCreator(String("Vinyl"), [](const String&) { return std::make_shared<Vinyl>(); });
                       factory.SetCreator(String("TalkBox"),
                                          [](const String&) { return std::make_shared<TalkBox>(); });
                       factory.SetCreator(String("VowelFilter"),
                                          [](const String&) { return std::make_shared<VowelFilter>(); });
                       factory.SetCreator(String("Vowels"), [](const String&) { return std::make_shared<Vowels>(); });
                       factory.SetCreator(String("TrackDelay"),
                                          [](const String&) { return std::make_shared<TrackDelay>(); });
                       factory.SetCreator(String("Zedo"), [](const String&) { return std::make_shared<Zedo>(); });
                       // Spatial and speaker effects.
                       factory.SetCreator(String("Rotary2"),
                                          [](const String&) { return std::make_shared<Rotary2>(); });
                       // "Rotary" and "Rotary2" name two classes, as do the two speaker keys after
                       // them; a key that is removed here is not covered by one of the others.
                       factory.SetCreator(String("Rotary"), [](const String&) { return std::make_shared<Rotary>(); });
                       factory.SetCreator(String("TwoWayRotarySpeaker"),
                                          [](const String&) { return std::make_shared<TwoWayRotarySpeaker>(); });
                       factory.SetCreator(String("OneWayRotarySpeaker"),
                                          [](const String&) { return std::make_shared<OneWayRotarySpeaker>(); });
                       // Digital filters.
                       factory.SetCreator(String("DigitalFilter"),
                                          [](const String&) { return std::make_shared<DigitalFilter>(); });
                       // Not to be confused with "BrickwallLimiter", which builds a class from the
                       // dynamics group.
                       factory.SetCreator(String("BrickwallFilter"),
                                          [](const String&) { return std::make_shared<BrickwallFilter>(); });
                       factory.SetCreator(String("VyrFilter"),
                                          [](const String&) { return std::make_shared<VyrFilter>(); });
                       factory.SetCreator(String("HarmonicResonators"),
                                          [](const String&) { return std::make_shared<HarmonicResonators>(); });
                       factory.SetCreator(String("FxFilter"),
                                          [](const String&) { return std::make_shared<FxFilter>(); });
                       // The circuit-model filters.
                       factory.SetCreator(String("XpanderFilter"),
                                          [](const String&) { return std::make_shared<XpanderFilter>(); });
                       factory.SetCreator(String("MS20"), [](const String&) { return std::make_shared<MS20>(); });
                       // MS20Dual is a class separate from MS20, with a registration call of its
                       // own above.
                       factory.SetCreator(String("MS20Dual"),
                                          [](const String&) { return std::make_shared<MS20Dual>(); });
                       factory.SetCreator(String("SKF"), [](const String&) { return std::make_shared<SKF>(); });
                       // Its type row is a structural one, so no effect menu offers it: made by its name only.
                       factory.SetCreator(String("ARP4023"),
                                          [](const String&) { return std::make_shared<ARP4023>(); });
                       factory.SetCreator(String("ToneStack"),
                                          [](const String&) { return std::make_shared<ToneStack>(); });
                       // The key leaves out the "Processor" ending of the class. This is the last
                       // creator; once it is set the lambda returns and call_once marks the work
                       // as done, which also lets any waiting callers go on.
                       factory.SetCreator(String("HighpassFilterRL"),
                                          [](const String&) { return std::make_shared<HighpassFilterRLProcessor>(); });
                   });
}
} // namespace vyr
