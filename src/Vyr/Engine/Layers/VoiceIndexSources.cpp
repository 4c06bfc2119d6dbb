/*
 * Maps three built-in names to newly allocated sources and registers that lookup as the voice
 * family's maker.
 */
#include "Vyr/Engine/Layers/VoiceIndexSources.h"

#include "Vyr/Engine/Layers/OrganPan.h"
#include "Vyr/Engine/Synth/SynthBuiltInSources.h"
#include "Vyr/Engine/Layers/UnisonModulation.h"

#include <mutex>

namespace vyr
{
ControlSignalSource* MakeVoiceIndexSource(const String& name)
{
    if (name == "@Unison")
        return new UnisonModulation(true);
    if (name == "@UnipolarUnison")
        return new UnisonModulation(false);
    if (name == "@OrganPan")
        return new OrganPan();
    return nullptr;
}

void InstallVoiceIndexSourceMaker()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using SynthBuiltInSources::Family;
                       // Checked only in the first call that gets here: a maker set earlier stays,
                       // and later calls do nothing, even if the maker has changed since.
                       if (!SynthBuiltInSources::HasMaker(Family::Voice))
                           SynthBuiltInSources::SetMaker(Family::Voice, &MakeVoiceIndexSource);
                   });
}
} // namespace vyr
