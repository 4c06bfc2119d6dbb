#include "Vyr/Engine/Layers/Portamento.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/ModulationRouting/ConstantControlOutput.h"
#include "Vyr/Engine/ModulationRouting/ModulationHold.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
constexpr std::uint32_t kPortamentoSlot = ProcessingElement::kSubBlockSize;

std::uint32_t Slots(std::uint32_t frames) noexcept
{
    return (frames + kPortamentoSlot - 1) / kPortamentoSlot;
}

/** A mark no other glide set-up has (until it wraps after 2^32 of them), so a reader's rest record names
    one set-up of one state, whatever the source. */
std::uint32_t NextPortamentoMark() noexcept
{
    static std::atomic<std::uint32_t> marks{0};
    return marks.fetch_add(1, std::memory_order_relaxed) + 1;
}

/** Whole samples of a glide; anything not a positive finite number is no glide. */
std::uint32_t WholeSamples(float samples) noexcept
{
    if (!(samples >= 1.0f))
        return 0;
    constexpr auto kMax = static_cast<float>(std::numeric_limits<std::uint32_t>::max() / 2);
    return static_cast<std::uint32_t>(std::trunc(std::min(samples, kMax)));
}
} // namespace

Portamento::Portamento(const String& elementName, float glideTime, float glideCurve)
    : ControlSignalSource("Portamento", elementName, kBipolar)
{
    SetStates(new PortamentoState(this, glideTime, glideCurve),
              new PortamentoState(this, glideTime, glideCurve));
    SetMayRest();
}

float Portamento::GetTime(const ElementState* state) noexcept
{
    return state != nullptr ? static_cast<const PortamentoState*>(state)->time : 0.0f;
}

void Portamento::SetTime(ElementState* state, float seconds) noexcept
{
    if (state != nullptr)
        static_cast<PortamentoState*>(state)->time = seconds;
}

float Portamento::GetCurve(const ElementState* state) noexcept
{
    return state != nullptr ? static_cast<const PortamentoState*>(state)->curve : 0.0f;
}

void Portamento::SetCurve(ElementState* state, float curve) noexcept
{
    if (state != nullptr)
        static_cast<PortamentoState*>(state)->curve = curve;
}

// ---- Glide set-ups ----------------------------------------------------------------------------------------

PortamentoState* Portamento::VoiceState(RenderContext& context)
{
    return static_cast<PortamentoState*>(context.GetElementState(*this));
}

bool Portamento::IsLastOfUnison(const VoiceContext* voice) noexcept
{
    return voice != nullptr && voice->GetUnisonIndex() + 1 == voice->GetUnisonCount();
}

void Portamento::SetLastNote(std::int32_t note) noexcept
{
    const bool first = lastNote < 0;
    lastNote = note;
    if (first)
        MoveModulationHoldEpoch();
}

void Portamento::SetUpGlide(PortamentoState& state, double from, double to, double interval) const noexcept
{
    const auto* live = static_cast<const PortamentoState*>(GetLiveState());
    state.time = live->time;
    state.curve = live->curve;

    // In single precision, as the glide lengths were always worked out (48 kHz x 0.03 s gives 1,440).
    const float rate = GetSampleRate();
    const float samples = glideMode == kConstantTime
                              ? rate * state.time
                              : rate * std::fabs(static_cast<float>(interval)) * state.time;
    const std::uint32_t length = WholeSamples(samples);

    state.glideMark = NextPortamentoMark();
    CurveSegment& ramp = state.ramp;
    ramp.start = length != 0 ? from : to;
    ramp.current = ramp.start;
    ramp.end = to;
    ramp.curvature = ramp.start == ramp.end ? 0.5 : 0.5 - 0.5 * static_cast<double>(state.curve);
    ramp.length = length;
    ramp.remaining = length;
    ramp.step = kPortamentoSlot;
    ramp.Prepare();
}

void Portamento::StartVoice(RenderContext& context, const Event& event, int startArgument)
{
    ControlSignalSource::StartVoice(context, event, startArgument);
    PortamentoState* state = VoiceState(context);
    const VoiceContext* voice = context.GetCurrentVoice();
    if (state == nullptr)
        return;
    const Event& start = voice != nullptr ? voice->GetStartEvent() : event;
    state->tuneBase = start.note.tune;
    const double interval = static_cast<double>(event.data1 - start.data1);
    SetUpGlide(*state, 0.0, interval, interval);
}

void Portamento::StartGlideFrom(RenderContext& context, const Event& event)
{
    PortamentoState* state = VoiceState(context);
    const VoiceContext* voice = context.GetCurrentVoice();
    if (state == nullptr || voice == nullptr)
        return;
    MoveVoiceHoldCount(context);
    const Event& start = voice->GetStartEvent();
    state->tuneBase = start.note.tune;
    const double interval = static_cast<double>(start.data1 - event.data1);
    SetUpGlide(*state, -interval, 0.0, interval);
}

