#pragma once

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/Engine/Keygroups/KeygroupOscillator.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Engine/Layers/VoiceSteadyBlock.h"
#include "Vyr/Engine/Runtime/VoicePlanEpoch.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Utils/Signal.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class ControlSignalSource;
class Keygroup;
class Oscillator;
class OscillatorState;
class SignalConnection;
class ElementParamEnvelope;
class ElementParamEnvelopeState;
class KeygroupState;

/** A keygroup's per-voice record: the voice fade, the note's range gain and the oscillator the voice plays.
    Whole cache lines, the state a voice files after it starts on a line of its own: a steady voice's block
    reads the first two, and the third when the layer's loop renders it by the record (VoiceSteadyBlock). */
class alignas(64) KeygroupState : public BasicSynthElementState
{
  public:
    explicit KeygroupState(Keygroup* owner) noexcept;
    /** A voice's copy: counts itself on the keygroup. */
    KeygroupState(const KeygroupState& other) noexcept;
    KeygroupState& operator=(const KeygroupState&) = delete;
    ~KeygroupState() override;

    /** On a cache line of its own: what a playing voice reads of it at every block is one line. */
    ElementState* Clone(MemoryPool& pool) const override;

    /** Starts the voice fade from a voice-fade event at the given sample rate. Threads: audio. */
    void StartFade(const Event& event, float sampleRate) noexcept;
    /** Multiplies the bus's first `frames` frames by the running fade (or its still value). Threads: audio.
     */
    void ApplyFade(MemoryPool& scratch, std::uint32_t frames, Bus& bus) noexcept;
    bool IsFadeRunning() const noexcept { return fadeRamp.IsRamping(); }

    /** The oscillator the voice plays (its index), or -1 for every ready one. */
    std::int32_t GetOscillatorIndex() const noexcept { return oscillatorIndex; }
    void SetOscillatorIndex(std::int32_t index) noexcept
    {
        oscillatorIndex = index;
        playsFirstOscillator = index <= 0;
    }
    /** Whether the voice plays the first oscillator, alone or with the others: what a lone oscillator's
        voice asks at every block, on the record's first line. */
    bool PlaysFirstOscillator() const noexcept { return playsFirstOscillator; }

    // What a steady voice reads at every block ends within the record's first 64 bytes (the flags first, in
    // the synth element state's tail padding); the general way also reads the range gain, on the second line.
    bool stopWhenFaded = false;

  private:
    bool playsFirstOscillator = true;

  public:
    LinearRamp fadeRamp{1.0f};

  private:
    /** The voice's block is steady while this stands: the hold stamp (ModulationHoldStamp) plus the pass
        plan's key at the block that found it so; 0 for none. Each of the counts only moves up, so the sum
        moves whenever one does (RenderLeanVoice). Never copied: a new voice finds its own. */
    std::uint32_t steadyStamp = 0;

  public:
    float rangeGain = 1.0f;

  private:
    friend class Keygroup;
    /** Whether a steady block without the kernel below asks the oscillator again (its answer was "not
        yet"). */
    bool steadyMixAsks = false;
    /** The gain's step the steady blocks take: its envelope's ramp moved on (else held at rest). */
    bool steadyRamp = false;
    /** Whether the owner (the keygroup) counts this state; cleared on its own two states as it goes, so
        that their late destruction (by the element base) reports to nobody. */
    bool counted = false;
    /** The fused mix's kernel, planned by the block that found the voice steady (none: the steady block
        makes the mixer and mixes through MixIntoAt). */
    PanGainMixer::SteadyRoute steadyRoute;
    /** The oscillator's kernel that reads and mixes the voice's whole steady block by the route's fused form
        (KeygroupOscillatorCalls::findSteadyMix), chosen with the route; null: the oscillator fills the voice's
        bus and the route's kernel mixes it. */
    SteadyMixKernel steadyMix = nullptr;
    /** The same kernel over the record (VoiceSteadyBlock::kernel), and how the record takes the oscillator's
        progress up and hands it back, chosen with it. */
    SteadyRecordKernel steadyRecordMix = nullptr;
    SteadyTakeUp steadyTakeUp = nullptr;
    SteadyHandBack steadyHandBack = nullptr;
    /** The states in the voice that the block that set the stamp found, which stand with it (a state added
        to or taken from the voice moves the voice's hold count, another oscillator or gain holder the plan's
        key): the oscillator's, and the gain holder's when its envelope moves on by its ramp. Each is kept as
        its distance in bytes from this state (all of them in the voice's memory), so that both fit on this
        line. A voice whose oscillator's state lies out of reach is not steady; a gain holder's state out of
        reach, or not the voice's (a holder shared by the voices), is 0: looked up each block. */
    std::int32_t steadyOscillatorStateAt = 0;
    std::int32_t steadyGainStateAt = 0;
    /** The voice's blocks its oscillator's kernel mixed (diagnostics: Keygroup::GetOscillatorMixedBlocks). */
    std::uint32_t oscillatorMixedBlocks = 0;
    /** Only the starts, the note events and voices of several oscillators read it. */
    std::int32_t oscillatorIndex = -1;
    /** Stands (at the steady stamp) only where the layer's loop may render the voice's steady blocks by it,
        asking nothing of the keygroup (Keygroup::KeepStandingBlock). On the third line.
        Never copied: a copy's record is its own. */
    VoiceSteadyBlock standing;
};

