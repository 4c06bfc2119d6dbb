#pragma once

#include "Vyr/DSP/SampleReaders.h"
#include "Vyr/Oscillators/HandleSamplePlaybackOptions.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Samples/Sample.h"
#include "Vyr/Samples/SampleDataLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

namespace vyr
{
class StreamedSampleCursor;
class StreamedSamplePreload;

/** A keygroup's voice pass over a sample player: whether one is open, and the one hold of the player's pin
    on the sample data that its voices share, tried by the first voice's block and let go as the pass ends. */
struct SamplePlayerPass
{
    /** Where the pass stands, in one byte, so that a held pass's later voices ask one compare: no pass open,
        open and the pin not tried yet, tried and held, tried and refused. */
    static constexpr std::uint8_t kClosed = 0;
    static constexpr std::uint8_t kUntried = 1;
    static constexpr std::uint8_t kHeld = 2;
    static constexpr std::uint8_t kRefused = 3;
    std::uint8_t stage = kClosed;

    bool IsOpen() const noexcept { return stage != kClosed; }
    bool IsHeld() const noexcept { return stage == kHeld; }
    /** Whether the open pass holds the data: its first voice tries the pin once for all of them. */
    bool Holds(SampleDataLock::Pin& pin, SampleDataLock& lock) noexcept
    {
        if (stage == kUntried)
            stage = pin.TryHold(lock) ? kHeld : kRefused;
        return stage == kHeld;
    }
};

/** A voice of the sample player: where it reads, how fast, and how far to the next boundary. Line-aligned (the
    voice's pool honours it): what a planned block reads of it, from memory or streamed, lies on its first two
    lines, the ones the keygroup names ahead: the base's fields on the first (its flags, the plan's length
    and kind), the player's own on the second, which holds nothing else. What only the general way reads
    comes after them. */
class alignas(64) SamplePlayerState : public OscillatorState
{
  public:
    explicit SamplePlayerState(Element* owner) noexcept : OscillatorState(owner) {}
    /** A copy without the voice's progress and without the cursor (each voice builds its own). */
    SamplePlayerState(const SamplePlayerState& other) noexcept;
    /** Destroys the voice's streaming cursor (its memory stays with the voice's arena). */
    ~SamplePlayerState() override;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The released flag: only the next loop end reacts to it (looped release). */
    void OnStop(RenderContext& context, const Event& event) override;
    void DestroyCursor() noexcept;
    /** Names the sample data the next block reads first: from `at`, the frame at the voice's position (null
        when none), upwards or downwards with the step. */
    void NameNextRead(const void* at) noexcept;
    /** The same from a frame known to exist (a planned block's). */
    void NameNextReadFrom(const void* at) noexcept;

    /** What the kept plan's read (planFrames) is to a steady voice's fused mix (SamplePlayer::FindSteadyMix),
        kept in the base's planKind: its channels (1 or 2) when it is the steady linear read of 16-bit frames
        over whole eights, which may hand its frames on as it reads them; kPlanReadOnly when no such read
        serves the block's step; 0 before any plan. */
    static constexpr std::uint8_t kPlanReadOnly = 0xFF;

    // The second line: what a planned block reads of the player's own fields, and nothing else.
    /** The sample's version word as the voice last synced to it, its loaded flag raised (SampleRef::WithLoaded):
        a planned block that reads the same word knows the version unmoved and the sample still loaded. */
    std::uint32_t sampleVersion = 0;
    /** The note id of the voice that first rendered the state (see hasVoice): whether the voice is the one a
        display follows, asked without the voice context's line. */
    std::int32_t noteId = 0;
    /** Fractional frame index into the sample's data. */
    double position = 0.0;
    /** Sample frames per output frame; negative while moving backwards. */
    double step = 0.0;
    /** Output frames to the next boundary (end, loop entry, crossfade zone, loop end or start). */
    double countdown = 0.0;
    /** The player's sample as the kept plan (planFrames) found it: a planned block reads it here rather than
        on the player's own line. Every change of the player's sample moves the plan count (PurgeSample,
        OnStreamingChanged), so that it stands while the plan's stamps do. */
    SampleRef* planSample = nullptr;
    /** The lowest sample-data line the next block reads, asked for as the block begins; null when unknown. */
    const void* nextRead = nullptr;
    /** The stamps of the voice's kept block plan (planFrames): its block read the sample in one stretch, from
        memory through the player's steady read, or (a streamed voice's) from its cursor's front block. */
    OscillatorPlanStamps planStamps;
    /** Streaming voices read through it; built in the voice's arena at the first render. */
    StreamedSampleCursor* cursor = nullptr;

