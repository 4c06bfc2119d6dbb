#include "Vyr/Engine/Runtime/Engine.h"

#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Engine/Synth/SynthBuiltInSources.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <tinyxml2.h>

namespace vyr
{
namespace
{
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

        ElementFactory::Instance().SetCreator(String("Engine"),
                                              [](const String&) { return std::make_shared<Engine>(); });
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
    // Before any audio: the signal takes no connections while it may be emitting.
    midiState.ControllerSignal.Connect(&learnTap, &ControllerLearnTap::OnController);
    // Errors reported below reach the queue (Element::AddError's walk ends here).
    SetTakesErrors(true);
}

Engine::~Engine()
{
    // Before anything of the engine goes: a walk from below under way finishes first, later ones keep theirs.
    SetTakesErrors(false);
}

// ---- Audio thread ---------------------------------------------------------------------------------------------

void Engine::ReceiveEvents(RenderContext& context, const Event* events, std::size_t count, std::uint32_t frames)
{
    const ScopedAudioCallback audio;
    ScopedRecursiveTryLock guard(lock);
    if (!guard.IsLocked())
    {
        // Taken in first, in this order, by the next intake that gets the lock. With the ring full only
        // note-offs survive, as marks.
        for (std::size_t i = 0; i < count; ++i)
            if (!ParkEvent(events[i]))
                overflowNoteOffs.Park(events[i]);
        return;
    }
    FollowHostTempo(context);
    NoteRenderTempo(context);

    const std::size_t markedCount = overflowNoteOffs.GetCount();
    Event* all = context.GetSourcePool().AllocateArray<Event>(markedCount + kMaxTransportEvents + count);
    if (all == nullptr)
    {
        // The marks wait for a block with room for them.
        ProcessingElement::ReceiveEvents(context, events, count, frames);
        return;
    }
    // The base puts the ring's events first; the marked note-offs came after them, the transport is news.
    const std::size_t marked = overflowNoteOffs.TakeAll(all);
    const std::size_t transportCount = MakeTransportEvents(context, all + marked);
    const std::size_t ahead = marked + transportCount;
    if (count > 0)
        std::memcpy(static_cast<void*>(all + ahead), events, count * sizeof(Event));
    ProcessingElement::ReceiveEvents(context, all, ahead + count, frames);
}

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

void Engine::NoteRenderTempo(const RenderContext& context) noexcept
{
    if (context.tempo == renderTempo)
        return;
    renderTempo = context.tempo;
    MoveModulationHoldEpoch();
}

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
    SetPlaying(context.transportState == 1);
    numerator = context.numerator;
    denominator = context.denominator;
    if (static_cast<float>(tempo) != context.tempo)
    {
        tempo = context.tempo;
        EmitParameterChanged(*this, GetTempoId());
    }
}

bool Engine::RenderBlock(RenderContext& context, std::uint32_t frames)
{
    // Whatever the render sets on this thread (a deferred parameter that kills voices) never waits.
    const ScopedAudioCallback audio;
    ScopedRecursiveTryLock guard(lock);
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
    midiState.ProcessEvent(context.GetRunningSampleCount() + context.GetSubBlockOffset(), event);
    if (event.type == EventType::Locate)
        context.beatPosition = event.locate.beats;
}

ControlSignalSource* Engine::FindControlSignalSource(const String& path, bool create)
{
    if (ControlSignalSource* source =
            SynthBuiltInSources::FindOrCreate(*this, path, create, {SynthBuiltInSources::Family::Midi}))
        return source;
    return ProcessingElement::FindControlSignalSource(path, create);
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
    if (ElementPtr shared = child->GetSharedPointer())
        InsertOwnedChild(shared);
    else
        AdoptChild(child);
    processingChildren.push_back(child);
    HandOnPreparationAndBus(*child, GetOutputBus(0));
}

void Engine::RemoveProcessingChild(ProcessingElement* child)
{
    const auto found = std::find(processingChildren.begin(), processingChildren.end(), child);
    if (found == processingChildren.end())
        return;
    processingChildren.erase(found);
    // The engine's buses belong to the plug-in: a child that left must not keep writing into them.
    if (Bus* held = child->GetOutputBus(0); held != nullptr)
        for (std::size_t i = 0; i < GetNumOutputBuses(); ++i)
            if (GetOutputBus(static_cast<unsigned>(i)) == held)
            {
                child->SetOutputBus(0, nullptr);
                break;
            }
    RemoveOwnedChild(child);
}

