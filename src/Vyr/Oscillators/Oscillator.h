#pragma once

#include "Vyr/Engine/Keygroups/KeygroupOscillator.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"
#include "Vyr/Utils/Bus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vyr
{
class OscillatorKeygroupInterface;

/*  One voice of an oscillator: the note, the voice's Pitch and Gain (modulation writes them per voice), and
    the bookkeeping of the sub-block loop. Every concrete oscillator derives its own state from it and
    overrides Clone to copy the whole record. */
class OscillatorState : public ProcessingElementState
{
  public:
    /** Bit of voiceFlags: the state belongs to a started voice. */
    static constexpr std::uint8_t kActive = 0x01;

    explicit OscillatorState(Element* owner) noexcept : ProcessingElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    /** First render of a voice, before its first pitch update. Nothing in the base. Threads: audio. */
    virtual void OnFirstRender(RenderContext& context);
    /** The voice's note-off. Nothing in the base. Threads: audio. */
    virtual void OnStop(RenderContext& context, const Event& event);
    /** The oscillator's sound has ended for this voice. */
    virtual void SetDoneFlag() noexcept
    {
        done = true;
        planFrames = 0;
    }
    virtual bool IsActive() const noexcept { return (voiceFlags & kActive) != 0; }

    /** MIDI note of the voice. */
    float note = 0.0f;
    std::uint8_t voiceFlags = 0;
    /** A byte the derived oscillator keeps about the voice's kept plan, beside its length on the state's first
        line, which a planned block reads anyway (the sample player's: what the plan's read is to a fused
        mix). Only the derived oscillator writes it; 0 in the base. */
    std::uint8_t planKind = 0;
    /** The block length of the voice's kept block plan (Oscillator::FindPlannedBus), 0 without one: cleared
        by whatever the plan cannot see coming, a new pitch, the voice's start and its end. */
    std::uint16_t planFrames = 0;
    /** "Pitch", semitones. */
    float pitch = 0.0f;
    /** "Gain", linear: the block's value while its modulation is constant. */
    float gain = 1.0f;
    /** The voice has not rendered yet. */
    bool needsInit = false;
    bool done = false;
    /** The pitch is worked out again before the next render. */
    bool pitchDirty = false;
    bool pitchOffsetRead = false;
    /** Pitch offset (semitones) and reference pitch (Hz) of the last pitch update. */
    float lastPitchOffset = 0.0f;
    float lastReference = 440.0f;
    /** The tuning of the keygroup and everything above it plus the oscillator's own, read at the start of
        each block (walking up to the synth each sub-block cost more than the pitch update it guards). */
    float blockPitchOffset = 0.0f;
};

/** What a voice's kept block plan stands on outside the voice, on the oscillator's side: the oscillator's
    plan count and its keygroup's tuning count, as the block that made the plan read them. */
struct OscillatorPlanStamps
{
    std::uint32_t own = 0;
    std::uint32_t tuning = 0;
};

/*  The base of every oscillator: the sound sources a keygroup plays. Holds the tuning and gain parameters,
    starts and stops the per-voice states, and runs each sub-block of a voice: the first render initialises
    the voice, the pitch is recomputed only when its inputs changed, the derived class renders, the base
    zero-fills what the render did not produce and applies "Gain" (constant, or per sample while it moves).

    How a keygroup drives it: it adopts the oscillator (SetKeygroup, a "Portamento" connection to "Pitch",
    SetOutputBus), calls StartVoice per voice, Process per voice and block (the processing element picks
    the voice's state and calls ProcessSubBlock per sub-block of at most 32 frames), NoteOff at the note's
    release, and ends the voice once every ready oscillator's state is done. An oscillator whose sound has
    ended returns fewer frames from Render and calls FinishVoice.

    Threads: rendering (ProcessSubBlock, Render, UpdatePitch, InitVoiceState) on the audio thread inside the
    keygroup's voice loop; parameters from any thread through the element's parameter machinery; buses,
    keygroup and loading on the message thread or a loader holding GetLock(). */
class Oscillator : public ProcessingElement
{
  public:
    /** Registers "CoarseTune", "FineTune", "Gain", "Pitch", "NoteTracking", "BaseNote" and "DisplayName", in
        this order, once per process (after the processing element's parameters). Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetCoarseTuneId() noexcept;
    static ParameterId GetFineTuneId() noexcept;
    static ParameterId GetGainId() noexcept;
    static ParameterId GetPitchId() noexcept;
    static ParameterId GetNoteTrackingId() noexcept;
    static ParameterId GetBaseNoteId() noexcept;
    static ParameterId GetDisplayNameId() noexcept;

    /** Name of the connection from the layer's portamento that a keygroup adds to "Pitch". */
    static constexpr const char* kPortamentoConnection = "Portamento";

    /** Installs plain oscillator states and binds the base's parameters; a derived constructor installs its
        own states in their place. Threads: any but the audio thread. */
    Oscillator(const String& typeName, const String& elementName);
    /** Inside a keygroup, stops the keygroup's voices first. */
    ~Oscillator() override;

    // ---- Keygroup and lock -----------------------------------------------------------------------------

    /** Called by the keygroup that adopts the oscillator, and with null by the keygroup when it lets the
        oscillator go or is itself destroyed. Threads: message thread or a loader holding GetLock(). */
    void SetKeygroup(OscillatorKeygroupInterface* owner) noexcept
    {
        keygroup = owner;
        tuningContext = nullptr;
        MovePlanSerial();
    }
    OscillatorKeygroupInterface* GetKeygroup() const noexcept { return keygroup; }
    /** The kernel that renders and mixes the voice's steady block in one call (SteadyMixKernel) for a route
        of fused form `form`, asked when the keygroup plans the route: none in the base. An oscillator that
        answers one renders such a block only through its kernel's own checks, not through Render. Threads:
        audio. */
    virtual SteadyMixChoice FindSteadyMix(const OscillatorState& state, std::uint8_t form) noexcept
    {
        static_cast<void>(state);
        static_cast<void>(form);
        return {};
    }
    /** Whether the voice's blocks by its record read the oscillator's state, or only the progress the record
        keeps (SteadyOscillatorProgress): the keygroup names the state's lines for them only then. True in the
        base. Threads: audio. */
    virtual bool SteadyRecordReadsState() const noexcept { return true; }

    /** The lock to hold while changing what this oscillator's voices read (a sample, a wavetable): the
        layer's lock inside a layer, else the element's own. Take it before any lock of the oscillator's own.
        Threads: any. */
    RecursiveLock& GetLock() override;

    /** Makes the channel switch the layer's render thread owed (StoreChannelSwitch), if one waits.
        Threads: message thread (its delivery) or another editing thread. */
    void ApplyOwedChannelSwitch();

    /** The keygroup's total tuning + "CoarseTune" + "FineTune" / 100, in semitones (0 for the keygroup's
        part outside a keygroup). Threads: audio. */
    float GetPitchOffset() const noexcept;

    // ---- What a keygroup asks of its oscillators -----------------------------------------------------

    /** Whether the oscillator can play (sample oscillators: a sample is loaded). True in the base. */
    virtual bool IsReady() const;
    /** Channels the oscillator produces, which the keygroup mixes. 2 in the base. */
    virtual int GetNumChannels() const;
    /** Whether a note-off may end the voice while the oscillator still sounds. True in the base. */
    virtual bool CanEndVoiceOnStop() const;
    /** Whether the oscillator goes on sounding after the note-off. False in the base. */
    virtual bool KeepsSoundingAfterStop() const;
    /** The oscillator's sound has ended for the voice: marks the state done. Threads: audio. */
    virtual void FinishVoice(RenderContext& context, OscillatorState& state);
    /** The layer changed its streaming setting after stopping every voice. Nothing in the base. */
    virtual void OnStreamingChanged();
    /** Purging (sample oscillators); the base does nothing and answers false (no change). */
    virtual bool SetPurged(bool purged);
    virtual bool IsPurged() const;
    /** The keygroup's voice pass over one slice begins: true when the oscillator holds something for the
        pass's voices until EndVoicePass, which then follows within the pass, before the block ends. False in
        the base. Threads: audio. */
    virtual bool BeginVoicePass() noexcept { return false; }
    virtual void EndVoicePass() noexcept {}
    /** Up to three lines a voice's block reads past its state's first line and the oscillator's, for the
        keygroup to ask for ahead of the voice's turn; unused entries null. None in the base. Threads: audio. */
    using VoiceReadLines = std::array<const void*, 3>;
    virtual VoiceReadLines GetVoiceReadLines(const OscillatorState& state) const noexcept
    {
        (void)state;
        return {};
    }
    /** The line of the base's fields a planned block's checks read (the keygroup, the plan count, the gain's
        way), for the keygroup to ask for ahead of the voice's turn; a hint's address, never read through.
        Threads: any. */
    const void* GetPlanLine() const noexcept { return &keygroup; }
    /** Moves the plan count: every voice's plan falls. For each change of what the plans stand on outside
        the voices (the tuning, the keygroup, the bus, a derived oscillator's own settings), after the change
        is stored; the keygroup moves it with its tuning count. Threads: any. */
    void MovePlanSerial() noexcept { planSerial.fetch_add(1, std::memory_order_release); }
    /** Where the voice's state keeps the address of the first data line its next block reads (null there
        when unknown), for the layer to ask for a voice ahead; null when it keeps none, as in the base.
        Threads: audio. */
    virtual const void* const* GetNextRead(const OscillatorState& state) const noexcept
    {
        (void)state;
        return nullptr;
    }

    // ---- Rendering contract of derived oscillators (audio thread) ------------------------------------

    /** The voice's first render: the state's OnFirstRender. */
    virtual void InitVoiceState(OscillatorState& state, RenderContext& context);
    /** A new pitch: notePitch is the voice's note + its "Pitch", pitchOffset what GetPitchOffset gives.
        Nothing in the base. */
    virtual void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                             float pitchOffset);
    /** Writes up to frames frames from the start of each of the oscillator's channel pointers and answers how
        many it produced; the base zero-fills the rest. */
    virtual std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                                 float* const* channels) = 0;
    using ProcessingElement::Render;

    /** Channels of the output bus, as the bus counts them (0 without a bus). */
    std::uint32_t GetChannelCount() const noexcept { return channelCount; }
    /** Entries of the channel-pointer array of the current Render call: the channel count, limited to the
        buffers the bus really has. */
    std::uint32_t GetRenderChannelCount() const noexcept { return renderChannels; }
    /** Layout code of the output bus, 0 without one. */
    std::int32_t GetLayoutNumber() const noexcept { return layout; }
    Bus* GetRenderBus() const noexcept { return outputBus; }

    // ---- Element-held parameters -----------------------------------------------------------------------

    std::int32_t GetCoarseTune() const noexcept { return coarseTune.load(std::memory_order_relaxed); }
    void SetCoarseTune(std::int32_t semitones) noexcept
    {
        coarseTune.store(semitones, std::memory_order_relaxed);
        MovePlanSerial();
    }
    std::int32_t GetFineTune() const noexcept { return fineTune.load(std::memory_order_relaxed); }
    void SetFineTune(std::int32_t cents) noexcept
    {
        fineTune.store(cents, std::memory_order_relaxed);
        MovePlanSerial();
    }
    std::int32_t GetBaseNote() const noexcept { return baseNote.load(std::memory_order_relaxed); }
    void SetBaseNote(std::int32_t note) noexcept { baseNote.store(note, std::memory_order_relaxed); }
    float GetNoteTracking() const noexcept { return noteTracking.load(std::memory_order_relaxed); }
    /** Stores the factor and gives the "Portamento" connection of "Pitch", when there is one, the same
        ratio: a glide moves the pitch as far as note tracking does. Threads: message thread or a loader. */
    void SetNoteTracking(float factor);
    String GetDisplayName() const { return displayName; }
    void SetDisplayName(const String& name) { displayName = name; }

    // ---- Element operations --------------------------------------------------------------------------

    /** The element's voice start, then the voice's state: the note, active, needing its first render, not
        done, its pitch to be worked out, last offset 0 and last reference 440 Hz. */
    void StartVoice(RenderContext& context, const Event& event) override;
    /** The element's note-off, then the voice state's OnStop. */
    void NoteOff(RenderContext& context, const Event& event) override;
    /** The processing element's, then the bus becomes the render bus with its layout and channel count. */
    void SetOutputBus(unsigned index, Bus* bus) override;
    /** The processing element's: closed here, as the keygroup takes its steps past the look-up straight
        (ProcessState). */
    void Process(RenderContext& context, std::uint32_t frames) final
    {
        ProcessingElement::Process(context, frames);
    }
    /** The processing element's sub-block loop; an oscillator that writes every frame it renders takes a
        silent output bus it covers whole as it is, without zeros written under its samples first. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
    /** One sub-block of a voice at the state's sub-block offset (see the class comment). */
    void ProcessSubBlock(RenderContext& context, ProcessingElementState& state,
                         std::uint32_t frames) final;
    /** "Param0" is "Pitch"; every other id passes unchanged. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** The element's attributes, then the tuning of older documents: the keygroup element's "FineTune" and
        "CoarseTune" win over the oscillator's own; a legacy keygroup's "Tune" is split into both. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    /** Stores a switch that changes the channel count ("Stereo") under the oscillator lock; inside a prepared
        keygroup its voices stop, since they were sized for the old count, and its bus is applied again.
        Threads: any. On the thread that renders the layer it neither waits nor switches: the message thread
        makes the switch later (ApplyOwedChannelSwitch), unless a newer one came first. */
    void StoreChannelSwitch(std::atomic<bool>& flag, bool on);
    /** The switch's value as its parameter reads it: one the render owed and the message thread has yet to
        make, else the flag's (which the render follows). A switch whose post found no open channel, or a full
        one, stays owed and shows here until the next owed switch posts it. Threads: any; never waits. */
    bool ChannelSwitchValue(const std::atomic<bool>& flag) const noexcept;
    /** Gain binding, for the per-sample gain of the sub-block loop. */
    ParameterInfo<float>* GetGainInfo() const noexcept { return gainInfo; }
    /** For an oscillator whose Render writes all the frames of all the channels it is given, and answers as
        many frames as it was asked for, whatever the voice: its output bus is not cleared before it renders.
        Threads: construction. */
    void SetWritesEveryFrame() noexcept { writesEveryFrame = true; }
    /** Unmarks a silent output bus that this block's sub-blocks write in full: no longer than `frames` and no
        wider than `writtenChannels`, the channels the render fills (the sub-block loop fills the frames it
        does not). Clearing it first would only be overwritten. Threads: audio. */
    void SkipClearingCoveredBus(std::uint32_t frames, std::uint32_t writtenChannels) noexcept
    {
        // The sub-blocks cover the frames from 0 on, so a bus no longer than them and no wider than the
        // channels rendered gets every sample written.
        if (frames > 0 && outputBus != nullptr && outputBus->IsSilent() && outputBus->GetChannels() != nullptr &&
            static_cast<std::uint32_t>(outputBus->GetNumFrames()) <= frames &&
            static_cast<std::uint32_t>(outputBus->GetNumChannels()) <=
                std::min(std::min(writtenChannels, channelCount), kMaxChannels))
            outputBus->SetSilent(false);
    }

    // ---- Kept block plans --------------------------------------------------------------------------------
    // A voice whose blocks repeat one another (the same length, nothing moving, the pitch and the bus as
    // before) may keep a plan of its block and render the next one straight from it, past the base's steps:
    // the derived oscillator checks what only it knows and calls these for the rest. In OscillatorBlockRender.h.

    /** The plan line's room for a derived oscillator's own fields that its planned block reads, so that the
        block reads one line of the oscillator instead of two: a derived oscillator builds one object of at
        most kPlanLineRoomBytes there as it is constructed (trivially destructible, aligned to 8 at most) and
        reaches it through PlanLineRoom. Threads: any. */
    static constexpr std::size_t kPlanLineBytes = 64;
    static constexpr std::size_t kPlanLineRoomBytes = 32;
    void* PlanLineRoom() noexcept { return planLineRoom; }
    const void* PlanLineRoom() const noexcept { return planLineRoom; }

    /** The stamps of the whole block being rendered, for the plan it may leave. Threads: audio. */
    OscillatorPlanStamps GetBlockPlanStamps() const noexcept { return {planSerialRead, tuningSerial}; }
    /** After a whole block of `frames`, rendered from frame 0 into the bus's own channels with
        `writtenChannels` channels written in full: whether the next may repeat it from its plan (the keygroup
        counts its tuning's changes, the bus was covered and unmarked without a clear). Threads: audio. */
    bool CanKeepBlockPlan(std::uint32_t frames, std::uint32_t writtenChannels) const noexcept;
    /** The bus's channel pointers for the voice's block of `frames` when the voice's plan stands on the
        oscillator's side (the length, no modulation moving within the block, the stamps, the reference pitch,
        a gain constant within the block, the bus as long as the block), else null; changes nothing. */
    float* const* FindPlannedBus(const RenderContext& context, const OscillatorState& state, std::uint32_t frames,
                                 OscillatorPlanStamps stamps) noexcept;
    /** FindPlannedBus's checks but the bus's: for a planned block whose frames go elsewhere than the bus. */
    bool PlanStandsOffBus(const RenderContext& context, const OscillatorState& state, std::uint32_t frames,
                          OscillatorPlanStamps stamps) noexcept;
    /** PlanStandsOffBus for a voice's steady record, from the copies its progress keeps of the plan's length,
        its plan count and its reference pitch's bits (the settled flag stands on the record's blocks). */
    bool PlanStandsForRecord(const RenderContext& context, std::uint32_t planFrames, std::uint32_t frames,
                             std::uint32_t ownStamp, std::uint32_t referenceBits) noexcept;
    /** The base's steps for a planned block of `frames` that is to write every frame of every channel
        FindPlannedBus gave: the bus unmarked, the sub-block count at the block's end; then, once it has, the
        gain (FinishPlannedBlock). */
    void BeginPlannedBlock(OscillatorState& state, std::uint32_t frames) noexcept;
    void FinishPlannedBlock(const OscillatorState& state, float* const* channels) noexcept;

    /** Render(context, frames, state) with `render(state, frames, channels)` for the Render of the voice's
        sub-block: an oscillator calling its own Render by name in it renders its whole blocks without a
        virtual call. In OscillatorBlockRender.h. Threads: audio. */
    template <class RenderFn>
    void RenderBlockWith(RenderContext& context, std::uint32_t frames, ProcessingElementState& state,
                         RenderFn&& render);
    /** RenderBlockWith's step for a block in which nothing moves: the block as one sub-block. */
    template <class RenderFn>
    void RenderWholeBlockWith(RenderContext& context, std::uint32_t frames, ProcessingElementState& state,
                              RenderFn&& render);

  private:
    /** Channel pointers on the stack: no layout has more. */
    static constexpr std::uint32_t kMaxChannels = 16;

    float GetPitchValue(OscillatorState* state) const { return state->pitch; }
    void SetPitchValue(OscillatorState* state, float value);
    float GetGainValue(OscillatorState* state) const { return state->gain; }
    void SetGainValue(OscillatorState* state, float value) { state->gain = value; }

    /** GetPitchOffset for a render in this context: the keygroup's tuning is read once per block. */
    float GetBlockPitchOffset(const RenderContext& context) noexcept;
    template <bool wholeBlock, class RenderFn>
    void RenderSubBlock(RenderContext& context, OscillatorState& state, std::uint32_t frames, RenderFn&& render);
    void ApplyGain(RenderContext& context, const OscillatorState& state, std::uint32_t subBlockOffset,
                   float* const* channels, std::uint32_t count, std::uint32_t rendered) noexcept;
    /** detail::MayMoveInBlock of the gain, kept while the routing count stands. */
    bool GainMayMoveInBlock() noexcept;
    void LoadKeygroupTuning(const tinyxml2::XMLElement* node, int version);
    void OweChannelSwitch(std::atomic<bool>& flag, bool on) noexcept;
    /** StoreChannelSwitch; `delivering` for the owed value's own delivery, which leaves a newer one owed. */
    void SwitchChannels(std::atomic<bool>& flag, bool on, bool delivering);

    // The fields a planned block's checks read (the kernel's among them), first: together on the line the
    // oscillator's own fields begin on (GetPlanLine), with the room a derived oscillator keeps its own such
    // fields in (PlanLineRoom); the rest of the base's on the next lines. A whole block's plan, bus and gain
    // read none past them.
    alignas(kPlanLineBytes) OscillatorKeygroupInterface* keygroup = nullptr;
    Bus* outputBus = nullptr;
    /** The plan count (MovePlanSerial). */
    std::atomic<std::uint32_t> planSerial{0};
    // Whether the gain may move within a block, as found at the routing count gainMoveEpoch (0: never; audio
    // thread only): every voice's block asks it, and the answer's holder is out of cache by then.
    std::uint32_t gainMoveEpoch = 0;
    bool gainMoves = false;
    alignas(8) std::byte planLineRoom[kPlanLineRoomBytes] = {};
    // Read where the routing count moves, not by every block.
    ParameterInfo<float>* gainInfo = nullptr;
    /** The plan count as the last block's pitch read it, before the tunings (audio thread only). */
    std::uint32_t planSerialRead = 0;
    bool writesEveryFrame = false;
    /** Every channel of the bus is among those rendered: a render that writes every frame covers it. */
    bool coversBusChannels = true;
    std::uint32_t tuningSerial = 0;
    std::uint32_t channelCount = 0;
    std::uint32_t renderChannels = 0;
    /** Channel pointers a render gets from the bus, which never has more than channelCount. */
    std::uint32_t renderChannelLimit = 0;
    float keygroupTuning = 0.0f;
    // The keygroup's total tuning as read in tuningContext at the keygroup's tuning count tuningSerial, or
    // (a keygroup without a count) in the block of tuningBlock from tuningOffset (audio thread only).
    const RenderContext* tuningContext = nullptr;
    std::uint64_t tuningBlock = 0;
    std::uint32_t tuningOffset = 0;
    ParameterInfo<float>* pitchInfo = nullptr;
    std::int32_t layout = 0;
    String displayName;
    std::atomic<std::int32_t> coarseTune{0};
    std::atomic<std::int32_t> fineTune{0};
    std::atomic<std::int32_t> baseNote{60};
    std::atomic<float> noteTracking{1.0f};
    /** A channel switch owed by the layer's render thread: the value (kNoSwitchOwed: none), its flag, and
        whether a delivery to the message thread is on its way. */
    static constexpr std::int8_t kNoSwitchOwed = -1;
    std::atomic<std::int8_t> owedSwitch{kNoSwitchOwed};
    std::atomic<std::atomic<bool>*> owedSwitchFlag{nullptr};
    std::atomic<bool> owedSwitchPosted{false};
};
} // namespace vyr
