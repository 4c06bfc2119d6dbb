// A keygroup voice's rendering: its oscillators into the inner mix bus, the end-of-voice test, gain and
// insert effects, the steal and mute fades, and the mix into the layer's voice bus at the voice's place.
#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeLines.h"
#include "Vyr/Engine/ModulationRouting/ModulationHold.h"
#include "Vyr/Engine/ModulationRouting/ModulationHolderStep.h"
#include "Vyr/Engine/ModulationRouting/ModulationPass.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/ModulationRouting/PerSampleParameter.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/ModulationRouting/SignalConnectionState.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Runtime/ProcessingElementSteps.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Runtime/VoiceStateLookup.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vyr
{
namespace
{
/** The lines of a gain's kept source state that its ramp's step reads, from its first: the state's own
    fields and the step's, which follow them (hints: a line past a smaller state asks for nothing read). */
constexpr std::size_t kKeptSourceStateLinesRead = 3;

/** Every channel of the bus's first `frames` frames times the buffer. */
void MultiplyBus(Bus& bus, const float* gains, std::uint32_t frames) noexcept
{
    for (int k = 0; k < bus.GetNumChannels(); ++k)
        if (float* channel = bus.GetChannel(k))
            VecMulInPlace(frames, gains, channel);
}

/** Every channel scaled; exact 0 and 1 take the zeroing and the no-op paths. */
void ScaleBus(Bus& bus, float gain, std::uint32_t frames) noexcept
{
    if (gain == 1.0f)
        return;
    for (int k = 0; k < bus.GetNumChannels(); ++k)
        if (float* channel = bus.GetChannel(k))
        {
            if (gain == 0.0f)
                VecZero(frames, channel);
            else
                VecScaleInPlace(frames, channel, gain);
        }
}

/** The element's state in the voice: the home slot's answer inline, as most are filed there, else the
    voice's probe. */
ElementState* VoiceStateOf(const VoiceContext& voice, const Element& element) noexcept
{
    if (ElementState* state = voice.StateAtHome(element, element.GetSerial()))
        return state;
    return voice.FindElementState(element);
}

/** How far `to` lies from `from` in bytes, to keep in a 32-bit field; 0 for none or too far. */
std::int32_t DistanceBetween(const void* from, const void* to) noexcept
{
    if (to == nullptr)
        return 0;
    const std::intptr_t distance = reinterpret_cast<std::intptr_t>(to) - reinterpret_cast<std::intptr_t>(from);
    return distance >= INT32_MIN && distance <= INT32_MAX ? static_cast<std::int32_t>(distance) : 0;
}

/** The object `distance` bytes (DistanceBetween, not 0) from `from`. */
template <class T> [[gnu::always_inline]] inline T* ObjectAt(void* from, std::int32_t distance) noexcept
{
    return reinterpret_cast<T*>(reinterpret_cast<std::intptr_t>(from) + distance);
}

/** The oscillator's block from the state the voice holds for it, without Process's own look-up of it (an
    oscillator's Process is the base's), its steps inline: one call fewer per voice and block. A shared
    oscillator renders its live state, as Process finds it. */
[[gnu::always_inline]] inline void ProcessOscillator(RenderContext& context, ProcessingElement& oscillator,
                                                     ElementState& state, std::uint32_t frames)
{
    if (oscillator.IsPerVoice())
        detail::ProcessWithState(oscillator, context, frames, state);
    else
        oscillator.Process(context, frames);
}

/** ProcessOscillator for a steady voice's block, at its hold stamp: an oscillator whose modulation was found
    held at this very stamp, with nothing waiting to be applied and neither its revision moved nor a refresh
    asked for, settles as its pass would (SettlesOnHold), without the pass's call. */
[[gnu::always_inline]] inline void ProcessHeldOscillator(RenderContext& context, ProcessingElement& oscillator,
                                                         ElementState& state, std::uint32_t frames,
                                                         std::uint32_t holdStamp)
{
    if (!oscillator.IsPerVoice() || oscillator.ApplyPendingParameters() || state.GetHoldStamp() != holdStamp ||
        state.GetRevision() != oscillator.GetStateRevision() || state.HasFlag(ElementState::kRefreshAll))
    {
        ProcessOscillator(context, oscillator, state, frames);
        return;
    }
    state.SetFlag(ElementState::kAllConstant, true);
    MemoryPool& scratch = context.GetScratchPool();
    const MemoryPool::Position saved = scratch.GetPosition();
    const std::vector<ProcessingElement*>& sources = oscillator.GetControlSignalSources();
    if (!sources.empty())
        detail::RenderSharedSources(sources, context, frames);
    auto& processingState = static_cast<ProcessingElementState&>(state);
    if (!processingState.bypassed || oscillator.ProcessesWhenBypassed())
        oscillator.Render(context, frames, processingState);
    detail::GiveBack(scratch, saved);
}

/** The element's state in the current voice (or its live state), where there is one already: never made. */
[[gnu::always_inline]] inline const ElementState* ExistingStateOf(const RenderContext& context,
                                                                   const Element& element) noexcept
{
    const VoiceContext* voice = context.GetCurrentVoice();
    if (voice == nullptr || !element.IsPerVoice())
        return element.GetLiveState();
    return VoiceStateOf(*voice, element);
}

/** Whether the connection, not bypassed in the current voice, has a source whose stage there is the end.
    `known`, where given, is the source's state in the voice. */
[[gnu::always_inline]] inline bool EndsTheVoice(RenderContext& context, SignalConnection& connection,
                                                ControlSignalSource* source,
                                                const ControlSignalSourceState* known = nullptr)
{
    // Mostly the source's stage is not the end, which settles it: the connection's state, which the block's
    // modulation pass has made already, need not be looked up.
    if (source != nullptr)
        if (const auto* found = known != nullptr ? known
                                                 : static_cast<const ControlSignalSourceState*>(
                                                       ExistingStateOf(context, *source)))
            if (found->GetStage() != ControlSignalSourceState::kStageEnd)
                return false;
    const auto* connectionState = static_cast<const SignalConnectionState*>(StateOf(context, connection));
    if ((connectionState != nullptr && connectionState->bypassed) || source == nullptr)
        return false;
    const auto* sourceState = static_cast<const ControlSignalSourceState*>(StateOf(context, *source));
    return sourceState != nullptr && !sourceState->bypassed &&
           sourceState->GetStage() == ControlSignalSourceState::kStageEnd;
}

/** The layout an oscillator of `channels` channels renders in, inside a mix bus of `container`. */
ChannelLayout OscillatorLayout(int channels, ChannelLayout container) noexcept
{
    if (channels == 1)
        return ChannelLayout::Mono;
    if (channels == 2)
        return ChannelLayout::Stereo;
    return container;
}
} // namespace

// ---- Voice fade
// ----------------------------------------------------------------------------------------------------

void KeygroupState::StartFade(const Event& event, float sampleRate) noexcept
{
    const VoiceFadePayload& fade = event.voiceFade;
    if (fade.useStartGain)
        fadeRamp.SetImmediate(std::clamp(fade.startGain, 0.0f, 1.0f));
    const double samples = std::floor(fade.duration * 0.001 * static_cast<double>(sampleRate) + 0.5);
    // A duration from outside may be negative, huge or NaN: it never becomes a wrapped sample count.
    const int length = samples > 0.0 && samples < 2147483647.0 ? static_cast<int>(samples) : 0;
    const float target = std::isnan(fade.targetGain) ? 0.0f : std::clamp(fade.targetGain, 0.0f, 1.0f);
    fadeRamp.SetTarget(length, target);
    stopWhenFaded = fade.killVoice;
}

void KeygroupState::ApplyFade(MemoryPool& scratch, std::uint32_t frames, Bus& bus) noexcept
{
    if (!fadeRamp.IsRamping())
    {
        ScaleBus(bus, fadeRamp.GetValue(), frames);
        return;
    }
    MemoryPool::ScopedPosition position(scratch);
    float* gains = scratch.AllocateArray<float>(frames);
    if (gains == nullptr)
    {
        fadeRamp.Advance(static_cast<int>(frames));
        return;
    }
    fadeRamp.Render(gains, frames);
    MultiplyBus(bus, gains, frames);
}

void Keygroup::ApplyVoiceEvent(RenderContext& context, VoiceContext& voice, const Event& event)
{
    auto* state = static_cast<KeygroupState*>(voice.FindElementState(*this));
    if (state != nullptr && event.type == EventType::VoiceFade)
        state->StartFade(event, context.GetSampleRate());
    else if (event.type == EventType::SetFloatParameter)
        ApplyVoiceParameter(context, voice, event);
}

// ---- Rendering
// ----------------------------------------------------------------------------------------------------

ElementState* Keygroup::StartedStateOf(RenderContext& context, VoiceContext& voice,
                                       ProcessingElement& oscillator)
{
    if (ElementState* state = VoiceStateOf(voice, oscillator))
        return state;
    // An oscillator that joined after the voice started (or that the voice's start left to the rendering)
    // starts here, released at once on a released voice.
    const Event& start = voice.GetStartEvent();
    oscillator.StartVoice(context, start);
    if (voice.GetState() == VoiceContext::State::Released)
        oscillator.NoteOff(context, start);
    // Still none (the voice's memory is full): the oscillator sits this voice out. Nothing on the render
    // path throws: an exception escaping the host's process call ends the host.
    return voice.FindElementState(oscillator);
}

void Keygroup::StopVoice(RenderContext& context)
{
    if (Layer* owner = GetLayer())
        owner->StopCurrentVoice(context);
}

void Keygroup::ApplyStealFade(RenderContext& context, VoiceContext& voice, Bus& inner, std::uint32_t frames)
{
    if (!inner.IsSilent())
    {
        MemoryPool& scratch = context.GetScratchPool();
        MemoryPool::ScopedPosition position(scratch);
        if (float* ramp = scratch.AllocateArray<float>(frames))
        {
            const float start = voice.GetStealFadeGain();
            const float step = voice.GetStealFadeStep();
            for (std::uint32_t i = 0; i < frames; ++i)
                ramp[i] = std::max(start - step * static_cast<float>(i), 0.0f);
            MultiplyBus(inner, ramp, frames);
        }
    }
    if (voice.AdvanceStealFade(frames))
        StopVoice(context);
}

[[gnu::always_inline]] inline bool Keygroup::PassGainEnded(RenderContext& context,
                                                           const ElementParamEnvelopeState* gainState) const
{
    if (!passGainEndPlanned)
        return GainEnvelopeEnded(context);
    // The pass listed the gain's connections: per voice only their states are read. Mostly there is one,
    // the sound's envelope, tested without the loop's bookkeeping, its state the one the holder kept while
    // the routing stands.
    if (passGainEndCount == 1)
    {
        const ControlSignalSourceState* kept =
            gainState != nullptr && gainState->keptEpoch == ModulationRoutingEpoch() ? gainState->keptSourceState
                                                                                     : nullptr;
        return EndsTheVoice(context, *passGainEnd[0].connection, passGainEnd[0].source, kept);
    }
    for (std::size_t i = 0; i < passGainEndCount; ++i)
        if (EndsTheVoice(context, *passGainEnd[i].connection, passGainEnd[i].source))
            return true;
    return false;
}

[[gnu::always_inline]] inline ElementParamEnvelopeState*
Keygroup::LeanGainState(RenderContext& context, const VoiceContext& voice) const
{
    if (passGainHolder == nullptr)
        return nullptr;
    ElementState* found = nullptr;
    if ((passGainHolderPlan & kGainHolderPerVoice) == 0)
        found = passGainHolder->GetLiveState();
    else if ((found = voice.StateAtHome(*passGainHolder, passGainHolderSerial)) == nullptr)
        found = context.GetElementState(*passGainHolder);
    return static_cast<ElementParamEnvelopeState*>(found);
}

[[gnu::always_inline]] inline ElementParamEnvelopeState*
Keygroup::UpdateLeanVoiceForBlock(RenderContext& context, VoiceContext& voice, KeygroupState& state,
                                  std::uint32_t frames, std::uint32_t holdStamp, LeanGainStep& step)
{
    // UpdateForBlock's steps. While the gain's holder is the only active one and the revision stands, the
    // pass would walk a list of that one holder, looking up the state found here: its step is taken inline.
    ElementParamEnvelopeState* gainState = LeanGainState(context, voice);
    step = LeanGainStep::kOther;
    if (SettlesWithoutPass(*this, state) || SettlesOnHold(*this, state, context))
    {
        // Held on the stamp, or with no active holder: the next block settles alike while it stands.
        if (passGainHolder == nullptr || (holdStamp != 0 && state.GetHoldStamp() == holdStamp))
            step = LeanGainStep::kHeld;
        return gainState;
    }
    if (gainState == nullptr || (passGainHolderPlan & kGainHolderAlone) == 0 ||
        GetActiveModulationHolders().size() != 1 || state.GetRevision() != GetStateRevision() ||
        state.HasFlag(ElementState::kRefreshAll))
    {
        RefreshModulation(context, frames, &state);
        return gainState;
    }
    const std::uint32_t stamp = &state != GetLiveState() ? holdStamp : 0;
    bool allHeld = stamp != 0;
    bool allConstant = true;
    detail::ApplyHolderModulation(context, frames, *this, *passGainHolder, *gainState, state, stamp, allHeld,
                                  allConstant);
    state.SetHoldStamp(allHeld ? stamp : 0);
    state.SetFlag(ElementState::kAllConstant, allConstant);
    if (allHeld)
        step = LeanGainStep::kHeld;
    else if (stamp != 0 && !gainState->restWritten && gainState->linesHoldStamp == stamp &&
             gainState->rampStamp == stamp && !gainState->valuePushed && gainState->linesDrawnByReader &&
             gainState->GetRevision() == state.GetRevision())
        // What the next block's step asks before the ramp's own checks (KeepsDrawingLines) answers as now:
        // the ramp moves on there, drawn by the mix.
        step = LeanGainStep::kRamp;
    return gainState;
}

[[gnu::always_inline]] inline bool Keygroup::RenderSteadyVoice(RenderContext& context, VoiceContext& voice,
                                                               KeygroupState& state, Bus& inner, Bus& output,
                                                               std::uint32_t frames, std::uint32_t holdStamp)
{
    // The stamp stands: no event, release, fade, steal or state change has reached the voice (each moves its
    // hold count), no edit of a parameter, a connection or a source (the process-wide hold count, which every
    // raised or queued change moves after its flag), and no change of the pass plan (its key). What the last
    // block found for its decisions holds: the gain took the step it takes again, the end test said no, no
    // stop or fade was due, the oscillator's state was at home (kept with the stamp: its look-up is not
    // asked again) and the fused mix took the voice with the gain its step gives. Only what moves with the
    // block is asked: the ramp's own progress, the oscillator's answers after its render, the mix's landing.
    ProcessingElement& oscillator = *passOscillator;
    ElementState& oscillatorState = *ObjectAt<ElementState>(&state, state.steadyOscillatorStateAt);
    // Held at rest: the state's hold stamp is this one. Otherwise the envelope's step moves on by its ramp.
    ElementParamEnvelopeState* gainState = nullptr;
    if (state.steadyRamp)
    {
        gainState = state.steadyGainStateAt != 0
                        ? ObjectAt<ElementParamEnvelopeState>(&state, state.steadyGainStateAt)
                        : LeanGainState(context, voice);
        if (gainState == nullptr)
            return false;
        // A refusal changes nothing: the general way asks it again and goes on from there.
        if (!detail::RendersRampLinesOn(context, frames, *gainState->keptSourceState, *gainState))
            return false;
    }
    // The oscillator's kernel reads its frames and mixes them by the route into the layer's bus, in one call,
    // where the block below would do the same through the voice's bus: the oscillator settled, rendering (not
    // bypassed), no monitor watching, the frames inside the layer's bus. An oscillator with sources of its
    // own to render first has no kernel in the plan (ChooseSteadyMix): a source joining or leaving it moves
    // the plan key.
    // Nothing waits to be applied to the oscillator while the stamp stands: the block that found the stamp
    // applied what was raised before it (its hold count read first), and a change raised since has moved the
    // hold count. The kernel answers for the rest (its render's plan standing); refused, it has changed
    // nothing. The voice's bus stays as the last block retired it, as this one's end would leave it.
    if (state.steadyMix != nullptr)
    {
        const auto offset = static_cast<std::uint32_t>(context.GetSubBlockOffset());
        if (OscillatorSettlesOnStamp(oscillator, oscillatorState, holdStamp) &&
            !static_cast<ProcessingElementState&>(oscillatorState).bypassed &&
            offset + frames <= static_cast<std::uint32_t>(output.GetNumFrames()) &&
            output.GetChannels() != nullptr && !IsMonitorWatched())
        {
            oscillatorState.SetFlag(ElementState::kAllConstant, true);
            if (state.steadyMix(oscillator, oscillatorState, context, frames, state.steadyRoute, output, offset))
            {
                ++state.oscillatorMixedBlocks;
                return true;
            }
        }
    }
    FinishSteadyVoice(context, voice, state, inner, output, frames, holdStamp, gainState, *passCalls);
    return true;
}

void Keygroup::FinishSteadyVoice(RenderContext& context, VoiceContext& voice, KeygroupState& state, Bus& inner,
                                 Bus& output, std::uint32_t frames, std::uint32_t holdStamp,
                                 ElementParamEnvelopeState* gainState, const KeygroupOscillatorCalls& calls)
{
    // The oscillator whose state the block that set the stamp kept (the plan's while it stands; kept, it
    // stands for a block the layer's loop began by the record while an edit moved the plan).
    ElementState* oscillatorState = ObjectAt<ElementState>(&state, state.steadyOscillatorStateAt);
    auto& oscillator = *static_cast<ProcessingElement*>(oscillatorState->GetOwner());
    const bool ramp = state.steadyRamp;
    inner.Allocate(&context.GetScratchPool(), static_cast<int>(frames));
    ProcessHeldOscillator(context, oscillator, *oscillatorState, frames, holdStamp);
    if (!calls.isReady(oscillator) || calls.isDone(*oscillatorState) ||
        ProcessingElement::IsBypassed(oscillatorState) || inner.IsSilent())
    {
        // The voice ends, or sounds nothing this block: the general way from the oscillator's answers on.
        FinishLeanVoice(context, voice, state, inner, output, frames, oscillator, calls, oscillatorState,
                        ramp ? gainState : LeanGainState(context, voice), holdStamp,
                        ramp ? LeanGainStep::kRamp : LeanGainStep::kHeld, false);
        return;
    }
    // The kernel the block that found the voice steady planned, unless a level monitor wants the mixer.
    if (state.steadyRoute.kernels != nullptr && !IsMonitorWatched())
    {
        const auto offset = static_cast<std::uint32_t>(context.GetSubBlockOffset());
        // An oscillator that had no kernel for the route yet may have one after this block (its plan kept).
        if (state.steadyMixAsks)
        {
            ChooseSteadyMix(state, oscillator, *oscillatorState, calls);
            KeepStandingBlock(state, output);
        }
        // The voice sounds (its bus has buffers then) and lands inside the layer's bus: the landing's own
        // bounds need no asking again.
        if (offset + frames <= static_cast<std::uint32_t>(output.GetNumFrames()) && inner.GetChannels() != nullptr)
            PanGainMixer::MixSteadyRouteInside(state.steadyRoute, inner, output, offset, frames);
        RetireBuses();
        return;
    }
    PanGainMixer fusedMix;
    fusedMix.law = static_cast<std::uint32_t>(state.panLaw);
    fusedMix.pan = state.pan;
    fusedMix.gainFirst = true;
    fusedMix.constantGain = !ramp;
    fusedMix.gain = ramp ? 1.0f : state.gain;
    fusedMix.gainLines = ramp ? &gainState->lines : nullptr;
    MixVoice(context, frames, output, fusedMix);
    RetireBuses();
}

[[gnu::always_inline]] inline bool Keygroup::SteadyStampStands(const KeygroupState& state, std::uint32_t holdStamp,
                                                               std::uint32_t key) const noexcept
{
    return holdStamp != 0 && state.steadyStamp != 0 && state.steadyStamp == holdStamp + key &&
           state.GetRevision() == GetStateRevision() && !state.HasFlag(ElementState::kRefreshAll);
}

[[gnu::always_inline]] inline void Keygroup::RenderLeanVoice(RenderContext& context, VoiceContext& voice,
                                                             KeygroupState& state, Bus& inner, Bus& output,
                                                             std::uint32_t frames)
{
    // RenderVoice's steps for the voice the pass planned as lean (BeginVoicePass), each test whose answer
    // the plan gave left out: the same samples, the same end. The hold count is read before the apply step:
    // what the step brings in was raised before the count moved, so a stamp that stands after it has nothing
    // more to apply (RenderSteadyVoice).
    const std::uint32_t holdStamp = ModulationHoldStamp(context);
    if (SteadyStampStands(state, holdStamp, passPlanKey) &&
        RenderSteadyVoice(context, voice, state, inner, output, frames, holdStamp))
        return;
    RenderUnsteadyLeanVoice(context, voice, state, inner, output, frames, holdStamp);
}

void Keygroup::RenderUnsteadyLeanVoice(RenderContext& context, VoiceContext& voice, KeygroupState& state,
                                       Bus& inner, Bus& output, std::uint32_t frames, std::uint32_t holdStamp)
{
    // The gain holder's state, looked up once for the modulation step, the end test and the mix: an active
    // holder's, which the block's modulation makes.
    ApplyPendingParameters();
    LeanGainStep step = LeanGainStep::kOther;
    ElementParamEnvelopeState* gainState =
        UpdateLeanVoiceForBlock(context, voice, state, frames, holdStamp, step);
    inner.Allocate(&context.GetScratchPool(), static_cast<int>(frames));

    ProcessingElement& oscillator = *passOscillator;
    ElementState* oscillatorState = VoiceStateOf(voice, oscillator);
    const bool startedNow = oscillatorState == nullptr;
    if (startedNow)
        oscillatorState = StartedStateOf(context, voice, oscillator);
    if (oscillatorState != nullptr)
        ProcessOscillator(context, oscillator, *oscillatorState, frames);
    FinishLeanVoice(context, voice, state, inner, output, frames, oscillator, *passCalls, oscillatorState, gainState,
                    holdStamp, step, startedNow);
}

void Keygroup::FinishLeanVoice(RenderContext& context, VoiceContext& voice, KeygroupState& state, Bus& inner,
                               Bus& output, std::uint32_t frames, ProcessingElement& oscillator,
                               const KeygroupOscillatorCalls& calls, ElementState* oscillatorState,
                               ElementParamEnvelopeState* gainState, std::uint32_t holdStamp,
                               LeanGainStep step, bool startedNow)
{
    // A voice that chose another index than the lone oscillator's has nothing to sound: it ends. Whether the
    // oscillator is ready is asked after its render, as RenderVoice asks it, when what it reads is in cache.
    bool allDone = true;
    bool oneShotFinished = false;
    if (state.PlaysFirstOscillator() && calls.isReady(oscillator))
    {
        const bool done = oscillatorState == nullptr || calls.isDone(*oscillatorState);
        allDone = done || ProcessingElement::IsBypassed(oscillatorState);
        oneShotFinished = done && !calls.canEndVoiceOnStop(oscillator);
    }

    const bool gainEnded = PassGainEnded(context, gainState);
    const bool stops = gainEnded || allDone || (!state.fadeRamp.IsRamping() && state.stopWhenFaded);
    if (stops)
        StopVoice(context);
    else if (oneShotFinished && !voice.IsStolen())
        if (Layer* owner = GetLayer())
            owner->FadeVoice(voice);

    if (inner.IsSilent())
        inner.Clear();
    if (!passSkipsInserts && !GetBypassInsertFX())
        RenderInserts(context, frames);

    // The plan holds for an audible voice with silent sends: no mute fade-out, no send to feed.
    // The fused mix's voice is a sounding one, neither stolen nor fading nor muted before (GainForTheMix):
    // it goes straight to the mix, with none of those tests asked again.
    PanGainMixer fusedMix;
    if (GainForTheMix(context, voice, state, passFusedMix, fusedMix, gainState))
    {
        MixVoice(context, frames, output, fusedMix);
        RetireBuses();
        // The next block is steady when the gain's step repeats, the end test's answer cannot change while
        // the stamp stands (no listed connection, or the one whose source the kept state is), nothing stops
        // the voice, the oscillator was at home, and the mix takes the gain as the steady block does.
        const bool ramp = step == LeanGainStep::kRamp;
        const bool endStands = passGainEndPlanned &&
                               (passGainEndCount == 0 || (passGainEndCount == 1 && gainState != nullptr &&
                                                          gainState->keptSourceState != nullptr &&
                                                          gainState->keptEpoch == ModulationRoutingEpoch()));
        const bool mixRepeats =
            ramp ? fusedMix.gainLines == &gainState->lines && !fusedMix.constantGain
                 : fusedMix.gainLines == nullptr && fusedMix.constantGain && fusedMix.gain == state.gain;
        // The oscillator's state is kept with the stamp (within reach of this one, as a voice's states are).
        const std::int32_t oscillatorStateAt = DistanceBetween(&state, oscillatorState);
        const bool steady = step != LeanGainStep::kOther && holdStamp != 0 && endStands && mixRepeats &&
                            !stops && !oneShotFinished && !startedNow && oscillatorStateAt != 0 &&
                            passSkipsInserts && !passFusedMix.panMoves && fusedMix.gainCurve == nullptr;
        state.steadyStamp = steady ? holdStamp + passPlanKey : 0;
        if (steady)
        {
            state.steadyOscillatorStateAt = oscillatorStateAt;
            state.steadyRamp = ramp;
            // A live state (a holder shared by the voices) is not the voice's: looked up each block.
            state.steadyGainStateAt =
                ramp && (passGainHolderPlan & kGainHolderPerVoice) != 0 ? DistanceBetween(&state, gainState) : 0;
            fusedMix.PlanSteadyRoute(inner.GetLayout(), state.steadyRoute);
            ChooseSteadyMix(state, oscillator, *oscillatorState, calls);
        }
        KeepStandingBlock(state, output);
        return;
    }
    state.steadyStamp = 0;
    state.standing.standsAt = 0;
    ApplyVoiceGain(context, state, frames);
    if (voice.IsStolen())
        ApplyStealFade(context, voice, inner, frames);
    if (state.mutedLastBlock)
    {
        inner.FadeIn(static_cast<int>(frames));
        state.mutedLastBlock = false;
    }
    MixVoice(context, state, frames);
    RetireBuses();
}

void Keygroup::ChooseSteadyMix(KeygroupState& state, ProcessingElement& oscillator,
                               const ElementState& oscillatorState, const KeygroupOscillatorCalls& calls) noexcept
{
    state.steadyMix = nullptr;
    state.steadyRecordMix = nullptr;
    state.steadyMixAsks = false;
    if (state.steadyRoute.fused == PanGainMixer::kFusedNone || !oscillator.GetControlSignalSources().empty())
        return;
    const SteadyMixChoice choice = calls.findSteadyMix(oscillator, oscillatorState, state.steadyRoute.fused);
    state.steadyMix = choice.kernel;
    state.steadyMixAsks = choice.kernel == nullptr && !choice.never;
    if (choice.kernel != nullptr && choice.record != nullptr && choice.takeUp != nullptr && choice.handBack != nullptr)
    {
        state.steadyRecordMix = choice.record;
        state.steadyTakeUp = choice.takeUp;
        state.steadyHandBack = choice.handBack;
    }
}

void Keygroup::KeepStandingBlock(KeygroupState& state, Bus& output) const noexcept
{
    // What the steady lane asks of the keygroup at every block, answered here for the record's blocks:
    // the lane is the pass's (a lean plan, which stands with the key), the kernel is chosen (only a record
    // kept again chooses another), the gain's state, where its ramp moves on, is the voice's own (a shared
    // holder's is looked up through the keygroup), and no level monitor watches (one being made moves the
    // plan key: BasicSynthElement::GetMonitoringHelper). The states' revisions are asked here, once: the
    // record's blocks do not ask them (RenderVoiceSteadyBlock), as a revision that moves moves the hold
    // count after it. The refresh flag is not asked there either (see RenderVoiceSteadyBlock).
    VoiceSteadyBlock& standing = state.standing;
    // Taken up, the record's progress is the oscillator's: back into the state first (the layer hands it
    // back before the source's way, so this finds it not taken up). Kept, the record takes the state's
    // progress up anew at its first block.
    HandBackSteady(standing);
    ElementState* oscillatorState =
        state.steadyStamp != 0 ? ObjectAt<ElementState>(&state, state.steadyOscillatorStateAt) : nullptr;
    const Element* oscillator = oscillatorState != nullptr ? oscillatorState->GetOwner() : nullptr;
    const bool stands = oscillator != nullptr && passLean && state.steadyRecordMix != nullptr &&
                        (!state.steadyRamp || state.steadyGainStateAt != 0) && !IsMonitorWatched() &&
                        state.GetRevision() == GetStateRevision() && oscillator->IsPerVoice() &&
                        oscillatorState->GetRevision() == oscillator->GetStateRevision();
    // The states lie within reach of the record as they do of the state, on whose third line it lies.
    const std::int32_t oscillatorStateAt = stands ? DistanceBetween(&standing, oscillatorState) : 0;
    const std::int32_t gainStateAt =
        stands && state.steadyRamp
            ? DistanceBetween(&standing, ObjectAt<ElementParamEnvelopeState>(&state, state.steadyGainStateAt))
            : 0;
    const bool reached = oscillatorStateAt != 0 && (!state.steadyRamp || gainStateAt != 0);
    standing.standsAt = reached ? state.steadyStamp : 0;
    if (!reached)
        return;
    standing.kernel = state.steadyRecordMix;
    standing.takeUp = state.steadyTakeUp;
    standing.handBack = state.steadyHandBack;
    standing.output = &output;
    standing.oscillatorStateAt = oscillatorStateAt;
    standing.gainStateAt = gainStateAt;
    // A copy on the record's line: the state's route is planned anew only with the record kept again.
    standing.route = state.steadyRoute;
}

void Keygroup::FinishSteadyBlock(VoiceSteadyBlock& block, RenderContext& context, VoiceContext& voice,
                                 std::uint32_t frames, std::uint32_t holdStamp, std::uint64_t pass)
{
    // The kernel refused (changing nothing) after the gain's step: the keygroup's way finishes the block as
    // the lane does, in the pass it joins there. The record is the state's (GetSteadyBlock).
    auto* state = static_cast<KeygroupState*>(VoiceStateOf(voice, *this));
    if (state == nullptr || &state->standing != &block)
        return;
    JoinVoicePass(pass);
    Bus* inner = GetInnerMixBus();
    const KeygroupOscillatorCalls* calls = CallsOf(*block.OscillatorState().GetOwner());
    if (inner != nullptr && calls != nullptr)
        FinishSteadyVoice(context, voice, *state, *inner, *block.output, frames, holdStamp, block.GainState(), *calls);
}

const KeygroupOscillatorCalls* Keygroup::CallsOf(const Element& oscillator) const noexcept
{
    for (const OscillatorSlot& slot : slots)
        if (slot.element == &oscillator)
            return &slot.contract->GetVoiceCalls();
    return nullptr;
}

VoiceSteadyBlock* Keygroup::GetSteadyBlock(VoiceContext& voice) noexcept
{
    auto* state = static_cast<KeygroupState*>(VoiceStateOf(voice, *this));
    return state != nullptr ? &state->standing : nullptr;
}

std::uint32_t Keygroup::GetStandingBlocks(const VoiceContext& voice) const noexcept
{
    const auto* state = static_cast<const KeygroupState*>(voice.FindElementState(*this));
    return state != nullptr ? state->standing.mixedBlocks : 0;
}

// Here, beside its callers on every voice's block (the render and the oscillator's tuning), which it is
// inlined into.
bool Keygroup::IsInVoicePass() const noexcept
{
    const Layer* owner = GetLayer();
    const std::uint64_t joined = GetJoinedVoicePass();
    return owner != nullptr && joined != 0 && joined == owner->GetOpenVoicePass();
}

void Keygroup::MoveTuningCounts() noexcept
{
    MoveTuningSerial();
    for (OscillatorSlot& slot : slots)
        slot.contract->MovePlanCount();
}

float Keygroup::GetTotalTuning() const noexcept
{
    return IsInVoicePass() ? passTuning.load(std::memory_order_relaxed) : ComputeTotalTuning();
}

void Keygroup::RenderVoice(RenderContext& context, VoiceContext& voice, std::uint32_t frames)
{
    // A lean pass's voice first, without the general way's preamble: what it asks is what decides for the
    // lean way there (a state, buses, frames, the pass open).
    Bus* inner = GetInnerMixBus();
    auto* state = static_cast<KeygroupState*>(VoiceStateOf(voice, *this));
    // A lean plan had an output to plan its fused mix for (PlanVoicePass).
    if (state != nullptr && passLean && inner != nullptr && frames != 0 && IsInVoicePass())
    {
        RenderLeanVoice(context, voice, *state, *inner, *passOutput, frames);
        return;
    }
    RenderGeneralVoice(context, voice, frames);
}

void Keygroup::RenderGeneralVoice(RenderContext& context, VoiceContext& voice, std::uint32_t frames)
{
    Bus* inner = GetInnerMixBus();
    const bool inPass = IsInVoicePass();
    Bus* output = inPass ? passOutput : GetOutputBus(0);
    if (output == nullptr || inner == nullptr || frames == 0)
        return;
    // Outside a pass the tuning is worked out afresh (GetTotalTuning): the oscillators ask for it again.
    if (!inPass)
        MoveTuningCounts();
    auto* state = static_cast<KeygroupState*>(VoiceStateOf(voice, *this));
    if (state == nullptr)
    {
        // The voice could not keep its state when it started: it cannot sound, so it ends.
        StopVoice(context);
        return;
    }
    // (A lean pass's voice took RenderLeanVoice in RenderVoice: every test it asked holds here too.)
    MemoryPool& scratch = context.GetScratchPool();
    UpdateForBlock(context, frames, state);
    inner->Allocate(&scratch, static_cast<int>(frames));
    if (oscillatorMixBus != nullptr)
        oscillatorMixBus->Allocate(&scratch, static_cast<int>(frames));
    PrepareAuxBuses(context, frames);

    const std::size_t count = slots.size();
    const bool single = state->GetOscillatorIndex() >= 0;
    const std::size_t first = single ? static_cast<std::size_t>(state->GetOscillatorIndex()) : 0;
    const std::size_t end = single ? std::min(first + 1, count) : count;

    // End of the voice: every ready oscillator in range done, or the voice fade has run out with its stop
    // flag, or a one-shot oscillator finished while no other keeps sounding. Each ready oscillator is judged
    // right after its render, with the state the render used.
    bool allDone = true;
    bool oneShotFinished = false;
    bool noneKeepsSounding = true;
    // A lone oscillator's one-shot finish is the only one there is, so whether it keeps sounding after the
    // stop is never asked of it.
    const auto judge =
        [&](const KeygroupOscillator& oscillator, const ElementState* oscillatorState, bool alone)
    {
        // An oscillator that sits this voice out (no state) counts as done.
        const bool done = oscillatorState == nullptr || oscillator.IsDone(*oscillatorState);
        if (!done && !ProcessingElement::IsBypassed(oscillatorState))
            allDone = false;
        if (done && !oscillator.CanEndVoiceOnStop())
            oneShotFinished = true;
        else if (!alone && oscillator.KeepsSoundingAfterStop())
            noneKeepsSounding = false;
    };

    if (count == 1)
    {
        // A lone oscillator renders whatever its readiness.
        // Started with the voice, as most are: its state is at home and no call is made.
        ElementState* oscillatorState = VoiceStateOf(voice, *slots.front().element);
        if (oscillatorState == nullptr)
            oscillatorState = StartedStateOf(context, voice, *slots.front().element);
        if (oscillatorState != nullptr)
            ProcessOscillator(context, *slots.front().element, *oscillatorState, frames);
        if (first == 0 && end == 1 && slots.front().contract->IsReady())
            judge(*slots.front().contract, oscillatorState, true);
    }
    else
        for (std::size_t i = first; i < end; ++i)
        {
            const KeygroupOscillator& contract = *slots[i].contract;
            if (!contract.IsReady())
                continue;
            ProcessingElement& oscillator = *slots[i].element;
            const ElementState* oscillatorState = StartedStateOf(context, voice, oscillator);
            if (oscillatorState != nullptr)
            {
                oscillator.Process(context, frames);
                if (oscillatorMixBus != nullptr && !oscillatorMixBus->IsSilent())
                    MixOscillator(context, *state, frames, contract.GetNumChannels());
            }
            judge(contract, oscillatorState, false);
        }

    const bool gainEnded = inPass ? PassGainEnded(context, nullptr) : GainEnvelopeEnded(context);
    if (gainEnded || allDone)
        StopVoice(context);
    else if (!state->fadeRamp.IsRamping() && state->stopWhenFaded)
        StopVoice(context);
    else if (oneShotFinished && noneKeepsSounding && !voice.IsStolen())
        if (Layer* owner = GetLayer())
            owner->FadeVoice(voice);

    // By default the inserts hear the oscillators before the keygroup's gain; FXPostGain puts it first.
    // A keygroup's aux effects play per voice around its inserts, as a synth element's do around its own.
    const auto runInserts = [&]
    {
        if (inner->IsSilent())
            inner->Clear();
        RenderAuxEffects(context, frames, true);
        if (!GetBypassInsertFX())
            RenderInserts(context, frames);
        RenderAuxEffects(context, frames, false);
    };
    const bool audible = inPass ? passAudible : IsAudible();
    bool gainInTheMix = false;
    PanGainMixer fusedMix;
    if (fxPostGain)
    {
        ApplyVoiceGain(context, *state, frames);
        runInserts();
    }
    else
    {
        runInserts();
        // Most voices' gain rides on their mix into the layer: one pass over the voice fewer.
        const FusedMixPlan plan = inPass ? passFusedMix : PlanFusedMix(*output, audible);
        gainInTheMix = plan.possible && (inPass || SendsAreSilent()) &&
                       GainForTheMix(context, voice, *state, plan, fusedMix, nullptr);
        if (!gainInTheMix)
            ApplyVoiceGain(context, *state, frames);
    }

    if (voice.IsStolen())
        ApplyStealFade(context, voice, *inner, frames);

    const int length = static_cast<int>(frames);
    if (gainInTheMix)
        MixVoice(context, frames, *output, fusedMix);
    else if (audible)
    {
        if (state->mutedLastBlock)
        {
            inner->FadeIn(length);
            state->mutedLastBlock = false;
        }
        RenderSends(context, *state, frames);
        MixVoice(context, *state, frames);
    }
    else if (!state->mutedLastBlock)
    {
        inner->FadeOut(length);
        RenderSends(context, *state, frames);
        MixVoice(context, *state, frames);
        state->mutedLastBlock = true;
    }
    else
        FeedMonitorSilence(frames);
    RetireBuses();
}

void Keygroup::RenderSends(RenderContext& context, KeygroupState& state, std::uint32_t frames)
{
    if (!(IsInVoicePass() ? passSendsSilent : SendsAreSilent()))
        RenderBusRouters(context, state, frames);
}

bool Keygroup::BeginVoicePass()
{
    // The plans' own counts sit on the pass's second line: while the sum stands, that line is not read.
    const std::uint32_t key = PlanKey();
    if (key != passPlanKey)
    {
        PlanGainEndTest();
        PlanVoicePass();
        passPlanKey = key;
    }
    // What an oscillator holds for the pass (a sample player's read of its data, once for all the pass's
    // voices instead of once a voice) goes as the pass ends. With one voice the hold saves nothing, and its
    // end would cost the pass a walk over lines long out of cache: the oscillator takes its block's own way.
    if (!HasSeveralVoices())
        return false;
    bool holds = false;
    for (OscillatorSlot& slot : slots)
        holds = slot.contract->BeginVoicePass() || holds;
    return holds;
}

void Keygroup::EndVoicePass()
{
    for (OscillatorSlot& slot : slots)
        slot.contract->EndVoicePass();
}

void Keygroup::PlanVoicePass()
{
    // Reading the settings behind the plan (mute, solo and tuning up the chain, the buses, the pan and gain
    // holders) misses the cache once per keygroup and pass: the plan stands while none of the counts of their
    // edits moves.
    const std::uint32_t planEpoch = VoicePlanEpoch();
    const std::uint32_t sendEpoch = BusRouter::SendLevelEpoch();
    const std::uint32_t routingEpoch = ModulationRoutingEpoch();
    if (planEpoch == passPlanEpoch && sendEpoch == passPlanSendEpoch && routingEpoch == passPlanRoutingEpoch)
        return;
    passTuning.store(ComputeTotalTuning(), std::memory_order_relaxed);
    // The oscillators keep the tuning they asked for while the count stands.
    MoveTuningCounts();
    passAudible = IsAudible();
    passSendsSilent = SendsAreSilent();
    passOutput = GetOutputBus(0);
    passFusedMix =
        passOutput != nullptr && passSendsSilent ? PlanFusedMix(*passOutput, passAudible) : FusedMixPlan{};
    // The lone oscillator's voice with nothing between its gain and the fused mix but the inserts' chain
    // (whose own test is one load while empty).
    passLean = passFusedMix.possible && !fxPostGain && slots.size() == 1 && oscillatorMixBus == nullptr &&
               GetAuxEffects().empty() && !HasAuxBuses();
    passSkipsInserts = !HoldsInserts();
    passOscillator = passLean ? slots.front().element : nullptr;
    passCalls = passLean ? &slots.front().contract->GetVoiceCalls() : nullptr;
    passPlanEpoch = planEpoch;
    passPlanSendEpoch = sendEpoch;
    passPlanRoutingEpoch = routingEpoch;
}

std::size_t Keygroup::NameVoiceLines(const VoiceContext& voice, VoiceLines& lines) const noexcept
{
    // In the order a lean voice reads them: the source's and the pass's lines, the home slots of the serials
    // in a row, the keygroup's state, the synth element's lines and inner bus, the oscillator's lines and its
    // state's, then the gain's holder, its state's two lines and the envelope state its end test reads. Each
    // ask costs a fill buffer while it runs, so a line the voice does not read is not named, nor one twice.
    // A lean voice's lines that its blocks by the record (VoiceSteadyBlock) read as well go last, and are
    // the ones kept where the list is full: the layer asks only for those while the record is kept.
    VoiceLines general{};
    VoiceLines standing{};
    std::size_t generalCount = 0;
    std::size_t standingCount = 0;
    const auto named = [&](std::uintptr_t at)
    {
        for (std::size_t i = 0; i < generalCount; ++i)
            if (reinterpret_cast<std::uintptr_t>(general[i]) >> 6 == at)
                return true;
        for (std::size_t i = 0; i < standingCount; ++i)
            if (reinterpret_cast<std::uintptr_t>(standing[i]) >> 6 == at)
                return true;
        return false;
    };
    const auto nameIn = [&](VoiceLines& list, std::size_t& count, const void* line)
    {
        if (line == nullptr || count == list.size() || named(reinterpret_cast<std::uintptr_t>(line) >> 6))
            return;
        list[count++] = line;
    };
    const auto name = [&](const void* line) { nameIn(general, generalCount, line); };
    // What a block by the record reads: a lean voice's.
    const auto nameStanding = [&](const void* line)
    {
        if (passLean)
            nameIn(standing, standingCount, line);
        else
            name(line);
    };
    // The voice's own line that a block by the record reads, its hold count's, which its start event
    // shares (the context keeps what a playing voice's blocks read on one line): its first read.
    if (passLean)
        nameStanding(&voice.GetStartEvent());
    // The pass's line holds the tuning count, which the lean way's oscillator asks; the record's blocks
    // join no pass and their kernel asks the plan count alone (Oscillator::PlanStandsForRecord).
    name(GetVoicePassLine());
    name(&passLean);
    name(voice.HomeSlotLine(GetSerial()));
    const ElementState* ownState = VoiceStateOf(voice, *this);
    // The state's first line and the keygroup's, where the lean way asks the revisions (the record's
    // blocks ask neither: RenderVoiceSteadyBlock).
    name(ownState);
    if (passLean)
        name(this);
    // A steady lean voice mixes by the route its state's second line keeps, and from the layer's loop by
    // the record its third line keeps, the route on it.
    if (passLean && ownState != nullptr)
    {
        name(&static_cast<const KeygroupState*>(ownState)->steadyRoute);
        nameStanding(&static_cast<const KeygroupState*>(ownState)->standing);
    }
    name(GetVoiceReadLine());
    // A lean stereo voice reads its gain from the holder's state, not through the binding.
    if (!passLean || passFusedMix.mono)
        name(GetBindingsLine());
    name(GetInnerMixBus());
    if (!slots.empty())
    {
        const ProcessingElement* oscillator = slots.front().element;
        // Its first line: the lean way asks the revision and the holders there, the record's blocks only
        // the holders, and those only when the oscillator's hold is not this block's.
        name(oscillator);
        name(&oscillator->GetControlSignalSources());
        // A lean voice asks its oscillator through the pass's calls (passCalls), not the slot's contract.
        if (!passLean)
        {
            name(slots.data());
            name(slots.front().contract.get());
        }
        const ElementState* oscillatorState = VoiceStateOf(voice, *oscillator);
        // A block by the record reads the oscillator's progress from the record's second line, and the
        // state only where the oscillator's record kernel does (a streamed voice's).
        const bool recordReadsState = !passLean || slots.front().contract->SteadyRecordReadsState();
        if (passLean && ownState != nullptr)
            nameStanding(&static_cast<const KeygroupState*>(ownState)->standing.progress);
        if (recordReadsState)
            nameStanding(oscillatorState);
        else
            name(oscillatorState);
        // The line of the oscillator's base that its planned block's checks read (the kernel's too).
        nameStanding(slots.front().contract->GetPlanLine());
        // The oscillator's own further lines (a sample player's: its state's second line, its sample's
        // data lock, its own line), read as its block begins: the first, the state's, by the record's
        // blocks only as the state's first.
        if (oscillatorState != nullptr)
        {
            const KeygroupOscillator::VoiceReadLines read =
                slots.front().contract->GetVoiceReadLines(*oscillatorState);
            if (recordReadsState)
                nameStanding(read[0]);
            else
                name(read[0]);
            nameStanding(read[1]);
            // The third (a mixing memory voice's cursor) the record's kernel reads only through the state.
            if (recordReadsState)
                nameStanding(read[2]);
            else
                name(read[2]);
        }
    }
    const ControlSignalSourceState* kept = nullptr;
    if (passGainHolder != nullptr)
    {
        name(passGainHolder);
        const auto* gainState =
            static_cast<const ElementParamEnvelopeState*>(VoiceStateOf(voice, *passGainHolder));
        name(gainState);
        // A block by the record moves the gain's ramp on the record's own ramp line, reading neither the
        // holder's state nor the envelope's (VoiceSteadyBlock). A lean voice's end test (and its ramp's step)
        // reads the kept source state through the state's second line; the ramp's step writes its lines and
        // value, which follow, and reads the kept state's first lines (its id, counts and step past the first).
        if (gainState != nullptr && passLean)
        {
            name(&gainState->keptSourceState);
            name(&gainState->lines);
            kept = gainState->keptSourceState;
            if (kept != nullptr)
                for (std::size_t at = 0; at < kKeptSourceStateLinesRead; ++at)
                    name(reinterpret_cast<const std::byte*>(kept) + at * 64);
            const auto* keygroupState = static_cast<const KeygroupState*>(ownState);
            if (keygroupState != nullptr)
                nameStanding(&keygroupState->standing.ramp);
            // Of its envelope the record reads only the display's line, and that for the shown voice once its
            // describing render noted it (named again after the first block by the record), beside the
            // record's line that names the envelope.
            const void* shown = kept != nullptr
                                    ? static_cast<const ControlSignalSource&>(*kept->GetOwner()).GetRampReadLine(*kept)
                                    : nullptr;
            if (shown != nullptr && keygroupState != nullptr)
            {
                nameStanding(shown);
                nameStanding(&keygroupState->standing.rampSource);
            }
        }
    }
    // Without a kept state the end test looks the envelope's state up from the envelope itself.
    if (passGainEndCount > 0 && kept == nullptr)
        name(passGainEnd[0].source);
    // The general lines first, as many as leave room for the record's.
    const std::size_t leading = std::min(generalCount, lines.size() - standingCount);
    std::copy_n(general.begin(), leading, lines.begin());
    std::copy_n(standing.begin(), standingCount, lines.begin() + static_cast<std::ptrdiff_t>(leading));
    std::fill(lines.begin() + static_cast<std::ptrdiff_t>(leading + standingCount), lines.end(), nullptr);
    return leading;
}

bool Keygroup::IsVoiceSteady(const VoiceContext& voice) const noexcept
{
    // The lane's own test, with the key the next pass plans with (BeginVoicePass) and the voice's hold stamp
    // at a block's start.
    const auto* state = static_cast<const KeygroupState*>(voice.FindElementState(*this));
    const std::uint32_t key = PlanKey();
    const std::uint32_t holdStamp = ModulationHoldEpoch() + voice.GetHoldCount();
    return state != nullptr && SteadyStampStands(*state, holdStamp, key);
}

std::uint32_t Keygroup::GetOscillatorMixedBlocks(const VoiceContext& voice) const noexcept
{
    const auto* state = static_cast<const KeygroupState*>(voice.FindElementState(*this));
    return state != nullptr ? state->oscillatorMixedBlocks + state->standing.mixedBlocks : 0;
}

const void* const* Keygroup::GetVoiceNextRead(const VoiceContext& voice) const noexcept
{
    if (slots.empty())
        return nullptr;
    const ElementState* state = VoiceStateOf(voice, *slots.front().element);
    return state != nullptr ? slots.front().contract->GetNextRead(*state) : nullptr;
}

bool Keygroup::IsAudible() const noexcept
{
    return !IsMutedInHierarchy() && IsAudibleUnderSolo();
}

bool Keygroup::SendsAreSilent()
{
    // Each send is a cache miss per keygroup and block; their answer stands while no send level moves.
    const std::uint32_t epoch = BusRouter::SendLevelEpoch();
    if (epoch == sendsSilentEpoch)
        return sendsSilentKept;
    bool silent = true;
    for (BusRouter* router : GetBusRouters())
        if (!router->IsSilent())
        {
            silent = false;
            break;
        }
    sendsSilentKept = silent;
    sendsSilentEpoch = epoch;
    return silent;
}

void Keygroup::PlanGainEndTest() noexcept
{
    // The list, its sources and the holder stand while the routing count does (walking them misses the
    // cache).
    const std::uint32_t epoch = ModulationRoutingEpoch();
    if (epoch == passGainEndEpoch)
        return;
    const ParameterInfo<float>* gainInfo = GetGainInfo();
    ElementParamEnvelope* gain = gainInfo != nullptr ? gainInfo->GetModulation() : nullptr;
    passGainEndEpoch = epoch;
    passGainEndCount = 0;
    passGainEndPlanned = true;
    // Whether the holder has connections moves the routing count too (before and after its flag), as do its
    // per-voice flag and the keygroup's active holders.
    passGainHolder = gain != nullptr && gain->IsActive() ? gain : nullptr;
    passGainHolderPlan = 0;
    if (gain == nullptr)
        return;
    const auto& active = GetActiveModulationHolders();
    passGainHolderPlan =
        static_cast<std::uint8_t>((gain->IsPerVoice() ? kGainHolderPerVoice : 0) |
                                  (active.size() == 1 && active.front() == gain ? kGainHolderAlone : 0));
    passGainHolderSerial = gain->GetSerial();
    for (SignalConnection* connection : gain->GetConnectionList(0))
    {
        if (connection == nullptr)
            continue;
        if (passGainEndCount == kPlannedGainEndSources)
        {
            passGainEndPlanned = false;
            return;
        }
        passGainEnd[passGainEndCount++] = {connection, connection->GetSource()};
    }
}

bool Keygroup::GainEnvelopeEnded(RenderContext& context) const
{
    // The sound's envelope decides the voice's end: an active Gain source whose stage in this voice is the
    // end. (A voice pass reads the list it made instead: RenderVoice.)
    const ParameterInfo<float>* gainInfo = GetGainInfo();
    const ElementParamEnvelope* gain = gainInfo != nullptr ? gainInfo->GetModulation() : nullptr;
    if (gain == nullptr)
        return false;
    for (SignalConnection* connection : gain->GetConnectionList(0))
        if (connection != nullptr && EndsTheVoice(context, *connection, connection->GetSource()))
            return true;
    return false;
}

void Keygroup::MixOscillator(RenderContext& context, KeygroupState& state, std::uint32_t frames, int channels)
{
    // The oscillator's own channels, centred into the voice's mix with the keygroup's pan law.
    const auto count =
        static_cast<std::size_t>(std::clamp(channels, 1, std::max(oscillatorMixBus->GetNumChannels(), 1)));
    Bus view(OscillatorLayout(static_cast<int>(count), oscillatorMixBus->GetLayout()),
             static_cast<int>(frames), oscillatorMixBus->GetWritePointers());
    view.SetSilent(false);
    PanGainMixer mixer;
    mixer.law = static_cast<std::uint32_t>(state.panLaw);
    mixer.MixInto(view, *GetInnerMixBus(), frames, context.GetScratchPool());
    oscillatorMixBus->SetSilent(true);
}

void Keygroup::ApplyVoiceGain(RenderContext& context, KeygroupState& state, std::uint32_t frames)
{
    Bus* inner = GetInnerMixBus();
    if (inner == nullptr || inner->IsSilent())
        return;
    // The gain's values were evaluated for this render, so they start at its first frame. Exact factors of 0
    // and 1 take ScaleBus's zeroing and no-op paths.
    const detail::PerSampleValue gain = detail::ReadPerSampleParameter(context, GetGainInfo(), 0, state.gain);
    float factor = state.rangeGain;
    if (gain.constant)
        factor *= gain.value;
    else
        MultiplyBus(*inner, gain.curve, frames);
    if (state.IsFadeRunning())
    {
        ScaleBus(*inner, factor, frames);
        state.ApplyFade(context.GetScratchPool(), frames, *inner);
    }
    else
        ScaleBus(*inner, state.fadeRamp.GetValue() * factor, frames);
}

Keygroup::FusedMixPlan Keygroup::PlanFusedMix(const Bus& output, bool audible) const noexcept
{
    // Only where the fused pass gives the very same samples: a centred stereo balance (unity factors) or a
    // mono voice panned with the gain first, and nothing else reading or scaling the voice between gain and
    // mix (the sends, which the caller rules out).
    FusedMixPlan plan;
    const Bus* inner = GetInnerMixBus();
    if (!audible || inner == nullptr || output.GetLayout() != ChannelLayout::Stereo)
        return plan;
    plan.mono = inner->GetLayout() == ChannelLayout::Mono;
    if (!plan.mono && inner->GetLayout() != ChannelLayout::Stereo)
        return plan;
    plan.possible = true;
    plan.panMoves = detail::MayMoveInBlock(GetPanInfo());
    plan.gainMoves = detail::MayMoveInBlock(GetGainInfo());
    return plan;
}

[[gnu::always_inline]] inline bool Keygroup::GainForTheMix(RenderContext& context, const VoiceContext& voice,
                                                           const KeygroupState& state,
                                                           const FusedMixPlan& plan, PanGainMixer& mixer,
                                                           ElementParamEnvelopeState* gainState)
{
    // What is the voice's own: the gain with no other factor, no fade or steal, and a pan that holds.
    if (state.mutedLastBlock || voice.IsStolen() || state.IsFadeRunning() || GetInnerMixBus()->IsSilent() ||
        state.rangeGain * state.fadeRamp.GetValue() != 1.0f)
        return false;
    detail::PerSampleValue pan{true, state.pan, nullptr};
    if (plan.panMoves)
        pan = detail::ReadPerSampleParameter(context, GetPanInfo(), 0, state.pan);
    if (!pan.constant || (!plan.mono && pan.value != 0.0f))
        return false;
    // A constant gain scales as ApplyVoiceGain's pass would: 0 adds nothing, 1 adds the voice as it is.
    // The voice's kernel (mono, or stereo at the centre) draws a lone factor's lines itself, which the
    // evaluation then leaves undrawn. A lean voice's holder state comes with the plan's holder, which the
    // gain's moving implies.
    detail::PerSampleValue gain{true, state.gain, nullptr};
    const detail::ScaledSlotPoints* lines = nullptr;
    if (plan.gainMoves && gainState != nullptr)
        lines = detail::ReadGainOrLines(*passGainHolder, *gainState, gain);
    else if (plan.gainMoves)
        lines = detail::ReadGainOrLines(context, GetGainInfo(), gain, nullptr);
    mixer.law = static_cast<std::uint32_t>(state.panLaw);
    mixer.pan = pan.value;
    mixer.gainFirst = true;
    mixer.constantGain = gain.constant;
    mixer.gain = gain.constant ? gain.value : 1.0f;
    mixer.gainCurve = gain.curve;
    mixer.gainLines = lines;
    return true;
}

void Keygroup::MixVoice(RenderContext& context, KeygroupState& state, std::uint32_t frames)
{
    Bus* output = GetOutputBus(0);
    if (output == nullptr)
    {
        FeedMonitorSilence(frames);
        return;
    }
    // The gain is in the voice already (ApplyVoiceGain): the mix adds the pan and the pan law.
    PanGainMixer mixer;
    mixer.law = static_cast<std::uint32_t>(state.panLaw);
    const detail::PerSampleValue pan = detail::ReadPerSampleParameter(context, GetPanInfo(), 0, state.pan);
    mixer.constantPan = pan.constant;
    mixer.pan = pan.value;
    mixer.panCurve = pan.curve;
    mixer.gainFirst = true;
    MixVoice(context, frames, *output, mixer);
}

[[gnu::always_inline]] inline void Keygroup::MixVoice(RenderContext& context, std::uint32_t frames,
                                                      Bus& output, const PanGainMixer& mixer)
{
    Bus* inner = GetInnerMixBus();
    if (inner == nullptr || inner->IsSilent())
    {
        FeedMonitorSilence(frames);
        return;
    }
    const auto offset = static_cast<std::uint32_t>(context.GetSubBlockOffset());
    if (offset + frames > static_cast<std::uint32_t>(output.GetNumFrames()))
        return;
    // The voice's n frames land at its place in the layer's voice bus.
    mixer.MixIntoAt(*inner, output, offset, frames, context.GetScratchPool());

    FeedMonitor(context, mixer, frames);
    // A stopping voice leaves the meters a tenth of a second of silence to fall back on.
    const VoiceContext* voice = context.GetCurrentVoice();
    if (voice != nullptr && voice->GetState() == VoiceContext::State::Stopping)
        FeedMonitorSilence(static_cast<std::uint32_t>(0.1 * static_cast<double>(context.GetSampleRate())));
}
} // namespace vyr
