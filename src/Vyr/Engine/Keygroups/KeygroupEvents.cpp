// The keygroup's events beside the notes: loops started and stopped by sequence and transport events, and
// per-voice parameter values that a voice takes before its next slice.
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Utils/MidiState.h"

namespace vyr
{
namespace
{
constexpr std::int32_t kLoopVelocity = 127;

/** The note a loop starts or stops with: on its base note, from any port and channel, for every layer. */
Event MakeLoopNote(EventType type, std::int32_t key) noexcept
{
    Event note = Event::Make(type, 0);
    note.port = -1;
    note.channel = -1;
    note.layer = -1;
    note.data1 = key;
    note.data2 = type == EventType::NoteOn ? kLoopVelocity : 0;
    note.note.vol = 1.0f;
    return note;
}

/** A base note outside the keyboard would reach the layer's per-key tables: such a loop plays no notes. */
bool IsKey(std::int32_t key) noexcept
{
    return key >= 0 && key < MidiState::kKeyCount;
}

/** Writes the value into the voice's state of the holder (made now when the voice's start left it for later);
    a holder the voice has not started is left alone (its shared state belongs to every voice). */
void WriteVoiceValue(VoiceContext& voice, ElementParamEnvelope& holder, Element& owner, bool relative,
                     bool immediate, float value)
{
    ElementParamEnvelopeState* state = holder.VoiceState(voice);
    if (state == nullptr)
        return;
    holder.SetValue(*state, relative, immediate, voice.FindElementState(owner), value);
}

void WriteVoiceValue(VoiceContext& voice, ElementParamEnvelope& holder, Element& owner, const Event& event)
{
    WriteVoiceValue(voice, holder, owner, event.parameter.relative, event.parameter.immediate,
                    event.parameter.floatValue);
}
} // namespace

// ---- Loops ------------------------------------------------------------------------------------------------

void Keygroup::StartLoops(RenderContext& context, bool autoPlayOnly)
{
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        KeygroupLoopOscillator* loop = slots[i].contract->GetLoopOscillator();
        if (loop == nullptr || (autoPlayOnly && !loop->GetAutoPlay()))
            continue;
        const std::int32_t key = loop->GetBaseNote();
        // A loop that plays already starts over.
        if (loop->IsPlaying() && IsKey(key))
            HandleLayerEvent(context, MakeLoopNote(EventType::NoteOff, key));
        loop->SetPlaying(true);
        if (IsKey(key))
            HandleLayerEvent(context, MakeLoopNote(EventType::NoteOn, key));
    }
}

void Keygroup::StopLoops(RenderContext& context, bool release)
{
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        KeygroupLoopOscillator* loop = slots[i].contract->GetLoopOscillator();
        if (loop == nullptr)
            continue;
        loop->SetPlaying(false);
        if (release && IsKey(loop->GetBaseNote()))
            HandleLayerEvent(context, MakeLoopNote(EventType::NoteOff, loop->GetBaseNote()));
    }
}

// ---- Per-voice parameters ---------------------------------------------------------------------------------

void Keygroup::ApplyNoteValues(VoiceContext& voice, const Event& event, const KeygroupState& state)
{
    // The note's own volume, pan and tune replace the values the voice would compute, through the holders, so
    // that modulation still acts on top of them.
    if (event.note.vol != 1.0f)
        if (ElementParamEnvelope* gain = GetParameterModulation(GetGainId()))
            WriteVoiceValue(voice, *gain, *this, false, true, event.note.vol);
    if (event.note.pan != 0.0f)
        if (ElementParamEnvelope* pan = GetParameterModulation(GetPanId()))
            WriteVoiceValue(voice, *pan, *this, false, true, event.note.pan);
    if (event.note.tune == 0.0f || slots.empty())
        return;
    const ParameterId pitchId = slots.front().contract->GetPitchId();
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        const std::int32_t index = state.GetOscillatorIndex();
        const bool plays = index >= 0 ? static_cast<std::int32_t>(i) == index : slots[i].contract->IsReady();
        if (plays)
            if (ElementParamEnvelope* pitch = slots[i].element->GetParameterModulation(pitchId))
                WriteVoiceValue(voice, *pitch, *slots[i].element, false, true, event.note.tune);
    }
}

void Keygroup::ApplyVoiceParameter(RenderContext&, VoiceContext& voice, const Event& event)
{
    // Only float values have a per-voice place to go.
    if (event.type != EventType::SetFloatParameter)
        return;
    const auto id = static_cast<ParameterId>(event.data1);
    const auto writeOwn = [&]
    {
        if (ElementParamEnvelope* holder = GetParameterModulation(id))
            WriteVoiceValue(voice, *holder, *this, event);
    };
    if (id == GetGainId() || id == GetPanId())
    {
        writeOwn();
        return;
    }
    if (!slots.empty() && id == slots.front().contract->GetPitchId())
    {
        for (const OscillatorSlot& slot : slots)
            if (voice.FindElementState(*slot.element) != nullptr)
                if (ElementParamEnvelope* pitch = slot.element->GetParameterModulation(id))
                    WriteVoiceValue(voice, *pitch, *slot.element, event);
        return;
    }
    if (FindParameterInfo(id) != nullptr)
    {
        writeOwn();
        return;
    }
    for (const OscillatorSlot& slot : slots)
        if (ElementParamEnvelope* holder = slot.element->GetParameterModulation(id))
            WriteVoiceValue(voice, *holder, *slot.element, event);
}
} // namespace vyr
