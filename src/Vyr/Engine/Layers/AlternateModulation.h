#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"

namespace vyr
{
/** One voice's sign. A clone starts unset (a new voice takes the next sign) and keeps the copied value. */
class AlternateModulationState : public ControlSignalSourceState
{
  public:
    explicit AlternateModulationState(Element* owner) noexcept : ControlSignalSourceState(owner) {}
    AlternateModulationState(const AlternateModulationState& other) noexcept
        : ControlSignalSourceState(other), value(other.value)
    {
    }

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float value = 0.0f;
    bool set = false;
};

/*  "@Alternate": +1, -1, +1, ... from one voice of the layer to the next (the first voice after construction
    gets +1). A layer makes it on first use, so the keygroups of one layer share one sequence and every layer
    alternates on its own. Built in: never saved, not in the element factory.

    Threads: voice starts and rendering on the audio thread. */
class AlternateModulation : public ControlSignalSource
{
  public:
    /** Named "@Alternate", bipolar. Threads: any but the audio thread. */
    AlternateModulation();

    /** The voice takes the next sign; a second start of the same voice (a second connection) keeps it. */
    void StartVoice(RenderContext& context, const Event& event, int startArgument) override;
    using ControlSignalSource::StartVoice;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

  private:
    float lastSign = -1.0f;
};
} // namespace vyr
