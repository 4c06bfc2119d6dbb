#pragma once

#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <cstddef>

namespace vyr
{
/*  An effect whose voice clones carve memory beyond their state record from the voice's arena: the bytes a
    voice needs are filed under the keygroup it lies in once it is prepared, and again when it moves, so that
    a voice start finds them reserved. Threads: as BasicProcessingElement. */
class VoicePooledEffect : public BasicProcessingElement
{
  public:
    using BasicProcessingElement::BasicProcessingElement;

    void PrepareSecondState() override
    {
        BasicProcessingElement::PrepareSecondState();
        ReserveVoiceMemory();
    }
    void SetParent(Element* newParent) override
    {
        BasicProcessingElement::SetParent(newParent);
        ReserveVoiceMemory();
    }

  protected:
    /** What one voice's clone carves, at its largest setting, for the bus it plays on now (a new channel
        count prepares the element again, which files the new size). */
    virtual std::size_t VoiceBytes() const = 0;
    /** The output bus's channels, within 1..maxChannels: what a voice sizes its per-channel memory for. */
    std::size_t VoiceChannels(int maxChannels) const noexcept
    {
        const int channels = GetOutputNumChannels(0);
        return static_cast<std::size_t>(channels < 1 ? 1 : channels > maxChannels ? maxChannels : channels);
    }

  private:
    void ReserveVoiceMemory() { voiceMemory.ReserveInKeygroupOf(*this, VoiceBytes()); }

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