    // What only the general way reads, and the start values, read only when the voice starts.
    /** Whether a voice first rendered the state (noteId is its note id). */
    bool hasVoice = false;
    bool inCrossfade = false;
    bool inLoop = false;
    bool released = false;
    /** Whether the block's render already tried the sample data's pin (see SamplePlayer::Render). */
    std::uint8_t blockAccess = 0;
    /** "SampleStart", 0..1 of the played region. */
    float sampleStart = 0.0f;
    /** "SampleStartMillisecond". */
    float sampleStartMilliseconds = 0.0f;
};

/*  The oscillator of sampled keygroups: plays one sample, from memory or streamed from disk, at the note's
    pitch, over its region (Start to Stop), forward or backward, through forward, alternating or one-shot loops
    with crossfades and looped release, in three interpolation qualities ("Lo-fi", "Standard", "Best").

    Boundaries are scheduled as countdowns in output frames, so the readers run over whole stretches. Stored
    values outside their ranges never stall the render: a loop whose start is not below its end, or of an
    unknown type, plays as no loop; an unknown direction plays forward; a voice whose step cannot be worked
    out (no file rate, no element rate) is done at once; each render handles a bounded number of boundaries.

    Locks, in this order: GetLock() (the layer's), the sample lock, the sample's connection lock. The audio
    thread only tries the player's pin on the sample data (SampleDataLock::Pin), which is added to the
    sample's data lock with the sample and taken off before the sample goes.

    Threads: loading, streaming changes and setters on the message thread or a loader; voices and rendering
    on the audio thread (or an offline render thread). */
class SamplePlayer : public SampleBasedOscillator, public HandleSamplePlaybackOptions
{
  public:
    /** Registers "SampleStart", "InterpolationMode", "AllowStreaming" and "Reverse", in this order, once per
        process (after the sample-based base's). Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetSampleStartId() noexcept;
    static ParameterId GetInterpolationModeId() noexcept;
    static ParameterId GetAllowStreamingId() noexcept;
    static ParameterId GetReverseId() noexcept;

    explicit SamplePlayer(const String& elementName = String());
    ~SamplePlayer() override;

    // ---- Loading (message thread or a loader) ---------------------------------------------------------

    void LoadSample(const Path& path) override;
    void PurgeSample(bool notify) override;
    /** Installs a pooled reference the caller acquired (in the mode of IsStreamingActive), letting the
        installed one go first as PurgeSample does: bounds the options by its frames, builds the preload, then
        publishes it to the voices. Reports "Sample Not Found" when it is not loaded. */
    void SetSample(SampleRef* reference);
    void OnStreamingChanged() override;
    /** An edited sample or edited options play from memory until the next LoadSample. */
    void SuspendStreaming();
    /** Blocks until the streamed head of the sample is in memory; at once when not streaming. */
    void WaitForPreload();
    /** Whether the sample at `path` may stream with this player's settings; `known`, when given, is the
        description of the sample held from that path, read instead of the file; `read`, when given, receives
        the description read from the file. */
    bool CanStream(const Path& path, const SampleInfo* known = nullptr, std::optional<SampleInfo>* read = nullptr);
    void OnSampleModified(SampleRef* reference, Sample::SampleModification modification);
    /** Replaces the options with the player's own (an editor's or the audition's), bounded by the sample. */
    void SetPlaybackOptions(const SamplePlaybackOptions& options);

    bool IsStreamingActive() const noexcept { return streamingActive; }
    bool IsStreamingSuspended() const noexcept { return streamingSuspended; }
    bool IsRenderingFromDisk() const noexcept { return block.facts.fromDisk; }
    std::int32_t GetInterpolationMode() const noexcept
    {
        return block.interpolationMode.load(std::memory_order_relaxed);
    }
    void SetInterpolationMode(std::int32_t mode) noexcept
    {
        block.interpolationMode.store(mode, std::memory_order_relaxed);
        MovePlanSerial();
    }
    bool GetAllowStreaming() const noexcept { return allowStreaming; }
    void SetAllowStreaming(bool allow);
    bool GetReverse() const;
    void SetReverse(bool on);
    const StreamedSamplePreload* GetPreload() const noexcept { return preload.get(); }
    /** The voices' blocks rendered from their kept plans so far: diagnostics. Threads: the audio thread, or
        any other while no block renders. */
    std::uint64_t GetPlannedBlockCount() const noexcept { return Planned().plannedBlocks; }