/*  The zone of a layer that answers a range of keys and velocities and sounds its notes through its
    oscillators. It decides by its trigger mode, sync and latch when its layer starts voices, chooses the
    oscillators each voice plays by its trigger rule, and renders each voice into the layer's voice bus at the
    voice's place in the block.

    The keygroup reaches its oscillators through the element operations (StartVoice, Process, ...) and the
    KeygroupOscillator contract, so it links without the oscillator library.

    Threads: settings and the oscillator list on the message thread or under GetLock(); HandleLayerEvent,
    the voice operations and RenderVoice on the audio thread inside the layer's voice loop. */
class Keygroup : public VoiceSource, public OscillatorKeygroupInterface
{
  public:
    static constexpr std::int32_t kTriggerOff = 1;
    static constexpr std::int32_t kTriggerOffEnvelope = 2;
    static constexpr std::int32_t kTriggerOffVelocity = 3;
    static constexpr std::int32_t kTriggerOffVelocityEnvelope = 4;
    static constexpr std::int32_t kSyncImmediate = 0;
    static constexpr std::int32_t kRuleAll = 0;
    static constexpr std::int32_t kRuleCycle = 1;
    static constexpr std::int32_t kRuleRandomCycle = 2;
    static constexpr std::int32_t kRuleRandom = 3;

    /** Registers the keygroup's fourteen parameters once per process, after the synth element base, and the
        "Keygroup" creator. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetLowKeyId() noexcept;
    static ParameterId GetHighKeyId() noexcept;
    static ParameterId GetLowVelocityId() noexcept;
    static ParameterId GetHighVelocityId() noexcept;
    static ParameterId GetLowKeyFadeId() noexcept;
    static ParameterId GetHighKeyFadeId() noexcept;
    static ParameterId GetLowVelocityFadeId() noexcept;
    static ParameterId GetHighVelocityFadeId() noexcept;
    static ParameterId GetFadeCurveId() noexcept;
    static ParameterId GetTriggerModeId() noexcept;
    static ParameterId GetTriggerSyncId() noexcept;
    static ParameterId GetTriggerRuleId() noexcept;
    static ParameterId GetLatchTriggerId() noexcept;
    static ParameterId GetFXPostGainId() noexcept;

    /** The gain of one fade at `value` (already inside low..high): in [0, 1] for any bounds, width and curve.
        Inverted bounds are put in order first; a zero width gives 1. */
    static float FadeFactor(std::int32_t value, std::int32_t low, std::int32_t high, std::int32_t lowFade,
                            std::int32_t highFade, float curve) noexcept;

    explicit Keygroup(const String& elementName);
    ~Keygroup() override;

    SignalN<dummy_mutex, Keygroup*, Oscillator*> OscillatorAdded;
    SignalN<dummy_mutex, Keygroup*, Oscillator*> OscillatorRemoved;
    /** (keygroup, per-voice states alive after the change, created). */
    SignalN<dummy_mutex, const Keygroup*, unsigned int, bool> VoiceCountChanged;

    // ---- Ranges and settings (message thread or lock holder; the audio thread reads them) ----------------

