/*
 * Drives the processing children block by block: ReceiveEvents settles tempo and meter, turns
 * changes in the transport state into events and hands them on ahead of the caller's events, and
 * RenderBlock runs the children's processing. Both only try the engine's lock and give up at once
 * when another thread holds it. The tempo in force is kept beside the engine's own, so that
 * leaving host sync can bring the latter back. Errors cross from the reporting thread to
 * UpdateErrors through a queue that owns them meanwhile.
 */
#include "Vyr/Engine/Engine.h"

#include "Vyr/Engine/ErrorListener.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/RenderContext.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
// Zero until RegisterParameters has run; the constructor binds whatever is stored here, so
// registration comes first.
std::atomic<ParameterId> playingId{0};
std::atomic<ParameterId> tempoId{0};
std::atomic<ParameterId> autoPlayId{0};

/** Stop, record off, locate, start, record on: at most four at once, room for all five kinds. */
constexpr std::size_t kMaxTransportEvents = 5;
constexpr float kMinTempo = 1.0f;
constexpr float kMaxTempo = 999.0f;
} // namespace

void Engine::RegisterParameters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ProcessingElement::RegisterParameters();
        auto& registry = ParameterRegistry::Instance();

        // The transport's state is the host's or the engine's: never saved with a document.
        ParameterDescription<bool> playingDescription("Playing", false, false, true);
        playingDescription.SetFlag(ParameterFlag::serialize, false);
        playingDescription.SetFlag(ParameterFlag::modulatable, false);
        playingId.store(registry.Register(playingDescription));

        ParameterDescription<float> tempoDescription("Tempo", ParameterRange{kMinTempo, kMaxTempo},
                                                     ParameterUnit::Generic, nullptr,
                                                     static_cast<float>(kDefaultTempo), false, true);
        tempoDescription.SetFlag(ParameterFlag::modulatable, false);
        tempoId.store(registry.Register(tempoDescription));

        ParameterDescription<bool> autoPlayDescription("AutoPlay", false, false, true);
        autoPlayDescription.SetFlag(ParameterFlag::modulatable, false);
        autoPlayId.store(registry.Register(autoPlayDescription));
    });
}

ParameterId Engine::GetPlayingId() noexcept
{
    return playingId.load();
}

ParameterId Engine::GetTempoId() noexcept
{
    return tempoId.load();
}

ParameterId Engine::GetAutoPlayId() noexcept
{
    return autoPlayId.load();
}

Engine::Engine(const String& elementName) : ProcessingElement("Engine", elementName)
{
    ReservePendingEvents(kPendingEventCapacity);

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<bool>>(GetPlayingId(), this, &Engine::GetPlayingValue,
                                                          &Engine::SetPlaying));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(GetTempoId(), this, &Engine::GetTempoValue, &Engine::SetTempo));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(GetAutoPlayId(), this, &Engine::GetAutoPlayValue,
                                                          &Engine::SetAutoPlay));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(GetSyncToHostId(), this, &Engine::GetHostSyncValue,
                                                          &Engine::SetHostSync));
    infos.push_back(std::make_unique<ParameterInfo<float>>(Element::GetMemorySizeId(), this,
                                                           &Element::GetSubtreeMemorySize, nullptr));
    AddParameterInfos(std::move(infos));
}

Engine::~Engine()
{
    // AddError gives up ownership when it queues an error, so those never delivered are deleted
    // here.
    errors.consume_all([](Error* error) { delete error; });
}

// ---- Audio thread ---------------------------------------------------------------------------------------------

void Engine::ReceiveEvents(RenderContext& context, const Event* events, std::size_t count, std::uint32_t frames)
{
    ScopedRecursiveTryLock guard(lock);
    if (!guard.IsLocked())
    {
        // Taken in first, in this order, by the next intake that gets the lock; lost only when the ring is full.
        for (std::size_t i = 0; i < count; ++i)
            ParkEvent(events[i]);
        return;
    }
    // Done before the events are made or handed on, so that children receiving them find the
    // block's final tempo and meter in the context.
    FollowHostTempo(context);

    Event* all = context.GetSourcePool().AllocateArray<Event>(count + kMaxTransportEvents);
    if (all == nullptr)
    {
        // Without pool memory the caller's events still go through. The last transport state is
        // left as it was, so a start or stop missed here is found by a later intake if it still
        // holds.
        ProcessingElement::ReceiveEvents(context, events, count, frames);
        return;
    }
    const std::size_t transportCount = MakeTransportEvents(context, all);
    if (count > 0)
        std::memcpy(static_cast<void*>(all + transportCount), events, count * sizeof(Event));
    ProcessingElement::ReceiveEvents(context, all, transportCount + count, frames);
}

// Compares the block with the state remembered from the last call, so a start or stop is announced
// once. Going from state 1 to 0 while recording ends gives RecordOff, then TransportStop; going
// from 0 to 1 while recording begins gives TransportStart, then RecordOn. Recording thus lies
// within the running transport. The caller provides kMaxTransportEvents free places in out.
std::size_t Engine::MakeTransportEvents(const RenderContext& context, Event* out)
{
    std::size_t made = 0;
    const std::int32_t state = context.transportState;
    const bool started = state == 1 && lastTransportState != 1;
    const bool stopped = state != 1 && lastTransportState == 1;
    if (lastRecording && !context.recording)
        out[made++] = Event::Make(EventType::RecordOff, 0);
    if (stopped)
        out[made++] = Event::Make(EventType::TransportStop, 0);
    // A jump without a change of play state, and not the host's first news: the host moved its position.
    if (context.positionJump && !started && !stopped && state >= 0 && lastTransportState >= 0)
        out[made++] = Event::MakeLocate(0, context.songPosition);
    if (started)
        out[made++] = Event::Make(EventType::TransportStart, 0);
    if (!lastRecording && context.recording)
        out[made++] = Event::Make(EventType::RecordOn, 0);
    lastTransportState = state;
    lastRecording = context.recording;
    return made;
}