    // ---- Keygroup answers and element operations --------------------------------------------------------

    bool CanEndVoiceOnStop() const override;
    float GetMemorySize() const override;
    ParameterId ResolveParameterId(ParameterId id) const override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat) override;
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;

    bool SupportsCrossfade() const override { return true; }
    bool SupportsPlayDirection() const override { return true; }
    bool SupportsLoop() const override { return true; }
    bool SupportsAlternateLoop() const override { return true; }
    bool SupportsLoopedRelease() const override { return true; }
    bool SupportsOneShot() const override { return true; }
    void OnPlaybackOptionsChanged() override { SuspendStreaming(); }

    // ---- Rendering (audio thread) ---------------------------------------------------------------------

    /** One voice's block: the player's pin on the sample data is tried once for the whole block, or once for
        the keygroup's whole voice pass when one is open (a voice that does not get it stays silent for the
        block), and a block in which no modulation moves renders as one stretch instead of sub-blocks. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
    /** The pass's voices share one hold of the pin, tried by the first block that reads the data and let go
        by EndVoicePass. An edit waits for the pass, which ends before the block does. */
    bool BeginVoicePass() noexcept override;
    void EndVoicePass() noexcept override;
    /** The state's line with the plan's sample and the next read, the sample reference's line of the data lock,
        the memory sample and the version, and, unless the voice's plan mixes as it reads (whose kernel reads
        none of it), the player's own line the rest of a block reads (BlockFields). */
    VoiceReadLines GetVoiceReadLines(const OscillatorState& state) const noexcept override;
    /** The state's next read (SamplePlayerState::nextRead). */
    const void* const* GetNextRead(const OscillatorState& state) const noexcept override
    {
        return &static_cast<const SamplePlayerState&>(state).nextRead;
    }
    /** Also keeps the watched voice's note id on the player's plan line (PlannedFields::watchedNote). */
    void StartVoice(RenderContext& context, const Event& event) override;
    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;
    /** The kernel of a voice whose kept plan is the steady linear read of 16-bit frames (MixSteadyBlock), for a
        mono route over a mono sample or a centred stereo one over a stereo sample. */
    SteadyMixChoice FindSteadyMix(const OscillatorState& state, std::uint8_t form) noexcept override;
    /** A streamed voice's record reads its state (MixStreamedRecord); one from memory only the record. */
    bool SteadyRecordReadsState() const noexcept override { return block.facts.fromDisk; }

  private:
    /** A steady voice's block from its kept plan (RenderPlannedBlock's checks, the bus's aside), its frames
        read eight at a time and mixed by the route's `Form` into the destination (SteadyMixKernel): from the
        memory sample, or (`Streamed`) from the front block of the voice's cursor where its read lies inside
        it, as the cursor's lean read would read them. Built for AVX2, the read inline: only a plan kept from
        an eight-lane read, which runs where the processor has AVX2, is a mixing one (planKind), and no
        other plan reaches it. Flattened: the pin's hold and release, which the compiler leaves as calls in a
        function this large, cost a call each on every block of a keygroup whose pass holds one voice (an
        instrument of one key a keygroup). */
    template <std::uint32_t Channels, std::uint8_t Form, bool Streamed>
    __attribute__((target("avx2"), flatten)) static bool
    MixSteadyBlock(ProcessingElement& oscillator, ElementState& state, RenderContext& context, std::uint32_t frames,
                   const PanGainMixer::SteadyRoute& route, Bus& destination, std::uint32_t offset) noexcept;
    /** MixSteadyBlock's work, inline in it: at any offset, or (a stereo form's) at frame 0 of the
        destination, known to call nothing. */
    template <std::uint32_t Channels, std::uint8_t Form, bool Streamed>
    __attribute__((target("avx2"), always_inline)) static bool
    MixSteadyBlockAt(ProcessingElement& oscillator, ElementState& state, RenderContext& context, std::uint32_t frames,
                     const PanGainMixer::SteadyRoute& route, Bus& destination, std::uint32_t offset) noexcept;
    /** A stereo form's MixSteadyBlock for a voice's sub-block inside the block, whose landing past frame 0
        may clear the destination by a call: out of line, so that the usual block calls nothing (see
        MixSteadyBlock). */
    template <std::uint32_t Channels, std::uint8_t Form, bool Streamed>
    __attribute__((target("avx2"), flatten, noinline)) static bool
    MixSteadyBlockInside(ProcessingElement& oscillator, ElementState& state, RenderContext& context,
                         std::uint32_t frames, const PanGainMixer::SteadyRoute& route, Bus& destination,
                         std::uint32_t offset) noexcept;
    /** FindSteadyMix's kernel for the form, from memory or streamed. */
    template <bool Streamed>
    static SteadyMixKernel SteadyMixOf(std::uint8_t form) noexcept;

