#pragma once

#include "Vyr/Engine/Elements/Element.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vyr
{
class ControlSignalSource;
class ControlSignalSourceState;
class ElementParamEnvelopeState;
class ParameterInfoBase;
class ParameterMapper;
class ParameterModulationType;
class SignalConnection;
class VoiceContext;

/*  The modulation holder of one modulatable parameter: an owned child of the parameter's element, named ">"
    and the parameter's name, holding the parameter's modulation connections (its additive and its
    multiplicative list, both also owned children) and computing per block the parameter's modulated
    values into its state (ElementParamEnvelopeState).

    One class serves float, int and bool parameters: the value kind is in the flag byte. Text parameters get
    no holder.

    Threads: connections are added and removed on the message thread or under the owner's lock; evaluation,
    voice starts and note calls run on the audio thread. */
class ElementParamEnvelope : public Element
{
  public:
    /** Flag byte: bits 0-1 the value kind, then clamp, active and audio rate. */
    static constexpr std::uint8_t kKindMask = 0x03;
    static constexpr std::uint8_t kKindFloat = 0;
    static constexpr std::uint8_t kKindInt = 1;
    static constexpr std::uint8_t kKindBool = 2;
    /** Clamp the modulated normalised position to 0..1. */
    static constexpr std::uint8_t kClamp = 0x04;
    /** Set exactly while the additive list is not empty. */
    static constexpr std::uint8_t kActive = 0x10;
    /** A float parameter modulated with one value per sample. */
    static constexpr std::uint8_t kAudioRate = 0x20;

    /** The holder of the binding's parameter on the target: kind, clamp and audio rate from the
        description. Null for a text parameter. Threads: the target's construction. */
    static ElementParamEnvelope* Create(Element& target, ParameterInfoBase& binding);

    ElementParamEnvelope(Element& target, ParameterInfoBase& binding);
    ~ElementParamEnvelope() override;

    Element& GetTarget() const noexcept { return *target; }
    ParameterInfoBase& GetBinding() const noexcept { return *binding; }
    /** The id of the modulated parameter. */
    ParameterId GetTargetParameterId() const noexcept;
    std::uint8_t GetFlags() const noexcept { return flags; }
    std::uint8_t GetValueKind() const noexcept { return flags & kKindMask; }
    bool IsActive() const noexcept { return (flags & kActive) != 0; }
    /** Without connections a voice's blocks pass the holder by: its state in the voice is kept aside. */
    bool KeepsVoiceStateAside() const noexcept override { return !IsActive(); }
    /** Its state holds values and pointers into render memory only, most of a voice's states: a voice's end
        spares their cold lines. */
    bool VoiceStateOwnsNothing() const noexcept override { return true; }
    bool IsAudioRate() const noexcept { return (flags & kAudioRate) != 0; }

    /** The additive list for mode 0, the multiplicative list for any other mode; in the order added. */
    const std::vector<SignalConnection*>& GetConnectionList(std::uint32_t mode) const noexcept
    {
        return mode == 0 ? additive : multiplicative;
    }

    // ---- Values (audio thread) --------------------------------------------------------------------------

    /** Takes the parameter's current value as the state's base value and stamps the state with the
        element's state revision. */
    void InitValue(ElementParamEnvelopeState& state, Element& element);
    /** InitValue on the holder's own prototype and live states (those it has), from one read of the value;
        a held base (HoldBase) is dropped. */
    void InitOwnStates(Element& element);
    /** InitOwnStates as it would be now, with the parameter's value given (bool as 0 or 1, int as a float),
        but kept in the holder: the states take it when the holder next works out its values (Evaluate) or
        TakeHeldBase is called. So a script block's end writes one line per changed parameter, not two states
        through the getter and the mapper. The revision of the element is the one now. Threads: the
        element's render thread (a script's block end). */
    void HoldBase(float value, const Element& element) noexcept;
    /** The held base into the own states, as InitOwnStates would have left them when it was held: its
        position through the range and mapper as they are now (the widget that changes them calls this
        first). Nothing without one. Evaluate starts with this: it is what modulation starts from. */
    void TakeHeldBase();
    /** Works out the block's values into the holder state when the holder is active, the target state's
        revision moved, or a value was pushed; reports presence, constancy and where the values are. */
    void Evaluate(RenderContext& context, std::uint32_t frames, ElementParamEnvelopeState& state,
                  ElementState* targetState);
    /** A voice's own value: stored in the holder state, marked pushed (the owner state asks for a refresh);
        relative combines it with a value already pushed (added, or multiplied for a multiplicative
        parameter). */
    void SetValue(ElementParamEnvelopeState& state, bool relative, bool immediate, ElementState* ownerState,
                  float value);
    /** For a state whose value at rest is in the target state (restWritten): whether it stays there this
        block, the source kept at rest in place of a render; then the holder state and the target state are
        as an evaluation would leave them. Otherwise the state is no longer at rest, ready for Evaluate.
        With a hold stamp (ModulationHoldStamp, 0 for none) a value found held at that stamp is kept on it
        alone, and one found at a rest its source holds until told is recorded held. Inline in
        ElementParamEnvelopeRest.h. */
    bool KeepsWrittenRest(RenderContext& context, std::uint32_t frames, ElementParamEnvelopeState& state,
                          const ElementState& targetState, std::uint32_t holdStamp);
    /** For a state whose lines were drawn from the kept lone connection at the hold stamp that still stands
        (linesHoldStamp): the source's run rendered on (ControlSignalSource::RendersRunOn) and the lines drawn
        from the kept points, the state as Evaluate would leave it, and true. False otherwise, the state ready
        for Evaluate (the source rendered on when only the lines' memory was refused). A ramp the source
        described at `holdStamp` is moved on without asking the source. Inline in
        ElementParamEnvelopeLines.h. */
    bool KeepsDrawingLines(RenderContext& context, std::uint32_t frames, ElementParamEnvelopeState& state,
                           const ElementState& targetState, std::uint32_t holdStamp);
    /** Whether the parameter's value lives in the target's state (not in the element, which every voice
        shares), so that a value written into a voice's state stays until the next write. */
    bool KeepsWrittenValues() const noexcept { return keepsWrittenValues; }

    // ---- Voices (audio thread) --------------------------------------------------------------------------

    /** The holder's per-voice state, its value from the parameter, and every additive connection started
        for the voice, its source `offset` samples into its run. */
    void StartVoice(RenderContext& context, const Event& event, int offset);
    /** Whether a voice may start without the holder's state, the target's own state in the voice standing
        for it until the state is read (VoiceState): a holder without connections whose parameter lives in
        the target's state. Most of a voice's holders; their states are most of what a start would write. */
    bool StartsVoiceLate() const noexcept { return startsLate && !IsActive(); }
    /** The holder's state in the voice: the one filed, or, for a holder whose start the voice left for later
        (Element::StartModulationVoices), the one that start would have made, made now in the voice's arenas
        and filed; null when the voice has none. Its base is the value the voice started with, read from the
        target's state in the voice, and its revision that state's: the start's own, as no pass over every
        holder has run since (the pass makes them all first). Threads: audio. */
    ElementParamEnvelopeState* VoiceState(VoiceContext& voice);
    ElementState* MakeDeferredVoiceState(VoiceContext& voice) override;
    using Element::StartVoice;
    void NoteOn(RenderContext& context, const Event& event) override;
    void NoteOff(RenderContext& context, const Event& event) override;
    void SetActive(bool perVoiceActive) override;

    // ---- Connections (message thread or lock holder) -----------------------------------------------------

    /** Makes a connection with these settings, binds its source by path from the owning element (reporting a
        source not found when asked), files it in the additive list (mode 0) or the multiplicative list and
        adopts it. */
    SignalConnection* AddConnection(const String& connectionName, const String& sourcePath,
                                    std::uint32_t mode, float ratio, bool saved, bool lock,
                                    const String& mapperName, bool inverted, bool reportMissingSource = true);
    using Element::AddConnection;
    /** Detaches the connection from its source, takes it off its list and out of the children. */
    void DisconnectSource(SignalConnection* connection);
    /** Takes the connection off the lists (it stays a child), keeping the active flag and the owner's active
        list right. */
    void RemoveConnection(SignalConnection* connection);
    using Element::RemoveConnection;
    /** Removes the saved connections, or all of them. */
    void RemoveConnections(bool all);
    /** Drops the connections whose source is not resolved. */
    void RemoveDanglingConnections() override;

    /** Writes its saved connections, Modulation ones first, into the parent node (each connection writes its
        own node); with a source filter only those whose source path contains it. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** Makes one connection from its node (its "Mode" picks the list) and binds it quietly: a source the
        document has not reached yet binds at PostLoad. True when it loaded. */
    bool LoadConnectionXml(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                           int documentFormat);

    /** After the description's mapper was replaced (a script widget's range or mapper type): the holder
        maps through the new one. Threads: the one that replaced it, while no block evaluates the holder. */
    void RefreshMapper() noexcept;

    /** Normalised position of a value of the parameter, and back (clamped where the parameter asks for it).
        Threads: any. */
    float ToPosition(float value) const;
    float FromPosition(float position) const;
    /** FromPosition over a block, in place: the kind and mapper are looked up once, not per value. */
    void FromPositions(float* values, std::uint32_t count) const;

  private:
    /** The parameter's current value on the element (the target, or another with the same parameter). */
    template <typename T> T ReadValue(const Element& element) const;
    /** The parameter's value as a base value and its normalised position. */
    struct Base
    {
        float value = 0.0f;
        float position = 0.0f;
    };
    Base ReadBase(Element& element) const;
    /** ReadBase as the voice's start read it: from the target's state in the voice, a copy of the values the
        start found (only for a parameter held in the state). */
    Base ReadStartBase(ElementState& targetState) const;
    /** The base of the value `read.template operator()<T>()` gives for the parameter's kind T. */
    template <class Read> Base ReadBaseOfKind(Read&& read) const;
    /** The base of a value of the parameter (bool as 0 or 1, int as a float), through the range and mapper
        as they are now. */
    Base BaseOf(float value) const;
    static void StampBase(ElementParamEnvelopeState& state, const Base& base, std::uint16_t revision);
    void FileConnection(SignalConnection* connection, std::uint32_t mode);
    void UpdateActiveFlag();
    /** After a list changed: the active flag, the owner's active list, and a full refresh when the last
        Modulation connection went. */
    void ListsChanged(bool wasActive);
    /** Evaluate's block of a value at rest through the lone connection: true, with the state as the rest
        leaves it, while the rest holds. */
    bool KeepsRestOfLoneConnection(RenderContext& context, std::uint32_t frames,
                                   ElementParamEnvelopeState& state);
    /** Evaluate's common block of a gain: the lone connection's lines drawn from a voice's own source, when
        nothing else applies (DrawFactorLines). False for the general way (EvaluateConnections). */
    bool DrawsLoneConnection(RenderContext& context, std::uint32_t frames, ElementParamEnvelopeState& state,
                             float basePosition);
    /** Evaluate's connections applied through the type, from the base position, into the state. */
    void EvaluateConnections(RenderContext& context, std::uint32_t frames, ElementParamEnvelopeState& state,
                             float basePosition);
    /** The values of a block that connections have moved, written out as parameter values. */
    void FinishVaryingValues(RenderContext& context, std::uint32_t frames, ElementParamEnvelopeState& state,
                             float* positions, std::uint32_t count);
    /** The lone connection of a gain (drawsFactorLines) with a moving unipolar source through a scalar ratio:
        the per-sample values drawn from the source's values in one pass, as the type's factors followed by
        the straight lines between them would give them. False, with nothing changed, for any other case. */
    bool DrawFactorLines(RenderContext& context, std::uint32_t frames, ElementParamEnvelopeState& state,
                         float basePosition, float ratio, const SignalConnection& connection,
                         const ControlSignalSource& source,
                         const ControlSignalSourceState& sourceState) const;
    /** After an evaluation of the lone connection to a constant value: whether its source state was at rest,
        with what the value came from (the state's rest record). */
    void NoteRest(RenderContext& context, ElementParamEnvelopeState& state) const;
    /** Whether the rest record still holds (the source kept at rest instead of rendered), after the
        connection's block update; recorded held at the stamp when the source holds it (0: never). Inline
        in ElementParamEnvelopeRest.h. */
    bool StaysAtRest(RenderContext& context, std::uint32_t frames, ElementParamEnvelopeState& state,
                     std::uint32_t holdStamp);
    /** For a voice's own holder state: the lone connection's and its source's states as found now, kept for
        the blocks that follow while the routing stands. */
    void KeepStates(ElementParamEnvelopeState& state, const ElementState* connectionState,
                    const ControlSignalSourceState* sourceState) const noexcept;

    Element* target;
    ParameterInfoBase* binding;
    /** The description's, resolved when the holder is made: evaluation asks for them every block. */
    const ParameterModulationType* modulationType = nullptr;
    /** A float's mapper when it is not the identity (ValueMapperOf). */
    const ParameterMapper* valueMapper = nullptr;
    /** A multiplicative parameter: pushed values multiply instead of adding. */
    bool multiplies = false;
    /** An int parameter without a range: evaluation works on the value itself, not on a position. */
    bool rangelessInt = false;
    /** An audio-rate float without clamp or mapping, modulated by factors: its per-sample values are the
        factors' lines themselves. */
    bool drawsFactorLines = false;
    bool keepsWrittenValues = false;
    /** StartsVoiceLate's own part, beside the flags it is read with. */
    bool startsLate = false;
    std::uint8_t flags = 0;
    /** A base held for the own states (HoldBase), beside the flags that Evaluate reads anyway. */
    std::atomic<bool> baseHeld{false};
    std::atomic<std::uint16_t> heldRevision{0};
    std::atomic<float> heldValue{0.0f};
    std::vector<SignalConnection*> additive;
    std::vector<SignalConnection*> multiplicative;
};
} // namespace vyr
