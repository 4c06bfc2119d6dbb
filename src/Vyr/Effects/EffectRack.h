#pragma once

#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Synth/HasAuxEffectsInterface.h"

#include <memory>

namespace vyr
{
class AuxEffect;
class Bus;

/*  Parallel effect chains: every chain (an aux effect in rack-chain mode) gets a fresh copy of the rack's
    input, runs its inserts on it and adds the result, with its own gain and pan, into a sum that becomes the
    rack's output. No gain of its own, no dry signal once a chain contributes; with no contributing chain the
    input passes unchanged. A new rack holds one empty chain, "Chain1".

    Threads: chain list, buses, preparation, saving and loading on the message thread (or a loader holding
    the lock of the chain the rack sits in); Process on the audio thread. The rack takes no lock of its own:
    editors hold the owner's insert-chain lock while they change a rack that may render, and a chain's own
    lock while they change its inserts (which the tail query tries, as the chain's render does). */
class EffectRack : public BasicProcessingElement, public HasAuxEffectsInterface
{
  public:
    /** The property editors may set: an image for the rack's view. Saved and loaded only for an image file
        inside the document's folder or on a mounted volume, so that a document cannot make a save copy an
        arbitrary file beside it. */
    static constexpr const char* kBackgroundImageProperty = "BackgroundImagePath";

    explicit EffectRack(const String& elementName = String());
    /** For racks that derive with a type name of their own. */
    EffectRack(const String& typeName, const String& elementName);
    ~EffectRack() override;

    // ---- Chains (message thread) -------------------------------------------------------------------------

    /** Appends the chain: named "Chain<n>" (the first free n from 1) when unnamed, marked a rack chain,
        prepared and connected when the rack is, adopted as an owned child. */
    void AddChain(AuxEffect* chain);
    /** Takes the chain out (the others keep their order) and releases it; nothing for any other element. */
    void RemoveChain(Element* chain);
    void RemoveAllChains();
    std::size_t GetNumChains() const noexcept { return auxEffects.size(); }
    AuxEffect* GetChain(std::size_t index) const noexcept;

    void AddAuxEffect(Element* auxEffect) override;
    void RemoveAuxEffect(Element* auxEffect) override;
    void RemoveAllAuxEffects() override { RemoveAllChains(); }

    // ---- Processing ------------------------------------------------------------------------------------

    /** The longest tail of any effect in any chain; -1 as soon as one is endless; 0 without effects. While
        another thread holds a chain's lock, the last answer given (0 before any). Threads: audio. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Bus 0 also makes the chains' input and sum buses in its layout and hands them to every chain. */
    void SetOutputBus(unsigned index, Bus* bus) override;
    /** Every chain prepared with the rack's block size and rate. */
    void PrepareSecondState() override;
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    void NoteOff(RenderContext& context, const Event& event) override;

    // ---- Documents -------------------------------------------------------------------------------------

    /** The element, then "Chains" with every saved chain in order (no "Chains" without chains). */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The element (its connections always), then the chains; false when either failed. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    /** Replaces every chain by those under "Chains": unknown tags and elements that cannot be chains are
        skipped; a chain that fails to load is dropped and makes the result false. */
    bool LoadChains(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat);

  protected:
    Bus* GetChainInputBus() const noexcept { return chainInput.get(); }
    Bus* GetChainSumBus() const noexcept { return chainSum.get(); }

  private:
    void Connect(AuxEffect& chain) const;

    std::unique_ptr<Bus> chainInput;
    std::unique_ptr<Bus> chainSum;
    /** The last complete tail answer. */
    std::int32_t knownTail = 0;
};
} // namespace vyr
