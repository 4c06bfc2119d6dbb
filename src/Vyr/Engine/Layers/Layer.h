#pragma once

#include "Vyr/Engine/Runtime/EventQueue.h"
#include "Vyr/Engine/Synth/HandleExclusiveGroupInterface.h"
#include "Vyr/Engine/Layers/LayerVoiceSet.h"
#include "Vyr/Engine/Parts/ProgramLayerInterface.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Synth/SynthSoloElement.h"
#include "Vyr/Utils/MidiState.h"
#include "Vyr/Utils/Signal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

namespace vyr
{
class Bus;
class Portamento;
class Program;
class VoiceSource;
enum class VoiceSteadyBlockRender : std::uint8_t;

/** A layer's render state: the mix values of every synth element, nothing of its own. */
class LayerState : public BasicSynthElementState
{
  public:
    explicit LayerState(Element* owner) noexcept : BasicSynthElementState(owner) {}
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
};

/*  The voice engine of a program: it holds keygroups (voice sources), files them in a key map (per key, the
    keygroups whose key range holds it, with their velocity ranges), hands them the notes it takes, and owns
    the voices they start.

    Voices. Contexts come from the process-wide pool and live in the layer's voice set until freed. Two limits
    hold: the voice limit (the layer's "CustomPolyphony", else the program's "Polyphony") and the per-note
   limit (the program's "NotePolyphony"). A new voice over a limit steals one: the oldest released voice
   first, else the oldest voice, faded out over 10 ms (a voice not yet started is removed at once). Limits are
   kept by stealing, never by refusing a note.

    Play modes ("PlayMode"): 0 "Poly", 1 "Poly Portamento" (new voices glide from the last key played),
    2 "Mono Retrigger", 3 "Mono Portamento" (legato re-targets), 4 "Mono Portamento Slide"; the glide is the
    layer's built-in "Portamento" source.

    Rendering is sample-accurate: before it handles a queued event the layer renders the voices the event
   may concern up to the event's frame. A note-on that provably concerns only the voices it starts (plain
   poly play, room under both limits, keygroups that start voices alone) holds up no other voice: they
   render on past it, and its voices start at its frame; a note-off that concerns only its key's voices
   brings only those up to its frame. Each voice keeps the frame it has reached; each is
   rendered by its keygroup into the voice bus, which goes to the inner mix bus once per block.

    Exclusive groups: a started voice joins its keygroup's group at this layer and its part's group at the
    part's parent; it records what it joined and leaves exactly that. The part's table is shared with other
    layers and changed by the audio thread alone: a voice ended by another thread stays listed there, and
    its life tells the table it ended (HandleExclusiveGroupInterface).

    Threads. Events, voices and rendering on the audio thread inside the layer's render; the voice pass takes
    the voice lock with a try-lock and skips its slice when another thread holds it. Keygroups, settings and
    buses on the message thread or under the element lock. What changes the voices from outside the render
    takes the voice lock: waiting on any other thread, only tried on the audio thread (inside an audio
    callback, or the thread that rendered the layer last), which then leaves a kill to the next render and a
    lower limit to the next voice starts. */
class Layer : public SynthSoloElement,
              public HandleExclusiveGroupInterface,
              public ProgramLayerInterface,
              public VoiceChokeHandler
{
  public:
    enum PlayMode : std::int32_t
    {
        kPoly = 0,
        kPolyPortamento = 1,
        kMonoRetrigger = 2,
        kMonoPortamento = 3,
        kMonoPortamentoSlide = 4,
    };

    /** Sync values of DeferEvent. */
    static constexpr int kNextBeat = 1;
    static constexpr int kNextBar = 2;
    /** Events the queue holds; it never grows. */
    static constexpr std::size_t kQueueCapacity = 512;
    /** Of those, the room kept for the layer's own events: held-back notes and a pedal's note-offs. */
    static constexpr std::size_t kQueueRoomForLayerEvents = 256;
    /** Events parked while the layer is locked. */
    static constexpr std::size_t kPendingRingCapacity = 10;

    /** The layer's ten parameters, once per process, after the synth element base; fills the factory's
        "Layer" creator and the makers of "@Unison", "@UnipolarUnison" and "@OrganPan". Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetLowKeyId() noexcept;
    static ParameterId GetHighKeyId() noexcept;
    static ParameterId GetCustomPolyphonyId() noexcept;
    static ParameterId GetPlayModeId() noexcept;
    static ParameterId GetPortamentoTimeId() noexcept;
    static ParameterId GetPortamentoCurveId() noexcept;
    static ParameterId GetPortamentoModeId() noexcept;
    static ParameterId GetVoiceCountId() noexcept;
    static ParameterId GetNumVoicesPerNoteId() noexcept;
    static ParameterId GetVelocityCurveId() noexcept;

    /** No keygroups, no voices, limits 0 until a program adopts it; the "Portamento" source built in.
        Threads: message thread. */
    explicit Layer(const String& elementName = String());
    /** Kills every voice, then lets the keygroups go (without KeygroupRemoved). */
    ~Layer() override;

    /** (this layer, the keygroup): after AddKeygroup; and for each keygroup removed when asked. */
    SignalN<dummy_mutex, Layer*, VoiceSource*> KeygroupAdded;
    SignalN<dummy_mutex, Layer*, VoiceSource*> KeygroupRemoved;

    // ---- Keygroups and key map (message thread or lock holder) --------------------------------------------

    /** One entry of a key's list in the key map. */
    struct KeyMapEntry
    {
        VoiceSource* keygroup = nullptr;
        std::int32_t lowVelocity = 0;
        std::int32_t highVelocity = 0;

        /** Either order of the bounds. */
        bool Takes(std::int32_t velocity) const noexcept
        {
            return lowVelocity <= highVelocity ? lowVelocity <= velocity && velocity <= highVelocity
                                               : highVelocity <= velocity && velocity <= lowVelocity;
        }
    };

    /** Takes ownership: an unnamed keygroup is named "Keygroup " and the first free number (its display name
        the next one); it is told its layer, given the voice bus when the layer is prepared, appended and
       filed in the key map; KeygroupAdded goes out. Null is ignored. */
    void AddKeygroup(VoiceSource* keygroup);
    /** Files the keygroup anew after its key or velocity range changed (at the end of its keys' lists). */
    void UpdateKeyMap(VoiceSource* keygroup);
    /** Kills the keygroup's voices, takes it out of the list and the key map, emits KeygroupRemoved when
        asked, and releases it. Nothing for a stranger. */
    void RemoveKeygroup(VoiceSource* keygroup, bool notify);
    /** RemoveKeygroup of each, first to last. */
    void RemoveAllKeygroups(bool notify);
    const std::vector<VoiceSource*>& GetKeygroups() const noexcept { return keygroups; }
    /** The list of a key 0..127 (an empty list for any other key). */
    const std::vector<KeyMapEntry>& GetKeyMapList(std::int32_t key) const noexcept;

    // ---- Settings from the program (message thread or lock holder) ----------------------------------------

    void SetProgram(Program* program) override { owningProgram = program; }
    Program* GetProgram() const noexcept { return owningProgram; }
    /** Kills every voice at once (also when the flag does not change), then tells the keygroups. */
    void SetStreaming(bool streaming) override;
    bool IsStreaming() const noexcept { return streamingOn; }
    /** The layer's own limit when it has one, else the program's; a lower limit fades the surplus voices. */
    void SetVoiceLimit(std::int32_t programPolyphony) override;
    /** A lower per-note limit fades the surplus voices of each key. */
    void SetNoteVoiceLimit(std::int32_t voicesPerKey) override;
    void SetLayerIndex(std::int32_t index) override { layerIndex = index; }
    std::int32_t GetLayerIndex() const noexcept { return layerIndex; }

    // ---- Parameters ---------------------------------------------------------------------------------------

    std::int32_t GetPlayMode() const noexcept { return playMode; }
    /** Kept within the five modes. */
    void SetPlayMode(std::int32_t mode) noexcept;
    std::int32_t GetLowKey() const noexcept { return lowKey; }
    void SetLowKey(std::int32_t key) noexcept { lowKey = key; }
    std::int32_t GetHighKey() const noexcept { return highKey; }
    void SetHighKey(std::int32_t key) noexcept { highKey = key; }
    std::int32_t GetCustomPolyphony() const noexcept { return customPolyphony; }
    /** Stores the value and applies the limit at once, with the parent's "Polyphony". */
    void SetCustomPolyphony(std::int32_t voices);
    std::int32_t GetNumVoicesPerNote() const noexcept { return voicesPerNote; }
    /** Stores the unison count and fades the voices whose unison index no longer exists. */
    void SetNumVoicesPerNote(std::int32_t count);
    float GetVelocityCurve() const noexcept { return velocityCurve; }
    void SetVelocityCurve(float curve) noexcept { velocityCurve = curve; }
    std::int32_t GetPortamentoMode() const noexcept;
    void SetPortamentoMode(std::int32_t mode) noexcept;
    Portamento* GetPortamento() const noexcept { return portamento; }

    // ---- Voices (audio thread, unless stated) -------------------------------------------------------------

    /** A new voice from the pool under the limits (stealing as needed), counted; null only without memory. */
    VoiceContextRef AcquireVoice(RenderContext& context, const Event& event);
    /** Fades the oldest released voice, else removes the oldest pending voice or fades the oldest playing one
        (nothing when the oldest candidate is already stopping). */
    void StealVoice();
    /** The same over the voices of one key. */
    void StealNoteVoice(std::int32_t key);
    /** Stops and frees every voice at once, under the voice lock. Threads: any; on the thread that renders
        the layer, outside its render and with another thread holding the lock, the next render kills them
        before anything else. */
    void KillAllVoices() override;
    /** Both MIDI states forget their keys, and the held-back notes go. */
    void ForgetKeys() override;
    /** Removes every voice of the keygroup at once, in whatever state, under the voice lock. Threads: any; on
        the thread that renders the layer, outside its render and with another thread holding the lock, the
        next render removes them before anything else. */
    void KillKeygroupVoices(VoiceSource* keygroup);
    /** Fades every voice of the keygroup that is neither stolen nor stopping; true when the keygroup had a
       voice that is not stolen. */
    bool FadeKeygroupVoices(VoiceSource* keygroup);
    /** Fades the voice out over 10 ms unless it is stopping. */
    void FadeVoice(VoiceContext& voice);
    /** The render context's current voice has ended. */
    void StopCurrentVoice(RenderContext& context);
    /** Drops the element's per-voice state from every voice, under the voice lock. Threads: any but the
        audio thread, which may call it only while it renders the layer (holding the lock); a debug build
        asserts that the layer's render thread never waits for it here. */
    void RemoveElementFromVoices(const Element& element);
    std::size_t GetVoiceCount() const noexcept { return voices.Size(); }
    const LayerVoiceSet& GetVoices() const noexcept { return voices; }
    std::int32_t GetCountedVoices() const noexcept { return countedVoices; }
    std::int32_t GetVoiceLimit() const noexcept { return voiceLimit; }
    std::int32_t GetNoteVoiceLimit() const noexcept { return noteVoiceLimit; }
    /** The samples of every fade the layer starts: its sample rate x 0.01, rounded to nearest (ties to even).
     */
    std::uint32_t GetFadeLength() const noexcept;

    /** Registers a voice that has just started in the group of the element (its keygroup, or its part) at the
        table above the element; a voice of an earlier trigger there fades out. */
    void JoinExclusiveGroups(RenderContext& context, BasicSynthElement& element, VoiceContext& voice);
    /** Takes a started voice out of every group it joined, keygroup level first. */
    void LeaveExclusiveGroups(VoiceContext& voice);

    void LowerVoiceCount(VoiceContext& voice) override;
    float GetVoiceSampleRate(const VoiceContext& voice) override;
    /** The voice lock, tried, for a choke from another layer's render. */
    bool TryLockVoices() noexcept override { return voiceLock.TryLock(); }
    void UnlockVoices() noexcept override { voiceLock.Unlock(); }

    // ---- Events (audio thread) ----------------------------------------------------------------------------

    /** Takes unsupported (internal) events, events aimed at this layer's index or at none, and notes within
        LowKey..HighKey; a note-on of velocity 0 or less comes in as a note-off. */
    bool FilterEvent(RenderContext& context, Event& event) override;
    /** Queues the block's events (nothing while "MidiMute" is set) with the held-back events whose beat or
       bar falls in the block; events go to the keygroups only through ProcessQueuedEvent. */
    void ForwardEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;
    /** Handles one event at its position: note events through the key map, the sustain pedal, all notes off,
        all sound off, layer activation, transport stop, per-voice events; the rest to every keygroup. */
    void ProcessQueuedEvent(RenderContext& context, const Event& event);
    /** Holds a copy of the event back for the keygroup until the next beat (sync 1) or bar (sync 2); other
        values do nothing. At its boundary it goes back, marked as having waited, to that keygroup alone and
        past the MIDI states, which took the note when it first came. */
    void DeferEvent(RenderContext& context, const Event& event, int sync, VoiceSource& keygroup);
    /** Drops every event of the key from the list of the sync mode (1 or 2; other values do nothing),
        whichever keygroup held it back, also one already queued for its boundary later in this block; the
        others keep their order. A note released before its beat or bar thus never starts. */
    void DropDeferredEvents(std::int32_t key, int sync);
    /** 0 leaves the velocity; above 1 a fixed velocity (the curve truncated); otherwise the power curve
        exponent -log2((1 - curve) / 2) over 1..127. Velocities of 0 or less pass unchanged. */
    static std::int32_t ApplyVelocityCurve(std::int32_t velocity, float curve) noexcept;

    /** The keyboard as of the event being handled (it has taken the event), and as it was before it. */
    const MidiState& GetMidiState() const noexcept { return currentMidi; }
    const MidiState& GetPreviousMidiState() const noexcept { return previousMidi; }
    /** The sustain pedal, as the previous MIDI state holds it. */
    bool IsPedalDown() const noexcept;

    // ---- Play modes (audio thread; keygroups call them while the layer hands them an event) ---------------

    /** Starts the keygroup's voices for a note-on (or, for release triggers, a note-off) by the play mode. */
    void StartVoices(RenderContext& context, const Event& event, VoiceSource& keygroup);
    /** Releases or re-targets voices for a note-off by the play mode; true when a voice was released or
        removed. */
    bool ReleaseVoices(RenderContext& context, const Event& event, VoiceSource& keygroup);

    // ---- Rendering ----------------------------------------------------------------------------------------

    /** The mute and solo wrapper around RenderBlock; "VoiceCount" is announced when the count changed. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
    /** The voices, each up to the queued events that concern it and on to the block's end, then the effects
        and sends. */
    void RenderBlock(RenderContext& context, BasicSynthElementState& state, std::uint32_t frames) override;
    /** Under the voice lock: the base's buses, then for bus 0 a new voice bus that the keygroups write into.
        Threads: message thread or lock holder. */
    void SetOutputBus(unsigned index, Bus* bus) override;
    void PrepareSecondState() override;
    /** Brings this layer's share of the pool's reserve target to its voice limit once prepared and, when
        `topUp`, makes the missing contexts now (never on the audio thread). */
    void UpdateVoiceReserve(bool topUp);
    /** The program's total tuning (the layer has none of its own). */
    float GetTotalTuning() const override;
    Bus* GetVoiceBus() const noexcept { return voiceBus.get(); }
    RecursiveLock& GetVoiceLock() noexcept { return voiceLock; }
    /** Whether the calling thread rendered the layer last: the audio thread, which never waits for the
        voice lock nor makes heap memory. Threads: any. */
    bool IsRenderThread() const noexcept { return !MayWaitForVoiceLock(); }
    /** The stamp of the voice pass the layer's voice loop has open (VoiceSource::JoinVoicePass), 0 between
        passes: a source whose last joined pass is this one is in it. Threads: any. */
    std::uint64_t GetOpenVoicePass() const noexcept { return openVoicePass.load(std::memory_order_relaxed); }
    /** Has the source's EndVoicePass called as the open pass closes, once (VoiceSource::JoinVoicePass).
        Audio thread. */
    void EndAtPassClose(VoiceSource& source) noexcept
    {
        source.nextPassEnd = passEnds;
        passEnds = &source;
    }

    // ---- Element operations -------------------------------------------------------------------------------

    /** The base reset, then every voice killed. */
    void ResetState() override;
    /** An element under the path, else "@Alternate" made on first use, else the parent's answer. */
    ControlSignalSource* FindControlSignalSource(const String& path, bool create) override;
    /** Drops the element's states from the voices. */
    bool ReleaseVoiceStatesOf(const Element& element) override;

    // ---- XML (LayerXml.cpp) -------------------------------------------------------------------------------

    /** The base's node, then each saved keygroup in "Keygroups" (in the node itself in the legacy format). */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The base's load (the built-in glide kept), then the keygroups in place of the present ones; false when
        the base or a keygroup failed (the keygroups that loaded stay). */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    /** The base's attributes, and the conversions of the legacy format. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    using Node = LayerVoiceSet::Node;

    // Voices (LayerVoices.cpp).
    /** False on the audio thread, which never waits: inside an audio callback (a host may render on a thread
        new to this layer), or on the thread that rendered it last (a parameter set between its blocks). */
    bool MayWaitForVoiceLock() const noexcept
    {
        return !IsInAudioCallback() &&
               std::this_thread::get_id() != renderThread.load(std::memory_order_relaxed);
    }
    /** The voice lock for a change from outside the render: waited for, but only tried on the thread that
        renders the layer; a thread that holds it already takes it again. */
    std::unique_lock<RecursiveLock> HoldVoiceLock()
    {
        std::unique_lock<RecursiveLock> hold(voiceLock, std::try_to_lock);
        if (!hold.owns_lock() && MayWaitForVoiceLock())
            hold.lock();
        return hold;
    }
    /** Set and cleared by Render under the voice lock (and the kills the last blocks owed made). */
    void EnterVoiceRender() noexcept;
    void LeaveVoiceRender() noexcept { rendering = false; }
    void KillOwedVoices();
    /** The table held by the element above a member, found once per holder and kind. */
    HandleExclusiveGroupInterface* TableHeldBy(Element* holder);
    /** Whether the voice may leave the table of the entry now: this layer's own, or, in the render, the
        one above the layer's part. */
    bool MayLeaveTable(const LayerVoiceGroupEntry& entry) const noexcept;
    void FadeNode(Node& node) noexcept;
    void RemoveNode(Node& node) noexcept;
    void FreeStoppedNode(Node& node) noexcept;
    void LeaveGroups(Node& node) noexcept;
    template <typename Range> void StealFrom(Range range);
    std::int32_t CountUnstolenVoicesOfKey(std::int32_t key);
    void AnnounceVoiceCount();

    // Starting, re-targeting and releasing through the keygroup (LayerPlayModes.cpp).
    void StartVoice(RenderContext& context, Node& node);
    void RetargetVoice(RenderContext& context, Node& node, const Event& event);
    void ReleaseVoice(RenderContext& context, Node& node, const Event& event);
    void StartNewVoices(RenderContext& context, const Event& event, VoiceSource& keygroup, std::int32_t first,
                        bool withGlide);
    Event MakeGlideCopy(const Event& event) const;
    bool ReleasePoly(RenderContext& context, const Event& event, VoiceSource& keygroup);
    bool ReleaseMonoRetrigger(RenderContext& context, const Event& event);
    bool ReleaseMonoPortamento(RenderContext& context, const Event& event, VoiceSource& keygroup);
    /** The latest held key that started before `key` did, or -1. */
    std::int32_t FindKeyToReturnTo(std::int32_t key) const;

    // Events (LayerEvents.cpp).
    bool TakesWhileInactive(const Event& event) const noexcept;
    void HandleNoteOn(RenderContext& context, const Event& event);
    void HandleNoteOff(RenderContext& context, const Event& event);
    void HandleController(RenderContext& context, const Event& event);
    void HandleSustainPedal(RenderContext& context, const Event& event);
    void HandleVoiceFade(RenderContext& context, const Event& event);
    void HandleVoiceParameter(const Event& event);
    void ReleaseAllVoices(RenderContext& context, const Event& trigger);
    void HandToAllKeygroups(RenderContext& context, const Event& event);
    /** A note held back for a keygroup, and the list it waits in. */
    struct HeldNote
    {
        Event event;
        VoiceSource* keygroup;
        int sync;
    };
    /** Queues the block's events, keeping room for the layer's own; past that room, note-ons are dropped first. */
    void QueueBlockEvents(const EventList& events);
    void QueueHeldBack(std::vector<HeldNote>& list, std::int64_t position, std::uint32_t frames);
    /** A held note whose boundary came, handed to its keygroup; nothing when it was dropped meanwhile. */
    void HandBackHeldNote(RenderContext& context, const Event& queued);
    void ForgetHeldNotes(const VoiceSource* keygroup);

    // Rendering (LayerRender.cpp).
    void StartPendingVoice(RenderContext& context, Node& node);
    void ApplyPendingEvents(RenderContext& context, Node& node);
    /** Whether the queued event provably concerns no voice but those it starts: a note-on in plain poly
        play whose voices all fit under the voice and per-note limits, for keygroups that start them alone,
        in a part outside any exclusive group. */
    bool ConcernsOnlyItsVoices(const Event& event);
    /** Whether the queued event provably concerns no voice but those of its key: a note-off in plain poly
        play, for keygroups whose releases keep to their voices, whose release triggers fit as a note-on's
        voices would. */
    bool ConcernsOnlyItsKey(const Event& event);
    /** Whether the part's voices choke one another: its voices start and stop others of the group. */
    bool PartIsInExclusiveGroup() const;
    /** Whether `started` more voices of the key fit under the voice and per-note limits with every voice
        there is counted. */
    bool HasRoomToStart(std::int32_t key, std::int64_t started);
    /** Whether every voice still waiting to start was taken by a note-on that concerned no other voice. */
    bool PendingVoicesStartAlone() const noexcept;
    /** Starts the voices waiting to start, each at its frame, as a pass would before it renders them. */
    void StartPendingVoices(RenderContext& context);
    /** One voice pass: every voice behind `to` renders from its frame up to it (a waiting voice starts
        first), the voices are counted and those that ended freed; when another thread holds the voice lock
        the voices skip those frames. With `endsBlock` (the block's last pass) every voice is left at 0, where
        the next block starts. */
    void RenderVoicesTo(RenderContext& context, std::uint32_t to, bool endsBlock = false);
    /** The voices of the key behind `to` render up to it; those that ended are freed. */
    void RenderKeyVoicesTo(RenderContext& context, std::int32_t key, std::uint32_t to);
    /** A pass begins with a stamp of its own, which its sources join (VoiceSource::JoinVoicePass); closing
        it takes every source that joined out at once. */
    void OpenVoicePass() noexcept
    {
        openVoicePass.store(voicePassCount.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void CloseVoicePass() noexcept
    {
        if (passEnds != nullptr)
            EndSourcePasses();
        openVoicePass.store(0, std::memory_order_relaxed);
    }
    /** Every source's EndVoicePass that the pass owes (EndAtPassClose). */
    void EndSourcePasses() noexcept;
    /** One voice from its frame up to `to`, left at `leftAt` (`to`, or the next block's start): started
        first when it waits to start, in the open pass `pass`. `scratchPosition`: where the scratch pool
        stands between the pass's voices, given back to after the voice's render and moved by a start. */
    void RenderVoiceTo(RenderContext& context, Node& node, std::uint32_t to, std::uint32_t leftAt,
                       std::uint64_t pass, MemoryPool::Position& scratchPosition);
    /** RenderVoiceTo for a voice whose source's record of its steady blocks stands at the voice's hold stamp
        under `planKey` (VoiceSource::PlanKey at the pass's start): the record renders the block, the source
        not asked. kRefused, nothing rendered, when the record does not stand or refuses: RenderVoiceTo's
        way then. */
    VoiceSteadyBlockRender RenderSteadyVoiceTo(RenderContext& context, Node& node, std::uint32_t to,
                                               std::uint32_t leftAt, std::uint64_t pass, std::uint32_t planKey,
                                               const MemoryPool::Position& scratchPosition);
    /** How many voices before a newly named one are looked at for another of its source
        (FindLineNeighbour). */
    static constexpr std::size_t kLineNeighbours = 8;
    /** Another voice of the node's source with its lines named, among the kLineNeighbours before it; null
        when none. */
    const Node* FindLineNeighbour(const Node& node) noexcept;
    /** Files the named lines of the node from `general` on (those its record's blocks read) in its two
        steady lists: those `neighbour` (may be null) names too in the shared one, the others in its own. */
    static void NameSteadyLines(Node& node, std::size_t general, const Node* neighbour) noexcept;
    /** Orders a node's newly named lines, those `neighbour` (may be null: nothing moves) names too first
        (OrderSharedLinesFirst). */
    static void OrderNodeLines(Node& node, const Node* neighbour) noexcept;
    /** The source names the node's lines (VoiceSource::NameVoiceLines), filed in its lists as above: after
        the voice's first block, and again after its first block by the record, whose ramp the source
        describes only then (the display's line among them). */
    void NameNodeLines(Node& node) noexcept;
    /** How far ahead of the voice it renders the voice loop asks for a voice's first lines (its source and
        the lines the source named), and for the lines of a node, which those asks read: a voice's render
        apart (asked further ahead, with many voices out of cache, the asks gained nothing: they queue
        behind the misses already out). The sample data a voice reads first is asked for as the voice a
        voice before it ends, a line from memory taking about two voices' renders at many zones. */
    static constexpr std::size_t kVoiceAhead = 2;
    static constexpr std::size_t kNodeAhead = kVoiceAhead + 1;
    static constexpr std::size_t kDataAhead = kVoiceAhead + 1;
    /** Asks for what the voice loop reads first of the voice kVoiceAhead on from `at` in the packed order,
        and for the node kNodeAhead on. */
    static void PrefetchAhead(Node* const* nodes, std::size_t at) noexcept;

    // Parameter bindings (Layer.cpp).
    std::int32_t GetVoiceCountValue() const noexcept { return static_cast<std::int32_t>(voices.Size()); }
    ElementState* PortamentoStateFor(const LayerState* state) const noexcept;
    float GetPortamentoTimeValue(LayerState* state) const;
    void SetPortamentoTimeValue(LayerState* state, float seconds);
    float GetPortamentoCurveValue(LayerState* state) const;
    void SetPortamentoCurveValue(LayerState* state, float curve);
    void RemoveFromKeyMap(const VoiceSource* keygroup);
    void FileInKeyMap(VoiceSource* keygroup);

    EventQueue queue{kQueueCapacity};
    Program* owningProgram = nullptr;
    std::vector<VoiceSource*> keygroups;
    std::array<std::vector<KeyMapEntry>, MidiState::kKeyCount> keyMap;
    MidiState currentMidi{true};
    MidiState previousMidi{true};
    std::int32_t playMode = kPoly;
    Portamento* portamento = nullptr;
    float velocityCurve = 0.0f;
    std::unique_ptr<Bus> voiceBus;
    std::int32_t layerIndex = 0;
    std::int32_t voicesPerNote = 1;
    std::int32_t customPolyphony = 0;
    std::int32_t lowKey = 0;
    std::int32_t highKey = 127;
    bool streamingOn = true;
    LayerVoiceSet voices;
    std::vector<HeldNote> nextBeatEvents;
    std::vector<HeldNote> nextBarEvents;
    /** The held notes queued in this block; their queued copies carry their index here. */
    std::vector<HeldNote> returningNotes;
    std::int32_t voiceLimit = 0;
    /** This layer's share of the voice-context pool's reserve target: its voice limit once prepared. Atomic:
        a deferred limit moves it on the audio thread. */
    std::atomic<std::int32_t> reservedVoices{0};
    std::int32_t noteVoiceLimit = 0;
    std::int32_t countedVoices = 0;
    /** The frame of the event being handled, where the voices it starts begin, and whether it concerns
        only them (or its key's). */
    std::uint32_t eventFrame = 0;
    bool eventStartsAlone = false;
    /** The voice pass under way (0: none), and the count every layer's pass draws its stamp from: a stamp is
        never used twice, so a source that last joined another layer's pass, or this one's earlier, is out. */
    std::atomic<std::uint64_t> openVoicePass{0};
    static inline std::atomic<std::uint64_t> voicePassCount{0};
    /** The sources whose pass ends as the open pass closes, linked through them. */
    VoiceSource* passEnds = nullptr;
    /** A voice of the layer has read a shared control source: from then on its voices stand together. */
    bool voicesReadSharedState = false;
    RecursiveLock voiceLock;
    /** Inside Render, holding the voice lock: read under that lock. */
    bool rendering = false;
    /** The thread of the last render: the audio thread, which never waits for the voice lock. */
    std::atomic<std::thread::id> renderThread{};
    /** A kill the render's thread could not make with another thread holding the lock: one keygroup's
        voices, or (`killAllOwed`) every voice, for the next render. */
    std::atomic<VoiceSource*> owedKeygroupKill{nullptr};
    std::atomic<bool> killAllOwed{false};
    std::atomic<bool> killsOwed{false};
    /** The last table found above a member (TableHeldBy): its holder and the holder's kind. Audio thread. */
    const Element* tableHolder = nullptr;
    const std::type_info* tableHolderType = nullptr;
    HandleExclusiveGroupInterface* heldTable = nullptr;
    /** A voice joined a table other layers share: the walks there may reach this layer until it ends. */
    bool listedAbroad = false;
    /** The last block was skipped with its voice lock busy: its events wait in the queue for the next. */
    bool eventsParked = false;
    // Set by the destructor: voices are killed without announcements, and no voice states are dropped here.
    bool destroying = false;
};
} // namespace vyr
