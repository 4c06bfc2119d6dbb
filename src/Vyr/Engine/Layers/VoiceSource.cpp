#include "Vyr/Engine/Layers/VoiceSource.h"

#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

namespace vyr
{
// A voice context names its player with the keygroup's type; the keygroup is the only voice source. Until
// the context files a VoiceSource, the pointer travels through the keygroup field unchanged: it is written
// only here and read back only here, so the round trip gives the source itself.
Keygroup* VoiceSource::AsVoicePlayer(VoiceSource* source) noexcept
{
    return reinterpret_cast<Keygroup*>(source);
}

void VoiceSource::EndWithPass()
{
    // What the begin holds must go within the pass: without a layer to close it, at once.
    if (layer == nullptr)
    {
        EndVoicePass();
        return;
    }
    passEndDue = true;
    layer->EndAtPassClose(*this);
}

VoiceSource* VoiceSource::OfVoice(const VoiceContext& voice) noexcept
{
    return reinterpret_cast<VoiceSource*>(voice.GetKeygroup());
}
} // namespace vyr
