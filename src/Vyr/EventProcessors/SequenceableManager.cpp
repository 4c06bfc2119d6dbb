// The song and scene manager: its parameters, registration of sequencers, trigger notes, scenes and the
// song track.
#include "Vyr/EventProcessors/SequenceableManager.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/EventProcessors/SequenceableHolder.h"
#include "Vyr/EventProcessors/SequencerControlEvent.h"
#include "Vyr/EventProcessors/SequencerTrack.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
SequenceableManager::ParameterIds managerIds;
std::once_flag managerRegistered;

ParameterId AddChoice(const char* name, std::int32_t last, const char* const* labels)
{
    ParameterDescription<std::int32_t> description(String(name), 0, IntParameterRange{0, last},
                                                   ParameterUnit::Generic, false, true);
    MakeEnumEntries(description, labels, last + 1);
    description.SetFlag(ParameterFlag::modulatable, false);
    description.SetFlag(ParameterFlag::serialize, true);
    return ParameterRegistry::Instance().Register(description);
}

// The label order is fixed by the values: the modes follow the Mode enum, and StopCurrent and
// StartScene cast the trigger index straight to SequencerTiming.
void RegisterManagerDescriptions()
{
    const char* const modes[] = {"Default", "Live", "Song"};
    const char* const triggers[] = {"Immediate", "Next Beat", "Next Bar"};
    const char* const syncs[] = {"Position", "Tempo"};
    managerIds.mode = AddChoice("Mode", 2, modes);
    managerIds.triggerMode = AddChoice("TriggerMode", 2, triggers);
    ParameterDescription<bool> latch(String("Latch"), true, false, true);
    latch.SetFlag(ParameterFlag::modulatable, false);
    latch.SetFlag(ParameterFlag::serialize, true);
    managerIds.latch = ParameterRegistry::Instance().Register(latch);
    managerIds.syncMode = AddChoice("SyncMode", 1, syncs);
}
} // namespace

void SequenceableManager::RegisterParameters()
{
    std::call_once(managerRegistered, [] { RegisterManagerDescriptions(); });
}

const SequenceableManager::ParameterIds& SequenceableManager::GetParameterIds() noexcept
{
    return managerIds;
}

SequenceableManager::SequenceableManager() : EventProcessor(String("SequenceableManager"), String())
{
    RegisterParameters();
    using Self = SequenceableManager;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(managerIds.mode, this, &Self::GetMode, &Self::SetMode));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(managerIds.triggerMode, this, &Self::GetTriggerMode,
                                                                  &Self::SetTriggerMode));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(managerIds.latch, this, &Self::GetLatch, &Self::SetLatch));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(managerIds.syncMode, this, &Self::GetSyncMode,
                                                                  &Self::SetSyncMode));
    AddParameterInfos(std::move(infos));
    sequenceables.reserve(kMaxSequenceables);

    songTrack = std::make_shared<SequencerTrack>();
    songTrack->SetLockOwner(this);
    // Input 0 and channel 0 are what IsTriggerNote looks for; on others the song's notes would
    // trigger no scene.
    songTrack->SetMidiChannel(0);
    songTrack->SetMidiInput(0);
    songTrack->SetCurrent(0);
    songTrack->GetCurrentSequence()->SetLength(kSongLength);
    songTrack->PositionChanged.Connect(this, &SequenceableManager::OnSongPositionChanged);
    // With chasing, a jump into the middle of an entry still triggers its scene; HandleSceneNote
    // then reads from the note how far in it is.
    songTrack->SetChaseOnRelocate(true);
    songTrack->SetRecordEnabled(false);
}

SequenceableManager::~SequenceableManager() = default;

void SequenceableManager::PrepareSecondState()
{
    EventProcessor::PrepareSecondState();
    songTrack->Prepare(GetMaxBlockSize(), GetSampleRate());
}

Scene* SequenceableManager::GetScene(std::size_t index) const noexcept
{
    return index < scenes.size() ? scenes[index].get() : nullptr;
}