    std::int32_t GetLowKey() const override { return lowKey; }
    std::int32_t GetHighKey() const override { return highKey; }
    std::int32_t GetLowVelocity() const override { return lowVelocity; }
    std::int32_t GetHighVelocity() const override { return highVelocity; }
    void GetRanges(int& low, int& high, int& lowVel, int& highVel) const noexcept override
    {
        low = lowKey;
        high = highKey;
        lowVel = lowVelocity;
        highVel = highVelocity;
    }
    std::int32_t GetTriggerMode() const override { return triggerMode; }
    /** Store, refile in the layer's key map, then keep the two fades of the range inside it. */
    void SetLowKey(std::int32_t key);
    void SetHighKey(std::int32_t key);
    void SetLowVelocity(std::int32_t velocity);
    void SetHighVelocity(std::int32_t velocity);
    std::int32_t GetLowKeyFade() const noexcept { return lowKeyFade; }
    std::int32_t GetHighKeyFade() const noexcept { return highKeyFade; }
    std::int32_t GetLowVelocityFade() const noexcept { return lowVelocityFade; }
    std::int32_t GetHighVelocityFade() const noexcept { return highVelocityFade; }
    /** Stored unchecked; a fade wider than its range stays as set. */
    void SetLowKeyFade(std::int32_t width) noexcept;
    void SetHighKeyFade(std::int32_t width) noexcept;
    void SetLowVelocityFade(std::int32_t width) noexcept;
    void SetHighVelocityFade(std::int32_t width) noexcept;
    bool HasFades() const noexcept { return hasFades; }
    float GetFadeCurve() const noexcept { return fadeCurve; }
    void SetFadeCurve(float curve) noexcept { fadeCurve = curve; }
    void SetTriggerMode(std::int32_t mode) noexcept { triggerMode = mode; }
    std::int32_t GetTriggerSync() const noexcept { return triggerSync; }
    void SetTriggerSync(std::int32_t sync) noexcept { triggerSync = sync; }
    std::int32_t GetTriggerRule() const noexcept { return triggerRule; }
    void SetTriggerRule(std::int32_t rule) noexcept { triggerRule = rule; }
    bool GetLatchTrigger() const noexcept { return latchTrigger; }
    /** Turning the latch off fades every unstolen voice of the keygroup out over 10 ms. */
    void SetLatchTrigger(bool on);
    bool GetFXPostGain() const noexcept { return fxPostGain; }
    void SetFXPostGain(bool on) noexcept
    {
        fxPostGain = on;
        MoveVoicePlanEpoch();
    }
    /** Seeds the generator of the Random and Random Cycle rules (tests). */
    void SetRandomSeed(std::int64_t seed) { random.setSeed(seed); }
    std::int32_t GetNextOscillator() const noexcept { return nextOscillator; }

    /** The product of the keygroup's (and its part's) fade gains for a note. Threads: audio. */
    float ComputeRangeGain(std::int32_t key, std::int32_t velocity) const noexcept;

    // ---- Oscillators (message thread or lock holder) ------------------------------------------------------

    /** Takes ownership (as a child) and appends it; null is ignored. An unnamed oscillator is named
        "Oscillator" (shown as "Oscillator 1"), or the first free "Oscillator N" from 2; every one gets a
        "Portamento" connection from its layer's glide to its "Pitch", and the alias "Oscillators" follows the
        list. T is vyr::Oscillator or derived from it; the caller's code makes the oscillator's contract, so
        this library needs no oscillator code. */
    template <class T> void AddOscillator(const std::shared_ptr<T>& oscillator)
    {
        if (oscillator != nullptr)
            AdoptOscillator(oscillator, oscillator.get(),
                            std::make_unique<KeygroupOscillatorAdapter<T, OscillatorState>>(*oscillator));
    }
    /** The keygroup plays this one oscillator: the others go (RemoveAllOscillators), then AddOscillator. */
    template <class T> void SetOscillator(const std::shared_ptr<T>& oscillator)
    {
        RemoveAllOscillators();
        AddOscillator(oscillator);
    }
    /** The keygroup plays no oscillator. */
    void SetOscillator(std::nullptr_t) { RemoveAllOscillators(); }
    /** How loading turns a newly made element into an oscillator of the keygroup: AddOscillator it and
        answer true, or answer false for an element that is no oscillator. The oscillator library installs
        AdoptAs<Oscillator> at start-up; without an adopter no oscillator loads. Threads: start-up. */
    using OscillatorAdopter = bool (*)(Keygroup&, const ElementPtr&);
    static void SetOscillatorAdopter(OscillatorAdopter adopt) noexcept;
    template <class OscillatorType> static bool AdoptAs(Keygroup& keygroup, const ElementPtr& element)
    {
        auto oscillator = std::dynamic_pointer_cast<OscillatorType>(element);
        if (oscillator == nullptr)
            return false;
        keygroup.AddOscillator(oscillator);
        return true;
    }

