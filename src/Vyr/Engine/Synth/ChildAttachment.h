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

/** Detaches the child from every bus, then releases it from the parent's owned children. The buses it wrote
    into belong to the parent's subtree and may go with it, and whether the child lives on cannot be told
    here: a weak reference taken up on another thread between any look and the release may end it there
    later. So it is detached first, whether it ends now or not. */
inline void ReleaseAndDetach(Element& parent, ProcessingElement& child)
{
    for (auto index = static_cast<unsigned>(child.GetNumOutputBuses()); index-- > 0;)
        child.SetOutputBus(index, nullptr);
    parent.RemoveOwnedChild(&child);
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
