#pragma once

namespace vyr
{
/** The effects library's start-up registration, once per process (later calls do nothing):
    1. the process-wide tables the effects read (LFO waveforms, the bipolar cutoff table, the prime table);
    2. parameter descriptions, in this fixed order (parameter ids follow it): compressor and gate, simple
       delay, drive, two-band equaliser, tremolo (the effect rack has none of its own), the shared filter
       parameters ("Freq", "Q", "KeyTracking"), the biquad filter, the ladder;
    3. the factory's creators for "EffectRack", "Compressor", "Gate", "SimpleDelay" (also "FilteredDelay"),
       "Drive" (also "AnalogDrive", "MildDrive", "StrongDrive"), "TwoBandEq", "Tremolo", "BiquadFilter"
       (also "HPFBiQuad", "LPFBiQuad", "BandBiQuad") and "MoogLadder".

    Call it at start-up after RegisterOscillatorElementTypes() and before the product's own element types.
    The effects' constructors register their own parameters too, as a guard for programs that make an
    effect before registering. Threads: any but the audio thread. */
void RegisterEffectElementTypes();
} // namespace vyr