void Engine::HandOnPreparationAndBus(ProcessingElement& child, const Bus* previousMain)
{
    if (IsPrepared() && (!child.IsPrepared() || child.GetMaxBlockSize() != GetMaxBlockSize() ||
                         child.GetSampleRate() != GetSampleRate()))
        child.Prepare(GetMaxBlockSize(), GetSampleRate());
    // A child its owner routed to another of the engine's buses keeps that bus.
    Bus* main = GetOutputBus(0);
    Bus* current = child.GetOutputBus(0);
    if (current != main && (current == nullptr || current == previousMain))
        child.SetOutputBus(0, main);
}

// ---- Preparation, buses, XML ----------------------------------------------------------------------------------

void Engine::PrepareSecondState()
{
    ProcessingElement::PrepareSecondState();
    // Prepared again even at the same size and rate: a new Prepare resets the children's live states too.
    for (ProcessingElement* child : processingChildren)
    {
        child->Prepare(GetMaxBlockSize(), GetSampleRate());
        HandOnPreparationAndBus(*child, GetOutputBus(0));
    }
}

void Engine::SetOutputBus(unsigned index, Bus* bus)
{
    const Bus* previousMain = GetOutputBus(0);
    ProcessingElement::SetOutputBus(index, bus);
    if (index != 0)
    {
        RefreshChildRoutes();
        return;
    }
    for (ProcessingElement* child : processingChildren)
        HandOnPreparationAndBus(*child, previousMain);
}

void Engine::SetOutputBuses(std::span<Bus* const> buses)
{
    if (buses.empty())
        return;
    SetOutputBus(0, buses[0]);
    for (std::size_t index = 1; index < buses.size(); ++index)
        ProcessingElement::SetOutputBus(static_cast<unsigned>(index), buses[index]);
    if (buses.size() > 1)
        RefreshChildRoutes();
}

void Engine::RefreshChildRoutes()
{
    // Elements that name a side bus ("$Engine/Out 3") find it, or lose it, now.
    for (ProcessingElement* child : processingChildren)
        if (auto* synthElement = dynamic_cast<BasicSynthElement*>(child))
            synthElement->RefreshRoutes();
}

void Engine::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    ProcessingElement::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before)
        return;
    for (ProcessingElement* child : processingChildren)
        if (child->IsSavedWithParent())
            child->SaveState(node, context);
}

bool Engine::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat)
{
    if (!ProcessingElement::LoadState(node, context, documentFormat) || node == nullptr)
        return false;

    // Children made by the engine's owner (the browser preview) are not in the document and stay.
    std::vector<ProcessingElement*> replaced;
    for (ProcessingElement* child : processingChildren)
        if (child->IsSavedWithParent())
            replaced.push_back(child);
    for (ProcessingElement* child : replaced)
        RemoveProcessingChild(child);

    bool result = true;
    for (const tinyxml2::XMLElement* childNode = node->FirstChildElement(); childNode != nullptr;
         childNode = childNode->NextSiblingElement())
    {
        // The base's own children ("Connections", "Properties", ...) and unknown tags make nothing here.
        const ElementPtr made = ElementFactory::Instance().Create(String(childNode->Name()));
        auto* child = dynamic_cast<BasicSynthElement*>(made.get());
        if (child == nullptr)
            continue;
        if (!child->LoadState(childNode, context, documentFormat))
        {
            result = false;
            continue;
        }
        AddProcessingChild(child);
    }
    return result;
}

// ---- Tempo ----------------------------------------------------------------------------------------------------

void Engine::SetTempo(float beatsPerMinute)
{
    if (!(beatsPerMinute > 0.0f))
        return;
    ownTempo = beatsPerMinute;
    if (!hostSync)
        tempo = beatsPerMinute;
}

void Engine::SetHostSync(bool on)
{
    if (hostSync == on)
        return;
    hostSync = on;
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
    // The queue's cells are taken up front, so a report from the audio thread neither locks nor allocates; a
    // report that finds them all waiting is dropped here.
    errors.TryPush(std::move(error));
}

void Engine::UpdateErrors()
{
    if (errorListeners.empty() && !ErrorSignal.HasSlots())
        return;
    std::unique_ptr<Error> error;
    while (errors.TryPop(error))
    {
        ErrorSignal.Emit(error.get());
        // A listener may remove itself (or another) while being told.
        for (std::size_t i = 0; i < errorListeners.size(); ++i)
            errorListeners[i]->ErrorReported(error.get());
    }
}

void Engine::AddErrorListener(ErrorListener* listener)
{
    if (listener != nullptr && std::find(errorListeners.begin(), errorListeners.end(), listener) == errorListeners.end())
        errorListeners.push_back(listener);
}

void Engine::RemoveErrorListener(ErrorListener* listener)
{
    errorListeners.erase(std::remove(errorListeners.begin(), errorListeners.end(), listener), errorListeners.end());
}
} // namespace vyr
