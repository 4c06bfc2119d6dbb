#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
class ControlSignalSource;

/** A new "@Unison", "@UnipolarUnison" or "@OrganPan" source for that name, or null for any other name. A
    maker of the voice family of built-in sources (which programs ask for "@Random" and "@VoiceParam ..." too)
    answers these names through it. Threads: any but the audio thread. */
ControlSignalSource* MakeVoiceIndexSource(const String& name);

/** Installs MakeVoiceIndexSource as the maker of the voice family of built-in sources, unless a maker is
    installed already (a fuller one, which answers these names itself). Threads: start-up. */
void InstallVoiceIndexSourceMaker();
} // namespace vyr
