/*
 * Renders modulation values on demand, one float per sub-block slot, and pushes the end value of a
 * render into parameters that are edited rather than modulated. A reader calls EnsureOutput, which
 * has a short path for a voice state not yet rendered in this block and uses
 * EnsureSharedOrContinuedOutput otherwise; both lead to RenderRange and FinishOutput. The state's
 * last rendered block, rendered range, buffer pointer and constant mark tell a later read whether
 * to reuse, extend or redo the output. TakeUpSteadyRamp and HandBackSteadyRamp lend a running ramp
 * to a caller and write its progress back.
 */
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"

#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceRunOn.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ModulationHold.h"
#include "Vyr/Engine/ModulationRouting/ModulationPass.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/ModulationRouting/SignalConnectionState.h"
#include "Vyr/Engine/Parameters/ParameterMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
std::atomic<ParameterId> displayNameId{0};

constexpr std::uint32_t kSlot = ProcessingElement::kSubBlockSize;

/** The oscillators' pitch takes a bipolar Edition value as it is; every other destination gets 0..1. */
bool TakesBipolarValues(const ParameterInfoBase& binding)
{
    return binding.GetDescriptionBase().name == "Pitch";
}

/** Writes a normalised Edition value into the destination parameter's prototype value, as a user edit would;
    false for a text parameter, which cannot take one. */
bool WriteEditionValue(Element& element, ParameterInfoBase& binding, float v)
{
    // Each supported type drops its pending value before the setter runs, so that an earlier
    // deferred value does not come back over this one.
    ElementState* prototype = element.GetPrototypeState();
    switch (binding.GetType())
    {
    case ParameterType::Bool:
    {
        auto& info = static_cast<ParameterInfo<bool>&>(binding);
        info.ClearPendingValue();
        info.InvokeSetter(prototype, v >= 0.5f);
        return true;
    }
    case ParameterType::Int:
    {
        auto& info = static_cast<ParameterInfo<std::int32_t>&>(binding);
        const auto& description = info.GetDescription();
        // Rounds to the nearest step of the range: with 1 to 5, v = 0.7 gives floor(1 + 2.8 + 0.5)
        // = 4.
        const double value = std::floor(static_cast<double>(description.min) +
                                        static_cast<double>(description.max - description.min) * v + 0.5);
        info.ClearPendingValue();
        info.InvokeSetter(prototype, static_cast<std::int32_t>(value));
        return true;
    }
    case ParameterType::Float:
    {
        auto& info = static_cast<ParameterInfo<float>&>(binding);
        float value = v;
        if (info.GetDescription().mapper != nullptr)
            info.GetDescription().mapper->Map(&element, value);
        info.ClearPendingValue();
        info.InvokeSetter(prototype, value);
        return true;
    }
    default:
        return false;
    }
}
} // namespace

void ControlSignalSource::RegisterParameters()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       Element::RegisterParameters();
                       // Held by the source itself: a display text, never modulated.
                       ParameterDescription<String> displayName("DisplayName", String(), false, true);
                       displayNameId.store(ParameterRegistry::Instance().Add(displayName));
                   });
}

ParameterId ControlSignalSource::GetDisplayNameId() noexcept
{
    return displayNameId.load();
}

ControlSignalSource::ControlSignalSource(const String& typeName, const String& elementName,
                                         std::int32_t sourcePolarity)
    : ProcessingElement(typeName, elementName), displayName(elementName), polarity(sourcePolarity)
{
    auto* live = new ControlSignalSourceState(this);
    SetStates(new ControlSignalSourceState(this), live);
    displayedStateId = live->GetId();

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<String>>(GetDisplayNameId(), this,
                                                            &ControlSignalSource::GetDisplayNameValue,
                                                            &ControlSignalSource::SetDisplayNameValue));
    AddParameterInfos(std::move(infos));
}

