#pragma once

#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Runtime/VoicePlanEpoch.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Engine/Synth/BusRouter.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vyr
{
class Keygroup;
class Layer;
class VoiceContext;
struct VoiceSteadyBlock;

/*  What a layer asks of the synth elements it starts voices from (the keygroups): their key and velocity
    ranges and trigger mode for its key map, the events it hands them, and the start, re-target, release and
    rendering of their voices.

    The layer calls every operation on the audio thread while it handles an event or renders a slice, except
    the range getters (also on the message thread, when it files the source in its key map), SetLayer and
    UpdateStreaming. A source calls back into its layer (StartVoices, ReleaseVoices, DeferEvent, FadeVoice,
    StopCurrentVoice) from HandleLayerEvent and RenderVoice.

    Threads: as above; the source's own tree on the message thread or under its lock. */
class VoiceSource : public BasicSynthElement
{
  public:
    /** TriggerMode values: 0 "On" starts voices on note-ons; the others on note-offs (release triggers),
        1 and 2 with the note-on's velocity, 3 and 4 with the release velocity. */
    static constexpr std::int32_t kTriggerOn = 0;

    // ---- What the key map files (message thread or audio thread) ------------------------------------------

    virtual std::int32_t GetLowKey() const = 0;
    virtual std::int32_t GetHighKey() const = 0;
    virtual std::int32_t GetLowVelocity() const = 0;
    virtual std::int32_t GetHighVelocity() const = 0;
    virtual std::int32_t GetTriggerMode() const = 0;

    // ---- Owner (message thread or lock holder) ------------------------------------------------------------

    /** The layer that holds the source; null when none does. */
    Layer* GetLayer() const noexcept { return layer; }
    virtual void SetLayer(Layer* owner) { layer = owner; }
    /** The layer's streaming flag changed (its voices are gone already). */
    virtual void UpdateStreaming(bool streaming) = 0;

    // ---- Audio thread -------------------------------------------------------------------------------------

    /** A note event whose key and velocity the source answers (a note-on for TriggerMode 0, a note-off for
        every mode), or any other event the layer hands to all its sources. */
    virtual void HandleLayerEvent(RenderContext& context, const Event& event) = 0;
    /** Whether a voice for the event would sound (at least one oscillator is ready). */
    virtual bool IsPlayable(RenderContext& context, const Event& event) = 0;
    /** The voice has just started (it is the context's current voice). */
    virtual void BeginVoice(RenderContext& context, VoiceContext& voice) = 0;
    /** A playing voice moves on to the event's note (legato). */
    virtual void RetargetVoice(RenderContext& context, VoiceContext& voice, const Event& event) = 0;
    /** A playing voice has been released by the event. */
    virtual void ReleaseVoice(RenderContext& context, VoiceContext& voice, const Event& event) = 0;
    /** An event held back for the voice, applied before its next slice: a voice fade (257) or a per-voice
        float parameter (267). */
    virtual void ApplyVoiceEvent(RenderContext& context, VoiceContext& voice, const Event& event) = 0;
    /** Renders the context's current voice into the source's output bus (the layer's voice bus) over
        `frames` samples from the context's sub-block offset. A source whose voice has ended calls its layer's
        StopCurrentVoice; a stolen voice ends when its fade has run out. */
    virtual void RenderVoice(RenderContext& context, VoiceContext& voice, std::uint32_t frames) = 0;
    /** At the first voice of the source that a pass over one slice renders or starts. Events reach the tree
        only between slices, so what the source reads from its element tree for every voice (mute and solo up
        its chain, tuning, sends) may be read once here and held while the layer's pass stays open
        (Layer::GetOpenVoicePass). True when the source holds something for the pass's voices that only the
        pass's end lets go (EndVoicePass). Nothing in the base. */
    virtual bool BeginVoicePass() { return false; }
    /** The end of a pass whose BeginVoicePass answered true, once, as the layer closes the pass: however
        many of the source's voices it rendered, none included. Nothing in the base. */
    virtual void EndVoicePass() {}
    /** Addresses of the cache lines a voice's block reads first of the source's elements, of the voice's
        states and of the voice context (which the layer does not ask for): hints for the processor only, so
        a line that has since moved or gone costs nothing but the hint. */
    static constexpr std::size_t kVoiceLines = 20;
    using VoiceLines = std::array<const void*, kVoiceLines>;
    /** Names the lines the voice's blocks read (unused entries stay null), after a block of the voice: the
        layer asks for them while the voice before renders, as with many voices they are out of cache by the
        voice's turn. Returns how many of the first are lines that the voice's blocks by its record
        (GetSteadyBlock) do not read: the rest are, all of them. None in the base. */
    virtual std::size_t NameVoiceLines(const VoiceContext& voice, VoiceLines& lines) const noexcept
    {
        (void)voice;
        (void)lines;
        return 0;
    }
    /** Where the voice keeps the address of the first data line its next block reads, which every block
        moves (the address null when unknown): the layer asks for that line while the voice before renders.
        Null when the voice keeps none, as in the base. */
    virtual const void* const* GetVoiceNextRead(const VoiceContext& voice) const noexcept
    {
        (void)voice;
        return nullptr;
    }
    /** The record of the voice's steady blocks (VoiceSteadyBlock), in the voice's memory, or null (as in the
        base): asked once the voice has rendered a block (its states are made then). */
    virtual VoiceSteadyBlock* GetSteadyBlock(VoiceContext& voice) noexcept
    {
        (void)voice;
        return nullptr;
    }
    /** Finishes a block of the voice's record (GetSteadyBlock) whose gain step the record took when the
        oscillator's kernel refused it, the source's way, in the layer's open pass `pass` (which the source
        joins there). Nothing in the base, which keeps no record. Audio thread. */
    virtual void FinishSteadyBlock(VoiceSteadyBlock& block, RenderContext& context, VoiceContext& voice,
                                   std::uint32_t frames, std::uint32_t holdStamp, std::uint64_t pass)
    {
        (void)block;
        (void)context;
        (void)voice;
        (void)frames;
        (void)holdStamp;
        (void)pass;
    }
    /** The sum of the counts a source's plan for its voices stands on (the plan, the send levels, the
        routing): each only moves up, so the sum moves whenever one does. Threads: any. */
    static std::uint32_t PlanKey() noexcept
    {
        return VoicePlanEpoch() + BusRouter::SendLevelEpoch() + ModulationRoutingEpoch();
    }
    /** The layer's side of a pass: a source begins it with its first voice that the pass renders or starts,
        so that a source without voices costs a pass nothing; the layer closes the pass as a whole, ending
        only the sources whose begin asked for it (EndVoicePass). `pass` is the pass's stamp, which no other
        pass in the process had; true when the source joined now. Audio thread. */
    bool JoinVoicePass(std::uint64_t pass)
    {
        if (joinedVoicePass.load(std::memory_order_relaxed) == pass)
            return false;
        // Inline up to the begin: with a voice a source, as in an instrument of many zones, every voice joins.
        joinedVoicePass.store(pass, std::memory_order_relaxed);
        if (BeginVoicePass() && !passEndDue)
            EndWithPass();
        return true;
    }
    /** The line of the source's own fields, which the voice loop reads first: a hint's address. */
    const void* GetVoicePassLine() const noexcept { return &joinedVoicePass; }
    /** The stamp of the last pass the source joined; 0 before any. Threads: any. */
    std::uint64_t GetJoinedVoicePass() const noexcept { return joinedVoicePass.load(std::memory_order_relaxed); }
    /** Whether the voices this note-on would start touch no other voice and no state another voice reads,
        so that the layer may let its other voices render on past the note-on. No in the base. */
    virtual bool StartsVoicesAlone(const Event&) const noexcept { return false; }
    /** Whether releasing the voices of a note-off touches no other voice and no state another voice reads.
        No in the base. */
    virtual bool ReleasesVoicesAlone() const noexcept { return false; }
    /** What the layer saw when it started, released or rendered one of the source's voices: whether that
        reached a state shared with other voices. Once one did, no later voice is taken to keep to its own. */
    void NoteVoiceStart(bool reachedSharedState) noexcept
    {
        voiceStarted = true;
        sharedStateSeen = sharedStateSeen || reachedSharedState;
    }
    void NoteVoiceRelease(bool reachedSharedState) noexcept
    {
        voiceReleased = true;
        sharedStateSeen = sharedStateSeen || reachedSharedState;
    }
    void NoteVoiceRender(bool reachedSharedState) noexcept
    {
        voiceRendered = true;
        sharedStateSeen = sharedStateSeen || reachedSharedState;
    }
    /** Whether NoteVoiceRender has been called: a later render that reached no shared state changes
        nothing it noted. */
    bool HasRenderedVoice() const noexcept { return voiceRendered; }

    // ---- The voice's player -------------------------------------------------------------------------------

    /** Voice contexts file their player as a keygroup: what a layer hands VoiceContext::Init for a source. */
    static Keygroup* AsVoicePlayer(VoiceSource* source) noexcept;
    /** The source a layer started the voice from; null for a voice no layer has initialised. */
    static VoiceSource* OfVoice(const VoiceContext& voice) noexcept;

  protected:
    VoiceSource(const String& typeName, const String& elementName) : BasicSynthElement(typeName, elementName)
    {
    }

    /** Voices of the source have started and rendered, and none reached a shared state. */
    bool VoicesHaveStayedPrivate() const noexcept
    {
        return voiceStarted && voiceRendered && !sharedStateSeen;
    }
    /** The same, and voices have been released too. */
    bool ReleasesHaveStayedPrivate() const noexcept { return voiceReleased && VoicesHaveStayedPrivate(); }
    /** Whether a start, release or render of one of the source's voices has reached a shared state. */
    bool HasSeenSharedState() const noexcept { return sharedStateSeen; }
    /** Whether the source holds two voices or more, kept by the source as its voice count moves: a pass's
        begin reads it on the line the voice loop has read already. Threads: as the voice count's own. */
    bool HasSeveralVoices() const noexcept { return severalVoices; }
    void SetSeveralVoices(bool several) noexcept { severalVoices = several; }

  private:
    // The layer links its list of sources to end through them (Layer::EndAtPassClose).
    friend class Layer;

    /** A begin that holds something: the source's end is owed as the pass closes (once however often it
        begins in the pass), or at once without a layer to close it. */
    void EndWithPass();

    // The source's fields, which the voice loop reads every block, share one cache line.
    alignas(32) Layer* layer = nullptr;
    bool voiceStarted = false;
    bool voiceRendered = false;
    bool voiceReleased = false;
    bool sharedStateSeen = false;
    /** In the layer's list of sources to end as the open pass closes (Layer::EndAtPassClose), and the next
        in it: a source joins that list once, however often a pass has it begin. */
    bool passEndDue = false;
    bool severalVoices = false;
    /** Written on the audio thread; a source's tuning is also asked for on other threads, which test it. */
    std::atomic<std::uint64_t> joinedVoicePass{0};
    VoiceSource* nextPassEnd = nullptr;
};
} // namespace vyr
