#pragma once

namespace vyr
{
/** The start-up registration of the synth, parts and programs, once per process (later calls do nothing):
    1. parameter descriptions, in this fixed order (parameter ids follow it), each class after the engine
       units it builds on: Synth, PartsGroup, Part, Program, SamplePlayback, Metronome, SamplingUnit;
    2. the factory's creators of "Synth", "PartsGroup", "Part" (input 0, channel 0, with its default
       controller connections), "Program", "SamplePlayback" (named "SamplePlayback"), "Metronome",
       "SamplingUnit" and "Dimension" (the layer rules).

    Call it at start-up right after vyr::Engine::RegisterParameters() and before the product's element types
    (which replace the program's creator). The classes' constructors call it too, as a guard for programs
    (tests, tools) that make an element before registering.

    Threads: any but the audio thread. */
void RegisterSynthElementTypes();
} // namespace vyr