ControlSignalSource::~ControlSignalSource()
{
    ReleaseVoiceStates();
    // Connections are unbound while the lists still exist; one left bound would point to a
    // destroyed source.
    ForgetConnections();
    // The states report their end to this object, which must still be whole.
    SetStates(nullptr, nullptr);
}

// ---- Rendering --------------------------------------------------------------------------------------------

bool ControlSignalSource::IsAtRest(const ControlSignalSourceState&, std::uint32_t&) const
{
    // With this answer KeepsRest fails before it looks at anything else. An override that returns
    // true must also fill in the mark, which KeepsRest compares with the caller's.
    return false;
}

void ControlSignalSource::KeepAtRest(RenderContext&, ControlSignalSourceState&) {}

bool ControlSignalSource::RendersConstant(const RenderContext&, const ControlSignalSourceState&) const
{
    return true;
}

bool ControlSignalSource::KeepsRest(RenderContext& context, ControlSignalSourceState& state,
                                    std::uint32_t mark)
{
    // All three tests come before KeepAtRest because that call may change the state. A different
    // mark means that the source rests, but not in the rest the caller knew, so the answer is
    // false.
    std::uint32_t current = 0;
    if (!IsAtRest(state, current) || current != mark || !RendersConstant(context, state))
        return false;
    KeepAtRest(context, state);
    return true;
}

bool ControlSignalSource::HoldsRest(const ControlSignalSourceState&) const
{
    return false;
}

void ControlSignalSource::EnsureOutput(RenderContext& context, std::uint32_t frames, ElementState* stateBase)
{
    // Without connections there is no reader to render for, so the work is skipped.
    if (allConnections.empty() || stateBase == nullptr)
        return;
    auto& state = static_cast<ControlSignalSourceState&>(*stateBase);
    // Most reads are a voice's own state, not yet rendered this block: one render of the whole range into a
    // fresh buffer, with none of the shared state's or a continued range's work.
    if (stateBase == GetLiveState() ||
        state.lastRenderedBlock == static_cast<std::int64_t>(context.GetBlockCounter()))
    {
        EnsureSharedOrContinuedOutput(context, frames, state);
        return;
    }
    if (!SettlesWithoutPass(*this, state))
        RefreshModulation(context, frames, &state);
    const std::uint64_t offset = context.GetSubBlockOffset();
    const std::uint64_t slots = detail::SourceSlotsFor(offset + frames);
    const float* buffer = TakeRenderBuffer(context, slots, state);
    if (buffer == nullptr)
        return;
    RenderRange(context, state, frames, 0);
    // RenderRange may have moved subBlockOffset forward slot by slot. It must be back at 0 here,
    // since ApplyEditionConnections adds it to the offset and would otherwise read beyond the end
    // slot.
    state.subBlockOffset = 0;
    FinishOutput(context, frames, state, buffer, offset, slots);
}

bool ControlSignalSource::RendersRunOn(RenderContext&, std::uint32_t, ControlSignalSourceState&)
{
    return false;
}

bool ControlSignalSource::DescribesRamp(const ControlSignalSourceState&) const
{
    return false;
}

