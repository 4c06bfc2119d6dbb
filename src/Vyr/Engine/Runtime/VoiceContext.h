#pragma once

#include "Vyr/Utils/Event.h"
#include "Vyr/Utils/MemoryPool.h"

#include <boost/intrusive_ptr.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr
{
class Element;
class ElementState;
class Keygroup;
class RenderContext;
class VoiceContextPool;

/*  One playing voice: the note that started it, its progress from pending to idle, and the per-voice states
    of the elements that play in it.

    Per-voice states live in the voice's own memory pools (its arena, and its side arena for what the blocks
    seldom read), which live as long as the voice. They are found through a small open-addressed table of
    (element, state) pairs, probed from the low bits of the element's serial: a look-up reads one or two cache
    lines of the voice, as every element of a keygroup looks up its state several times per block. A voice
    with more states than the table holds files the rest in a list. Reset destroys the states (without
    freeing) and only then rewinds the arenas, so nothing per voice touches the heap once the arenas have
    their working size.

    Contexts come from a VoiceContextPool and are shared through an intrusive count: when the last
    VoiceContextRef goes, the context returns to its pool.

    Threads: the audio thread while rendering; counting references is thread-safe. */
class VoiceContext
{
  public:
    enum class State : std::uint8_t
    {
        Pending = 0,
        Playing = 1,
        Released = 2,
        Stopping = 3,
        Idle = 4,
    };

    /** Slots of the state table; at most three quarters are filled, so that a probe soon meets a free one. A
        keygroup with one oscillator and its envelope already files about 33 states (one per modulation
        holder). */
    static constexpr std::size_t kNumStateSlots = 128;
    static constexpr std::size_t kMaxFilledStateSlots = 96;
    /** Room of each voice arena before it grows: its first block (or, in a pool's dense slot, a small first
        block and a spare of this size), enough for the per-voice states and cursors of a large keygroup, so a
        warm voice never grows them. */
    static constexpr std::size_t kArenaSize = 32 * 1024;
    /** Events a voice can hold back for itself (its layer parks re-triggers and releases here). */
    static constexpr std::size_t kPendingEventCapacity = 16;

    /** An idle context with its arena; not in a pool until a pool adopts it. Threads: any but the audio
        thread (allocates). */
    VoiceContext();
    /** The same with its arena's first block (kArenaSize bytes, 16-byte aligned) lent by the caller, whose
        memory must outlive the context: a pool's slot (VoiceContextPool). */
    explicit VoiceContext(std::byte* arenaBlock);

    /** Memory lent for both arenas (16-byte aligned, outliving the context): a small first block each, beside
        the context, where a voice's states usually fit, and a spare block each of kArenaSize bytes elsewhere,
        which an arena goes on to when its first block is full (VoiceContextPool's dense slots). */
    struct LentArenas
    {
        std::byte* arenaFirst = nullptr;
        std::size_t arenaFirstBytes = 0;
        std::byte* sideFirst = nullptr;
        std::size_t sideFirstBytes = 0;
        std::byte* arenaSpare = nullptr;
        std::byte* sideSpare = nullptr;
    };
    /** An idle context over lent memory; its arenas grow by kArenaSize past the spares. */
    explicit VoiceContext(const LentArenas& lent);
    /** Destroys the per-voice states still held. */
    ~VoiceContext();

    VoiceContext(const VoiceContext&) = delete;
    VoiceContext& operator=(const VoiceContext&) = delete;

    // ---- Life of a voice (audio thread) ---------------------------------------------------------------

    /** Makes the voice pending for the event: the start event, a note id (the event's, or a new running id
        for a note without one), a new voice id, the keygroup, the absolute start time (running sample count
        plus sub-block offset plus the event's time stamp), the allocation time (the running sample count),
        unison 0 of 1; pending events emptied. */
    void Init(RenderContext& context, const Event& event, Keygroup* keygroup);
    /** Playing: the current event becomes the start event and the sustain mark is cleared. The keygroup
        begins the voice itself. */
    void Start(RenderContext& context);
    /** For a playing voice: the current event becomes the new one; false (nothing changes) otherwise. */
    bool Retarget(RenderContext& context, const Event& event);
    /** For a playing voice: released, the current event becomes the note-off; false otherwise. */
    bool Release(RenderContext& context, const Event& event);
    /** Stopping; when the voice was still playing, every registered voice counter above 0 goes down by 1. */
    void Stop();
    /** Idle: destroys the per-voice states (the elements' state destructors run), forgets keygroup, flags,
        counters and pending events, and rewinds the arena. */
    void Reset();

    /** The serial of the context's life: it moves on at every Reset, so a voice noted with its serial is
        known to have ended once the two differ, whoever plays the context now. Threads: any. */
    std::uint32_t GetLife() const noexcept { return life.load(std::memory_order_seq_cst); }

    /** Marks the voice stolen and ramps its gain from 1 to 0 over `samples` samples (at once for 0). */
    void StartStealFade(std::uint32_t samples);
    /** The fade gain at the current position: 1 until a steal fade starts. */
    float GetStealFadeGain() const noexcept { return stealGain; }
    /** Gain lost per sample while fading (0 when not fading). */
    float GetStealFadeStep() const noexcept { return stealStep; }
    /** Moves the fade on by `frames` samples; true once the gain has reached 0. */
    bool AdvanceStealFade(std::uint32_t frames) noexcept;
    bool IsStolen() const noexcept { return stolen; }

    // ---- Per-element states ---------------------------------------------------------------------------

    /** The element's state in this voice, or null. */
    ElementState* FindElementState(const Element& element) const noexcept;
    /** The state filed in the element's home slot (most are), or null: FindElementState then probes on. */
    ElementState* StateAtHome(const Element& element, std::uint16_t serial) const noexcept
    {
        const StateSlot& slot = slots[serial & (kNumStateSlots - 1)];
        return slot.element == &element ? slot.state : nullptr;
    }
    /** The line of the state table holding the home slots of the serial and the three after it (those of
        serials reserved in a row): a hint's address, never read through. */
    const void* HomeSlotLine(std::uint16_t serial) const noexcept
    {
        return &slots[serial & (kNumStateSlots - 1)];
    }
    /** The element's state in this voice, made on first use from the element's current values as the voice's
        own rendering would make it (a shared element answers its live state). */
    ElementState* GetElementState(RenderContext& context, Element& element);
    /** Files the element's state (made in this voice's arena); an element already filed keeps its first
        state and false is returned, as when the arena refuses the node. */
    bool AddElementState(Element& element, ElementState* state) noexcept;
    /** AddElementState for an element the caller has just found without a state in this voice. */
    bool AddUnfiledElementState(Element& element, ElementState* state) noexcept;
    /** Destroys and forgets the element's state in this voice; nothing when it has none. */
    void RemoveElementState(const Element& element) noexcept;
    /** The pool of this voice's states and per-voice objects; lives until Reset. */
    MemoryPool& GetArena() noexcept { return arena; }
    /** The pool of what the voice's blocks seldom read (the filing of its states, and the states of elements
        that keep theirs aside): apart, the states each block reads sit together on fewer cache lines. Lives
        until Reset. */
    MemoryPool& GetSideArena() noexcept { return sideArena; }

    /** Registers a counter (owned by a modulator state) that Stop lowers when the voice stops while still
        playing. False when the arena refuses the node. */
    bool AddVoiceCounter(int* counter) noexcept;

    /** Holds back an event for the voice; false (dropped) when kPendingEventCapacity are held. */
    bool QueuePendingEvent(const Event& event) noexcept;
    const Event* GetPendingEvents() const noexcept { return pendingEvents.data(); }
    std::size_t GetNumPendingEvents() const noexcept { return numPendingEvents; }
    void ClearPendingEvents() noexcept { numPendingEvents = 0; }

    /** Asks the processor for the line every block of this voice reads (its state, pending events, note id):
        the voice loop calls it a voice ahead, as the contexts of many voices are out of cache by their turn.
        Its state table's line is the source's to name (VoiceSource::NameVoiceLines). */
    void PrefetchForRender() const noexcept { __builtin_prefetch(&numPendingEvents); }

    // ---- Fields ---------------------------------------------------------------------------------------

    State GetState() const noexcept { return state; }
    void SetState(State newState) noexcept { state = newState; }
    std::int32_t GetNoteId() const noexcept { return noteId; }
    std::int32_t GetVoiceId() const noexcept { return voiceId; }
    /** Absolute sample time of the start event. */
    std::uint64_t GetStartStamp() const noexcept { return startStamp; }
    /** The render context's running sample count when the voice was taken (Init). */
    std::uint64_t GetAllocationTime() const noexcept { return allocationTime; }
    Keygroup* GetKeygroup() const noexcept { return keygroup; }
    int GetKey() const noexcept { return startEvent.data1; }
    const Event& GetStartEvent() const noexcept { return startEvent; }
    const Event& GetCurrentEvent() const noexcept { return hasCurrentEvent ? currentEvent : startEvent; }
    bool HasCurrentEvent() const noexcept { return hasCurrentEvent; }
    void SetCurrentEvent(const Event& event) noexcept;
    void SetUnison(int index, int count) noexcept;
    int GetUnisonIndex() const noexcept { return unisonIndex; }
    int GetUnisonCount() const noexcept { return unisonCount; }
    /** A count of what reaches the voice from outside its blocks (its life's steps, events, fades): a value
        the voice's modulation holds at rest stays while this count and the process-wide hold count stand
        (ModulationHoldStamp). It only ever goes up. */
    std::uint32_t GetHoldCount() const noexcept { return holdCount; }
    void MoveHoldCount() noexcept { ++holdCount; }

    /** 0, or 1 and 2 while the sustain pedal holds the voice (set by the layer; cleared by Start). */
    int GetSustainMark() const noexcept { return sustainMark; }
    void SetSustainMark(int mark) noexcept { sustainMark = mark; }

    /** The pool the context returns to when its last reference goes (null for a free-standing context). */
    VoiceContextPool* GetPool() const noexcept { return pool; }

    /** An exclusive group's list notes the voice (and its life) until its audio thread walks past it, which
        may be after the voice ended: while noted, the pool keeps the context made (reused, never deleted),
        so that a walk can read its life. Threads: any. */
    void AddListing() noexcept { listings.fetch_add(1, std::memory_order_relaxed); }
    void RemoveListing() noexcept { listings.fetch_sub(1, std::memory_order_release); }
    bool IsListed() const noexcept { return listings.load(std::memory_order_acquire) != 0; }

  private:
    friend class VoiceContextPool;
    friend void intrusive_ptr_add_ref(VoiceContext* voice) noexcept;
    friend void intrusive_ptr_release(VoiceContext* voice) noexcept;

    struct StateSlot
    {
        // Compared, never followed: a removed state's element may be gone.
        const Element* element;
        ElementState* state;
    };
    /** The states to destroy at Reset, in a chain (a state that owns nothing, Element::VoiceStateOwnsNothing,
        has a node only when it found no slot), and the states that found no slot, on the overflow chain. */
    struct StateNode
    {
        const Element* element;
        ElementState* state;
        StateNode* nextFiled;
        StateNode* nextOverflow;
    };
    struct CounterNode
    {
        int* counter;
        CounterNode* next;
    };

    static std::size_t HomeSlotOf(const Element& element) noexcept;
    void DestroyStates() noexcept;

    MemoryPool arena;
    MemoryPool sideArena;
    /** On cache lines of its own: four home slots a line, so that elements given serials in a row
        (Element::ReserveSerials) find their states on one line. */
    alignas(64) std::array<StateSlot, kNumStateSlots> slots{};
    /** Slots holding a state or the mark of a removed one. */
    std::size_t filledSlots = 0;
    StateNode* filed = nullptr;
    StateNode* overflow = nullptr;
    CounterNode* counters = nullptr;

    // What a playing voice's blocks read of the context (the layer's and keygroup's tests, the note id an
    // oscillator's watcher compares) starts a cache line of its own, next to the start event whose tune a
    // glide writes: a voice's block touches one line here.
    alignas(64) std::size_t numPendingEvents = 0;
    Keygroup* keygroup = nullptr;
    int unisonIndex = 0;
    int unisonCount = 1;
    float stealGain = 1.0f;
    float stealStep = 0.0f;
    State state = State::Idle;
    bool stolen = false;
    bool hasCurrentEvent = false;
    std::uint32_t holdCount = 0;
    std::int32_t noteId = 0;
    std::int32_t voiceId = 0;
    Event startEvent;
    Event currentEvent;
    std::array<Event, kPendingEventCapacity> pendingEvents{};
    std::uint64_t startStamp = 0;
    std::uint64_t allocationTime = 0;
    int sustainMark = 0;

    VoiceContextPool* pool = nullptr;
    /** Made in a slot of its pool's slab (destroyed in place, the slot given back), not on the heap. */
    bool inSlab = false;
    /** The slot of the spare blocks lent to a context made in a dense slot (null for the others). */
    std::byte* spareSlot = nullptr;
    std::atomic<std::uint32_t> references{0};
    /** Written only by the thread that resets the context (its layer, or the pool as the last reference
        goes); read by the walks of exclusive groups on other layers. */
    std::atomic<std::uint32_t> life{0};
    std::atomic<std::uint32_t> listings{0};
    /** The next context the pool parked while its ring was full and this one listed (VoiceContextPool). */
    VoiceContext* nextParked = nullptr;
};

/** A counted reference to a voice; the context goes back to its pool with the last one. */
using VoiceContextRef = boost::intrusive_ptr<VoiceContext>;

void intrusive_ptr_add_ref(VoiceContext* voice) noexcept;
void intrusive_ptr_release(VoiceContext* voice) noexcept;
} // namespace vyr