    /** MixSteadyBlock from memory for a voice's record (SteadyRecordKernel): the checks and the read's
        progress on the record's copy of it (SteadyOscillatorProgress), the voice's state unread. */
    template <std::uint32_t Channels, std::uint8_t Form>
    __attribute__((target("avx2"), flatten)) static bool
    MixSteadyRecord(VoiceSteadyBlock& record, RenderContext& context, std::uint32_t frames, Bus& destination,
                    std::uint32_t offset) noexcept;
    template <std::uint32_t Channels, std::uint8_t Form>
    __attribute__((target("avx2"), always_inline)) static bool
    MixSteadyRecordAt(VoiceSteadyBlock& record, RenderContext& context, std::uint32_t frames, Bus& destination,
                      std::uint32_t offset) noexcept;
    /** MixSteadyRecord past frame 0 of the destination, out of line (see MixSteadyBlock). */
    template <std::uint32_t Channels, std::uint8_t Form>
    __attribute__((target("avx2"), flatten, noinline)) static bool
    MixSteadyRecordInside(VoiceSteadyBlock& record, RenderContext& context, std::uint32_t frames,
                          Bus& destination, std::uint32_t offset) noexcept;
    /** A streamed voice's record: the state's own kernel (MixSteadyBlock), whose read the cursor's front
        block decides, the next read copied onto the record for the layer's loop. */
    template <std::uint32_t Channels, std::uint8_t Form>
    static bool MixStreamedRecord(VoiceSteadyBlock& record, RenderContext& context, std::uint32_t frames,
                                  Bus& destination, std::uint32_t offset) noexcept;
    /** The record's take-up (SteadyTakeUp): from memory, the plan a mixing read of `Channels` at unity gain,
        its progress copied; streamed, only the oscillator and the next read. */
    template <std::uint32_t Channels>
    static bool TakeUpSteadyRecord(VoiceSteadyBlock& record, ElementState& state) noexcept;
    static bool TakeUpStreamedRecord(VoiceSteadyBlock& record, ElementState& state) noexcept;
    /** The record's hand-back (SteadyHandBack): from memory, the read's position, its count and its next
        read; streamed, nothing (its kernel moves the state itself). */
    static void HandBackSteadyRecord(const VoiceSteadyBlock& record, ElementState& state) noexcept;
    static void HandBackStreamedRecord(const VoiceSteadyBlock& record, ElementState& state) noexcept;
    /** The record kernel of a form, from memory or streamed. */
    template <bool Streamed, std::uint32_t Channels, std::uint8_t Form>
    static SteadyRecordKernel RecordKernelOf() noexcept;
    /** FindSteadyMix's record kernel, take-up and hand-back for the form. */
    template <bool Streamed>
    static void ChooseRecordMix(std::uint8_t form, SteadyMixChoice& choice) noexcept;

    /** What the render reads of the installed sample, fixed while voices play (changes kill them first). */
    struct RenderFacts
    {
        std::uint32_t channels = 1;
        std::uint32_t frames = 0;
        float fileRate = 0.0f;
        bool is16Bit = false;
        /** Voices stream through cursors (a streamed reference with a streamed sample). */
        bool fromDisk = false;
    };

    float GetSampleStartValue(SamplePlayerState* state) const { return state->sampleStart; }
    void SetSampleStartValue(SamplePlayerState* state, float value) { state->sampleStart = value; }
    float GetSampleStartMsValue(SamplePlayerState* state) const { return state->sampleStartMilliseconds; }
    void SetSampleStartMsValue(SamplePlayerState* state, float value) { state->sampleStartMilliseconds = value; }
    std::int32_t GetInterpolationValue() const { return GetInterpolationMode(); }
    void SetInterpolationValue(std::int32_t mode) { SetInterpolationMode(mode); }
    bool GetAllowStreamingValue() const { return GetAllowStreaming(); }
    void SetAllowStreamingValue(bool allow) { SetAllowStreaming(allow); }
    bool GetReverseValue() const { return GetReverse(); }
    void SetReverseValue(bool on) { SetReverse(on); }

