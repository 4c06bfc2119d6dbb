// A layer's render: each voice up to the queued events that concern it, the voice passes, the mute and solo
// wrapper, and the voice bus the keygroups write into.
#include "Vyr/Engine/Layers/Layer.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Layers/Portamento.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Layers/VoiceLineOrder.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Engine/Layers/VoiceSteadyBlock.h"
#include "Vyr/Engine/ModulationRouting/ModulationHold.h"
#include "Vyr/Utils/Bus.h"

#include <algorithm>

namespace vyr
{
namespace
{
using State = VoiceContext::State;

/** The bytes of data a voice reads a frame, as the layer reckons the lines of a block: a stereo 16-bit frame
    at about the sample's own rate. A voice that reads more finds the rest asked for by the processor's own
    stream detection, which the first lines start. */
constexpr std::uint32_t kDataBytesPerFrame = 4;
/** Longer blocks are left to the stream detection: asks beyond the fill buffers queue behind the others. */
constexpr std::uint32_t kMaxDataLines = 12;
/** The lines every voice's next data is asked for by: a block of 32 frames reads two or three. */
constexpr std::uint32_t kDataLinesAlways = 3;
/** Passes up to this many frames from the block's start ask for each voice's next data a pass ahead too. */
constexpr std::uint32_t kDataPassAheadFrames = 64;

/** Asks for the data lines that the voice of `node` reads in its next block, from the address its last
    block left (VoiceSource::GetVoiceNextRead; LayerVoiceSet::kNoNextRead's null without one): they move every
    block, so its source cannot name them. Sample data of many zones is out of cache, and the block's reads,
    one line after another, would each wait. The first kDataLinesAlways are asked for whatever the count (a
    slice shorter than their frames asks for lines its next slice reads), the rest, up to `lines`, written
    out, entered at the count: a loop's count and test cost a voice-block more than they. */
[[gnu::always_inline]] inline void PrefetchNextData(const LayerVoiceSet::Node& node,
                                                    std::uint32_t lines) noexcept
{
    static_assert(kMaxDataLines == 12 && kDataLinesAlways == 3, "the asks below are written out for 4 to 12");
    // After a block by the record, its progress holds where the next block reads (the state's copy is
    // behind while it is taken up).
    const auto* data = static_cast<const char*>(node.steadyLast ? node.steady->progress.nextRead : *node.nextRead);
    if (data == nullptr)
        return;
    __builtin_prefetch(data);
    __builtin_prefetch(data + 64);
    __builtin_prefetch(data + 2 * 64);
    if (lines <= kDataLinesAlways)
        return;
    // From the fourth line on: entered at the count past the first three, the asks run up to the end.
    const char* const end = data + lines * 64;
    // clang-format off
    switch (lines - kDataLinesAlways)
    {
    case 9: __builtin_prefetch(end - 9 * 64); [[fallthrough]];
    case 8: __builtin_prefetch(end - 8 * 64); [[fallthrough]];
    case 7: __builtin_prefetch(end - 7 * 64); [[fallthrough]];
    case 6: __builtin_prefetch(end - 6 * 64); [[fallthrough]];
    case 5: __builtin_prefetch(end - 5 * 64); [[fallthrough]];
    case 4: __builtin_prefetch(end - 4 * 64); [[fallthrough]];
    case 3: __builtin_prefetch(end - 3 * 64); [[fallthrough]];
    case 2: __builtin_prefetch(end - 2 * 64); [[fallthrough]];
    case 1: __builtin_prefetch(end - 64); break;
    // The pass reckons 1 to kMaxDataLines: no test of the range.
    default: __builtin_unreachable();
    }
    // clang-format on
}

/** Asks for the last `count` of the lines a source named, which end at `end`, in their order. Written out
    and entered at the count, as the data's asks are: the loop over them cost about 80 instructions a
    voice-block. */
[[gnu::always_inline]] inline void PrefetchNamedLines(const void* const* const end, std::size_t count) noexcept
{
    static_assert(VoiceSource::kVoiceLines == 20, "the asks below are written out for every count up to 20");
    // clang-format off
    switch (count)
    {
    case 20: __builtin_prefetch(end[-20]); [[fallthrough]];
    case 19: __builtin_prefetch(end[-19]); [[fallthrough]];
    case 18: __builtin_prefetch(end[-18]); [[fallthrough]];
    case 17: __builtin_prefetch(end[-17]); [[fallthrough]];
    case 16: __builtin_prefetch(end[-16]); [[fallthrough]];
    case 15: __builtin_prefetch(end[-15]); [[fallthrough]];
    case 14: __builtin_prefetch(end[-14]); [[fallthrough]];
    case 13: __builtin_prefetch(end[-13]); [[fallthrough]];
    case 12: __builtin_prefetch(end[-12]); [[fallthrough]];
    case 11: __builtin_prefetch(end[-11]); [[fallthrough]];
    case 10: __builtin_prefetch(end[-10]); [[fallthrough]];
    case 9: __builtin_prefetch(end[-9]); [[fallthrough]];
    case 8: __builtin_prefetch(end[-8]); [[fallthrough]];
    case 7: __builtin_prefetch(end[-7]); [[fallthrough]];
    case 6: __builtin_prefetch(end[-6]); [[fallthrough]];
    case 5: __builtin_prefetch(end[-5]); [[fallthrough]];
    case 4: __builtin_prefetch(end[-4]); [[fallthrough]];
    case 3: __builtin_prefetch(end[-3]); [[fallthrough]];
    case 2: __builtin_prefetch(end[-2]); [[fallthrough]];
    case 1: __builtin_prefetch(end[-1]); break;
    case 0: break;
    // A node names at most kVoiceLines: no test of the range.
    default: __builtin_unreachable();
    }
    // clang-format on
}

/** Asks for every line of a node's steady list, written out: a loop's count and test cost about what the
    asks do. */
[[gnu::always_inline]] inline void PrefetchSteadyLines(const LayerVoiceSet::Node::SteadyLines& lines) noexcept
{
    static_assert(LayerVoiceSet::Node::kSteadyLines == 8, "the asks below are written out for eight lines");
    __builtin_prefetch(lines[0]);
    __builtin_prefetch(lines[1]);
    __builtin_prefetch(lines[2]);
    __builtin_prefetch(lines[3]);
    __builtin_prefetch(lines[4]);
    __builtin_prefetch(lines[5]);
    __builtin_prefetch(lines[6]);
    __builtin_prefetch(lines[7]);
}

/** Controllers that change no voice are handled at the frame the last event stood at: they bring no voice
    up to their own. */
bool SplitsBlock(const Event& event) noexcept
{
    if (event.type == EventType::ScriptModulation)
        return false;
    if (event.type != EventType::Controller)
        return true;
    return event.data1 == MidiState::kSustainPedal || event.data1 == MidiState::kAllSoundsOff ||
           event.data1 == MidiState::kAllNotesOff;
}

/** Clears the bus's first frames and marks it silent: a voice that writes nothing adds nothing, and a writer
    finds zeros under its frames. */
void ClearBus(Bus& bus, std::uint32_t frames) noexcept
{
    float* const* channels = bus.GetChannels();
    const auto capacity = static_cast<std::uint32_t>(bus.GetNumFrames());
    if (channels != nullptr)
    {
        const std::uint32_t n = std::min(frames, capacity);
        for (int c = 0; c < bus.GetNumChannels(); ++c)
            VecZero(n, channels[c]);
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
    EnterVoiceRender();
    const std::size_t countBefore = voices.Size();
    SynthSoloElement::Render(context, frames, state);
    if (voices.Size() != countBefore)
        AnnounceVoiceCount();
    LeaveVoiceRender();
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
    // The voices add into the voice bus wherever each stands, and it goes to the inner mix once: the same
    // sums, as the inner mix is silent until the voices reach it.
    if (voiceBus != nullptr)
    {
        voiceBus->Allocate(&scratch, static_cast<int>(frames));
        ClearBus(*voiceBus, frames);
    }

    const auto end = static_cast<std::int64_t>(frames);
    std::int64_t position = 0;
    while (!queue.HasNoEventBefore(end))
    {
        const Event event = queue.PeekNext();
        eventStartsAlone = false;
        if (SplitsBlock(event))
        {
            // Events stamped before the frame the last one stood at (or before the block) are handled there.
            const std::int64_t time = std::clamp<std::int64_t>(event.time, position, end);
            const bool moved = time != position;
            const bool ownVoices = ConcernsOnlyItsVoices(event);
            const bool keyVoices = !ownVoices && ConcernsOnlyItsKey(event);
            eventStartsAlone = (ownVoices || keyVoices) && (!moved || PendingVoicesStartAlone());
            position = time;
            const auto frame = static_cast<std::uint32_t>(time);
            if (!eventStartsAlone)
            {
                RenderVoicesTo(context, frame);
            }
            else
            {
                if (moved)
                    StartPendingVoices(context);
                if (keyVoices)
                    RenderKeyVoicesTo(context, event.data1, frame);
            }
        }
        eventFrame = static_cast<std::uint32_t>(position);
        context.SetSubBlockOffset(static_cast<std::uint64_t>(position));
        ProcessQueuedEvent(context, event);
        queue.Next();
    }
    eventStartsAlone = false;
    eventFrame = 0;
    RenderVoicesTo(context, frames, true);
    if (voiceBus != nullptr)
        voiceBus->Mix(*inner, static_cast<int>(frames), 0, 0);
    context.ResetSubBlock();
    queue.Advance(end, true);

    RenderAuxEffects(context, frames, true);
    if (!GetBypassInsertFX())
        RenderInserts(context, frames);
    RenderAuxEffects(context, frames, false);
    if (!IsSilenced())
        RenderBusRouters(context, state, frames);
}

bool Layer::ConcernsOnlyItsVoices(const Event& event)
{
    // Held notes handed back and silent note-ons (note-offs in disguise) take the general way.
    if (event.type != EventType::NoteOn || event.data2 <= 0 || event.reserved != 0)
        return false;
    if (!IsActivated())
        return true;
    // Voices that read a shared source's values must stand together: the values are rendered once, on the
    // grid of the first voice to ask.
    if (playMode != kPoly || voicesReadSharedState || event.data1 < 0 || event.data1 >= MidiState::kKeyCount)
        return false;
    if (PartIsInExclusiveGroup())
        return false;
    std::int64_t started = 0;
    for (const KeyMapEntry& entry : keyMap[static_cast<std::size_t>(event.data1)])
    {
        // Release triggers hear nothing of a note-on.
        if (entry.keygroup->GetTriggerMode() != VoiceSource::kTriggerOn)
            continue;
        if (!entry.keygroup->StartsVoicesAlone(event))
            return false;
        started += std::max<std::int32_t>(voicesPerNote, 0);
    }
    return HasRoomToStart(event.data1, started);
}

bool Layer::PartIsInExclusiveGroup() const
{
    const Part* part = owningProgram != nullptr ? owningProgram->GetPart() : nullptr;
    return part != nullptr && part->GetExclusiveGroup() >= 1;
}

bool Layer::HasRoomToStart(std::int32_t key, std::int64_t started)
{
    // Room for every voice under both limits, counting every voice there is: nothing can be stolen, even
    // by voices that have ended in frames not rendered yet.
    if (static_cast<std::int64_t>(voices.Size()) + started > voiceLimit)
        return false;
    if (noteVoiceLimit > 0)
    {
        auto [first, last] = voices.WithKey(key);
        if (static_cast<std::int64_t>(std::distance(first, last)) + started > noteVoiceLimit)
            return false;
    }
    return true;
}

bool Layer::ConcernsOnlyItsKey(const Event& event)
{
    // The pedal's own note-offs, held notes handed back and silent note-ons take the general way.
    if (event.type != EventType::NoteOff || event.reserved != 0 || event.note.noteKind != 0)
        return false;
    if (playMode != kPoly || voicesReadSharedState || event.data1 < 0 || event.data1 >= MidiState::kKeyCount)
        return false;
    // The pedal holds the key's voices: the note-off only marks them for its release.
    if (IsPedalDown())
        return true;
    if (PartIsInExclusiveGroup())
        return false;
    // Keygroups that trigger on note-ons release the key's voices; release triggers start voices of the key,
    // which must fit as a note-on's do.
    std::int64_t started = 0;
    for (const KeyMapEntry& entry : keyMap[static_cast<std::size_t>(event.data1)])
    {
        if (entry.keygroup->GetTriggerMode() == VoiceSource::kTriggerOn)
        {
            if (!entry.keygroup->ReleasesVoicesAlone())
                return false;
            continue;
        }
        if (!entry.keygroup->StartsVoicesAlone(event))
            return false;
        started += std::max<std::int32_t>(voicesPerNote, 0);
    }
    return started == 0 || HasRoomToStart(event.data1, started);
}

bool Layer::PendingVoicesStartAlone() const noexcept
{
    return std::all_of(voices.InOrder().begin(), voices.InOrder().end(),
                       [](const Node& node)
                       { return node.startsAlone || node.voice->GetState() != State::Pending; });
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

void Layer::StartPendingVoices(RenderContext& context)
{
    OpenVoicePass();
    const std::uint64_t pass = GetOpenVoicePass();
    for (Node& node : voices.InOrder())
    {
        if (node.voice->GetState() != State::Pending)
            continue;
        context.SetSubBlockOffset(node.renderedTo);
        context.SetCurrentVoice(node.voice.get());
        node.source->JoinVoicePass(pass);
        StartPendingVoice(context, node);
    }
    CloseVoicePass();
    context.SetCurrentVoice(nullptr);
}

void Layer::EndSourcePasses() noexcept
{
    while (passEnds != nullptr)
    {
        VoiceSource& source = *passEnds;
        passEnds = source.nextPassEnd;
        source.nextPassEnd = nullptr;
        source.passEndDue = false;
        source.EndVoicePass();
    }
}

[[gnu::always_inline]] inline void Layer::PrefetchAhead(Node* const* nodes, std::size_t at) noexcept
{
    // The voices' sources and states are out of cache by their turn when many voices play, and a voice reads
    // them one after another: while this voice renders, what a voice further on reads first is asked for
    // (its source and the lines its source named), and the node further on still, whose lines those asks
    // read: the asks have whole voices' renders to arrive in. Past the last node the packed order's tail
    // names the quiet node, which names nothing.
    static_assert(kNodeAhead <= LayerVoiceSet::kPackedTail && kDataAhead <= LayerVoiceSet::kPackedTail,
                  "the looks ahead stay within the packed tail");
    const Node& ahead = *nodes[at + kVoiceAhead];
    const Node& far = *nodes[at + kNodeAhead];
    __builtin_prefetch(&far);
    __builtin_prefetch(far.ownSteadyLines.data());
    __builtin_prefetch(far.sharedSteadyLines.data());
    // After a block by the record, the lines the record's blocks read, from the node's two lists of them: the
    // voice's own always, all eight (no count, so no jump to miss), and those its source's voices share, when
    // there are any, only after a voice of another source, as the render of one of the same source has just
    // read them. The record's blocks read nothing of the source itself. Otherwise the source's first line
    // and every line the source named.
    if (ahead.steadyLast && ahead.steadyNamed)
    {
        PrefetchSteadyLines(ahead.ownSteadyLines);
        if (ahead.steadyShared && nodes[at + kVoiceAhead - 1]->source != ahead.source)
            PrefetchSteadyLines(ahead.sharedSteadyLines);
        return;
    }
    __builtin_prefetch(ahead.source);
    PrefetchNamedLines(ahead.lines.data() + ahead.lineCount, ahead.lineCount);
}

const LayerVoiceSet::Node* Layer::FindLineNeighbour(const Node& node) noexcept
{
    // Another voice of the source with its lines named, among the few taken before this one: a voice is
    // named after its first block, and the voices before it in the order are the older ones.
    auto it = voices.InOrder().iterator_to(node);
    for (std::size_t looked = 0; looked < kLineNeighbours && it != voices.InOrder().begin(); ++looked)
    {
        const Node& other = *--it;
        if (other.source == node.source && other.linesNamed)
            return &other;
    }
    return nullptr;
}

void Layer::NameSteadyLines(Node& node, std::size_t general, const Node* neighbour) noexcept
{
    // The record's lines are the named ones from `general` on. A line the neighbour names too is the
    // source's; without a neighbour all count as the voice's own, those past the first list's room going to
    // the second. Where both are full the rest go unasked (hints only).
    node.ClearSteadyLines();
    std::size_t own = 0;
    std::size_t shared = 0;
    const auto lineOf = [](const void* address) { return reinterpret_cast<std::uintptr_t>(address) >> 6; };
    for (std::size_t i = general; i < node.lineCount; ++i)
    {
        const void* line = node.lines[i];
        bool named = false;
        for (std::size_t j = 0; neighbour != nullptr && j < neighbour->lineCount && !named; ++j)
            named = lineOf(neighbour->lines[j]) == lineOf(line);
        if (!named && own < Node::kSteadyLines)
            node.ownSteadyLines[own++] = line;
        else if (shared < Node::kSteadyLines)
            node.sharedSteadyLines[shared++] = line;
    }
    node.steadyNamed = general < node.lineCount;
    node.steadyShared = shared != 0;
}

void Layer::OrderNodeLines(Node& node, const Node* neighbour) noexcept
{
    if (neighbour != nullptr)
        OrderSharedLinesFirst(node.lines, node.lineCount, neighbour->lines, neighbour->lineCount);
}

void Layer::NameNodeLines(Node& node) noexcept
{
    const std::size_t general = node.source->NameVoiceLines(*node.voice, node.lines);
    node.lineCount = static_cast<std::uint8_t>(std::find(node.lines.begin(), node.lines.end(), nullptr) -
                                               node.lines.begin());
    const Node* neighbour = FindLineNeighbour(node);
    // The record's lines, from the named order (the source names them last), before the ordering moves the
    // shared ones first.
    NameSteadyLines(node, general, neighbour);
    OrderNodeLines(node, neighbour);
}

// Inlined into both voice loops: one call fewer per voice and block.
[[gnu::always_inline]] inline void Layer::RenderVoiceTo(RenderContext& context, Node& node, std::uint32_t to,
                                                        std::uint32_t leftAt, std::uint64_t pass,
                                                        MemoryPool::Position& scratchPosition)
{
    VoiceContext& voice = *node.voice;
    // The source's way reads the oscillator's progress from its state (VoiceSteadyBlock).
    if (node.steady != nullptr)
        HandBackSteady(*node.steady);
    const std::uint32_t from = node.renderedTo;
    context.SetSubBlockOffset(from);
    context.SetCurrentVoice(&voice);
    node.source->JoinVoicePass(pass);
    MemoryPool& scratch = context.GetScratchPool();
    if (voice.GetState() == State::Pending)
    {
        StartPendingVoice(context, node);
        // What a start takes stays for the block; only what the voice's render takes goes after it.
        scratchPosition = scratch.GetPosition();
    }

    if (voice.GetNumPendingEvents() != 0)
        ApplyPendingEvents(context, node);
    context.GetArena().Rewind();
    const std::uint64_t readsBefore = context.GetSharedVoiceReads();
    node.source->RenderVoice(context, voice, to - from);
    // A render that read no shared state changes nothing once the source has seen one render, which its
    // voice's first render was (a source's voices keep their source).
    if (context.GetSharedVoiceReads() != readsBefore)
    {
        node.source->NoteVoiceRender(true);
        voicesReadSharedState = true;
    }
    else if (!node.linesNamed && !node.source->HasRenderedVoice())
    {
        node.source->NoteVoiceRender(false);
    }
    if (!node.linesNamed)
    {
        NameNodeLines(node);
        node.linesNamed = true;
        const void* const* nextRead = node.source->GetVoiceNextRead(voice);
        node.nextRead = nextRead != nullptr ? nextRead : &LayerVoiceSet::kNoNextRead;
        node.steady = node.source->GetSteadyBlock(voice);
    }
    node.renderedTo = leftAt;
    scratch.ReturnTo(scratchPosition);
}

[[gnu::always_inline]] inline VoiceSteadyBlockRender
Layer::RenderSteadyVoiceTo(RenderContext& context, Node& node, std::uint32_t to, std::uint32_t leftAt,
                           std::uint64_t pass, std::uint32_t planKey, const MemoryPool::Position& scratchPosition)
{
    // RenderVoiceTo's steps that a steady voice's block needs: none of the start of a pending voice or of
    // the events held back for one (a voice's start and each event queued for it move its hold count, which
    // the record's stamp is made of), its lines named (the record is asked for with them). The source's
    // join of the pass is left to the record, which joins only to finish the block the source's way: what
    // the join plans stands while the key does, and what it holds for the pass (an oscillator's read) the
    // kernel takes for itself without it.
    VoiceSteadyBlock* steady = node.steady;
    if (steady == nullptr)
        return VoiceSteadyBlockRender::kRefused;
    VoiceContext& voice = *node.voice;
    const std::uint32_t from = node.renderedTo;
    const std::uint32_t holdStamp = VoiceHoldStampAt(voice, from);
    if (steady->standsAt == 0 || steady->standsAt != holdStamp + planKey)
        return VoiceSteadyBlockRender::kRefused;
    context.SetSubBlockOffset(from);
    context.SetCurrentVoice(&voice);
    // The arena is rewound by the record's block where it takes from it (RenderVoiceSteadyBlock).
    const std::uint64_t readsBefore = context.GetSharedVoiceReads();
    const VoiceSteadyBlockRender how =
        RenderVoiceSteadyBlock(*steady, context, *node.source, voice, to - from, from, holdStamp, pass);
    if (how == VoiceSteadyBlockRender::kRefused)
        return how;
    node.renderedTo = leftAt;
    // The kernel's block takes nothing from the scratch pool and reads no shared state; the source's way
    // may.
    if (how == VoiceSteadyBlockRender::kMixed)
        return how;
    if (context.GetSharedVoiceReads() != readsBefore)
    {
        node.source->NoteVoiceRender(true);
        voicesReadSharedState = true;
    }
    context.GetScratchPool().ReturnTo(scratchPosition);
    return how;
}

void Layer::RenderVoicesTo(RenderContext& context, std::uint32_t to, bool endsBlock)
{
    auto& order = voices.InOrder();
    // The voices stand in the order they were taken, which is the order of the frames they reached. Those
    // out of step read no shared source (ConcernsOnlyItsVoices): each renders its own values from its frame.
    // The block's last pass leaves each voice at the next block's start as it passes it, instead of a walk
    // over the voices of its own after it.
    const bool anyBehind =
        std::any_of(order.begin(), order.end(), [to](const Node& node) { return node.renderedTo < to; });
    if (!anyBehind && !order.empty())
    {
        if (endsBlock)
            for (Node& node : order)
                node.renderedTo = 0;
        return;
    }
    countedVoices = 0;
    ScopedRecursiveTryLock guard(voiceLock);
    if (!guard.IsLocked())
    {
        for (Node& node : order)
            node.renderedTo = endsBlock ? 0 : std::max(node.renderedTo, to);
        return;
    }
    OpenVoicePass();
    const std::uint64_t pass = GetOpenVoicePass();
    // Where the scratch pool stands between voices: each voice's render gives back what it took, and only a
    // start moves it (nothing else between two voices has the context), so it is read once, not per voice.
    MemoryPool::Position scratchPosition = context.GetScratchPool().GetPosition();
    // Reckoned from the block's start: a voice that stands further on reads fewer, and the asks are hints.
    const std::uint32_t dataLines = std::min(kMaxDataLines, 1 + (to * kDataBytesPerFrame + 63) / 64);
    const bool dataPassAhead = to <= kDataPassAheadFrames;
    // Where a voice that reached `to` is left: the next block's start after the block's last pass.
    const std::uint32_t leftAt = endsBlock ? 0 : to;
    // What every steady voice's record stands on besides its voice's hold stamp, read once for the pass.
    const std::uint32_t planKey = VoiceSource::PlanKey();
    // A source whose voices lead the order opens its pass before them, so that what the pass holds for its
    // voices (a sample player's hold on its data) is taken once for them rather than by each record's block,
    // which joins no pass: in an instrument of one zone, every voice. A test per pass, not one per voice; a
    // source of one voice here, as most of an instrument of many zones, joins only the source's way.
    if (voices.Size() > 1)
    {
        Node* const* const nodes = voices.Packed();
        if (nodes[0]->source == nodes[1]->source)
            nodes[0]->source->JoinVoicePass(pass);
    }
    // By index into the packed order: a voice freed on its turn moves the next one down to its index. The
    // pass starts or frees no other voice, nor inserts one (events come between passes).
    for (std::size_t at = 0; at < voices.Size();)
    {
        Node* const* const nodes = voices.Packed();
        Node& node = *nodes[at];
        PrefetchAhead(nodes, at);
        VoiceContext& voice = *node.voice;
        if (node.renderedTo >= to)
        {
            // Waiting at this frame, or there already: counted as the pass counts the voices it renders.
            if (!voice.IsStolen() && voice.GetState() != State::Stopping)
                ++countedVoices;
            if (endsBlock)
                node.renderedTo = 0;
            ++at;
            continue;
        }
        const VoiceSteadyBlockRender how =
            RenderSteadyVoiceTo(context, node, to, leftAt, pass, planKey, scratchPosition);
        if (how == VoiceSteadyBlockRender::kRefused)
            RenderVoiceTo(context, node, to, leftAt, pass, scratchPosition);
        // A voice further on, whose line with the address was asked for as this voice began: its data has
        // the renders of the voices before it to arrive in.
        PrefetchNextData(*nodes[at + kDataAhead], dataLines);
        node.steadyLast = how == VoiceSteadyBlockRender::kMixed;
        // And, in a short pass, its own next block's, a whole pass ahead: many zones' data comes from
        // memory, whose latency the voices between alone do not cover. A longer pass's voices read on
        // long enough for the processor's stream detection, and the asks would cost more than they save.
        if (dataPassAhead)
            PrefetchNextData(node, dataLines);
        // The kernel's block neither stops the voice nor steals it (a steal moves the hold count).
        if (how == VoiceSteadyBlockRender::kMixed)
        {
            if (!node.steadyRenamed) [[unlikely]]
            {
                NameNodeLines(node);
                node.steadyRenamed = true;
            }
            ++countedVoices;
            ++at;
            continue;
        }
        const State state = voice.GetState();
        if (state == State::Stopping)
        {
            FreeStoppedNode(node);
            continue;
        }
        if (!voice.IsStolen())
            ++countedVoices;
        ++at;
    }
    CloseVoicePass();
    context.SetCurrentVoice(nullptr);
    context.SetSubBlockOffset(to);
}

void Layer::RenderKeyVoicesTo(RenderContext& context, std::int32_t key, std::uint32_t to)
{
    auto [first, last] = voices.WithKey(key);
    if (std::none_of(first, last, [to](const Node& node) { return node.renderedTo < to; }))
        return;
    ScopedRecursiveTryLock guard(voiceLock);
    if (!guard.IsLocked())
    {
        for (; first != last; ++first)
            first->renderedTo = std::max(first->renderedTo, to);
        return;
    }
    OpenVoicePass();
    const std::uint64_t pass = GetOpenVoicePass();
    MemoryPool::Position scratchPosition = context.GetScratchPool().GetPosition();
    for (auto it = first; it != last;)
    {
        Node& node = *it++;
        if (node.renderedTo >= to)
            continue;
        VoiceContext& voice = *node.voice;
        const bool counted = !voice.IsStolen() && voice.GetState() != State::Stopping;
        RenderVoiceTo(context, node, to, to, pass, scratchPosition);
        if (voice.GetState() == State::Stopping)
        {
            // The count a whole pass would make: an ended voice no longer counts.
            if (counted)
                --countedVoices;
            FreeStoppedNode(node);
        }
    }
    CloseVoicePass();
    context.SetCurrentVoice(nullptr);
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
        // Takes its memory from the render's scratch pool at every block, like the inner mix bus, and is
        // cleared once per block (ClearBus).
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
