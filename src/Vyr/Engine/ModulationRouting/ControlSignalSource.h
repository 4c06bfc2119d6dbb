#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Utils/RelaxedAtomic.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tinyxml2
{
class XMLElement;
} // namespace tinyxml2

namespace vyr
{
class SignalConnection;
struct SourceRampPoints;
struct SourceRampStep;
struct SteadyRampProgress;

/*  The base of every modulation source: one control value per 32-sample slot of the block for each of its
    states (one per voice for a per-voice source, the live state otherwise), rendered at most once per block
    and only when a connection reads it.

    Connections register themselves here when they bind their source path. A "Modulation" connection (mode 0)
    is read by its destination's modulation holder; an "Edition" connection (mode 1) is written by the source
    itself after each render, as a user edit of the destination parameter would be.

    Threads: rendering, voice and note calls on the audio thread; connections attach and detach on the
    message thread or under the element's lock. */
class ControlSignalSource : public ProcessingElement
{
  public:
    static constexpr std::int32_t kBipolar = 1;
    static constexpr std::int32_t kUnipolar = 0;

    /** Registers "DisplayName" once per process. Threads: start-up (ProcessingElement::RegisterParameters
        calls it in the fixed order). */
    static void RegisterParameters();
    static ParameterId GetDisplayNameId() noexcept;

    /** Polarity 1 is bipolar (values -1..1); any other value unipolar (0..1). Installs source states; a
        subclass with a state of its own replaces them (its state must derive from ControlSignalSourceState).
     */
    ControlSignalSource(const String& typeName, const String& elementName, std::int32_t polarity);
    /** Drops its per-voice states from the live voices, takes each connection off its destination's lists
        (the connection forgets its source). */
    ~ControlSignalSource() override;

    std::int32_t GetPolarity() const noexcept { return polarity; }
    bool IsBipolar() const noexcept { return polarity == kBipolar; }

    /** The one line a ramp's block (RendersRampOn) of the state reads of the source: the
        display's (the shown state's id and value), which a state its describing render noted shown
        (CloseRunOn) asks and, shown, writes; null for a state noted not shown, whose block asks the source
        nothing more. A hint's address, never read through. Threads: the audio thread (the notes are its).
     */
    const void* GetRampReadLine(const ControlSignalSourceState& state) const noexcept
    {
        return (state.rampNotes & ControlSignalSourceState::kRampShown) != 0 ? &displayedStateId : nullptr;
    }

    const String& GetDisplayName() const noexcept { return displayName; }

    // ---- Rendering (audio thread) -----------------------------------------------------------------------

    /** Makes the state's values for this render available: nothing when no connection reads the source or
        the range is already rendered in this block; otherwise the state's modulation is refreshed, a fresh
        buffer taken from the render context (its source pool for the live state, its voice pool for any
        other), the frames rendered (whole range or sub-blocks), Edition connections written and the shown
        value updated. The live state's first render of a block takes the values set deferred first. */
    void EnsureOutput(RenderContext& context, std::uint32_t frames, ElementState* state) override;
    /** What every source implements. wholeRange false: one sub-block of 1 to 32 frames; write the start value
        at GetOutputBlock and the end value in the next slot. wholeRange true: the parameters are constant
       over the frames; write one value per slot from GetOutputBlock and the end value, or set the constant
       mark and SetOutput. Call BeginOutput first; call End on the state when the output has finished for
       good. */
    virtual void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                               bool wholeRange) = 0;

