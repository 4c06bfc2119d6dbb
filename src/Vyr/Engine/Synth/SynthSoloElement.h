#pragma once

#include "Vyr/Engine/Synth/BasicSynthElement.h"

namespace vyr
{
/*  A level of the sound tree at which solo acts among siblings: parts groups and parts (and the synth, which
    has no synth-element parent and so renders as the base does). An element silenced by a soloed sibling
    fades out over one block as a muted one does, keeps rendering its subtree (voices and tails go on) and
    sends nothing to its bus routers.

    Threads: rendering on the audio thread. */
class SynthSoloElement : public BasicSynthElement
{
  public:
    /** The base render; silenced by solo, the one-block fade out and then silence. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
    /** The base render order; the sends only while the element is neither muted nor silenced by solo. */
    void RenderBlock(RenderContext& context, BasicSynthElementState& state, std::uint32_t frames) override;

    /** Muted here or above, or silenced by a soloed sibling here or above. Threads: any. */
    bool IsSilenced() const noexcept { return IsMutedInHierarchy() || !IsAudibleUnderSolo(); }

  protected:
    SynthSoloElement(const String& typeName, const String& elementName)
        : BasicSynthElement(typeName, elementName)
    {
    }
};
} // namespace vyr