// The scene list owns the result and LoadState clears that list, so a caller must not keep the
// pointer across a load.
Scene* SequenceableManager::AddScene(std::int32_t note, const String& name)
{
    if (scenes.size() >= kMaxScenes)
        return nullptr;
    ScopedRecursiveLock hold(GetLock());
    auto scene = std::make_shared<Scene>();
    scene->SetNote(note);
    scene->SetName(name);
    scenes.push_back(scene);
    return scene.get();
}

// Stores the scene's note, not its index: an entry for a scene on note 60 becomes a note 60, by
// which HandleSceneNote finds the scene again. Changing the scene's note afterwards leaves the
// entry on the old one. An index outside the list also gives false.
bool SequenceableManager::AddSongEntry(std::size_t scene, double start, double length)
{
    const Scene* entry = GetScene(scene);
    if (entry == nullptr)
        return false;
    ScopedRecursiveLock hold(GetLock());
    const bool added = songTrack->GetCurrentSequence()->AddEvent(SequenceEvent(entry->GetNote(), start, length, 1.0))
                           .has_value();
    songTrack->SyncPlayIndex();
    return added;
}

bool SequenceableManager::HasSequenceable(const SequenceableHolder* holder) const noexcept
{
    return std::find(sequenceables.begin(), sequenceables.end(), holder) != sequenceables.end();
}

void SequenceableManager::AddSequenceable(SequenceableHolder* holder)
{
    ScopedRecursiveLock hold(GetLock());
    if (holder == nullptr || HasSequenceable(holder) || sequenceables.size() >= kMaxSequenceables)
        return;
    // The list keeps a bare pointer; this connection is what takes it out again when the holder is
    // destroyed.
    holder->HolderDestroyed.Connect(this, &SequenceableManager::OnSequenceableRemoved);
    sequenceables.push_back(holder);
    const String path = holder->GetSequenceablePath();
    const std::uint32_t count = holder->GetNumSequenceables();
    // A saved index wins over the default, which deals out the holder's patterns in turn: with
    // four patterns, scenes 0 to 5 get 0, 1, 2, 3, 0, 1. A holder without patterns gets no
    // default, as the modulo would divide by zero.
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (!scenes[i]->ResolvePending(holder, path) && count >= 1)
            scenes[i]->SetSequenceableId(holder, static_cast<std::int32_t>(i % count));
    // A holder that registers late takes the current scene's pattern at once, whether or not the
    // scene is active; it is selected here, not started.
    if (const Scene* scene = GetScene(currentScene))
        if (const auto index = scene->GetSequenceableId(holder))
            holder->SetCurrent(*index);
    SequenceableAdded.Emit(holder);
}

void SequenceableManager::OnSequenceableRemoved(SequenceableHolder* holder)
{
    // Called while the holder is destroyed, perhaps with its tree: no lock is looked for above.
    const auto found = std::find(sequenceables.begin(), sequenceables.end(), holder);
    if (found != sequenceables.end())
        sequenceables.erase(found);
    for (const auto& scene : scenes)
        scene->RemoveSequenceable(holder);
}

void SequenceableManager::OnSongPositionChanged(double beats)
{
    SongPositionChanged.Emit(beats);
}

bool SequenceableManager::IsTriggerNote(const Event& event) noexcept
{
    return event.IsNote() && event.port == 0 && event.channel == 0;
}

void SequenceableManager::EraseTriggerNotes(EventList& events) noexcept
{
    std::erase_if(events, [](const Event& event) { return IsTriggerNote(event); });
}

void SequenceableManager::DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    RecursiveLock& lock = GetLock();
    if (!lock.TryLock())
        return;
    switch (mode)
    {
    case kLive:
        HandleSceneNotes(events);
        EraseTriggerNotes(events);
        break;
    case kSong:
        // Live notes on the trigger input neither trigger nor pass; the song's own notes do the triggering.
        EraseTriggerNotes(events);
        songTrack->ProcessEvents(context, events, frames);
        // The song track has taken its start from this event by now; left in the list, it would
        // also start the sequencers further down, on top of what the scenes tell them.
        std::erase_if(events, [](const Event& event) { return event.type == EventType::TransportStart; });
        HandleSceneNotes(events);
        EraseTriggerNotes(events);
        break;
    default:
        break;
    }
    lock.Unlock();
}

