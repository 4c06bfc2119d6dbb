#pragma once

#include "Vyr/Engine/Elements/AsyncSignal.h"
#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <memory>

namespace vyr
{
class Element;

/** The notifications of one element, made when somebody first asks for them (most elements are never
    observed). Destroyed with the element, members in reverse order; each signal's death disconnects its
    slots.

    Every member belongs to the message thread: connect, disconnect and receive there. ParameterChanged and
    ModifiedChanged caused on another thread (audio, automation, loaders) are posted and emitted on the
    message thread; the other signals are emitted by tree edits, which happen on the message thread or on a
    loader that builds a subtree nobody observes yet. */
class ElementSignals
{
  public:
    ElementSignals() = default;
    ElementSignals(const ElementSignals&) = delete;
    ElementSignals& operator=(const ElementSignals&) = delete;

    /** The element's modified flag changed. */
    SignalN<dummy_mutex, Element*> ModifiedChanged;
    /** Once, while the element is destroyed. */
    SignalN<dummy_mutex, Element*> Destroyed;
    /** (parent, child), after the child was inserted. */
    SignalN<dummy_mutex, Element*, Element*> ChildAdded;
    /** (parent, child), after the child was taken out. */
    SignalN<dummy_mutex, Element*, Element*> ChildRemoved;
    /** (element, alias). */
    SignalN<dummy_mutex, Element*, const String&> AliasAdded;
    SignalN<dummy_mutex, Element*, const String&> AliasChanged;
    /** (name, new property; unset when removed). */
    SignalN<dummy_mutex, const String&, const ElementProperty&> PropertyChanged;
    /** (element, parameter id), queued and delivered on the message thread. */
    AsyncSignal<const Element&, unsigned int> ParameterChangedAsync;
    /** (element, parameter id), on the message thread at once when the change happened there. */
    SignalN<dummy_mutex, const Element&, unsigned int> ParameterChanged;

    /** The element's own weak reference, kept when a shared pointer owned the element as the block was
        made: its queued notifications copy it instead of converting a fresh one each time (a conversion to
        a pointer to void locks and releases the element once). Set before the block is published, then
        never changed, so any thread may copy it. Empty otherwise. */
    std::weak_ptr<const void> ownerAnchor;
};

/** The channel that carries the element's parameter and modified notifications to the message thread. */
using AsyncParameterChannel = AsyncSignal<const Element&, unsigned int>::Channel;
} // namespace vyr