    /** Kills the voices, then lets every oscillator go, emitting OscillatorRemoved for each. */
    void RemoveAllOscillators();
    /** Points the alias "Oscillators" at every oscillator: "{Oscillator,Oscillator 2,}", or "" for none. */
    virtual void UpdateOscillatorsAlias();
    const std::vector<Oscillator*>& GetOscillators() const noexcept { return oscillators; }
    /** Per-voice states alive (the prototype and live states not counted). */
    std::int32_t GetVoiceStateCount() const noexcept { return liveStateCount - 2; }

    // ---- OscillatorKeygroupInterface ----------------------------------------------------------------------

    float GetTotalTuning() const noexcept override;
    void KillVoices() override;
    void RefreshOutputBus() override;
    RecursiveLock* GetLayerLock() noexcept override;
    bool GetLayerStreaming(bool& streaming) const noexcept override;

    // ---- VoiceSource (audio thread) ----------------------------------------------------------------------

    /** Also binds the oscillators' "Portamento" connections to the new layer's glide. */
    void SetLayer(Layer* owner) override;
    void UpdateStreaming(bool streaming) override;
    void HandleLayerEvent(RenderContext& context, const Event& event) override;
    bool IsPlayable(RenderContext& context, const Event& event) override;
    void BeginVoice(RenderContext& context, VoiceContext& voice) override;
    void RetargetVoice(RenderContext& context, VoiceContext& voice, const Event& event) override;
    void ReleaseVoice(RenderContext& context, VoiceContext& voice, const Event& event) override;
    void ApplyVoiceEvent(RenderContext& context, VoiceContext& voice, const Event& event) override;
    /** The voice's state's record (KeygroupState::standing); null without a state. */
    VoiceSteadyBlock* GetSteadyBlock(VoiceContext& voice) noexcept override;
    /** FinishSteadyVoice for a block the layer's loop began by the record, in the pass the keygroup joins
        for it. */
    void FinishSteadyBlock(VoiceSteadyBlock& block, RenderContext& context, VoiceContext& voice,
                           std::uint32_t frames, std::uint32_t holdStamp, std::uint64_t pass) override;
    /** The voice's blocks the layer's loop rendered by its record (diagnostics, tests). */
    std::uint32_t GetStandingBlocks(const VoiceContext& voice) const noexcept;
    /** A per-voice float parameter event (267) into the voice's own value of the parameter: the keygroup's
        Gain or Pan, every started oscillator's Pitch, the keygroup's own parameter, else that parameter of
        each oscillator that has it in the voice. Int and bool events (268, 269) change nothing here. */
    void ApplyVoiceParameter(RenderContext& context, VoiceContext& voice, const Event& event);
    /** Where the modulation of a voice started for the event begins, in samples: for the release triggers
        "Off+E" and "Off+VE" how long the event's key was held (its layer's last note-on to its last note-off),
        else 0. */
    std::int32_t GetModulationStartOffset(const Event& event) const noexcept;
    /** Whether a voice's start, release and render reach no state another voice reads, by the keygroup's
        tree as it stands: every element under it keeps a state per voice, its modulation holders and their
        connections too, and so does every connection's source. A state a voice cannot make (its memory
        full) falls back to the shared one: the layer notes that as it happens. Read from the tree each time,
        while no voice of the keygroup has yet shown the same: an edit between slices is seen by the next
        event. No while the lock of an insert chain in the tree is held elsewhere. Threads: audio (the tree's
        edits wait for the slice; a chain's are tried for), or the tree's lock holder. */
    bool KeepsVoicesToOwnStates() const noexcept;
    /** A note's volume, pan and tune as the voice's own values of Gain, Pan and the playing oscillators'
        Pitch. */
    void ApplyNoteValues(VoiceContext& voice, const Event& event, const KeygroupState& state);
    void RenderVoice(RenderContext& context, VoiceContext& voice, std::uint32_t frames) override;
    /** Holds the end test and the plan of PlanVoicePass for the slice's voices, and begins the pass of its
        oscillators (KeygroupOscillator::BeginVoicePass): true when one holds something until the end. */
    bool BeginVoicePass() override;
    /** Ends the pass of its oscillators. */
    void EndVoicePass() override;
    std::size_t NameVoiceLines(const VoiceContext& voice, VoiceLines& lines) const noexcept override;
    /** Whether the voice's next block, nothing moving before it, takes the steady lane: the stamp its last
        block kept still stands. Threads: audio, or any while the audio thread does not render (tests). */
    bool IsVoiceSteady(const VoiceContext& voice) const noexcept;
    /** The voice's steady blocks that its oscillator read and mixed straight into the layer's bus in one call
        (diagnostics). Threads: as IsVoiceSteady. */
    std::uint32_t GetOscillatorMixedBlocks(const VoiceContext& voice) const noexcept;
    /** Its first oscillator's (KeygroupOscillator::GetNextRead). */
    const void* const* GetVoiceNextRead(const VoiceContext& voice) const noexcept override;
    /** No latch (which releases on a note-on), no exclusive group, one oscillator set started every time
        (no trigger rule or chosen oscillator that changes what starts), and the voices private: every voice
        seen so far kept to states of its own, or, before one has shown it, none could do otherwise
        (KeepsVoicesToOwnStates). */
    bool StartsVoicesAlone(const Event& noteOn) const noexcept override;
    /** Every voice seen so far, its releases too, kept to states of its own, or, before one has shown it,
        none could do otherwise. */
    bool ReleasesVoicesAlone() const noexcept override;
    /** The voice gain is applied per voice (ApplyVoiceGain): the sends carry it once. */
    bool MixesWithGain() const noexcept override { return false; }