    /** Whether the state's output stands still for good until something sets it moving again (then `mark`
        changes): a reader that saw it at rest with the same mark may keep what it made of it instead of
        rendering it again, calling KeepAtRest once per block in its place. Never at rest in the base, nor
        while the state is shown or the source edits other elements. */
    virtual bool IsAtRest(const ControlSignalSourceState& state, std::uint32_t& mark) const;
    /** A block of a state at rest that no one renders: what a render would do beyond writing the unchanged
        output. Nothing in the base. */
    virtual void KeepAtRest(RenderContext& context, ControlSignalSourceState& state);
    /** For a state at rest, before this render: whether a render now would write the output as the one
        constant it stands at, as the render a reader saw at rest did. Readers keep what they made of it only
        then. Always in the base. */
    virtual bool RendersConstant(const RenderContext& context, const ControlSignalSourceState& state) const;
    /** A reader's block of a state it saw at rest with `mark`: when IsAtRest still gives that mark and
        RendersConstant holds, KeepAtRest and true; otherwise nothing and false. Readers ask this once per
        block and state at rest; sources that rest answer it without the three dispatches. */
    virtual bool KeepsRest(RenderContext& context, ControlSignalSourceState& state, std::uint32_t mark);

    /** For a voice's own state KeepsRest has just kept: whether its rest lasts until told, so that a reader
        may keep what it made of it without asking again while nothing moves the hold counts
        (ModulationHoldStamp): no time passing, no edit taken in without a raised parameter change or a
        moved count, no side effect of KeepAtRest that a later read depends on. Never in the base. */
    virtual bool HoldsRest(const ControlSignalSourceState& state) const;

    /** A voice's own state's block, asked by a reader only while the hold counts (ModulationHoldStamp) stand
        since it last read the state: when the run merely goes on through the frames, the render EnsureOutput
        would make, made without its general steps, and true; otherwise nothing and false (the reader then
        takes EnsureOutput's way). Never in the base. */
    virtual bool RendersRunOn(RenderContext& context, std::uint32_t frames, ControlSignalSourceState& state);
    /** Asked right after RendersRunOn said yes for the state: whether its step runs on as a ramp a reader may
        move on itself (RendersRampOn) while the hold stamp under which it asked stands. A source that says
        yes moves the hold count on whatever would make it keep the state's block for itself (RendersRunOn
        saying no), but for the step's own progress. Never in the base. */
    virtual bool DescribesRamp(const ControlSignalSourceState& state) const;
    /** RendersRunOn's block for a reader that asked it, and DescribesRamp, under the hold stamp that still
        stands: only what the stamp does not follow is checked again (the step's own progress, another render
        in this block, the display for a state noted shown, the state's refresh flag), then the ramp's
        points made by the source's arithmetic, without a call; the step's place and the polarity are as the
        describing render noted them in the state (CloseRunOn). Blocks of whole slots from the block start
        only; false, with nothing changed, otherwise. Inline in ControlSignalSourceRunOn.h. */
    bool RendersRampOn(RenderContext& context, std::uint32_t frames, ControlSignalSourceState& state);
    /** RendersRampOn giving the block's points (from the block start) and its last two, before and last,
        as it made them; nullptr where RendersRampOn says false. */
    float* RunsRampOn(RenderContext& context, std::uint32_t frames, ControlSignalSourceState& state,
                      float& before, float& last);

    /** For a voice's steady record (VoiceSteadyBlock) that moves the state's ramp on itself: RendersRampOn's
        checks for a block of `frames` from the block start, and where they hold the ramp's progress copied
        into `ramp`, its polarity and whether the state was noted shown; the state's flag as the ramp's block
        leaves it. From then on the record holds the truth of the step, its counts and the block's render
        marks, the state's copies behind, until HandBackSteadyRamp. False, with nothing changed, where
        RendersRampOn would say no. Threads: the audio thread. */
    static bool TakeUpSteadyRamp(const RenderContext& context, std::uint32_t frames,
                                 ControlSignalSourceState& state, SteadyRampProgress& ramp,
                                 std::uint32_t& curveBeyond, bool& bipolar, bool& shown) noexcept;
    /** Writes a ramp the record took up back into the state, as the ramp's `blocks` blocks since (2 for two
        or more) would have left it, the last of `frames` with its points at `points`: `finished` when that
        one took the ramp's end, `shown` false when the record found the state no longer the displayed one.
        Threads: the audio thread, or another holding the voices' lock while no block renders. */
    static void HandBackSteadyRamp(ControlSignalSourceState& state, const SteadyRampProgress& ramp,
                                   std::uint32_t curveBeyond, const float* points, std::uint32_t frames, std::uint8_t blocks,
                                   bool finished, bool shown) noexcept;
    /** For a record's ramp block of a state noted shown: whether the state `id` is still the displayed one,
        then with `value` noted as the shown value, as the ramp's block notes it. */
    bool ShowsSteadyRamp(std::uint32_t id, float value) noexcept
    {
        if (displayedStateId != id)
            return false;
        latestValue = value;
        latestValueValid = true;
        return true;
    }

