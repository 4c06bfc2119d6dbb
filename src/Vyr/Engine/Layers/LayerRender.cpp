// A layer's render: the block cut into slices at its queued events, the voice pass over each slice, the mute
// and solo wrapper, and the voice bus the keygroups write into.
#include "Vyr/Engine/Layers/Layer.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Layers/Portamento.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Utils/Bus.h"

#include <algorithm>

namespace vyr
{
namespace
{
using State = VoiceContext::State;

/** Controllers that change no voice are handled where the slice stands: they do not cut the block. */
bool SplitsBlock(const Event& event) noexcept
{
    if (event.type == EventType::ScriptModulation)
        return false;
    if (event.type != EventType::Controller)
        return true;
    return event.data1 == MidiState::kSustainPedal || event.data1 == MidiState::kAllSoundsOff ||
           event.data1 == MidiState::kAllNotesOff;
}

/** Clears the slice of the voice bus and marks the bus silent: a voice that writes nothing adds nothing, and
    a writer finds zeros under its slice. Only the slice: a block cut into many slices must not cost a whole
    block of clearing per voice and slice. */
void ClearSlice(Bus& bus, std::uint32_t offset, std::uint32_t frames) noexcept
{
    float* const* channels = bus.GetChannels();
    const auto capacity = static_cast<std::uint32_t>(bus.GetNumFrames());
    if (channels != nullptr && offset < capacity)
    {
        const std::uint32_t n = std::min(frames, capacity - offset);
        for (int c = 0; c < bus.GetNumChannels(); ++c)
            VecZero(n, channels[c] + offset);
    }
    bus.SetSilent(true);
}
} // namespace

void Layer::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state)
{
    if (GetOutputBus(0) == nullptr)
        return;
    // Events start, stop and steal voices while other threads kill a keygroup's voices under this lock: the
    // whole render holds it. Busy, the layer skips the block and its events wait in the queue.
    ScopedRecursiveTryLock guard(voiceLock);
    if (!guard.IsLocked())
    {
        // Stamped before the next block, the events play at its start.
        queue.Advance(static_cast<std::int64_t>(frames), false);
        eventsParked = true;
        return;
    }
    const std::size_t countBefore = voices.Size();
    SynthSoloElement::Render(context, frames, state);
    if (voices.Size() != countBefore)
        AnnounceVoiceCount();
}

void Layer::RenderBlock(RenderContext& context, BasicSynthElementState& state, std::uint32_t frames)
{
    context.ResetSubBlock();
    Bus* inner = GetInnerMixBus();
    if (inner == nullptr)
        return;
    MemoryPool& scratch = context.GetScratchPool();
    inner->Allocate(&scratch, static_cast<int>(frames));
    PrepareAuxBuses(context, frames);
    if (voiceBus != nullptr)
        voiceBus->Allocate(&scratch, static_cast<int>(frames));

    const auto end = static_cast<std::int64_t>(frames);
    std::int64_t position = 0;
    while (!queue.HasNoEventBefore(end))
    {
        const Event event = queue.PeekNext();
        if (SplitsBlock(event))
        {
            // Events stamped before the slice that stands (or before the block) are handled where it stands.
            const std::int64_t time = std::clamp<std::int64_t>(event.time, position, end);
            if (time != position)
            {
                RenderVoices(context, state, static_cast<std::uint32_t>(position),
                             static_cast<std::uint32_t>(time - position));
                position = time;
            }
        }
        ProcessQueuedEvent(context, event);
        queue.Next();
    }
    if (position < end)
        RenderVoices(context, state, static_cast<std::uint32_t>(position),
                     static_cast<std::uint32_t>(end - position));
    context.ResetSubBlock();
    queue.Advance(end, true);

    RenderAuxEffects(context, frames, true);
    if (!GetBypassInsertFX())
        RenderInserts(context, frames);
    RenderAuxEffects(context, frames, false);
    if (!IsSilenced())
        RenderBusRouters(context, state, frames);
}

