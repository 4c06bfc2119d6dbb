// The element's side of modulation: writing its holders' values into the state a render uses, the list of
// holders that have connections, per-voice states, and the connection operations that go through a holder.
#include "Vyr/Engine/Elements/Element.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeLines.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeRest.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/ModulationRouting/ModulationHold.h"
#include "Vyr/Engine/ModulationRouting/ModulationHolderStep.h"
#include "Vyr/Engine/ModulationRouting/ModulationPass.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Runtime/VoiceStateLookup.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace detail
{
void WriteModulatedValue(const ElementParamEnvelope& holder, ElementState* state, float value)
{
    ParameterInfoBase& binding = holder.GetBinding();
    switch (holder.GetValueKind())
    {
    case ElementParamEnvelope::kKindFloat:
        static_cast<ParameterInfo<float>&>(binding).InvokeSetter(state, value);
        break;
    case ElementParamEnvelope::kKindInt:
        static_cast<ParameterInfo<std::int32_t>&>(binding).InvokeSetter(
            state, static_cast<std::int32_t>(std::floor(static_cast<double>(value) + 0.5)));
        break;
    default:
        static_cast<ParameterInfo<bool>&>(binding).InvokeSetter(state, value >= 0.5f);
        break;
    }
}
} // namespace detail