    /** Whether IsAtRest may ever say yes: readers skip asking for sources that never rest. */
    bool MayRest() const noexcept { return mayRest; }

    /** The current sub-block's value of the state. */
    static float* GetOutputBlock(const RenderContext& context, const ControlSignalSourceState& state) noexcept
    {
        return state.GetOutputBlock(context);
    }
    static bool IsOutputConstant(const ControlSignalSourceState& state) noexcept
    {
        return state.IsOutputConstant();
    }

    // ---- Voices (audio thread) --------------------------------------------------------------------------

    /** Whether a connection starts and re-triggers this source with a voice; the per-voice flag here. */
    virtual bool StartsWithVoice(RenderContext& context);
    /** Whether a connection passes a voice's note-off to this source; the per-voice flag here. */
    virtual bool ReleasesWithVoice(RenderContext& context);
    /** StartVoice with start argument 0. */
    void StartVoice(RenderContext& context, const Event& event) override;
    /** The element's voice start, then Start of the state for this render, which becomes the shown state. */
    virtual void StartVoice(RenderContext& context, const Event& event, int startArgument);
    void NoteOn(RenderContext& context, const Event& event) override;
    void NoteOff(RenderContext& context, const Event& event) override;
    /** A state has finished (its voice ended): when it is the shown one, the live state is shown again and
        the latest value is invalid until the next render. */
    void StateEnded(const ControlSignalSourceState& state) noexcept;

    // ---- The shown value -------------------------------------------------------------------------------

    std::uint32_t GetDisplayedStateId() const noexcept { return displayedStateId; }
    float GetLatestValue() const noexcept { return latestValue; }
    bool IsLatestValueValid() const noexcept { return latestValueValid; }

    // ---- Connections (message thread or lock holder) ---------------------------------------------------

    /** Files the connection by its mode and in the list of all, then emits Attached. */
    void AttachConnection(SignalConnection* connection);
    /** Takes the connection off its mode's list, emits Detached, takes it off the list of all. */
    void DetachConnection(SignalConnection* connection);
    /** Every connection goes unbound and out of its holder's lists (it stays the holder's child until the
        holder drops it as dangling): as the source goes, or leaves the tree, where their paths no longer lead
        to it. */
    void ForgetConnections();
    bool IsConnected() const noexcept { return !allConnections.empty(); }
    const std::vector<SignalConnection*>& GetConnections() const noexcept { return allConnections; }
    const std::vector<SignalConnection*>& GetModulationConnections() const noexcept
    {
        return modulationConnections;
    }
    const std::vector<SignalConnection*>& GetEditionConnections() const noexcept
    {
        return editionConnections;
    }

    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

    SignalN<dummy_mutex, SignalConnection*> Attached;
    SignalN<dummy_mutex, SignalConnection*> Detached;

  protected:
    /** Writes every Edition connection's destination from the value at the end of the rendered range. */
    void ApplyEditionConnections(RenderContext& context, ControlSignalSourceState& state,
                                 std::uint32_t frames);