// Works in both directions: without host sync, or with a negative transport state, the engine's
// values are written to the context; otherwise the context's are taken over. ownTempo is left
// alone, since SetHostSync falls back to it.
void Engine::FollowHostTempo(RenderContext& context)
{
    if (!hostSync || context.transportState < 0)
    {
        // The engine's own tempo and meter rule the render.
        context.tempo = static_cast<float>(tempo);
        context.numerator = numerator;
        context.denominator = denominator;
        return;
    }
    playing = context.transportState == 1;
    numerator = context.numerator;
    denominator = context.denominator;
    // The signal goes out only when the tempo differs, not on each block.
    if (static_cast<float>(tempo) != context.tempo)
    {
        tempo = context.tempo;
        EmitParameterChanged(*this, GetTempoId());
    }
}

bool Engine::RenderBlock(RenderContext& context, std::uint32_t frames)
{
    ScopedRecursiveTryLock guard(lock);
    // False tells the caller that Process did not run for these frames.
    if (!guard.IsLocked())
        return false;
    Process(context, frames);
    return true;
}

void Engine::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState&)
{
    for (ProcessingElement* child : processingChildren)
        child->Process(context, frames);
}

void Engine::HandleEvent(RenderContext& context, const Event& event)
{
    ProcessingElement::HandleEvent(context, event);
    // The time is the samples run so far plus the offset of the sub-block: 48000 and 64 give
    // 48064.
    midiState.ProcessEvent(context.GetRunningSampleCount() + context.GetSubBlockOffset(), event);
    if (event.type == EventType::Locate)
        context.beatPosition = event.locate.beats;
}

void Engine::ForwardEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    for (ProcessingElement* child : processingChildren)
        child->ReceiveEvents(context, events.data(), events.size(), frames);
}

// ---- Children -------------------------------------------------------------------------------------------------

void Engine::AddProcessingChild(ProcessingElement* child)
{
    if (child == nullptr)
        return;
    // A child already under shared ownership joins through that same pointer; any other is
    // adopted.
    if (ElementPtr shared = child->GetSharedPointer())
        InsertOwnedChild(shared);
    else
        AdoptChild(child);
    processingChildren.push_back(child);
}

void Engine::RemoveProcessingChild(ProcessingElement* child)
{
    const auto found = std::find(processingChildren.begin(), processingChildren.end(), child);
    if (found == processingChildren.end())
        return;
    // Erased first, as RemoveOwnedChild may drop the last owner and this list holds plain
    // pointers.
    processingChildren.erase(found);
    RemoveOwnedChild(child);
}

// ---- Tempo ----------------------------------------------------------------------------------------------------

void Engine::SetTempo(float beatsPerMinute)
{
    // Written as a negation so that NaN is refused as well as zero and negative values.
    if (!(beatsPerMinute > 0.0f))
        return;
    // With host sync on and the host at 140, SetTempo(100) changes only ownTempo; the tempo stays
    // 140 until sync is switched off, which then brings 100.
    ownTempo = beatsPerMinute;
    if (!hostSync)
        tempo = beatsPerMinute;
}

void Engine::SetHostSync(bool on)
{
    if (hostSync == on)
        return;
    hostSync = on;
    // Switching on changes no tempo here; the next FollowHostTempo takes the host's.
    if (!on && tempo != ownTempo)
    {
        tempo = ownTempo;
        EmitParameterChanged(*this, GetTempoId());
    }
}

// ---- Errors ---------------------------------------------------------------------------------------------------

void Engine::AddError(std::unique_ptr<Error> error)
{
    if (error == nullptr)
        return;
    // The queue's nodes are taken up front, so a report from the audio thread neither locks nor allocates.
    if (errors.bounded_push(error.get()))
        error.release();
}

void Engine::UpdateErrors()
{
    // With nobody to tell, the errors stay queued for a later call instead of being popped and
    // lost.
    if (errorListeners.empty() && !ErrorSignal.HasSlots())
        return;
    Error* next = nullptr;
    while (errors.pop(next))
    {
        std::unique_ptr<Error> error(next);
        ErrorSignal.Emit(error.get());
        // A listener may remove itself (or another) while being told.
        for (std::size_t i = 0; i < errorListeners.size(); ++i)
            errorListeners[i]->ErrorReported(error.get());
    }
}

void Engine::AddErrorListener(ErrorListener* listener)
{
    // Null and a listener already in the list are ignored, so that none is told twice of one
    // error.
    if (listener != nullptr && std::find(errorListeners.begin(), errorListeners.end(), listener) == errorListeners.end())
        errorListeners.push_back(listener);
}

void Engine::RemoveErrorListener(ErrorListener* listener)
{
    errorListeners.erase(std::remove(errorListeners.begin(), errorListeners.end(), listener), errorListeners.end());
}
} // namespace vyr