bool ControlSignalSource::TakeUpSteadyRamp(const RenderContext& context, std::uint32_t frames,
                                           ControlSignalSourceState& state, SteadyRampProgress& ramp,
                                           std::uint32_t& curveBeyond, bool& bipolar, bool& shown) noexcept
{
    // RunsRampBlock's checks, in its order; the arena is not asked, as the record keeps the points itself.
    const std::uint8_t notes = state.rampNotes;
    // The ramp can be lent for whole slots from the start of a block that this state has not
    // rendered yet, with a ramp noted and no full refresh due. A refusal here leaves the state
    // untouched.
    if (frames == 0 || frames % kSlot != 0 || context.GetSubBlockOffset() != 0 ||
        state.lastRenderedBlock == static_cast<std::int64_t>(context.GetBlockCounter()) ||
        (notes & ControlSignalSourceState::kRampNoted) == 0 || state.HasFlag(ElementState::kRefreshAll))
        return false;
    // rampPlace is the byte distance from the state to its ramp step, so this cast must come after
    // the kRampNoted test above.
    auto& step = *reinterpret_cast<SourceRampStep*>(reinterpret_cast<std::byte*>(&state) + state.rampPlace);
    std::uint32_t runOn = state.rampRunOnFrames;
    // The stored count is used while it is larger than this block. When frames equals or exceeds
    // it, the ramp itself is asked for a new count, and 0 means that it cannot be lent.
    if (!(frames < runOn))
    {
        runOn = detail::RampRunsOnPast(step, state.GetStage(), frames);
        if (runOn == 0)
            return false;
    }
    state.SetFlag(ElementState::kAllConstant, true);
    const CurveSegment& curve = step.curve;
    ramp.current = curve.current;
    ramp.stepFactor = curve.stepFactor;
    ramp.stepIncrement = curve.stepIncrement;
    ramp.end = curve.end;
    ramp.remaining = step.remaining;
    ramp.elapsed = step.elapsed;
    ramp.left = runOn;
    ramp.velocityGain = step.velocityGain;
    // The run-on count is the curve's or below it (RampRunOnFrames).
    curveBeyond = curve.remaining - runOn;
    bipolar = (notes & ControlSignalSourceState::kRampBipolar) != 0;
    shown = (notes & ControlSignalSourceState::kRampShown) != 0;
    return true;
}

void ControlSignalSource::HandBackSteadyRamp(ControlSignalSourceState& state, const SteadyRampProgress& ramp,
                                             std::uint32_t curveBeyond, const float* points, std::uint32_t frames, std::uint8_t blocks,
                                             bool finished, bool shown) noexcept
{
    // This precedes the early return, so the mark is cleared even when no block was rendered.
    if (!shown)
        state.rampNotes = static_cast<std::uint8_t>(state.rampNotes & ~ControlSignalSourceState::kRampShown);
    if (blocks == 0)
        return;
    auto& step = *reinterpret_cast<SourceRampStep*>(reinterpret_cast<std::byte*>(&state) + state.rampPlace);
    CurveSegment& curve = step.curve;
    curve.current = ramp.current;
    // Rejoins the two parts split at the take-up: with 1000 frames on the curve and a run-on of
    // 640, curveBeyond is 360; once ramp.left is down to 384, the curve has 744 left.
    curve.remaining = ramp.left + curveBeyond;
    if (finished)
    {
        // CurveSegment's finish of a curved ramp (the current value already its end).
        curve.done = true;
        curve.increment = 0.0;
        curve.factor = 1.0;
    }
    step.remaining = ramp.remaining;
    step.elapsed = ramp.elapsed;
    // What the last block wrote of the render's marks; the first since the take-up moved the constant mark
    // on, and any later one found it cleared.
    state.previousConstantOutput = blocks == 1 ? state.constantOutput : false;
    state.constantOutput = false;
    // The state refers to the caller's points without copying them, so they must stay valid as
    // long as this block's output is read.
    state.controlValues = const_cast<float*>(points);
    // The ramp keeps the low 32 bits of the block number. The unsigned difference restores the
    // rest across a wrap: with low bits 0xFFFFFFFE before and 1 now, it is 3, and the 64-bit
    // number grows by 3. This holds while fewer than 2^32 blocks lie between the two.
    const auto before = static_cast<std::uint64_t>(state.lastRenderedBlock);
    state.lastRenderedBlock =
        static_cast<std::int64_t>(before + static_cast<std::uint32_t>(ramp.blockLow - static_cast<std::uint32_t>(before)));
    state.renderedUpTo = frames;
    state.rampRunOnFrames = ramp.left;
    state.subBlockOffset = 0;
}

SourceRampPoints ControlSignalSource::RunsRampBlockOfAnySize(RenderContext& context, std::uint32_t frames,
                                                             ControlSignalSourceState& state)
{
    return RunsRampBlock(context, frames, state, IsShownAsNoted(state));
}

