#pragma once

#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/EventProcessors/Scene.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/Trackable.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class SequenceableHolder;
class SequencerTrack;

/*  "SequenceableManager": the song and scene manager in a program's event chain. It switches every sequencer
    registered with it (phrase tracks and step sequencers that name it by path) between their patterns and
    phrases at once, by scenes: live from trigger notes on input 0, channel 0 (at once, at the next beat or
    bar; latched or held), or along its song, a phrase of one note per entry that its own song track plays
    on the host's timeline, with a jump into an entry picked up at the right offset. In Song mode the
    transport start goes no further down the chain: the scenes start the sequencers.

    Sequencers are told through their queues (select, start, stop). The song track belongs to the manager
    alone: it is no child in the tree and never registers.

    Threads: DoProcessEvents on the audio thread, which only try-locks the element's lock and skips a block
    while another thread holds it; registration, removal, scene edits, SaveState and LoadState on the thread
    that loads or edits the tree, under that lock. Signals are emitted on the thread that acts (SceneStarted
    and SongPositionChanged on the audio thread). */
class SequenceableManager : public EventProcessor, public Trackable
{
  public:
    enum Mode : std::int32_t
    {
        kDefault = 0,
        kLive = 1,
        kSong = 2,
    };
    /** Length of the song in beats; it loops after that. */
    static constexpr double kSongLength = 800.0;
    /** Scenes a document may hold. */
    static constexpr std::size_t kMaxScenes = 1024;
    /** Sequencers one manager switches; more are not registered. */
    static constexpr std::size_t kMaxSequenceables = 256;

    struct ParameterIds
    {
        ParameterId mode = 0;
        ParameterId triggerMode = 0;
        ParameterId latch = 0;
        ParameterId syncMode = 0;
    };

    /** "Mode", "TriggerMode", "Latch", "SyncMode", once per process. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    SequenceableManager();
    ~SequenceableManager() override;

    void PrepareSecondState() override;
    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** False when "numScenes" is missing or no number, or scenes or song entries were beyond the limits;
        what could be read is loaded all the same. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version) override;

    // ---- Sequencers --------------------------------------------------------------------------------------

    bool HasSequenceable(const SequenceableHolder* holder) const noexcept;
    /** Registers the holder: its saved or default index in every scene, then the current scene's. */
    void AddSequenceable(SequenceableHolder* holder);
    void OnSequenceableRemoved(SequenceableHolder* holder);
    const std::vector<SequenceableHolder*>& GetSequenceables() const noexcept { return sequenceables; }

    // ---- Scenes and song ---------------------------------------------------------------------------------

    std::size_t GetNumScenes() const noexcept { return scenes.size(); }
    /** Null for an index outside the list. */
    Scene* GetScene(std::size_t index) const noexcept;
    /** A new scene at the end; null when the list is full. */
    Scene* AddScene(std::int32_t note, const String& name = String());
    std::uint32_t GetCurrentScene() const noexcept { return currentScene; }
    bool IsSceneActive() const noexcept { return sceneActive; }
    /** The song: one note per entry (the scene's note) on the song track's phrase 0. */
    SequencerTrack& GetSongTrack() const noexcept { return *songTrack; }
    /** An entry of the scene from start for length beats; false when the song is full. */
    bool AddSongEntry(std::size_t scene, double start, double length);

    // ---- Parameters --------------------------------------------------------------------------------------

    std::int32_t GetMode() const noexcept { return mode; }
    void SetMode(std::int32_t value) noexcept { mode = value; }
    std::int32_t GetTriggerMode() const noexcept { return triggerMode; }
    void SetTriggerMode(std::int32_t value) noexcept { triggerMode = value; }
    bool GetLatch() const noexcept { return latch; }
    void SetLatch(bool value) noexcept { latch = value; }
    std::int32_t GetSyncMode() const noexcept { return syncMode; }
    void SetSyncMode(std::int32_t value) noexcept { syncMode = value; }

    SignalN<dummy_mutex, unsigned int> SceneStarted;
    SignalN<dummy_mutex> ScenesLoaded;
    SignalN<dummy_mutex, double> SongPositionChanged;
    SignalN<dummy_mutex, SequenceableHolder*> SequenceableAdded;

  private:
    static bool IsTriggerNote(const Event& event) noexcept;
    static void EraseTriggerNotes(EventList& events) noexcept;
    void HandleSceneNotes(const EventList& events);
    void HandleSceneNote(const Event& event);
    void StartScene(std::uint32_t index, std::int64_t time, double offset);
    void StopCurrent(std::int64_t time);
    void OnSongPositionChanged(double beats);

    std::int32_t mode = kDefault;
    std::uint32_t currentScene = 0;
    bool sceneActive = false;
    std::int32_t triggerMode = 0;
    bool latch = true;
    std::int32_t syncMode = 0;
    std::vector<SequenceableHolder*> sequenceables;
    std::vector<std::shared_ptr<Scene>> scenes;
    std::shared_ptr<SequencerTrack> songTrack;
};
} // namespace vyr
