#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
class ControlSignalSource;

/** The modulation library's start-up registration, once per process (later calls do nothing):
    1. the process-wide LFO tables;
    2. parameter descriptions, in this fixed order (parameter ids follow it): MultiPointEnvelope, DAHDSR,
       AHD, AnalogADSR, AttackDecayEnv, StepEnvelope, the speed and range set, LFO, MultiLFO,
       ParametricLFO, Drunk, InterpolationRandom, StdRandom, VoiceModulator, MidiEventModulation,
       ScriptEventModulation, ConstantModulation, each after the engine units it builds on;
    3. the factory's creators for "DAHDSR" (also used for the legacy name "AHDSR"), "AHD", "MultiEnvelope",
       "AnalogADSR", "AttackDecayEnv", "StepEnvelope", "StepSequencerEnvelope", "LFO" (also for "LfoEnvelope"),
       "MultiLFO", "ParametricLFO", "Drunk", "InterpolationRandom", "StdRandom", "VoiceModulator",
       "ScriptEventModulation" and "ConstantModulation";
    4. the makers of the built-in sources: the voice family (MakeVoiceSource), replacing the fallback that
       layer registration installs, and the MIDI family (MidiEventModulation::CreateFromName).

    Call it at start-up right after vyr::Engine::RegisterParameters(), before the product's own element
    types and before any part exists (a part binds its default controllers only when a maker answers), so
    that the engine's ids come first and this library's follow in the same order in every process. The
    library's constructors call it too, as a guard for programs (tests, tools) that make a source before
    registering.

    Threads: any but the audio thread. */
void RegisterModulationElementTypes();

/** A new source for a voice-family name: "@Random" and "@UnipolarRandom", the exact "@VoiceParam ..." names,
    and the voice-index names ("@Unison", "@UnipolarUnison", "@OrganPan"); null for any other name.
    Threads: any but the audio thread. */
ControlSignalSource* MakeVoiceSource(const String& name);
} // namespace vyr