void Portamento::StartSlide(RenderContext& context, const Event& event)
{
    PortamentoState* state = VoiceState(context);
    const VoiceContext* voice = context.GetCurrentVoice();
    if (state == nullptr || voice == nullptr)
        return;
    MoveVoiceHoldCount(context);
    const Event& start = voice->GetStartEvent();
    const double from = lastNote >= 0 ? static_cast<double>(lastNote) + static_cast<double>(lastOffset)
                                      : static_cast<double>(event.data1);
    const double target = static_cast<double>(start.data1);
    state->tuneBase = start.note.tune;
    SetUpGlide(*state, from - target, 0.0, target - from);
    if (IsLastOfUnison(voice))
        SetLastNote(start.data1);
}

void Portamento::NoteOn(RenderContext& context, const Event& event)
{
    ControlSignalSource::NoteOn(context, event);
    PortamentoState* state = VoiceState(context);
    const VoiceContext* voice = context.GetCurrentVoice();
    if (state == nullptr || voice == nullptr)
        return;
    const std::int32_t startKey = voice->GetStartEvent().data1;
    const double interval = static_cast<double>(event.data1 - startKey);
    // A running glide goes on from where it stands: no jump.
    SetUpGlide(*state, state->ramp.current, interval, interval);
    if (IsLastOfUnison(voice))
        SetLastNote(startKey);
}

// ---- Rendering --------------------------------------------------------------------------------------------

void Portamento::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase,
                               std::uint32_t frames, bool wholeRange)
{
    auto& state = static_cast<PortamentoState&>(stateBase);
    float* const out = state.GetOutputBlock(context);
    if (out == nullptr || frames == 0)
        return;

    CurveSegment& ramp = state.ramp;
    if (ramp.done)
    {
        WriteConstantControlOutput(context, state, frames, wholeRange, static_cast<float>(ramp.current));
    }
    else
    {
        state.BeginOutput();
        state.SetOutputConstant(false);
        const std::uint32_t n = std::min(ramp.remaining, frames);
        ramp.Render(out, n);
        // The points after the ramp's end, and the value at the end of the range, hold where it stands.
        const std::uint32_t written = Slots(n);
        VecFill(Slots(frames) + 1 - written, out + written, static_cast<float>(ramp.current));
    }

    FollowVoice(context, state);
}

// Inlined into its callers here: every block of every voice runs it, resting or gliding.
__attribute__((always_inline)) inline void Portamento::FollowVoice(RenderContext& context,
                                                                   PortamentoState& state) noexcept
{
    VoiceContext* voice = context.GetCurrentVoice();
    if (voice == nullptr)
        return;
    // The home slot answers first, as it does for most states.
    if (voice->StateAtHome(*this, GetSerial()) != &state)
        FollowVoiceElsewhere(*voice, state);
    else
        TuneVoice(*voice, state);
}

__attribute__((always_inline)) inline void Portamento::TuneVoice(VoiceContext& voice,
                                                                 const PortamentoState& state) noexcept
{
    const auto offset = static_cast<float>(state.ramp.current);
    if (IsLastOfUnison(&voice))
        lastOffset = offset;
    // The voice keeps its start event for good; its tune is the one field that follows the glide. The voice
    // owns the record (it is no constant object), so writing through the reader's reference is sound.
    const_cast<Event&>(voice.GetStartEvent()).note.tune = state.tuneBase + offset;
}

// Out of line: the search it may take keeps its registers out of the common path.
__attribute__((noinline)) bool Portamento::FollowVoiceElsewhere(VoiceContext& voice,
                                                                const PortamentoState& state) noexcept
{
    if (voice.FindElementState(*this) == &state)
        TuneVoice(voice, state);
    return true;
}

bool Portamento::IsAtRest(const ControlSignalSourceState& stateBase, std::uint32_t& mark) const
{
    const auto& state = static_cast<const PortamentoState&>(stateBase);
    if (!state.ramp.done || state.GetId() == GetDisplayedStateId() || !GetEditionConnections().empty())
        return false;
    mark = state.glideMark;
    return true;
}

bool Portamento::HoldsRest(const ControlSignalSourceState&) const
{
    return lastNote < 0;
}

void Portamento::KeepAtRest(RenderContext& context, ControlSignalSourceState& state)
{
    FollowVoice(context, static_cast<PortamentoState&>(state));
}

bool Portamento::KeepsRest(RenderContext& context, ControlSignalSourceState& stateBase, std::uint32_t mark)
{
    auto& state = static_cast<PortamentoState&>(stateBase);
    // IsAtRest with its mark compared in place: the mark is the one field a new glide always moves. A mark
    // names one set-up of this state, and a ramp seen done stays done until the next set-up: with the mark
    // it was seen at rest with, only a state never set up (mark 0) needs its ramp asked again.
    if (state.glideMark != mark || (mark == 0 && !state.ramp.done) ||
        state.GetId() == GetDisplayedStateId() || !GetEditionConnections().empty())
        return false;
    // FollowVoice, with its rare search as the last call.
    VoiceContext* voice = context.GetCurrentVoice();
    if (voice == nullptr)
        return true;
    if (voice->StateAtHome(*this, GetSerial()) != &state)
        return FollowVoiceElsewhere(*voice, state);
    TuneVoice(*voice, state);
    return true;
}
} // namespace vyr