    // ---- Element operations
    // --------------------------------------------------------------------------------

    /** Starts the context's current voice on this keygroup. Threads: audio. */
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    void NoteOff(RenderContext& context, const Event& event) override;
    void SetOutputBus(unsigned index, Bus* bus) override;
    /** The widest of the oscillators' layouts (the first of equal width), so a mono oscillator renders one
        channel that the mix pans; the output's layout without oscillators. */
    ChannelLayout GetInnerMixLayout(const Bus& output) const override;
    /** The synth element's, then every oscillator prepared alike and the oscillator bus sized anew. */
    void PrepareSecondState() override;
    void GetControlSignalSourceNames(std::vector<String>& names) override;

    // ---- XML (message thread or a loader holding GetLock()) -----------------------------------------------

    /** The synth element's node, then the oscillators into it. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** Current format: an "Oscillators" child holding each oscillator marked for saving. The older format:
        the first oscillator's pitch connections, then that oscillator, straight into the node. */
    void SaveOscillators(tinyxml2::XMLElement* node, ElementIOContext& context);
    /** The synth element's attributes; from the older sampler's documents also "ReleaseTrigger" (the trigger
        mode) and "Bus" (the output name, "Halvane2" read as "Halvane3"), with FXPostGain off. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** The synth element's loading, then the oscillators (and the older documents' conversions); false when
        the base or any oscillator failed to load. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;

    /** Adds an element the factory made as an oscillator, through the adopter the oscillator library
        installed; false for an element that is no oscillator, or without an adopter. Threads: as
        AddOscillator. */
    bool AdoptLoadedOscillator(const ElementPtr& element);

  private:
    friend class KeygroupState;

    struct OscillatorSlot
    {
        ProcessingElement* element;
        std::unique_ptr<KeygroupOscillator> contract;
    };

    /** What the layouts, the audibility, the sends and the two holders say of the fused gain-in-the-mix
        route, the same for every voice until an edit: whether it can be taken at all, and whether the pan
        or the gain can move within a block (else each voice's own value holds). */
    /** One byte, to sit on the pass's first line. */
    struct FusedMixPlan
    {
        bool possible : 1 = false;
        bool mono : 1 = false;
        bool panMoves : 1 = false;
        bool gainMoves : 1 = false;
    };

    /** One of the gain's connections, with its source (null when unbound), for the end-of-voice test. */
    struct GainEndSource
    {
        SignalConnection* connection = nullptr;
        ControlSignalSource* source = nullptr;
    };
    static constexpr std::size_t kPlannedGainEndSources = 4;
    static constexpr std::uint8_t kGainHolderPerVoice = 0x01;
    static constexpr std::uint8_t kGainHolderAlone = 0x02;
    /** The keygroup's serial, then its gain's holder, its first oscillator and its pan's holder. */
    static constexpr std::uint16_t kSerialsInARow = 4;

    /** How a lean voice's gain took its block: held at rest on the stamp, its lines moved on by their
        reader's ramp, or any other way. The first two, with the stamp standing, the next block repeats. */
    enum class LeanGainStep : std::uint8_t
    {
        kOther,
        kHeld,
        kRamp,
    };