__attribute__((noinline)) void
ControlSignalSource::EnsureSharedOrContinuedOutput(RenderContext& context, std::uint32_t frames,
                                                   ControlSignalSourceState& state)
{
    const std::uint64_t offset = context.GetSubBlockOffset();
    const bool isLive = &state == GetLiveState();
    if (isLive && context.GetCurrentVoice() != nullptr)
        context.NoteSharedVoiceRead();

    bool continuation = false;
    if (state.lastRenderedBlock == static_cast<std::int64_t>(context.GetBlockCounter()))
    {
        // The whole request is already rendered: with 256 frames done, a request for 128 at offset
        // 128 ends at 256 and returns here.
        if (offset + frames <= state.renderedUpTo)
            return;
        // Extending is limited to the live state and to ranges that begin at or after the rendered
        // end. A range that overlaps the end, or a further range on a voice's state, is rendered
        // anew in full.
        continuation = offset >= state.renderedUpTo && isLive;
    }
    // A shared source of a keygroup is first read by a voice, and no container's step applies the values set
    // deferred (host automation, scripts, the editor) for it: they are taken at its first render of a block,
    // so every voice of the block reads the same run.
    else if (isLive)
    {
        ApplyPendingParameters();
    }

    if (!SettlesWithoutPass(*this, state))
        RefreshModulation(context, frames, &state);

    const std::uint64_t slots = detail::SourceSlotsFor(offset + frames);
    MemoryPool& pool = isLive ? context.GetSourcePool() : context.GetArena();
    // The extra entry holds the end slot: for a render from offset 0, ApplyEditionConnections
    // reads index slots, the last of slots + 1.
    float* buffer = pool.AllocateArray<float>(static_cast<std::size_t>(slots + 1));
    // On failure the state still points to its earlier buffer, because the new one is not stored
    // until after this test.
    if (buffer == nullptr)
        return;
    float* const previous = state.controlValues;
    const bool previousConstant = state.constantOutput;
    state.controlValues = buffer;
    state.subBlockOffset = 0;
    // The old run-on count belongs to an earlier render; at 0, the next TakeUpSteadyRamp has to
    // ask the ramp, unless this render stores a new count.
    state.rampRunOnFrames = 0;

    if (continuation && previous != nullptr)
    {
        const std::uint64_t rendered = state.renderedUpTo;
        const std::uint64_t kept = detail::SourceSlotsFor(rendered) + 1;
        // A constant output is sure to hold its value in entry 0 alone, so copying its buffer
        // could bring in unset entries. The value is spread over the kept slots instead, the end
        // slot included.
        if (previousConstant)
            std::fill(buffer, buffer + kept, previous[0]);
        else
            std::memcpy(buffer, previous, kept * sizeof(float));
        // Past the rendered range the start lies before the current offset; nothing is left to copy there.
        const std::int64_t k = std::max<std::int64_t>(
            static_cast<std::int64_t>(rendered) - static_cast<std::int64_t>(offset) + (kSlot - 1), 0);
        // Rounds up to a slot start together with the kSlot - 1 added above: when the offset
        // equals the rendered end, k is kSlot - 1 and g is 0, so rendering begins at the first
        // slot of the request.
        const std::int64_t g = k / kSlot * kSlot;
        if (g < static_cast<std::int64_t>(frames))
        {
            state.subBlockOffset = static_cast<std::uint32_t>(g);
            RenderRange(context, state, frames - static_cast<std::uint32_t>(g),
                        static_cast<std::uint32_t>(k / kSlot));
        }
    }
    else
    {
        RenderRange(context, state, frames, 0);
    }
    state.subBlockOffset = 0;
    FinishOutput(context, frames, state, buffer, offset, slots);
}

// Inlined into both render paths of EnsureOutput.
__attribute__((always_inline)) inline void
ControlSignalSource::FinishOutput(RenderContext& context, std::uint32_t frames,
                                  ControlSignalSourceState& state, const float* buffer, std::uint64_t offset,
                                  std::uint64_t slots)
{
    if (!editionConnections.empty())
        ApplyEditionConnections(context, state, frames);
    NoteRendered(context, frames, state, buffer, offset, slots);
}