    /** The file's options (when they follow it), bounded by the frame count, with the crossfade tables
        built. Under the sample lock. */
    void InstallOptions(SampleRef& reference);
    void CopyFileOptions(SampleRef& reference);
    void BoundOptions(std::uint32_t frames);
    void ReadRenderFacts(SampleRef& reference);
    /** Builds the preload anew when voices stream, from the options they will walk. */
    void RebuildPreload(SampleRef& reference);
    void ConnectModification(SampleRef* reference);
    void DisconnectModification(SampleRef* reference);
    void KillKeygroupVoices();

    // Audio thread.
    void SetStartPosition(SamplePlayerState& state) const noexcept;
    bool HasLoop() const noexcept;
    void ScheduleForward(SamplePlayerState& state) const noexcept;
    void ScheduleBackward(SamplePlayerState& state) const noexcept;
    void WrapLoop(SamplePlayerState& state) const noexcept;
    void WrapCrossfadeLoop(SamplePlayerState& state) const noexcept;
    void ResyncAfterEdit(SamplePlayerState& state) const noexcept;
    /** A voice's render, inside a block's (the block's read attempt published) or not (tried here). */
    template <bool inBlock>
    std::uint32_t RenderVoice(RenderContext& context, SamplePlayerState& state, std::uint32_t frames,
                              float* const* channels);
    /** The render once the sample data is held for it; `inBlock`: the block's one sub-block. */
    template <bool inBlock>
    std::uint32_t RenderHeld(RenderContext& context, SamplePlayerState& state, SampleRef& reference,
                             std::uint32_t frames, float* const* channels);
    /** A planned block's hold on the sample's data: the block's own (`own`, to be released) or the pass's;
        false when neither is had. */
    bool HoldPlannedData(SampleRef& reference, bool& own) noexcept;
    /** Holds the planned block's frames (`own` when this call took the hold) and gives their address in
        `first`; false, holding nothing, where the plan's address no longer stands. */
    bool HoldPlannedFrames(SampleRef& reference, bool& own, const void*& first) noexcept;
    /** HoldPlannedFrames for a voice's record: the pass's hold when one is open, else the block's own,
        taken as the pin's first (a record's block runs outside every other hold of the player: see the
        definition); `own` is then let go by the pin's ReleaseUnheld. */
    bool HoldRecordFrames(SampleRef& reference, bool& own, const void*& first) noexcept;
    /** Held: the address the plan's block read from stands while the sample's write serial does. */
    bool PlannedFramesStand(const SampleRef& reference) const noexcept;
    /** After a planned read: names the next block's first lines, shows a watched voice's position, lets go. */
    void EndPlannedRead(SamplePlayerState& state, const void* first, std::uint32_t frameBytes, bool own) noexcept;
    /** EndPlannedRead but the letting go: for a read whose end is known before it runs. */
    void ShowPlannedEnd(SamplePlayerState& state, const void* first, std::uint32_t frameBytes) noexcept;
    /** The same for a read of `frames` (a sample's first frame, or a streamed front block's) ending on frame
        `endFrame` of them. */
    void ShowPlannedEndAt(SamplePlayerState& state, const void* frames, double endFrame,
                          std::uint32_t frameBytes) noexcept;
    /** A whole block from the voice's kept plan, when it stands: false, having rendered nothing, when it does
        not. */
    bool RenderPlannedBlock(RenderContext& context, std::uint32_t frames, SamplePlayerState& state) noexcept;
    /** RenderPlannedBlock for a streamed voice: where its read lies inside its cursor's front block. */
    bool RenderStreamedPlannedBlock(RenderContext& context, std::uint32_t frames, SamplePlayerState& state) noexcept;
    /** A block of a voice with a plan: from the plan when it stands, else the general way. */
    void RenderFromPlan(RenderContext& context, std::uint32_t frames, SamplePlayerState& state);
    /** Any block by the general way (out of line, so that the planned one sets up only what it uses). */
    void RenderGeneralBlock(RenderContext& context, std::uint32_t frames, SamplePlayerState& state);
    /** After a block's one stretch from memory in interpolation `type`: the plan for the next, when it may
        repeat the block. */
    void KeepBlockPlan(SamplePlayerState& state, std::uint32_t frames, std::int32_t type) noexcept;
    /** KeepBlockPlan's and KeepStreamedPlan's end: the plan of the block's read by `read` (the steady read the
        block's took, or null: the very call), and whether it may mix as it reads. */
    void KeepPlanRead(SamplePlayerState& state, std::uint32_t frames, std::int32_t type,
                      SteadySampleRead read) noexcept;
    /** After a streamed voice's block read whole in interpolation `type`: the plan that lets the next block
        take the plan's read (RenderStreamedPlannedBlock) or the fused kernel (MixSteadyBlock) while its read
        lies inside the cursor's front block. */
    void KeepStreamedPlan(SamplePlayerState& state, std::uint32_t frames, std::int32_t type) noexcept;
    /** Frame 0 of the memory sample's data while the data is held: the address the last block found while
        the sample's write serial stands, found again after a write (null without a memory sample). */
    const void* GetHeldFrames(const SampleRef& reference) noexcept;
    const void* FindHeldFrames(const SampleRef& reference, std::uint32_t serial) noexcept;
    template <bool inBlock>
    std::uint32_t RenderFromMemory(RenderContext& context, SamplePlayerState& state, std::uint32_t frames,
                                   float* const* channels);
    /** RenderFromMemory's general way: the block's stretches between boundaries, crossfades, channels the bus
        has no room for. */
    std::uint32_t RenderMemoryStretches(RenderContext& context, SamplePlayerState& state,
                                        std::uint32_t frames, float* const* channels);
    template <bool inBlock>
    std::uint32_t RenderFromDisk(RenderContext& context, SamplePlayerState& state, std::uint32_t frames,
                                 float* const* channels);
    void BuildCursor(RenderContext& context, SamplePlayerState& state);

