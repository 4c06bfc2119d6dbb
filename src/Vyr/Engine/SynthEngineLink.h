#pragma once

#include "Vyr/Utils/Trackable.h"

namespace vyr
{
class BasicSynthElement;
class Element;
class ProcessingElement;

/*  Binds a synth element that sits right below the engine (the synth, the browser-preview program) to the
    engine's preparation and main output: when the element enters an engine it is prepared like the engine and
    given the engine's output bus 0, and it follows every later change of that bus; when it leaves, it lets go
    of the bus.

    The engine does the same for all its processing children: the synth no longer needs a link.

    Threads: the message thread (tree changes, bus changes by the plug-in under its lock). */
class SynthEngineLink : public Trackable
{
  public:
    explicit SynthEngineLink(BasicSynthElement& owner) noexcept : element(owner) {}

    /** The element's SetParent calls it with the new parent. */
    void ParentChanged(Element* parent);

  private:
    void OnOutputBusChanged(ProcessingElement* source, unsigned index);
    void Follow();

    BasicSynthElement& element;
    ProcessingElement* engine = nullptr;
};
} // namespace vyr