    void AdoptOscillator(const ElementPtr& owned, Oscillator* oscillator,
                         std::unique_ptr<KeygroupOscillator> contract);
    /** The one "Portamento" connection of the oscillator's "Pitch", from "$Layer/Portamento". */
    void ConnectPortamento(ProcessingElement& oscillator, const KeygroupOscillator& contract) const;
    static void BindPortamento(ProcessingElement& oscillator, const KeygroupOscillator& contract);
    bool LoadLegacyOscillators(const tinyxml2::XMLElement* node, const ElementLoadContext& context);
    /** Lets the first oscillator go: unhooked from the keygroup and its buses, out of the children. */
    void ReleaseFirstOscillator(bool notify);

    void ClampKeyFades();
    void ClampVelocityFades();
    void UpdateHasFades() noexcept;
    void RefileInLayer();
    void RouteOscillators();

    // Triggering (KeygroupTrigger.cpp).
    void HandleNoteOn(RenderContext& context, const Event& event);
    void HandleNoteOff(RenderContext& context, const Event& event);
    void StartOrDefer(RenderContext& context, const Event& event);
    void ChooseOscillators(RenderContext& context, const Event& event, KeygroupState& state);
    void AdvanceRule(std::int32_t current, std::int32_t count);
    bool IsOscillatorReady(std::int32_t index) const;
    bool EndsVoiceOnRelease() const;
    /** A note-off of `key` ends the notes this keygroup's sync mode holds back for it in the layer. */
    void DropDeferredNotes(std::int32_t key);

    // Loop oscillators (KeygroupEvents.cpp).
    /** Restarts the loops (only those that start with the transport when asked) with a note of each. */
    void StartLoops(RenderContext& context, bool autoPlayOnly);
    /** Stops every loop; with `release` its note is released too. */
    void StopLoops(RenderContext& context, bool release);