void SequenceableManager::HandleSceneNotes(const EventList& events)
{
    for (const Event& event : events)
        if (IsTriggerNote(event))
            HandleSceneNote(event);
}

// Takes the first scene with this note, so a later scene on the same note is never triggered. If
// that scene is not the active one, a note-on starts it and a note-off is ignored. If it is
// active, a note-on stops it under latch (outside Song mode), and otherwise its note-off does.
// With latch, pressing, releasing and pressing note 60 gives start, nothing, stop; without it,
// start, stop, start.
void SequenceableManager::HandleSceneNote(const Event& event)
{
    std::uint32_t index = 0;
    while (index < scenes.size() && scenes[index]->GetNote() != event.data1)
        ++index;
    if (index >= scenes.size())
        return;
    const bool on = event.IsNoteOn();
    // A chased song note carries how far into the entry playback begins; other notes start at 0.
    const double offset = on && event.IsSpecialNoteOn2() ? event.note.startPosition : 0.0;
    const auto start = [&]
    {
        // StopCurrent reads currentScene, and both scenes may use the same holders, so the old
        // scene is stopped before the new one is started and recorded.
        if (sceneActive)
            StopCurrent(event.time);
        StartScene(index, event.time, offset);
        currentScene = index;
        SceneStarted.Emit(index);
        sceneActive = true;
    };
    if (index != currentScene || !sceneActive)
    {
        if (on)
            start();
        return;
    }
    if (mode != kSong && latch)
    {
        if (on)
            StopCurrent(event.time);
        return;
    }
    if (!on)
        StopCurrent(event.time);
}

void SequenceableManager::StopCurrent(std::int64_t time)
{
    // Song notes already lie where the scene has to change, so they act at once; a live trigger
    // waits as the trigger mode says. The clamp keeps the cast inside the three timings: 5 becomes
    // 2.
    const SequencerTiming timing =
        mode == kSong ? SequencerTiming::Now : static_cast<SequencerTiming>(std::clamp(triggerMode, 0, 2));
    if (const Scene* scene = GetScene(currentScene))
        for (SequenceableHolder* holder : sequenceables)
            if (scene->GetSequenceableId(holder))
                holder->QueueEvent(MakeSequencerEvent(EventType::SequenceStop, time, 0, timing));
    sceneActive = false;
}

// Tells every registered sequencer, with or without an entry in the scene, so that none plays on
// from the scene before.
void SequenceableManager::StartScene(std::uint32_t index, std::int64_t time, double offset)
{
    const Scene* scene = GetScene(index);
    if (scene == nullptr)
        return;
    const bool song = mode == kSong;
    const SequencerTiming timing =
        song ? SequencerTiming::Now : static_cast<SequencerTiming>(std::clamp(triggerMode, 0, 2));
    // This becomes the start event's argument: SequencerBase follows the host's song position on 0
    // and counts from the start beat on 1. Song mode forces 1, so that each entry plays its
    // pattern from the top or from the offset.
    const std::int32_t sync = song ? 1 : std::clamp(syncMode, 0, 1);
    for (SequenceableHolder* holder : sequenceables)
    {
        if (const auto n = scene->GetSequenceableId(holder))
        {
            // The select is queued ahead of the start, with the same time and timing, so that the
            // start finds the new pattern in place.
            holder->QueueEvent(MakeSequencerEvent(EventType::SceneChange, time, *n, timing));
            Event startEvent = MakeSequencerEvent(EventType::SequenceStart, time, sync, timing);
            SetStartOffset(startEvent, song ? std::max(0.0, offset) : 0.0);
            holder->QueueEvent(startEvent);
        }
        else
        {
            holder->QueueEvent(MakeSequencerEvent(EventType::SceneChange, time, -1, timing));
            holder->QueueEvent(MakeSequencerEvent(EventType::SequenceStop, time, 0, timing));
        }
    }
}
} // namespace vyr