namespace
{
using detail::ReadsItsOwnValues;

ElementParamEnvelopeState* HolderState(RenderContext& context, ElementParamEnvelope& holder)
{
    return static_cast<ElementParamEnvelopeState*>(StateOf(context, holder));
}

/** Holds the element's lock for its scope when asked to. */
class OptionalLock
{
  public:
    OptionalLock(RecursiveLock& lockToHold, bool take) : lock(take ? &lockToHold : nullptr)
    {
        if (lock != nullptr)
            lock->Lock();
    }
    ~OptionalLock()
    {
        if (lock != nullptr)
            lock->Unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

  private:
    RecursiveLock* lock;
};
} // namespace

// The step runs per voice and block for every element with modulation: the common blocks (nothing to
// evaluate, every value held) settle here, with few registers to save, and only a pass with work calls out.
void Element::UpdateForBlock(RenderContext& context, std::uint32_t frames, ElementState* state)
{
    ApplyPendingParameters();
    if (state != nullptr && !SettlesWithoutPass(*this, *state) && !SettlesOnHold(*this, *state, context))
        RunModulationPass(context, frames, state);
}

void Element::UpdateCurrentState(RenderContext& context, std::uint32_t frames)
{
    ElementState* state = context.GetElementState(*this);
    ApplyPendingParameters();
    if (state != nullptr)
        RefreshModulation(context, frames, state);
}

void Element::RefreshModulation(RenderContext& context, std::uint32_t frames, ElementState* state)
{
    if (!SettlesWithoutPass(*this, *state) && !SettlesOnHold(*this, *state, context))
        RunModulationPass(context, frames, state);
}

// Flattened: the pass's own calls (holder list, value writes) cost more than their bodies.
__attribute__((flatten)) void Element::RunModulationPass(RenderContext& context, std::uint32_t frames,
                                                         ElementState* state)
{
    bool allConstant = true;
    const std::uint16_t revision = GetStateRevision();
    const bool everyHolder = state->GetRevision() != revision || state->HasFlag(ElementState::kRefreshAll);
    if (everyHolder)
    {
        // The states a voice's start left for later, made before the revision they are stamped with moves.
        if (state->HasFlag(ElementState::kHoldersStartLate))
            MakeDeferredHolderStates(context, *state);
        state->SetRevision(revision);
        state->SetFlag(ElementState::kRefreshAll, false);
    }
    ApplyModulation(context, everyHolder ? holders : activeHolders, frames, state, allConstant);
    state->SetFlag(ElementState::kAllConstant, allConstant);
}

void Element::ApplyModulation(RenderContext& context, const std::vector<ElementParamEnvelope*>& list,
                              std::uint32_t frames, ElementState* target, bool& allConstant)
{
    // Taken before any check, so that whatever moves a count during the pass is seen at the next one.
    const std::uint32_t holdStamp = target != GetLiveState() ? ModulationHoldStamp(context) : 0;
    bool allHeld = holdStamp != 0 && &list == &activeHolders;
    for (ElementParamEnvelope* holder : list)
        if (ElementParamEnvelopeState* holderState = HolderState(context, *holder))
            detail::ApplyHolderModulation(context, frames, *this, *holder, *holderState, *target, holdStamp,
                                          allHeld, allConstant);
    target->SetHoldStamp(allHeld ? holdStamp : 0);
}

void Element::ApplySubBlockModulation(RenderContext& context, ElementState* state, std::uint32_t subBlock)
{
    // In a voice only a holder with connections makes values that move within a block (a holder's values
    // move only when its connections move them): the others cost the voice nothing here.
    const bool inVoice = IsPerVoice() && context.GetCurrentVoice() != nullptr;
    for (ElementParamEnvelope* holder : inVoice ? activeHolders : holders)
    {
        if (ReadsItsOwnValues(*holder))
            continue;
        ElementParamEnvelopeState* holderState = HolderState(context, *holder);
        if (holderState == nullptr || !holderState->hasValue || holderState->constant ||
            holderState->values == nullptr || subBlock >= holderState->count)
            continue;
        detail::WriteModulatedValue(*holder, state, holderState->values[subBlock]);
    }
}

void Element::UpdateActiveModulation(ElementParamEnvelope* holder)
{
    const auto place = std::find(activeHolders.begin(), activeHolders.end(), holder);
    const bool listed = place != activeHolders.end();
    if (holder->IsActive() && !listed)
        activeHolders.push_back(holder);
    else if (!holder->IsActive() && listed)
        activeHolders.erase(place);
    RefreshLateHolders();
}

void Element::RefreshLateHolders() noexcept
{
    constexpr std::size_t kMarked = 56;
    std::uint64_t bits = 0;
    if (holders.size() <= 0xFF)
    {
        for (std::size_t i = 0; i < holders.size() && i < kMarked; ++i)
            if (holders[i]->StartsVoiceLate())
                bits |= std::uint64_t{1} << (8 + i);
        bits |= holders.size();
    }
    lateHolders.store(bits, std::memory_order_relaxed);
}

ElementParamEnvelope* Element::GetParameterModulation(ParameterId id) const
{
    ParameterInfoBase* info = FindParameterInfo(id);
    return info != nullptr ? info->GetModulation() : nullptr;
}

void Element::StartVoice(RenderContext& context, const Event& event)
{
    ElementState* own = StartVoiceState(context);
    StartModulationVoices(context, event, 0, own);
}

ElementState* Element::StartVoiceState(RenderContext& context)
{
    ApplyPendingParameters();
    MoveVoiceHoldCount(context);
    VoiceContext* voice = context.GetCurrentVoice();
    if (!IsPerVoice() || voice == nullptr)
    {
        SyncLiveState();
        context.NoteSharedVoiceStart();
        return GetLiveState();
    }
    if (ElementState* found = voice->FindElementState(*this))
        return found;
    MemoryPool& pool = KeepsVoiceStateAside() ? voice->GetSideArena() : voice->GetArena();
    ElementState* state = MakeStateSnapshot(pool);
    if (state != nullptr)
    {
        state->SetRevision(GetStateRevision());
        // Just found missing: filed without looking for it again.
        if (!voice->AddUnfiledElementState(*this, state))
        {
            MemoryPool::Destroy(state);
            state = nullptr;
        }
    }
    // Without a state of its own the voice starts on the live one, which every voice shares.
    if (state == nullptr)
        context.NoteSharedVoiceStart();
    return state;
}

void Element::StartModulationVoices(RenderContext& context, const Event& event, int flag, ElementState* own)
{
    // A holder without connections only copies the parameter's value into a state that most voices never
    // read: with the element's own state in the voice to take the value from later, it starts at its first
    // read instead (ElementParamEnvelope::VoiceState), and the start writes a few states, not one a holder.
    // Which may, the start reads from one word here, not from every holder.
    std::uint64_t late = 0;
    if (own != nullptr && own != GetLiveState() && IsPerVoice() && context.GetCurrentVoice() != nullptr)
    {
        const std::uint64_t bits = lateHolders.load(std::memory_order_relaxed);
        if ((bits & 0xFF) == holders.size())
            late = bits >> 8;
    }
    if (late != 0)
        own->SetFlag(ElementState::kHoldersStartLate, true);
    for (std::size_t i = 0; i < holders.size(); ++i, late >>= 1)
        if ((late & 1) == 0)
            holders[i]->StartVoice(context, event, flag);
}

void Element::MakeDeferredHolderStates(RenderContext& context, ElementState& own)
{
    VoiceContext* voice = context.GetCurrentVoice();
    if (voice == nullptr)
        return;
    bool allMade = true;
    for (ElementParamEnvelope* holder : holders)
        allMade = holder->VoiceState(*voice) != nullptr && allMade;
    // Only now, and only once every state is made (an arena may refuse one): the mark is what makes them as
    // the start would have.
    if (allMade)
        own.SetFlag(ElementState::kHoldersStartLate, false);
}

void Element::NoteOn(RenderContext& context, const Event& event)
{
    MoveVoiceHoldCount(context);
    for (ElementParamEnvelope* holder : holders)
        holder->NoteOn(context, event);
}

void Element::NoteOff(RenderContext& context, const Event& event)
{
    MoveVoiceHoldCount(context);
    for (ElementParamEnvelope* holder : holders)
        holder->NoteOff(context, event);
}

String Element::MakeConnectionName(ParameterId id)
{
    ElementParamEnvelope* holder = GetParameterModulation(id);
    const String nameTemplate("SignalConnection %1");
    for (std::uint32_t number = 0;; ++number)
    {
        String candidate = nameTemplate.Arg(number);
        if (holder == nullptr || holder->FindElement(candidate) == nullptr)
            return candidate;
    }
}

void Element::AddConnection(const ModulationRequest& request, bool lock)
{
    ElementParamEnvelope* holder = GetParameterModulation(request.parameterId);
    if (holder == nullptr)
        return;
    const String connectionName =
        request.name.IsEmpty() ? MakeConnectionName(request.parameterId) : request.name;
    OptionalLock guard(GetLock(), lock);
    holder->AddConnection(connectionName, request.source, request.mode, request.ratio, request.saved, lock,
                          request.mapper, request.inverted, request.reportMissingSource);
}

void Element::RemoveConnection(ParameterId id, const String& nameOrPath, bool lock)
{
    ElementParamEnvelope* holder = GetParameterModulation(id);
    if (holder == nullptr)
        return;
    auto* connection = dynamic_cast<SignalConnection*>(holder->FindElement(nameOrPath));
    if (connection == nullptr)
        return;
    OptionalLock guard(GetLock(), lock);
    holder->DisconnectSource(connection);
}

void Element::GetParameterConnections(ParameterId id, std::vector<String>& names, std::uint32_t mode)
{
    ElementParamEnvelope* holder = GetParameterModulation(id);
    if (holder == nullptr)
        return;
    for (const SignalConnection* connection : holder->GetConnectionList(mode))
        names.push_back(connection->GetName().Get());
}

void Element::SetActive(bool perVoiceActive)
{
    // In or out of the voices, the element's states there are no longer the ones readers kept.
    MoveModulationRoutingEpoch();
    for (ElementParamEnvelope* holder : holders)
        holder->SetActive(perVoiceActive);
    // Leaving the voices: the live state takes over, so it must hold the current values.
    if (IsPerVoice() && !perVoiceActive)
        SyncLiveState();
    if (perVoiceActive)
        flags.fetch_or(ElementFlag::perVoice);
    else
        flags.fetch_and(static_cast<std::uint8_t>(~ElementFlag::perVoice));
    // Again after the flag: a voice plan that kept the flag at the count moved before takes it in anew.
    MoveModulationRoutingEpoch();
}
} // namespace vyr