    // Rendering (KeygroupRender.cpp).
    /** The oscillator's state in the voice, starting it there on first use; null (skip it) when none can
        be made. Never throws. */
    ElementState* StartedStateOf(RenderContext& context, VoiceContext& voice, ProcessingElement& oscillator);
    /** RenderVoice for a voice of a lean pass (passLean): one oscillator, no aux effects, gain into the
        fused mix where the voice allows. */
    void RenderLeanVoice(RenderContext& context, VoiceContext& voice, KeygroupState& state, Bus& inner,
                         Bus& output, std::uint32_t frames);
    /** RenderLeanVoice's block when the steady lane did not take it, out of line: the apply step, the
        modulation, the oscillator, FinishLeanVoice. */
    void RenderUnsteadyLeanVoice(RenderContext& context, VoiceContext& voice, KeygroupState& state, Bus& inner,
                                 Bus& output, std::uint32_t frames, std::uint32_t holdStamp);
    /** RenderVoice for every voice that is not lean in a pass (outside a pass too), out of line so that the
        steady lane's call stays small. */
    void RenderGeneralVoice(RenderContext& context, VoiceContext& voice, std::uint32_t frames);
    /** A steady block the oscillator's mixing kernel did not take, its gain's step taken already: the
        oscillator into the voice's bus, then the steady route's mix (or the general way from the
        oscillator's answers on). */
    void FinishSteadyVoice(RenderContext& context, VoiceContext& voice, KeygroupState& state, Bus& inner,
                           Bus& output, std::uint32_t frames, std::uint32_t holdStamp,
                           ElementParamEnvelopeState* gainState, const KeygroupOscillatorCalls& calls);
    /** Keeps the state's record in step with its steady stamp: standing at it where the loop may render the
        voice's steady blocks by it alone, else not standing. */
    void KeepStandingBlock(KeygroupState& state, Bus& output) const noexcept;
    /** The calls of the slot that holds the oscillator; null for none. */
    const KeygroupOscillatorCalls* CallsOf(const Element& oscillator) const noexcept;
    /** UpdateForBlock for a lean voice, after ApplyPendingParameters: the gain's holder, when it is the only
        active one, takes its step inline, at `holdStamp` (the block's ModulationHoldStamp). Returns the
        holder's state in the voice (null without one), for the end test and the mix, and how it went. */
    ElementParamEnvelopeState* UpdateLeanVoiceForBlock(RenderContext& context, VoiceContext& voice,
                                                       KeygroupState& state, std::uint32_t frames,
                                                       std::uint32_t holdStamp, LeanGainStep& step);
    /** Whether the voice's block at `holdStamp` (ModulationHoldStamp) under the pass plan's key takes the
        steady lane: the stamp its last block kept stands, and neither the state's revision moved nor a
        refresh was asked for. The lane and IsVoiceSteady ask this one test. */
    bool SteadyStampStands(const KeygroupState& state, std::uint32_t holdStamp, std::uint32_t key) const noexcept;
    /** A steady voice's block (its stamp stands): the gain's step as the last block took it, the oscillator,
        the fused mix. False, with nothing changed, when the gain's step cannot be taken that way: the block
        then goes the general way. */
    /** The oscillator's kernel for the voice's steady route (KeygroupState::steadyMix), asked of its calls:
        none for a route without a fused form, nor for an oscillator with sources of its own to render. */
    static void ChooseSteadyMix(KeygroupState& state, ProcessingElement& oscillator,
                                const ElementState& oscillatorState, const KeygroupOscillatorCalls& calls) noexcept;
    bool RenderSteadyVoice(RenderContext& context, VoiceContext& voice, KeygroupState& state, Bus& inner,
                           Bus& output, std::uint32_t frames, std::uint32_t holdStamp);
    /** RenderLeanVoice from the oscillator's render on: the end test, the stops, the inserts, the gain and
        the mix; then whether the next block is steady, kept in the state. */
    void FinishLeanVoice(RenderContext& context, VoiceContext& voice, KeygroupState& state, Bus& inner,
                         Bus& output, std::uint32_t frames, ProcessingElement& oscillator,
                         const KeygroupOscillatorCalls& calls, ElementState* oscillatorState,
                         ElementParamEnvelopeState* gainState, std::uint32_t holdStamp, LeanGainStep step,
                         bool startedNow);
    /** passGainHolder's state in the voice (StateOf) from the plan's flag and serial; null without one. */
    ElementParamEnvelopeState* LeanGainState(RenderContext& context, const VoiceContext& voice) const;
    /** The steal fade over the voice's block; the voice stops once it has run out. */
    void ApplyStealFade(RenderContext& context, VoiceContext& voice, Bus& inner, std::uint32_t frames);
    /** GainEnvelopeEnded by the pass's list of the gain's connections, where it made one. `gainState`, the
        gain holder's state in the voice where the caller has it, lends its kept source state. */
    bool PassGainEnded(RenderContext& context, const ElementParamEnvelopeState* gainState) const;
    void ApplyVoiceGain(RenderContext& context, KeygroupState& state, std::uint32_t frames);
    /** Whether the mix into the layer can apply the voice's gain in the same pass with the same result;
        `mixer` then holds that mix: the pan, the pan law and the gain (a curve, the lines of the gain's
        holder state, or a constant), gain first. Otherwise ApplyVoiceGain applies the gain to the voice. */
    bool GainForTheMix(RenderContext& context, const VoiceContext& voice, const KeygroupState& state,
                       const FusedMixPlan& plan, PanGainMixer& mixer, ElementParamEnvelopeState* gainState);
    /** The voice into the keygroup's sends; nothing to do while every send is silent. */
    void RenderSends(RenderContext& context, KeygroupState& state, std::uint32_t frames);
    /** The voice, its gain in it already, into output bus 0 at the voice's pan. */
    void MixVoice(RenderContext& context, KeygroupState& state, std::uint32_t frames);
    /** The voice into `output` at its place in the block as `mixer` says, fed to the monitor. */
    void MixVoice(RenderContext& context, std::uint32_t frames, Bus& output, const PanGainMixer& mixer);
    /** The oscillator mix bus (one oscillator's render) into the inner mix bus, centred, then silent again. */
    void MixOscillator(RenderContext& context, KeygroupState& state, std::uint32_t frames, int channels);
    /** Whether the keygroup's layer has the pass open that the keygroup last joined: the plan holds. Threads:
        any (an oscillator asks for the tuning on other threads too). */
    bool IsInVoicePass() const noexcept;
    /** Not muted up the chain and heard under its solos. */
    bool IsAudible() const noexcept;
    /** Every send of the keygroup silent. */
    bool SendsAreSilent();
    float ComputeTotalTuning() const noexcept;
    /** The tuning count moved on, then each oscillator's plan count: a voice's kept block plan, which stands
        on both as its block read them (the plan count first), falls by the plan count alone, so a planned
        block need not read the tuning count from the keygroup's line. Audio thread. */
    void MoveTuningCounts() noexcept;
    FusedMixPlan PlanFusedMix(const Bus& output, bool audible) const noexcept;
    /** The gain's connections for the pass's end-of-voice tests, when they fit the plan. */
    void PlanGainEndTest() noexcept;
    /** The tuning, the audibility, the sends' silence, the output bus, the fused mix and the lean route for
        the pass, planned again only when an edit they depend on has moved its count. */
    void PlanVoicePass();
    /** Whether an envelope on the Gain has reached its end in the current voice, walking the gain's list. */
    bool GainEnvelopeEnded(RenderContext& context) const;
    void StopVoice(RenderContext& context);

