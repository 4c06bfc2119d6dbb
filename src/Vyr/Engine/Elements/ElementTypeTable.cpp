/*
 * Lists the built-in element types and their legacy names as constant rows, and works out from a
 * requested name which mode a chorus/flanger, compressor/gate or drive element begins with. The
 * rows are plain data without a creator, so that has to come from whoever registers them. An alias
 * row leads a legacy name to its type, but the creator still receives the name as it was asked for
 * and hands it to the matching lookup at the end. Rows and lookups must therefore agree on
 * spelling. Nothing here changes at run time, so no call depends on an earlier one.
 */
#include "Vyr/Engine/Elements/ElementTypeTable.h"

#include <string_view>

namespace vyr
{
namespace
{
using enum ElementKind;

// Turns a menu group into the plain number a row stores. A scoped enum does not convert to int32_t
// by itself, so the cast has to be written out, and constexpr lets the result stand in the
// constant table. The number is the enumerator's own: Filter gives 3, so renumbering the enum
// would change the category of each row that uses it.
constexpr int32_t Of(EffectCategory category)
{
    return static_cast<int32_t>(category);
}
// Chosen by the argument's type. Once the cast is done nothing in the number tells which enum it
// came from, so the row's kind has to say how to read it.
constexpr int32_t Of(OscillatorCategory category)
{
    return static_cast<int32_t>(category);
}

// The value is 11. Rows of kind Structural, Mapper, ModulationSource and EventProcessor carry it,
// and for them it names no menu group.
constexpr int32_t kNone = kUncategorised;
// Oscillator numbers overlap the effect numbers: "SamplePlayer" stores 0 here and "Zedo" stores 0
// for kDelay. Code that groups rows by category must compare the kind first, or sample oscillators
// and delays fall together.
constexpr int32_t kSampling = Of(OscillatorCategory::Sampling);
constexpr int32_t kSynthesis = Of(OscillatorCategory::Synthesis);
// The effect categories from here to kMisc serve both Effect and LegacyEffect rows. "TapeEcho" and
// "DualDelay" both store 0, and only their kind tells the current effect from the one kept for
// older documents.
constexpr int32_t kDelay = Of(EffectCategory::Delay);
constexpr int32_t kReverb = Of(EffectCategory::Reverb);
constexpr int32_t kModulation = Of(EffectCategory::Modulation);
constexpr int32_t kFilter = Of(EffectCategory::Filter);
constexpr int32_t kEqualizer = Of(EffectCategory::Equalizer);
constexpr int32_t kAmpStereo = Of(EffectCategory::AmpStereo);
constexpr int32_t kDrive = Of(EffectCategory::DriveDistortion);
constexpr int32_t kDynamic = Of(EffectCategory::Dynamic);
constexpr int32_t kPitch = Of(EffectCategory::Pitch);
constexpr int32_t kAnalysis = Of(EffectCategory::Analysis);
constexpr int32_t kEffectRack = Of(EffectCategory::EffectRack);
// Also 11, so the compiler cannot notice when this and kNone are swapped in a row. "Dispersor" and
// "Engine" hold the same category, and it is the kind, Effect against Structural, that puts only
// the first among the miscellaneous effects.
constexpr int32_t kMisc = Of(EffectCategory::Miscellaneous);
// Gives the fifth initialiser of a row a readable name; a row that leaves it out gets the default
// false of ElementTypeRow. Only Structural and Mapper rows set it. LegacyEffect rows do not,
// although they too stay out of menus, so a menu has to check the kind as well as this flag.
constexpr bool kHidden = true;

// Type name, display name (null: the type name), kind, category, hidden. The type names are the tags of
// saved documents: spelling and letter case matter. A creator makes the class of the type's name with a null
// element name unless its row's comment says otherwise.
constexpr ElementTypeRow kTypes[] = {
    // Structural. "ARP4023" is a filter, kept here so that no effect menu lists it.
    {"Engine", nullptr, Structural, kNone},
    {"Synth", nullptr, Structural, kNone},
    {"Part", nullptr, Structural, kNone}, // Part(0, 0, true)
    {"Program", nullptr, Structural, kNone},
    {"Layer", nullptr, Structural, kNone},
    {"Keygroup", nullptr, Structural, kNone},
    {"PartsGroup", nullptr, Structural, kNone, kHidden},
    {"StepSequencerEnvelope", nullptr, Structural, kNone, kHidden}, // stepseq::StepSequencerEnvelope
    {"StepSequencer", nullptr, Structural, kNone, kHidden},         // stepseq::StepSequencer(128, 16, 16)
    {"SequencerTrack", nullptr, Structural, kNone, kHidden},
    {"SequenceableManager", nullptr, Structural, kNone, kHidden},
    {"Dimension", nullptr, Structural, kNone, kHidden},
    {"Groove", nullptr, Structural, kNone, kHidden},
    {"AuxEffect", nullptr, Structural, kNone},
    {"BusRouter", nullptr, Structural, kNone},
    {"SamplingUnit", nullptr, Structural, kNone, kHidden},
    {"Metronome", nullptr, Structural, kNone, kHidden},
    {"SamplePlayback", nullptr, Structural, kNone, kHidden}, // named kSamplePlaybackElementName
    {"ARP4023", "VCF-4023", Structural, kNone},
    // Mapper.
    {"ControlSignalMapper", nullptr, Mapper, kNone, kHidden},
    // Modulation sources.
    {"LFO", nullptr, ModulationSource, kNone},
    {"Drunk", nullptr, ModulationSource, kNone},
    {"DAHDSR", nullptr, ModulationSource, kNone},
    {"AnalogADSR", "Analog ADSR", ModulationSource, kNone},
    {"AttackDecayEnv", "Attack Decay", ModulationSource, kNone},
    {"AHD", nullptr, ModulationSource, kNone},
    {"MultiEnvelope", "Multi Envelope", ModulationSource, kNone},
    {"StepEnvelope", "Step Envelope", ModulationSource, kNone},
    {"ConstantModulation", "Macro", ModulationSource, kNone},
    {"ParametricLFO", "Parametric LFO", ModulationSource, kNone},
    {"StdRandom", "Smooth Random", ModulationSource, kNone},
    {"MultiLFO", "Multi LFO", ModulationSource, kNone},
    {"InterpolationRandom", "Flow Noise", ModulationSource, kNone},
    {"VoiceModulator", "Voice Modulator", ModulationSource, kNone},
    {"ScriptEventModulation", "Script Event Modulation", ModulationSource, kNone},
    // Event processors ("ScriptProcessor" comes with the product).
    {"Arpeggiator", nullptr, EventProcessor, kNone},
    {"MicroTuner", "Micro Tuner", EventProcessor, kNone},
    {"MidiPlayer", "MIDI Player", EventProcessor, kNone},
    {"MidiOut", "MIDI Out", EventProcessor, kNone},
    // Oscillators that play samples.
    {"SamplePlayer", "Sample", Oscillator, kSampling},
    {"LupexOscillator", "Slice", Oscillator, kSampling},
    {"OmegaOscillator", "Stretch", Oscillator, kSampling},
    {"GranularOscillator", "IRCAM Granular", Oscillator, kSampling},
    {"MultiGrainOscillator", "IRCAM Multi Granular", Oscillator, kSampling},
    {"NewGranularOscillator", "Grains", Oscillator, kSampling},
    // Synthesis oscillators.
    {"MinBlepGenerator", "Analog", Oscillator, kSynthesis},
    {"MinBlepGeneratorStack", "Analog Stack", Oscillator, kSynthesis},
    {"DrumOscillator", "Drum", Oscillator, kSynthesis},
    {"WaveTableOscillator", "Wavetable", Oscillator, kSynthesis}, // loads kDefaultWavetablePath
    {"FmOscillator", "FM", Oscillator, kSynthesis},
    {"Organ", nullptr, Oscillator, kSynthesis},
    {"NoiseOscillator", "Noise", Oscillator, kSynthesis},
    {"PluckOscillator", "Pluck", Oscillator, kSynthesis},
    {"Additive", nullptr, Oscillator, kSynthesis},
    {"TextureOscillator", "Texture", Oscillator, kSynthesis},
    {"VosimOscillator", "VOSIM", Oscillator, kSynthesis},
    {"HarmonicResonatorsOscillator", "Harmonic Resonators", Oscillator, kSynthesis},
    {"BowedStringOscillatorModal", "Bowed String", Oscillator, kSynthesis},
    {"PdOscillator", "Phase Shaper", Oscillator, kSynthesis},
    {"HyperSaw", "SupraSaw", Oscillator, kSynthesis},
    {"BassDrumOscillator", "8o8 Bass Drum", Oscillator, kSynthesis},
    // Effects: Delay.
    {"Zedo", "Analog Tape Delay", Effect, kDelay},
    {"DiffuseDelay", "Diffuse Delay", Effect, kDelay},
    {"DiffuseDelayNested", "Rorazo Durar", Effect, kDelay},
    {"Bidelq", nullptr, Effect, kDelay},
    {"TapeEcho", "Tape Echo", Effect, kDelay},
    {"TrackDelay", "Track Delay", Effect, kDelay},
    // Effects: Reverb.
    {"Vadav", nullptr, Effect, kReverb},
    {"Diffusion", nullptr, Effect, kReverb},
    {"SampledReverb", "Quiverb", Effect, kReverb},
    {"Lumenverb", nullptr, Effect, kReverb},
    // Effects: Modulation.
    {"AnalogChorus", "Analog Chorus", Effect, kModulation},   // ChorusFlanger, ChorusFlangerModeForName
    {"AnalogFlanger", "Analog Flanger", Effect, kModulation}, // ChorusFlanger, ChorusFlangerModeForName
    {"Ensemble", "Zuroraze 505", Effect, kModulation},
    {"Flanger", nullptr, Effect, kModulation},
    {"FreqShifter", "Freq Shifter", Effect, kModulation},
    {"Granulizer", nullptr, Effect, kModulation},
    {"Phasor", nullptr, Effect, kModulation},
    {"Rotary2", "Rotary", Effect, kModulation},
    {"WhiteChorus", "Vorus", Effect, kModulation},
    // Effects: Filter.
    {"BiquadFilter", "Biquad Filter", Effect, kFilter},
    {"BrickwallFilter", "Brickwall Filter", Effect, kFilter},
    {"CombFilter", "Comb Filter", Effect, kFilter},
    {"CrossOverFilter", "Crossover Filter", Effect, kFilter},
    {"DigitalFilter", "Digital Filter", Effect, kFilter},
    {"FormantCrusher", "Formant Crusher", Effect, kFilter},
    {"IIRLFOFilter", "LowPass 12", Effect, kFilter},
    {"MoogFilter", "LowPass 24", Effect, kFilter},
    {"MoogLadder", "Ladder", Effect, kFilter},
    {"MS20", "VCF-20", Effect, kFilter},
    {"MS20Dual", "VCF-20 Dual", Effect, kFilter},
    {"OnePole", "One Pole", Effect, kFilter},
    {"PhasorFilter", "Phasor Filter", Effect, kFilter},
    {"Retro", "Analog Filter", Effect, kFilter},
    {"Rez", "Rez Filter", Effect, kFilter},
    {"SKF", "Sallen-Key Filter", Effect, kFilter},
    {"SVF", nullptr, Effect, kFilter},
    {"VyrFilter", "VYR Filter", Effect, kFilter},
    {"VowelFilter", "Vowel Filter", Effect, kFilter},
    {"Vowels", nullptr, Effect, kFilter},
    {"WahWah", nullptr, Effect, kFilter}, // CryBaby
    {"XpanderFilter", "Xpander Filter", Effect, kFilter},
    // Effects: Equalizer.
    {"BigMuffTone", "Big Pi Tone", Effect, kEqualizer},
    {"Convolver", nullptr, Effect, kEqualizer},
    {"DigitalEq", "Digital Eq", Effect, kEqualizer},
    {"HarmonicResonators", "Harmonic Resonators", Effect, kEqualizer},
    {"ThreeBandShelves", "3 Band Shelf", Effect, kEqualizer},
    {"Tilt", nullptr, Effect, kEqualizer}, // TiltFilter
    {"ToneStack", "Tone Stack", Effect, kEqualizer},
    // Effects: Amp / Stereo.
    {"Autopan", nullptr, Effect, kAmpStereo},
    {"Gain", nullptr, Effect, kAmpStereo},
    {"GainMatrix", "Gain Matrix", Effect, kAmpStereo},
    {"Tremolo", nullptr, Effect, kAmpStereo},
    {"Widener", "VYR Wide", Effect, kAmpStereo},
    // Effects: Drive / Distortion.
    {"DurAdududa", "Riradu Ravez", Effect, kDrive},
    {"DiodeClipper", "Diode Clipper", Effect, kDrive},
    {"Drive", nullptr, Effect, kDrive}, // "Mode" from DriveModeForName
    {"Exciter", nullptr, Effect, kDrive},
    {"GarageFuzz", "Analog Crunch", Effect, kDrive},
    {"HighpassFilterRL", "Magnetic Bass Shaper", Effect, kDrive}, // HighpassFilterRLProcessor
    {"JCMAmp", "Tube Amp", Effect, kDrive},
    {"SmoothOverdrive", "Overdrive", Effect, kDrive},
    {"StraightFuzz", "Fuzz", Effect, kDrive},
    {"TSDrive", "TS Overdrive", Effect, kDrive},
    {"WaveShaper", "Wave Shaper", Effect, kDrive},
    // Effects: Dynamic.
    {"BrickwallLimiter", "Studio Limiter", Effect, kDynamic},
    {"CompExp", "Compressor Expander", Effect, kDynamic},
    {"FeedbackCompressor", "Feedback Compressor", Effect, kDynamic},
    {"Gate", nullptr, Effect, kDynamic},  // CompGate, CompGateTypeForName
    {"LA2A", "Zarnel", Effect, kDynamic}, // LA2ACompProcessor
    {"Maximizer", nullptr, Effect, kDynamic},
    {"ThreeBandComp", "3 Band Compressor", Effect, kDynamic}, // MultiBandComp
    {"ThreeBandLimiter", "3 Band Limiter", Effect, kDynamic},
    // Effects: Pitch.
    {"Harmonizer", nullptr, Effect, kPitch},
    {"Shifter", nullptr, Effect, kPitch},
    // Effects: Analysis.
    {"PhaseMeter", "Phase Meter", Effect, kAnalysis},
    {"SpectrumAnalyzer", "Spectrum Analyzer", Effect, kAnalysis},
    {"Tuner", nullptr, Effect, kAnalysis},
    // Effects: Effect Rack.
    {"EffectRack", "Effect Rack", Effect, kEffectRack},           // given the requested name as its type name
    {"FeedbackMachine", "Feedback Machine", Effect, kEffectRack}, // given the requested name as its type name
    // Effects: Miscellaneous.
    {"Dispersor", nullptr, Effect, kMisc},
    {"Redux2", "Redux", Effect, kMisc},
    {"Vinyl", "Spinora", Effect, kMisc},
    // Legacy effects: Delay.
    {"DualDelay", "Dual Delay", LegacyEffect, kDelay},
    {"FatDelay", "Fat Delay", LegacyEffect, kDelay},
    {"FxDelay", "FX Delay", LegacyEffect, kDelay},
    {"PingPongDelay", "Ping Pong Delay", LegacyEffect, kDelay},
    {"SimpleDelay", "Simple Delay", LegacyEffect, kDelay},
    {"StereoDelay", "Stereo Delay", LegacyEffect, kDelay},
    // Legacy effects: Reverb.
    {"DelayedReverb", "Predelay Verb", LegacyEffect, kReverb},  // Reverb of ReverbType 2
    {"FilteredReverb", "Simple Reverb", LegacyEffect, kReverb}, // Reverb of ReverbType 1
    {"GateReverb", "Gate Reverb", LegacyEffect, kReverb},       // Reverb of ReverbType 3
    {"PlainReverb", "Plain Reverb", LegacyEffect, kReverb},     // Reverb of ReverbType 0
    // Legacy effects: Modulation.
    {"Chorus", nullptr, LegacyEffect, kModulation},
    {"CrossPhaser", "Cross Phaser", LegacyEffect, kModulation},
    {"Phaser", nullptr, LegacyEffect, kModulation},
    {"Rotary", nullptr, LegacyEffect, kModulation},
    // Legacy effects: Filter.
    {"AutoWah", "Auto Wah", LegacyEffect, kFilter},
    {"FxFilter", "FX Filter", LegacyEffect, kFilter},
    {"TalkBox", nullptr, LegacyEffect, kFilter},
    // Legacy effects: Equalizer.
    {"ParametricEQ", "8 Band EQ", LegacyEffect, kEqualizer},
    {"ThreeBandEq", "3 Band EQ", LegacyEffect, kEqualizer},
    {"TwoBandEq", "2 Band EQ", LegacyEffect, kEqualizer},
    // Legacy effects: Amp / Stereo.
    {"OneWayRotarySpeaker", "Rotary Simple", LegacyEffect, kAmpStereo},
    {"TwoWayRotarySpeaker", "Rotary Speaker", LegacyEffect, kAmpStereo},
    // Legacy effects: Drive / Distortion.
    {"DoubleDrive", "Double Drive", LegacyEffect, kDrive},
    {"VyrDrive", "VYR Drive", LegacyEffect, kDrive},
    // Legacy effects: Dynamic.
    {"Compressor", nullptr, LegacyEffect, kDynamic}, // CompGate, CompGateTypeForName
    {"Limiter", nullptr, LegacyEffect, kDynamic},
    {"VYRMastering", "VYR Mastering", LegacyEffect, kDynamic},
    // Legacy effects: Miscellaneous.
    {"BeatRepeat", "Beat Repeat", LegacyEffect, kMisc},
    {"BitCrusher", "VYR Destructor", LegacyEffect, kMisc},
    {"Redux", nullptr, LegacyEffect, kMisc},
    {"RingModulator", "Ring Modulator", LegacyEffect, kMisc},
    {"Robotizer", nullptr, LegacyEffect, kMisc},
};

// Names written by older versions. A creator receives the legacy name it was asked for, so the
// chorus/flanger, compressor/gate and drive creators can set their element up from it.
constexpr ElementAliasRow kAliases[] = {
    {"LfoEnvelope", "LFO"},
    {"AHDSR", "DAHDSR"},
    {"Generator", "MinBlepGeneratorStack"},
    {"GranularPlayer", "OmegaOscillator"},
    {"FilteredDelay", "SimpleDelay"},
    {"Chorus2", "AnalogChorus"},
    {"Flanger2", "AnalogFlanger"},
    {"Leslie", "Rotary"},
    {"BandBiQuad", "BiquadFilter"},
    {"HPFBiQuad", "BiquadFilter"},
    {"LPFBiQuad", "BiquadFilter"},
    {"MinusCombFilter", "CombFilter"},
    {"PlusCombFilter", "CombFilter"},
    {"EQ", "ParametricEQ"},
    {"Parametric", "ParametricEQ"},
    {"RotarySimple", "OneWayRotarySpeaker"},
    {"RotarySpeaker", "TwoWayRotarySpeaker"},
    {"AnalogDrive", "Drive"},
    {"MildDrive", "Drive"},
    {"StrongDrive", "Drive"},
};

// Matches the whole text, letter case included: "Drive" does not match "AnalogDrive", and "gate"
// does not match "Gate". The literal arrives as a string_view, so no String is built for it.
bool Is(const String& name, std::string_view text)
{
    return name.View() == text;
}
} // namespace

// The span covers the table itself, not a copy. The array has static storage duration, so the span
// and the character pointers in its rows stay valid for the whole run. Rows come out as written: a
// null display name is still null here, and the reader must put the type name in its place.
std::span<const ElementTypeRow> ElementTypeRows() noexcept
{
    // The span takes its length from the array, so a new row needs no count kept beside it. Type
    // names identify a row but display names do not: "HarmonicResonatorsOscillator" and
    // "HarmonicResonators" are both shown as "Harmonic Resonators".
    return kTypes;
}

// One lookup is enough to resolve a name: each target is a type name in kTypes, and none is itself
// a legacy name in this table. A new alias should keep to that, because a chain of aliases would
// need a reader that looks twice.
std::span<const ElementAliasRow> ElementAliasRows() noexcept
{
    // Targets are type names, not display names. "Leslie" leads to the type "Rotary", a
    // LegacyEffect, and not to "Rotary2", which is the one shown as "Rotary". Several legacy names
    // may share a target, so the table cannot be turned round into one legacy name per type.
    return kAliases;
}

// Two types share one class, so the name is what decides the mode. Both the current and the legacy
// spelling have to be tested, because the alias step does not rewrite the name the creator sees:
// for "Flanger2" the type found is "AnalogFlanger", yet the argument here is still "Flanger2" and
// the answer is 1.
std::optional<int32_t> ChorusFlangerModeForName(const String& requestedName)
{
    // Mode 0 is a real answer. Callers must ask whether the optional holds a value, not whether
    // the value is non-zero, or a chorus would look like an unknown name.
    if (Is(requestedName, "AnalogChorus") || Is(requestedName, "Chorus2"))
        return 0;
    if (Is(requestedName, "AnalogFlanger") || Is(requestedName, "Flanger2"))
        return 1;
    // "Chorus" and "Flanger" end up here too. Each has a row of its own in kTypes and is a
    // different type from the analog pair, so neither may be given a mode by this lookup.
    return std::nullopt;
}

// Both names are current type names and no alias row leads to either, so one comparison for each
// is enough. An alias added for one of them would need its legacy name tested here as well, since
// that is the name the creator would pass on.
std::optional<int32_t> CompGateTypeForName(const String& requestedName)
{
    // The two rows differ in kind, LegacyEffect for "Compressor" and Effect for "Gate", but that
    // plays no part here: the type depends on the name alone.
    if (Is(requestedName, "Compressor"))
        return 0;
    if (Is(requestedName, "Gate"))
        return 1;
    // Names that merely contain a match, such as "FeedbackCompressor", also get no type, because
    // the comparison covers the whole text.
    return std::nullopt;
}

// The three names tested are the alias rows that lead to "Drive". After the alias step they all
// stand for the same type, so the requested name is the only thing left that tells a mild drive
// from a strong one. A further alias for "Drive" without a branch here would start in the default
// mode.
std::optional<int32_t> DriveModeForName(const String& requestedName)
{
    // As with the chorus, 0 is a mode and differs from no value: "AnalogDrive" sets the mode to 0,
    // while "Drive" leaves it untouched.
    if (Is(requestedName, "AnalogDrive"))
        return 0;
    if (Is(requestedName, "MildDrive"))
        return 1;
    if (Is(requestedName, "StrongDrive"))
        return 2;
    // No value is an ordinary result here, not a refusal: "Drive" itself takes this path. For the
    // chorus/flanger lookup the same result makes the creator return nothing, so the two must not
    // be handled alike.
    return std::nullopt;
}
} // namespace vyr
