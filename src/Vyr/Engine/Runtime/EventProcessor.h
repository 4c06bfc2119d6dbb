#pragma once

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Runtime/EventProcessorState.h"
#include "Vyr/Engine/Runtime/RenderContextEventList.h"

#include <cstdint>

namespace vyr
{
/*  The base of the elements that transform a block's events before their owner handles them (arpeggiator,
    groove, rules, scripts). An owning processing element hands each block's sorted event list through its
    processors from the first to the last; each may edit the list in place or replace its contents.

    Threads: ProcessEvents on the audio thread; construction and bypass changes like any element. */
class EventProcessor : public Element
{
  public:
    /** Binds "Bypass"; installs plain event-processor states (subclasses replace them with their own, derived
        from EventProcessorState); the description text starts as the type name. Threads: not audio. */
    EventProcessor(const String& typeName, const String& elementName);
    ~EventProcessor() override;

    /** Whether DoProcessEvents still runs while bypassed. False in the base. */
    virtual bool ProcessesWhenBypassed() const;
    /** One block: the processor's state for this render with pending values applied; nothing more while
        bypassed (unless ProcessesWhenBypassed); otherwise the block's modulation once, then DoProcessEvents.
        Scratch memory taken meanwhile goes back. Threads: audio. */
    virtual void ProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames);
    /** The processor's work on the block's events. Nothing in the base. */
    virtual void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames);
    /** Called after the bypass flag of a state changed. Nothing in the base. */
    virtual void OnBypassChanged(EventProcessorState& state);

    static bool IsBypassed(const ElementState* state) noexcept;
    /** Stores the flag; OnBypassChanged when it changed. */
    void SetBypassed(EventProcessorState& state, bool bypassed);

    /** The text shown for the processor: the type name unless the class set another. */
    const String& GetDescription() const noexcept { return description; }
    void SetDescription(const String& text) { description = text; }

  private:
    bool GetBypass(ElementState* state) const;
    void SetBypass(ElementState* state, bool bypass);

    String description;
};
} // namespace vyr
