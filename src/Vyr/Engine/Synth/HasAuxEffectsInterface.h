#pragma once

#include <vector>

namespace vyr
{
class Element;

/*  An element that holds aux effects (effect-return buses with chains of their own): the synth elements,
    and the effect rack for its parallel chains. The list does not own its entries; they are owned children
    of the implementing element. Threads: message thread, or a loader holding the element's lock. */
class HasAuxEffectsInterface
{
  public:
    HasAuxEffectsInterface() = default;
    HasAuxEffectsInterface(const HasAuxEffectsInterface&) = delete;
    HasAuxEffectsInterface& operator=(const HasAuxEffectsInterface&) = delete;
    virtual ~HasAuxEffectsInterface() = default;

    virtual void AddAuxEffect(Element* auxEffect) = 0;
    virtual void RemoveAuxEffect(Element* auxEffect) = 0;
    virtual void RemoveAllAuxEffects() = 0;

    /** In the order added. */
    const std::vector<Element*>& GetAuxEffects() const noexcept { return auxEffects; }

  protected:
    std::vector<Element*> auxEffects;
};
} // namespace vyr