// Inlined into EnsureOutput, its one caller, which runs per source state and block.
__attribute__((always_inline)) inline void ControlSignalSource::RenderRange(RenderContext& context,
                                                                            ControlSignalSourceState& state,
                                                                            std::uint32_t frames,
                                                                            std::uint32_t firstSlot)
{
    // With the flag set, one render covers the whole range. Otherwise modulation is applied ahead
    // of each slot's render, so that the slot uses its own parameter values.
    if (state.HasFlag(ElementState::kAllConstant))
    {
        RenderControl(context, state, frames, true);
        return;
    }
    state.SetFlag(ElementState::kAllConstant, true);
    const bool wasConstant = state.constantOutput;
    std::uint32_t slot = firstSlot;
    for (std::uint32_t remaining = frames; remaining > 0; ++slot)
    {
        // The last piece may be shorter: two and a half slots render as kSlot, kSlot and half of
        // kSlot, while subBlockOffset still moves by full slots.
        const std::uint32_t length = std::min(remaining, kSlot);
        ApplySubBlockModulation(context, &state, slot);
        RenderControl(context, state, length, false);
        state.subBlockOffset += kSlot;
        remaining -= length;
    }
    // Values written slot by slot are never one constant, whatever each sub-block render marked.
    state.previousConstantOutput = wasConstant;
    state.constantOutput = false;
}

void ControlSignalSource::ApplyEditionConnections(RenderContext& context, ControlSignalSourceState& state,
                                                  std::uint32_t frames)
{
    if (editionConnections.empty() || state.controlValues == nullptr)
        return;
    const std::uint64_t endIndex =
        (context.GetSubBlockOffset() + state.subBlockOffset) / kSlot + detail::SourceSlotsFor(frames);
    const float end = state.constantOutput ? state.controlValues[0] : state.controlValues[endIndex];

    for (SignalConnection* connection : editionConnections)
    {
        ElementState* connectionState = context.GetElementState(*connection);
        connection->UpdateForBlock(context, frames, connectionState);
        if (SignalConnection::IsBypassed(connectionState))
            continue;
        ElementParamEnvelope* holder = connection->GetDestination();
        if (holder == nullptr)
            continue;

        float v = end;
        // 0.3 becomes -0.3 for a bipolar source and 0.7 for a unipolar one. The mapper runs after
        // this, on the inverted value.
        if (connection->IsInverted())
            v = IsBipolar() ? -v : 1.0f - v;
        if (const ControlSignalMapper* mapper = connection->GetMapper())
            mapper->Map(&v, &v, 1, IsBipolar());
        if (IsBipolar() && !TakesBipolarValues(holder->GetBinding()))
            v = v * 0.5f + 0.5f;
        const float r = SignalConnection::GetRatio(connectionState);
        // A negative ratio mirrors the value as well as scaling it: r = -0.5 turns v = 0 into 0.5,
        // v = 0.25 into 0.375 and v = 1 into 0, so values in 0..1 do not go negative before the
        // offset is added.
        v = r < 0.0f ? (v - 1.0f) * r : v * r;
        v += connection->GetOffset();
        if ((holder->GetFlags() & ElementParamEnvelope::kClamp) != 0)
            v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);

        // A constant source renders the same value block after block: the destination keeps what it was
        // given, so repeating the edit would only flood its listeners.
        if (!connection->TakeEditionValue(v))
            continue;
        Element& element = holder->GetTarget();
        ParameterInfoBase& binding = holder->GetBinding();
        if (!WriteEditionValue(element, binding, v))
            continue;
        element.RaiseParametersChanged();
        element.NotifyParameterChanged(binding.GetId(), binding.GetDescriptionBase().IsSerialized());
    }
}

// ---- Voices
// ------------------------------------------------------------------------------------------------