    /** Sources with a "Bipolar" setting switch what the modulation code maps and inverts by. A change moves
        the routing count: a voice's holder takes the source's polarity as it found it while the count
        stands. Threads: as the subclass's setting (not during a render). */
    void SetPolarity(std::int32_t value) noexcept
    {
        if (value == polarity)
            return;
        polarity = value;
        MoveModulationRoutingEpoch();
    }
    /** RendersRunOn's opening: the buffer EnsureOutput would render the voice's own state into, taken
        (with the state's values pointing at it) when nothing else is due first: no render yet in this block,
        no Edition connection, nothing of the state's own modulation to refresh. Null, with nothing changed,
        otherwise. Returns where the render writes (GetOutputBlock). Inline in ControlSignalSourceRunOn.h. */
    float* BeginRunOn(RenderContext& context, std::uint32_t frames, ControlSignalSourceState& state);
    /** RendersRunOn's closing, after the render: the rendered range and the shown value, as EnsureOutput's.
        Inline in ControlSignalSourceRunOn.h. */
    void FinishRunOn(RenderContext& context, std::uint32_t frames, ControlSignalSourceState& state);
    /** The close of RendersRunOn's block, whose step ran on from the block start: the step's counts moved
        on by the frames, its end value into the slot after the block's (bounded by the step's gain and the
        polarity given), the output marked moving, then FinishRunOn; and, for the ramp's blocks under the
        same stamp (RendersRampOn), the step's place in the state, the source's polarity and whether the
        state is the displayed one noted in the state. Inline in ControlSignalSourceRunOn.h. */
    void CloseRunOn(RenderContext& context, std::uint32_t frames, ControlSignalSourceState& state,
                    SourceRampStep& step, float* endSlot, double end, bool bipolar);

    /** For a source whose IsAtRest can say yes. Threads: construction. */
    void SetMayRest() noexcept { mayRest = true; }
    String GetDisplayNameValue() const { return displayName; }
    void SetDisplayNameValue(const String& text) { displayName = text; }

  private:
    void RenderRange(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                     std::uint32_t firstSlot);
    /** EnsureOutput for the live state, or for a state already rendered in this block (a further range). */
    void EnsureSharedOrContinuedOutput(RenderContext& context, std::uint32_t frames,
                                       ControlSignalSourceState& state);
    /** A fresh buffer for a render of `slots` slots and its end value, from the block's arena, the state's
        values pointing at it from the block start; null, with nothing changed, when the arena refuses it.
        Inline in ControlSignalSourceRunOn.h. */
    float* TakeRenderBuffer(RenderContext& context, std::uint64_t slots, ControlSignalSourceState& state) noexcept;
    /** RunsRampOn's block, inlined for a block of one slot with its frames constant and for any other;
        `displayed` for the displayed state, which also notes the shown value. */
    [[gnu::always_inline]] SourceRampPoints RunsRampBlock(RenderContext& context, std::uint32_t frames,
                                                          ControlSignalSourceState& state, bool displayed);
    /** For a ramp's block: whether the state is the displayed one, the source asked only for a state
        noted shown (CloseRunOn). Inline in ControlSignalSourceRunOn.h. */
    bool IsShownAsNoted(ControlSignalSourceState& state) noexcept;
    /** RunsRampBlock for a block of any size, the display looked at once; out of line. */
    SourceRampPoints RunsRampBlockOfAnySize(RenderContext& context, std::uint32_t frames,
                                            ControlSignalSourceState& state);
    /** After a render, its rendered range and the shown value. Inline in ControlSignalSourceRunOn.h. */
    void NoteRendered(const RenderContext& context, std::uint32_t frames, ControlSignalSourceState& state,
                      const float* buffer, std::uint64_t offset, std::uint64_t slots) noexcept;
    /** After a render: Edition connections, the rendered range, and the shown value. */
    void FinishOutput(RenderContext& context, std::uint32_t frames, ControlSignalSourceState& state,
                      const float* buffer, std::uint64_t offset, std::uint64_t slots);

    std::vector<SignalConnection*> modulationConnections;
    std::vector<SignalConnection*> editionConnections;
    std::vector<SignalConnection*> allConnections;
    String displayName;
    // Set by a "Bipolar" setting's apply step on the audio thread; the host and the editor read it to show
    // and map values.
    RelaxedAtomic<std::int32_t> polarity;
    bool mayRest = false;
    // The display, which a shown state's ramp block asks and writes every block: on one line, whatever the
    // object's place (elements are 16-byte aligned).
    alignas(16) std::uint32_t displayedStateId = 0;
    float latestValue = 0.0f;
    bool latestValueValid = false;
};
} // namespace vyr
