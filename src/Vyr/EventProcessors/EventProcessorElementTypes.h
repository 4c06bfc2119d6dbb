#pragma once

namespace vyr
{
/** The event-processor library's start-up registration, once per process (later calls do nothing): the
    parameter descriptions of "Groove", then "Arpeggiator" (parameter ids follow this order), then the
    factory's creators for both types. Call it at start-up after the engine's own units.
    Threads: any but the audio thread. */
void RegisterEventProcessorElementTypes();
} // namespace vyr