void Layer::StartPendingVoice(RenderContext& context, Node& node)
{
    VoiceContext& voice = *node.voice;
    if (playMode == kMonoPortamentoSlide || playMode == kPolyPortamento)
    {
        // Starting the voice overwrites its current event, which holds the key to glide from.
        const Event glide = voice.GetCurrentEvent();
        StartVoice(context, node);
        if (playMode == kMonoPortamentoSlide)
            portamento->StartSlide(context, glide);
        else
            portamento->StartGlideFrom(context, glide);
    }
    else
    {
        StartVoice(context, node);
        // A release trigger starts on its note-off, and so is released as it starts.
        if (voice.GetStartEvent().type == EventType::NoteOff)
            ReleaseVoice(context, node, voice.GetStartEvent());
        JoinExclusiveGroups(context, *node.source, voice);
        if (owningProgram != nullptr)
            if (Part* part = owningProgram->GetPart())
                JoinExclusiveGroups(context, *part, voice);
    }
    if (IsPedalDown())
        voice.SetSustainMark(1);
}

void Layer::ApplyPendingEvents(RenderContext& context, Node& node)
{
    VoiceContext& voice = *node.voice;
    const std::size_t count = voice.GetNumPendingEvents();
    const Event* events = voice.GetPendingEvents();
    for (std::size_t i = 0; i < count; ++i)
        if (events[i].type == EventType::VoiceFade || events[i].type == EventType::SetFloatParameter)
            node.source->ApplyVoiceEvent(context, voice, events[i]);
    voice.ClearPendingEvents();
}

void Layer::RenderVoices(RenderContext& context, BasicSynthElementState&, std::uint32_t offset,
                         std::uint32_t frames)
{
    countedVoices = 0;
    ScopedRecursiveTryLock guard(voiceLock);
    if (!guard.IsLocked())
    {
        context.AdvanceSubBlock(frames);
        return;
    }
    Bus* inner = GetInnerMixBus();
    MemoryPool& scratch = context.GetScratchPool();
    // The voices add into one slice of the voice bus, which goes to the inner mix once: a pass per voice
    // fewer, and the same sums, as the slice of the inner mix is silent until the voices reach it.
    if (voiceBus != nullptr)
        ClearSlice(*voiceBus, offset, frames);
    for (VoiceSource* source : keygroups)
        source->BeginVoicePass();
    auto& order = voices.InOrder();
    for (auto it = order.begin(); it != order.end();)
    {
        Node& node = *it++;
        VoiceContext& voice = *node.voice;
        context.SetCurrentVoice(&voice);
        if (voice.GetState() == State::Pending)
            StartPendingVoice(context, node);

        const MemoryPool::Position scratchPosition = scratch.GetPosition();
        ApplyPendingEvents(context, node);
        context.GetArena().Rewind();
        node.source->RenderVoice(context, voice, frames);
        if (!voice.IsStolen() && voice.GetState() != State::Stopping)
            ++countedVoices;
        scratch.SetPosition(scratchPosition);

        if (voice.GetState() == State::Stopping)
            FreeStoppedNode(node);
    }
    for (VoiceSource* source : keygroups)
        source->EndVoicePass();
    if (voiceBus != nullptr && inner != nullptr)
        voiceBus->Mix(*inner, static_cast<int>(frames), static_cast<int>(offset), static_cast<int>(offset));
    context.SetCurrentVoice(nullptr);
    context.AdvanceSubBlock(frames);
}

void Layer::SetOutputBus(unsigned index, Bus* bus)
{
    ScopedRecursiveLock guard(voiceLock);
    SynthSoloElement::SetOutputBus(index, bus);
    if (index != 0)
        return;
    std::unique_ptr<Bus> previous = std::move(voiceBus);
    if (bus != nullptr)
    {
        // Takes its memory from the render's scratch pool at every block, like the inner mix bus; each voice
        // pass clears the slice it renders (ClearSlice), never the whole bus.
        voiceBus = std::make_unique<Bus>(bus->GetLayout(), static_cast<int>(GetMaxBlockSize()));
        voiceBus->SetFlag(Bus::kClearOnFirstWrite, false);
        voiceBus->SetName(String());
    }
    RouteChildOutputs(voiceBus.get());
}

void Layer::PrepareSecondState()
{
    SynthSoloElement::PrepareSecondState();
    if (voiceBus != nullptr)
        voiceBus->SetNumFrames(GetMaxBlockSize());
    UpdateVoiceReserve(true);
}

float Layer::GetTotalTuning() const
{
    const float own = SynthSoloElement::GetTotalTuning();
    return owningProgram != nullptr ? own + owningProgram->GetTotalTuning() : own;
}
} // namespace vyr
