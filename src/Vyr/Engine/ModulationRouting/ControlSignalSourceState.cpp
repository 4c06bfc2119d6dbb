#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <atomic>

namespace vyr
{
namespace
{
// Ids only tell states apart; a wrap after four billion states would need a state that old to still be shown.
std::atomic<std::uint32_t> nextStateId{1};

std::uint32_t NextStateId() noexcept
{
    return nextStateId.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

ControlSignalSourceState::ControlSignalSourceState(Element* owner) noexcept
    : ProcessingElementState(owner), id(NextStateId())
{
}

ControlSignalSourceState::ControlSignalSourceState(const ControlSignalSourceState& other) noexcept
    : ProcessingElementState(other), stage(other.stage), constantOutput(other.constantOutput),
      previousConstantOutput(other.previousConstantOutput), controlValues(other.controlValues),
      lastRenderedBlock(other.lastRenderedBlock), renderedUpTo(other.renderedUpTo), id(NextStateId())
{
}

ControlSignalSourceState::~ControlSignalSourceState()
{
    // The owner outlives its states: it drops its per-voice states from the voices before it goes.
    if (auto* source = static_cast<ControlSignalSource*>(GetOwner()))
        source->StateEnded(*this);
}

void ControlSignalSourceState::Start(const Event&, int)
{
    stage = kStageStart;
    rampRunOnFrames = 0;
}

void ControlSignalSourceState::NoteOn(const Event&)
{
    stage = kStageNoteOn;
    rampRunOnFrames = 0;
}

void ControlSignalSourceState::Release(const Event&)
{
    stage = kStageRelease;
    rampRunOnFrames = 0;
}

void ControlSignalSourceState::End()
{
    stage = kStageEnd;
    rampRunOnFrames = 0;
    if (auto* source = static_cast<ControlSignalSource*>(GetOwner()))
        source->StateEnded(*this);
}

void ControlSignalSourceState::SetOutput(float value) noexcept
{
    if (controlValues != nullptr)
        controlValues[0] = value;
}
} // namespace vyr
