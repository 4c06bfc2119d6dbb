#pragma once

namespace vyr
{
/** The modulation library's start-up registration, once per process (later calls do nothing):
    1. parameter descriptions, in this fixed order (parameter ids follow it): MultiPointEnvelope, DAHDSR,
       AHD, each after the engine units it builds on;
    2. the factory's creators for "DAHDSR" (also used for the legacy name "AHDSR") and "AHD".

    Call it at start-up right after vyr::Engine::RegisterParameters() and before the product's own element
    types, so that the engine's ids come first and this library's follow in the same order in every
    process. The library's constructors call it too, as a guard for programs (tests, tools) that make an
    envelope before registering.

    Threads: any but the audio thread. */
void RegisterModulationElementTypes();
} // namespace vyr
