#pragma once

// How the synth elements, aux effects and routers take in and let go of the elements they hold in lists
// beside their owned children (inserts, aux effects, routers, child synth elements).

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"

#include <memory>

namespace vyr::detail
{
/** Makes the child an owned child of the parent: shares the shared owner it may already have (an element
    from the factory), or wraps a raw new one. Threads: message thread or the parent's lock holder. */
inline void AdoptOrInsert(Element& parent, Element& child)
{
    if (ElementPtr shared = child.GetSharedPointer())
        parent.InsertOwnedChild(shared);
    else
        parent.AdoptChild(&child);
}

/** Releases the child from the parent's owned children. A child that somebody else still holds lives on
    detached from every bus: the buses it wrote into belong to the parent's subtree and may go with it. */
inline void ReleaseAndDetach(Element& parent, ProcessingElement& child)
{
    const std::weak_ptr<Element> watch = child.weak_from_this();
    parent.RemoveOwnedChild(&child);
    if (const ElementPtr survivor = watch.lock())
    {
        for (auto index = static_cast<unsigned>(child.GetNumOutputBuses()); index-- > 0;)
            child.SetOutputBus(index, nullptr);
    }
}
/** The element as an effect for a chain: a processing element that is not a modulation source (those are
    loaded by the processing-element base); null otherwise. */
inline ProcessingElement* AsInsertEffect(Element* element)
{
    auto* effect = dynamic_cast<ProcessingElement*>(element);
    if (effect == nullptr || dynamic_cast<ControlSignalSource*>(element) != nullptr)
        return nullptr;
    return effect;
}
} // namespace vyr::detail
