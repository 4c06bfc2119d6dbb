#pragma once

#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"
#include "Vyr/Engine/Synth/HasAuxEffectsInterface.h"
#include "Vyr/Engine/Synth/HasInsertEffectsInterface.h"
#include "Vyr/Engine/Synth/MonitoringHelperLink.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/SharedName.h"
#include "Vyr/Utils/Signal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class AuxEffect;
class Bus;
class BusRouter;
class MonitoringHelper;
struct PanGainMixer;

/** The state of a synth element: the mix values that modulation and voices change. */
class BasicSynthElementState : public ProcessingElementState
{
  public:
    explicit BasicSynthElementState(Element* owner) noexcept : ProcessingElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    void Reset() override {}

    float pan = 0.0f;
    float gain = 1.0f;
    /** The last block was muted: the next unmuted block fades in. */
    bool mutedLastBlock = false;
    /** 0 linear (-6 dB at the centre), 1 equal power (-3 dB). A byte, so that a derived state's first
        fields follow on the same cache line. */
    std::uint8_t panLaw = 1;
};

/** Bits of a synth element's switch byte. */
namespace SynthElementFlag
{
inline constexpr std::uint8_t muted = 0x01;
inline constexpr std::uint8_t soloed = 0x02;
inline constexpr std::uint8_t hasSoloedChild = 0x04;
inline constexpr std::uint8_t parentIsSynthElement = 0x08;
inline constexpr std::uint8_t insertsBypassed = 0x10;
inline constexpr std::uint8_t midiMuted = 0x20;
/** Cleared and set by a part on its activation event; set at construction. */
inline constexpr std::uint8_t active = 0x40;
} // namespace SynthElementFlag

/** The common parameters a concrete synth element may bind ("BypassInsertFX" is always bound). */
namespace SynthElementParameter
{
inline constexpr std::uint32_t gain = 1u << 0;
inline constexpr std::uint32_t pan = 1u << 1;
inline constexpr std::uint32_t panLaw = 1u << 2;
inline constexpr std::uint32_t mute = 1u << 3;
inline constexpr std::uint32_t solo = 1u << 4;
inline constexpr std::uint32_t midiMute = 1u << 5;
inline constexpr std::uint32_t displayName = 1u << 6;
inline constexpr std::uint32_t outputName = 1u << 7;
/** "CoarseTune" and "FineTune". */
inline constexpr std::uint32_t tuning = 1u << 8;
/** "TransposeOctaves" and "TransposeSemiTones". */
inline constexpr std::uint32_t transposition = 1u << 9;
inline constexpr std::uint32_t exclusiveGroup = 1u << 10;
inline constexpr std::uint32_t all = (1u << 11) - 1;
} // namespace SynthElementParameter

/** The labels of "PanLaw": "Linear (-6dB)" and "Equal Power (-3dB)"; null outside 0 and 1. */
const char* GetPanLawName(std::int32_t panLaw) noexcept;

/*  The common base of every level of the sound tree (synth, parts group, part, program, layer, keygroup).
    Each renders its child synth elements into an inner mix bus of its own, runs its aux effects and insert
    chain on that bus, feeds its sends, and mixes the result with gain, pan and pan law into its output bus,
    fading over one block when it is muted or unmuted.

    Buses. The parent (or the engine) gives the element its output bus 0; from it the element builds the
    inner mix bus, one input bus per aux effect and per bus router (registered as its output buses 1 + i and
    1 + aux count + j, so sends and children find them by name), and a monitor bus. A child writes into the
    inner mix bus unless its "OutputName" names another bus ("Aux1", "../../Aux0", "$Engine/Out 3").

    Routes by name are held safely: the element that routed a child, and a router that resolved its
    destination, share the ownership of a bus that belongs to a synth element, so removing an aux effect (or
    rebuilding the buses) can never leave a dangling pointer; after any change of the aux effects the routes
    of the subtree are resolved again (RefreshRoutes).

    Notes. A transposition may change while notes are held: elements that bind the transposition remember
    the key each held note was sent to and send its note-off there.

    Threads. Tree, buses, effects and routing on the message thread or under the element's lock (they
    allocate and free buses, so they never overlap a render of the element); rendering and the event
    intake on the audio thread, which takes no lock but the insert chain's try-lock. The switches (mute,
    solo, tuning, transposition) are written by the message thread and read by the audio thread. */
