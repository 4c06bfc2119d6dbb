#pragma once

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"

#include <cstdint>

namespace vyr
{
/** One rendering's ramp: a voice starts from the prototype's (0) and follows the events that reach it. */
class ScriptEventModulationState : public ControlSignalSourceState
{
  public:
    explicit ScriptEventModulationState(Element* owner) noexcept : ControlSignalSourceState(owner) {}
    ScriptEventModulationState(const ScriptEventModulationState& other) noexcept = default;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    LinearRamp ramp;
};

/*  "Script Event Modulation": a script's modulation events (type 270) whose id equals EventId ramp the
    output to their value, for every voice or only for the voices of their note, from the event's frame.
    Threads: HandleEvents and rendering on the audio thread; the setters where the element tree is edited. */
class ScriptEventModulation : public ControlSignalSource
{
  public:
    struct ParameterIds
    {
        ParameterId eventId = 0;
        ParameterId bipolar = 0;
    };

    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    explicit ScriptEventModulation(const String& elementName = String());
    ~ScriptEventModulation() override;

    std::int32_t GetEventId() const noexcept { return eventId; }
    void SetEventId(std::int32_t id) noexcept { eventId = id; }
    bool GetBipolar() const noexcept { return IsBipolar(); }
    void SetBipolar(bool on) noexcept { SetPolarity(on ? kBipolar : kUnipolar); }

    /** Keeps this block's events of its id, in order, in pool memory of the block. */
    void HandleEvents(RenderContext& context, const EventList& events) override;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

  private:
    bool Takes(const Event& event, const RenderContext& context, std::uint64_t from,
               std::uint32_t frames) const noexcept;
    void Apply(const Event& event, LinearRamp& ramp) const noexcept;

    const Event* events = nullptr;
    std::uint32_t eventCount = 0;
    // The copy belongs to this block of the render context: a block that skipped the intake reads none.
    std::uint64_t eventsBlock = 0;
    const RenderContext* eventsContext = nullptr;
    std::int32_t eventId = 0;
};
} // namespace vyr