bool ControlSignalSource::StartsWithVoice(RenderContext&)
{
    return IsPerVoice();
}

bool ControlSignalSource::ReleasesWithVoice(RenderContext&)
{
    return IsPerVoice();
}

void ControlSignalSource::StartVoice(RenderContext& context, const Event& event)
{
    StartVoice(context, event, 0);
}

void ControlSignalSource::StartVoice(RenderContext& context, const Event& event, int startArgument)
{
    ProcessingElement::StartVoice(context, event);
    MoveVoiceHoldCount(context);
    auto* state = static_cast<ControlSignalSourceState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    state->Start(event, startArgument);
    // The display moves to the state started last, and clearing the flag keeps the previous
    // state's value from being taken for the new one's.
    if (displayedStateId != state->GetId())
    {
        displayedStateId = state->GetId();
        latestValueValid = false;
    }
}

void ControlSignalSource::NoteOn(RenderContext& context, const Event& event)
{
    ProcessingElement::NoteOn(context, event);
    MoveVoiceHoldCount(context);
    if (auto* state = static_cast<ControlSignalSourceState*>(context.GetElementState(*this)))
        state->NoteOn(event);
}

void ControlSignalSource::NoteOff(RenderContext& context, const Event& event)
{
    ProcessingElement::NoteOff(context, event);
    MoveVoiceHoldCount(context);
    if (auto* state = static_cast<ControlSignalSourceState*>(context.GetElementState(*this)))
    {
        // A release that lands on the shared live state, rather than on a voice's own, is reported
        // before Release changes it.
        if (state == GetLiveState() && context.GetCurrentVoice() != nullptr)
            context.NoteSharedVoiceStart();
        state->Release(event);
    }
}

void ControlSignalSource::StateEnded(const ControlSignalSourceState& state) noexcept
{
    // The end of a state that is not displayed changes nothing here. Otherwise the display falls
    // back to the live state, unless there is none or it is the one ending.
    if (state.GetId() != displayedStateId)
        return;
    const auto* live = static_cast<const ControlSignalSourceState*>(GetLiveState());
    if (live == nullptr || live == &state)
        return;
    displayedStateId = live->GetId();
    latestValueValid = false;
}

// ---- Connections
// ---------------------------------------------------------------------------------------------

void ControlSignalSource::AttachConnection(SignalConnection* connection)
{
    // Mode 0 goes to the modulation list and any other mode to the edition list, as the mode
    // stands now. A connection whose mode changes has to be detached and attached again to move.
    if (connection == nullptr)
        return;
    (connection->GetConnectionMode() == 0 ? modulationConnections : editionConnections).push_back(connection);
    allConnections.push_back(connection);
    Attached.Emit(connection);
}

void ControlSignalSource::DetachConnection(SignalConnection* connection)
{
    // Both lists are searched, so this works even if the mode has changed since attaching. The
    // signal goes out while allConnections still holds the connection, so listeners can still find
    // it there.
    std::erase(modulationConnections, connection);
    std::erase(editionConnections, connection);
    Detached.Emit(connection);
    std::erase(allConnections, connection);
}

void ControlSignalSource::ForgetConnections()
{
    // Each connection stays with its holder, unbound, until its holder drops it as dangling.
    const std::vector<SignalConnection*> connections = allConnections;
    // The loop runs over a copy, so a RemoveConnection that leads back to DetachConnection cannot
    // upset the iteration.
    for (SignalConnection* connection : connections)
    {
        connection->ForgetSource();
        if (ElementParamEnvelope* holder = connection->GetDestination())
            holder->RemoveConnection(connection);
    }
    modulationConnections.clear();
    editionConnections.clear();
    allConnections.clear();
}

bool ControlSignalSource::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool loaded = ProcessingElement::LoadAttributes(node, version);
    if (displayName.IsEmpty())
        SetParameter(GetDisplayNameId(), String(GetName()));
    return loaded;
}
} // namespace vyr