    void OnStateCloned() noexcept;
    void OnStateDestroyed() noexcept;

    std::vector<Oscillator*> oscillators;
    /** Parallel to `oscillators`. */
    std::vector<OscillatorSlot> slots;
    std::unique_ptr<Bus> oscillatorMixBus;
    std::int32_t lowKey = 0;
    std::int32_t highKey = 127;
    std::int32_t lowVelocity = 1;
    std::int32_t highVelocity = 127;
    std::int32_t lowKeyFade = 0;
    std::int32_t highKeyFade = 0;
    std::int32_t lowVelocityFade = 0;
    std::int32_t highVelocityFade = 0;
    float fadeCurve = 2.0f;
    std::int32_t triggerMode = 0;
    std::int32_t triggerRule = 0;
    std::int32_t nextOscillator = 0;
    juce::Random random;
    std::vector<std::int32_t> randomCycleBag;
    std::int32_t triggerSync = 0;
    std::int32_t liveStateCount = 0;
    bool hasFades = false;
    bool fxPostGain = false;
    bool latchTrigger = false;
    bool destroying = false;
    // What a voice pass holds for its voices (BeginVoicePass), on two cache lines of their own: the first
    // holds all a lean voice reads of the keygroup past the element's first line (the tuning too, which its
    // oscillator asks for) and the sum of the counts the plan stands on, which every pass reads; the second
    // what only the planning and the other voices read. The tuning is also read by oscillators on other
    // threads (a loop export), hence an atomic; all are written on the audio thread only.
    /** The pass's voices take RenderLeanVoice. */
    alignas(64) bool passLean = false;
    /** passGainEnd holds every connection of the gain (none without a holder); false: too many, walk the
        list. */
    bool passGainEndPlanned = false;
    std::uint8_t passGainEndCount = 0;
    FusedMixPlan passFusedMix;
    /** The insert chain was empty: a lean voice reads neither it nor the bypass switch. */
    bool passSkipsInserts = false;
    /** What a lean voice needs of passGainHolder, kept with it so that the holder's own first line is not read
        per voice: whether it renders per voice (kGainHolderPerVoice; its flag moves the routing count before
        and after changing), whether it is the keygroup's only active holder (kGainHolderAlone), and the
        serial its voice states are filed under (a serial only changes while no voice holds a state). */
    std::uint8_t passGainHolderPlan = 0;
    std::uint16_t passGainHolderSerial = 0;
    std::atomic<float> passTuning{0.0f};
    /** The sum of the three counts the plans stand on when they were last checked (0: never): each count
        only moves up, so the sum moves whenever one does, and a pass whose sum stands reads no further. */
    std::uint32_t passPlanKey = 0;
    /** Output bus 0, which nothing changes while the layer renders its voices. */
    Bus* passOutput = nullptr;
    /** The gain's holder while it has connections (null otherwise): a lean voice looks its state up once
        for the end test and the mix. */
    ElementParamEnvelope* passGainHolder = nullptr;
    /** A lean pass's lone oscillator, out of its slot (an oscillator added or removed moves the plan's
        count), and its class's calls: its contract's own line is not read per voice. */
    ProcessingElement* passOscillator = nullptr;
    const KeygroupOscillatorCalls* passCalls = nullptr;
    std::array<GainEndSource, kPlannedGainEndSources> passGainEnd{};
    // Read by the voices that are not lean.
    bool passAudible = true;
    bool passSendsSilent = true;
    /** The routing count passGainEnd was planned at (0: never). */
    std::uint32_t passGainEndEpoch = 0;
    /** The counts PlanVoicePass planned at (0: never). */
    std::uint32_t passPlanEpoch = 0;
    std::uint32_t passPlanSendEpoch = 0;
    std::uint32_t passPlanRoutingEpoch = 0;
    /** SendsAreSilent's last answer and the send-level count it was found at (0: never). */
    bool sendsSilentKept = true;
    std::uint32_t sendsSilentEpoch = 0;
};
} // namespace vyr