class BasicSynthElement : public ProcessingElement,
                          public HasAuxEffectsInterface,
                          public HasInsertEffectsInterface
{
  public:
    RecursiveLock* GetInsertChainLockIfAny() const noexcept override { return &GetInsertChainLock(); }
    /** Registers the common parameters once per process, after the processing-element and insert-chain
        units, then the aux effect's and the bus router's (with their factory creators). Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetGainId() noexcept;
    static ParameterId GetPanId() noexcept;
    static ParameterId GetPanLawId() noexcept;
    static ParameterId GetMuteId() noexcept;
    static ParameterId GetMidiMuteId() noexcept;
    static ParameterId GetSoloId() noexcept;
    static ParameterId GetDisplayNameId() noexcept;
    static ParameterId GetCoarseTuneId() noexcept;
    static ParameterId GetFineTuneId() noexcept;
    static ParameterId GetTransposeOctavesId() noexcept;
    static ParameterId GetTransposeSemiTonesId() noexcept;
    static ParameterId GetOutputNameId() noexcept;
    static ParameterId GetExclusiveGroupId() noexcept;

    /** Effects first, then children and routers; InsertEffectRemoved and BusRouterRemoved go out for each. */
    ~BasicSynthElement() override;

    /** After a router has been added, and for each that leaves (this element, the router). */
    SignalN<dummy_mutex, BasicSynthElement*, BusRouter*> BusRouterAdded;
    SignalN<dummy_mutex, BasicSynthElement*, BusRouter*> BusRouterRemoved;

    // ---- Children (message thread or lock holder) -------------------------------------------------------

    /** Appends, adopts and routes the child (routing waits until this element is prepared). Callers update
        the solo state afterwards. */
    void AddChild(const std::shared_ptr<BasicSynthElement>& child);
    void AddChild(BasicSynthElement* child);
    /** Takes the first entry of the child out and releases it; nothing for a stranger. */
    void RemoveChild(BasicSynthElement* child);
    void RemoveAllChildren();
    /** In the order added. */
    const std::vector<BasicSynthElement*>& GetChildren() const noexcept { return children; }
    /** The parent when it is a synth element (known since it was set, so no cast on the render path), or
        null. */
    const BasicSynthElement* GetSynthParent() const noexcept
    {
        return HasSynthFlag(SynthElementFlag::parentIsSynthElement)
                   ? static_cast<const BasicSynthElement*>(GetParent())
                   : nullptr;
    }

    // ---- Tuning and transposition ------------------------------------------------------------------------

    /** CoarseTune + FineTune / 100, in semitones. */
    float GetOwnTuning() const noexcept;
    /** The tuning from this element up to the synth; 0 in the base, each level adds its own. */
    virtual float GetTotalTuning() const;
    /** The synth parent's total tuning, 0 without one. */
    float GetTuningAbove() const;
    /** TransposeOctaves x 12 + TransposeSemiTones. */
    std::int32_t GetTransposition() const noexcept;

    // ---- Switches
    // ------------------------------------------------------------------------------------------

    bool HasSynthFlag(std::uint8_t flag) const noexcept
    {
        return (synthFlags.load(std::memory_order_relaxed) & flag) != 0;
    }
    /** The element or any synth-element ancestor is muted. Threads: any. */
    bool IsMutedInHierarchy() const noexcept;
    /** Not silenced by a soloed sibling, here or above. Threads: any. */
    bool IsAudibleUnderSolo() const noexcept;
    /** Recomputes "has a soloed child" from the children. */
    void UpdateSoloState();
    bool IsActivated() const noexcept { return HasSynthFlag(SynthElementFlag::active); }
    /** The part's activation switch (audio thread, on its activation event). */
    void SetActivated(bool on) noexcept { SetSynthFlag(SynthElementFlag::active, on); }

    bool GetMute() const noexcept { return HasSynthFlag(SynthElementFlag::muted); }
    void SetMute(bool on);
    bool GetSolo() const noexcept { return HasSynthFlag(SynthElementFlag::soloed); }
    void SetSolo(bool on);
    bool GetMidiMute() const noexcept { return HasSynthFlag(SynthElementFlag::midiMuted); }
    void SetMidiMute(bool on);
    bool GetBypassInsertFX() const noexcept { return HasSynthFlag(SynthElementFlag::insertsBypassed); }
    void SetBypassInsertFX(bool on);
    std::int32_t GetCoarseTune() const noexcept { return coarseTune.load(std::memory_order_relaxed); }
    void SetCoarseTune(std::int32_t semitones);
    std::int32_t GetFineTune() const noexcept { return fineTune.load(std::memory_order_relaxed); }
    void SetFineTune(std::int32_t cents);
    std::int32_t GetTransposeOctaves() const noexcept
    {
        return transposeOctaves.load(std::memory_order_relaxed);
    }
    void SetTransposeOctaves(std::int32_t octaves);
    std::int32_t GetTransposeSemiTones() const noexcept
    {
        return transposeSemiTones.load(std::memory_order_relaxed);
    }
    void SetTransposeSemiTones(std::int32_t semitones);
    std::int32_t GetExclusiveGroup() const noexcept { return exclusiveGroup.load(std::memory_order_relaxed); }
    void SetExclusiveGroup(std::int32_t group);
    String GetDisplayName() const { return displayName; }
    void SetDisplayName(const String& name);
    String GetOutputName() const { return outputName.Get(); }
    /** Takes effect at the parent's next routing. */
    void SetOutputName(const String& name);

    // ---- Buses and routing (message thread or lock holder) -----------------------------------------------

    /** Index 0 rebuilds every bus of the element and routes its children, inserts, aux effects and routers
        anew; any other index only stores the bus. */
    void SetOutputBus(unsigned index, Bus* bus) override;

    /** Takes an aux effect (any other element is ignored and stays the caller's); named "Aux" and a free
        number when unnamed. Routes of the subtree are resolved again. */
    void AddAuxEffect(Element* auxEffect) override;
    /** Releases the aux effect and its bus; routes of the subtree are resolved again. */
    void RemoveAuxEffect(Element* auxEffect) override;
    void RemoveAllAuxEffects() override;

    /** Takes ownership and appends the router (named "AuxSend" and a free number when unnamed). */
    void AddBusRouter(BusRouter* router);
    void RemoveAllBusRouters();
    const std::vector<BusRouter*>& GetBusRouters() const noexcept { return busRouters; }

    /** Routes every child by its "OutputName", the children without one into the default bus; legacy bus
        names of host outputs are rewritten. */
    void RouteChildOutputs(Bus* defaultBus);
    /** Prepares and routes a newly added child, when this element is prepared. */
    void RouteChildOutput(BasicSynthElement* child);
    /** Resolves again the routes by name of the children and the routers' destinations, here and in every
        synth element below. */
    void RefreshRoutes();

    Bus* GetInnerMixBus() const noexcept { return innerBus.get(); }
    /** The line every voice's block reads here (the inner bus, the aux and send tests and the monitor's),
        and the line of the gain and pan bindings: hints' addresses. */
    const void* GetVoiceReadLine() const noexcept { return &innerBus; }
    const void* GetBindingsLine() const noexcept { return &gainInfo; }
    Bus* GetAuxBus(std::size_t index) const noexcept;
    Bus* GetSendBus(std::size_t index) const noexcept;
    /** A shared handle on one of this element's own buses (inner mix, aux or send bus); null for any other.
     */
    std::shared_ptr<Bus> ShareBus(const Bus* bus) const;
    /** A shared handle on a bus found on the element: its own, or its output bus 0 when that is the inner
        bus of a synth element above it; null for buses that outlive the tree (the engine's outputs). */
    static std::shared_ptr<Bus> ShareBusOf(Element* element, const Bus* bus);

    // ---- Insert chain (message thread or lock holder, under the chain lock while rendering) --------------

    void SetInsertEffect(ProcessingElement* effect, unsigned index) override;
    void AddInsertEffectAt(ProcessingElement* effect, unsigned index) override;
    void AddInsertEffect(ProcessingElement* effect) override;
    void RemoveInsertEffect(ProcessingElement* effect) override;
    void RemoveInsertEffectAt(unsigned index) override;
    void RemoveAllInsertEffects() override;

    // ---- Rendering (audio thread) -------------------------------------------------------------------------

    /** The whole block: RenderBlock, then the mix into output bus 0 with the mute fades. Nothing without an
        output bus. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
    /** Children, pre-insert aux effects, inserts, post-insert aux effects and sends, into the inner bus. */
    virtual void RenderBlock(RenderContext& context, BasicSynthElementState& state, std::uint32_t frames);
    /** The inner bus into output bus 0 with gain, pan and pan law; feeds the monitor. */
    virtual void MixToOutput(RenderContext& context, BasicSynthElementState& state, std::uint32_t frames);
    /** Every aux bus marked silent with memory for the block. Inline for the element without any, as most
        keygroups are, once per voice. */
    void PrepareAuxBuses(RenderContext& context, std::uint32_t frames)
    {
        if (!auxBuses.empty())
            AllocateAuxBuses(context, frames);
    }
    bool HasAuxBuses() const noexcept { return !auxBuses.empty(); }
    /** The insert chain over the inner bus; skipped for the block while another thread holds its lock.
        Inline: every voice of every keygroup asks, most of an empty chain. */
    void RenderInserts(RenderContext& context, std::uint32_t frames) { RunInsertChain(context, frames); }
    /** The aux effects whose "PreInsert" equals preInsert, in list order; inline for none. */
    void RenderAuxEffects(RenderContext& context, std::uint32_t frames, bool preInsert)
    {
        if (!GetAuxEffects().empty())
            RunAuxEffects(context, frames, preInsert);
    }
    /** Whether the mix into the output and the post-fader sends apply the Gain (a keygroup applies it to each
        voice before). */
    virtual bool MixesWithGain() const noexcept { return true; }
    /** The layout of the inner bus under the given output bus: the output's own, unless the element's sound
        is narrower or wider (a keygroup takes its oscillators'). */
    virtual ChannelLayout GetInnerMixLayout(const Bus& output) const;
    /** The sends: each audible router gets the inner bus, pre- or post-fader, and mixes it on. */
    void RenderBusRouters(RenderContext& context, BasicSynthElementState& state, std::uint32_t frames);

    /** The inner bus mixed as `mixer` says into the monitor bus and fed to the level monitor, when one is
        watching; nobody watching, the usual case, costs one load. */
    void FeedMonitor(RenderContext& context, const PanGainMixer& mixer, std::uint32_t frames)
    {
        if (IsMonitorWatched())
            FeedWatchedMonitor(context, mixer, frames);
    }
    /** Whether FeedMonitor has a level monitor to feed: a caller with no mixer at hand makes one only then. */
    bool IsMonitorWatched() const noexcept { return innerBus != nullptr && monitor.Current() != nullptr; }
    /** `frames` samples of silence to the level monitor, when there is one. */
    void FeedMonitorSilence(std::uint32_t frames) noexcept;
    /** The bindings of Gain and Pan (null when the element does not bind them). */
    const ParameterInfo<float>* GetGainInfo() const noexcept { return gainInfo; }
    const ParameterInfo<float>* GetPanInfo() const noexcept { return panInfo; }

    /** The element's level monitor (post-fader, in the layout of output bus 0). Threads: message thread. */
    std::shared_ptr<MonitoringHelper> GetMonitoringHelper();

    // ---- Events (audio thread)
    // -------------------------------------------------------------------------------

    /** Transposes note events; drops notes whose key leaves 0..127. A note-off goes to the key its note-on
        was sent to. */
    bool FilterEvent(RenderContext& context, Event& event) override;
    /** Hands the block's events to every child, unless MIDI muted. */
    void ForwardEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;

    // ---- Voices (audio thread)
    // ---------------------------------------------------------------------------------

    using Element::NoteOff;
    using Element::NoteOn;
    using Element::StartVoice;
    /** The element's own, then the same on every insert in chain order. */
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    void NoteOff(RenderContext& context, const Event& event) override;
    void StartVoiceOnInserts(RenderContext& context, const Event& event);
    void NoteOffOnInserts(RenderContext& context, const Event& event);
    void StartVoiceOnBusRouters(RenderContext& context, const Event& event);

    // ---- Element operations
    // --------------------------------------------------------------------------------------

    void SetParent(Element* newParent) override;
    /** "Volume" names "Gain" for documents and scripts that use the old name. */
    ParameterId GetParameterId(const char* parameterName) const override;
    /** Children other than event processors, then the event processors, then the kept errors go up. */
    void PostLoad() override;
    void ResetState() override;
    /** Also prepares children, inserts, aux effects and routers, and sizes the inner bus and the monitor. */
    void PrepareSecondState() override;

    // ---- XML (BasicSynthElementXml.cpp)
    // ----------------------------------------------------------------------

    /** The element node, then "Inserts", "Auxs" and "BusRouters" (the older sampler's form: "Volume" for
        "Gain", inserts and routers straight in the node). */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** Current documents read the three lists; legacy documents (format -1) find the effects among the
        node's children and place inserts by their legacy positions. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    /** Format version 1. */
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** Converts legacy attributes ("DstBus", "Volume", the display name); documents before version 1 get
        the linear pan law. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    bool LoadInserts(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat);
    bool LoadAuxEffects(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                        int documentFormat);
    bool LoadBusRouters(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                        int documentFormat);

  protected:
    /** Two states, the switches clear but "active", an empty output name. Concrete classes then call
        BindCommonParameters. Threads: message thread. */
    BasicSynthElement(const String& typeName, const String& elementName);

    /** Binds the chosen common parameters (SynthElementParameter bits), "BypassInsertFX" and the class's own
        bindings in one go, and keeps the gain and pan bindings for the mix. Binding the transposition makes
        the element remember its held notes. */
    void BindCommonParameters(std::uint32_t which, std::vector<std::unique_ptr<ParameterInfoBase>> own = {});

    void SetSynthFlag(std::uint8_t flag, bool on) noexcept;
    /** The output bus's rebuilding pieces, also used by a concrete SetOutputBus of its own. */
    void RebuildMonitorBus(Bus* bus);
    void RebuildAuxBuses(Bus* bus, Bus* inner);
    void RebuildSendBuses(Bus* bus);
    /** Takes the block's memory away from the element's own buses once its render is done. Every voice of
        every keygroup comes here each block, most with no aux bus and no send rendered: one test then. */
    void RetireBuses() noexcept
    {
        if (innerBus != nullptr)
            innerBus->Retire();
        if (!auxBuses.empty() || sendBusesInUse)
            RetireAuxAndSendBuses();
    }

  private:
    void AllocateAuxBuses(RenderContext& context, std::uint32_t frames);
    void RetireAuxAndSendBuses() noexcept;
    void RunAuxEffects(RenderContext& context, std::uint32_t frames, bool preInsert);
    void FeedWatchedMonitor(RenderContext& context, const PanGainMixer& mixer, std::uint32_t frames);
    /** Where a child's output goes by its "OutputName"; `rewriteLegacy` renames old host-output names. */
    struct Route
    {
        Bus* bus = nullptr;
        std::shared_ptr<Bus> keeper;
    };
    Route ResolveChildRoute(BasicSynthElement& child, Bus* defaultBus, bool rewriteLegacy);
    void ApplyChildRoute(std::size_t index, Route route, bool onlyWhenChanged);
    std::shared_ptr<Bus> MakeBus(const Bus& model, const String& name) const;
    void RefreshRoutesIfPrepared();
    /** The gain and pan of the mix for this render, from their modulation holders. */
    struct MixSources;
    MixSources ReadMixSources(RenderContext& context, const BasicSynthElementState& state) const;
    void UpdateEventFilter() noexcept;
    bool TransposeNote(Event& event) noexcept;

    // Element-held bindings.
    std::int32_t GetPanLawValue(BasicSynthElementState* state) const { return state->panLaw; }
    void SetPanLawValue(BasicSynthElementState* state, std::int32_t law) { state->panLaw = law <= 0 ? 0 : 1; }
    float GetGainValue(BasicSynthElementState* state) const { return state->gain; }
    void SetGainValue(BasicSynthElementState* state, float gain) { state->gain = gain; }
    float GetPanValue(BasicSynthElementState* state) const { return state->pan; }
    void SetPanValue(BasicSynthElementState* state, float pan) { state->pan = pan; }

    // What every voice's block reads here (the inner bus, the tests of the aux and send buses and of the
    // monitor) is one cache line; the two bindings, which a voice whose gain moves reads, start the next.
    alignas(64) std::shared_ptr<Bus> innerBus;
    // Parallel to the aux effects and the routers.
    std::vector<std::shared_ptr<Bus>> auxBuses;
    // A send bus may hold memory or frames since the last retire (a send rendered, or the list rebuilt):
    // while clear, every send bus is retired already.
    bool sendBusesInUse = true;
    MonitoringHelperLink monitor{*this};
    ParameterInfo<float>* gainInfo = nullptr;
    ParameterInfo<float>* panInfo = nullptr;

    std::vector<BasicSynthElement*> children;
    // Parallel to children: the bus a child routed by name writes into, when it belongs to a synth element.
    std::vector<std::shared_ptr<Bus>> childRouteKeepers;
    std::vector<std::shared_ptr<Bus>> sendBuses;
    std::vector<BusRouter*> busRouters;
    std::unique_ptr<Bus> monitorBus;

    String displayName;
    SharedName outputName;
    std::atomic<std::int32_t> coarseTune{0};
    std::atomic<std::int32_t> fineTune{0};
    std::atomic<std::int32_t> transposeOctaves{0};
    std::atomic<std::int32_t> transposeSemiTones{0};
    std::atomic<std::int32_t> exclusiveGroup{0};
    std::atomic<std::uint8_t> synthFlags{SynthElementFlag::active};
    // Set by the destructor: the lists are being emptied, routes need no refreshing.
    bool destroying = false;

    // The key each held note was sent to, by channel (-1 to 15) and incoming key; made when the
    // transposition is bound, written and read by the audio thread only.
    static constexpr std::size_t kHeldNoteChannels = 17;
    std::unique_ptr<std::array<std::int8_t, kHeldNoteChannels * 128>> heldNoteKeys;
};
} // namespace vyr