    /** What a planned block reads and writes of the player itself, in the base's plan line room
        (Oscillator::PlanLineRoom), beside the base's fields the block's checks read: one line of the player
        a block, not two. */
    struct PlannedFields
    {
        /** Frame 0 of the memory sample's data as a block last found it; null: to be found again (set so by
            every change of the sample, voices stopped). */
        const void* frames = nullptr;
        /** Blocks rendered from voices' plans (audio thread; a plain count, one add per block, for the
            diagnostics alone). */
        std::uint64_t plannedBlocks = 0;
        /** The render's hold on the sample's data; added to the sample's lock with the sample. */
        SampleDataLock::Pin pin;
        /** The sample's write serial under which `frames` was found (audio thread). */
        std::uint32_t framesSerial = 0;
        /** The watched voice's note id (SampleBasedOscillator::watchedVoice), copied where it is stored (the
            start of a voice, on the audio thread), so that a block asks it on this line. */
        std::int32_t watchedNote = 0;
        /** The keygroup's voice pass (audio thread). */
        SamplePlayerPass voicePass;
    };
    static_assert(sizeof(PlannedFields) <= kPlanLineRoomBytes && alignof(PlannedFields) <= 8 &&
                      std::is_trivially_destructible_v<PlannedFields>,
                  "the planned block's fields fit the base's plan line room");
    PlannedFields& Planned() noexcept { return *std::launder(static_cast<PlannedFields*>(PlanLineRoom())); }
    const PlannedFields& Planned() const noexcept
    {
        return *std::launder(static_cast<const PlannedFields*>(PlanLineRoom()));
    }

    /** What the rest of a voice's block reads of the player itself, on one line: the player is line-aligned
        (the elements' heap honours it, as does the normal heap's aligned new). */
    struct alignas(64) BlockFields
    {
        std::atomic<std::int32_t> interpolationMode{1};
        RenderFacts facts;
        /** The read every voice's planned block takes, for the facts and the interpolation mode under the
            plan count of the voices' plans; the bytes of a frame (audio thread). */
        SteadySampleRead steadyRead = nullptr;
        std::uint32_t frameBytes = 0;
    };

    // Ahead of the rest, its line the player's first own one.
    BlockFields block;
    bool streamingActive = false;
    bool streamingSuspended = false;
    bool allowStreaming = true;
    bool reverse = false;
    /** The mode the held reference was acquired in, for its release. */
    std::int32_t acquiredMode = 0;
    /** The player counts as a user of the streaming engine once its voices have streamed: their cursors hold
        the engine's pooled requests until the voices are reset, which may come after the plug-in let go of
        the engine. */
    bool holdsStreamingEngine = false;
    /** The options streamed voices and the preload walk: a loop no voice would play is switched off. */
    SamplePlaybackOptions streamOptions;
    // Shared with a load's preload batch, which may outlive a preload the player replaces.
    std::shared_ptr<StreamedSamplePreload> preload;
};
} // namespace vyr
