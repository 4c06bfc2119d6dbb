#pragma once

#include "Vyr/Utils/Event.h"
#include "Vyr/Utils/MemoryPool.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr
{
class Element;
class ElementState;
class VoiceContext;

/*  What every render call of one block shares: the host's tempo, meter and transport, the block clock, the
    voice being rendered, and three scratch pools.

    Pools: the first holds temporary buffers (parameter modulation, an effect's work buffers: a renderer
    notes its position and puts it back before returning); the second the control-value buffers of live
    modulation sources and temporary event lists; both are rewound by BeginBlock. The third holds control
    buffers of voice states and is rewound by the layer before each voice (GetArena). Each voice has an arena
    of its own for what lives as long as the voice (GetVoiceArena).

    Clock: the running sample count is the number of samples of all blocks before the current one; an event's
    absolute sample time is the running count plus the sub-block offset plus its time stamp. EndBlock moves
    the clock on.

    Threads: owned by one plug-in instance; used by its audio thread while rendering. */
class RenderContext
{
  public:
    /** First blocks of the three pools, on the elements' huge pages (MemoryPool::AcquireOnHugePages): their
        buffers are written and read at every block, beside the elements that use them. */
    static constexpr std::size_t kScratchPoolSize = 512'000;
    static constexpr std::size_t kSourcePoolSize = 512'000;
    static constexpr std::size_t kVoiceScratchPoolSize = 51'200;
    /** Events that elements may send to the host in one block; further ones are dropped (and counted), as
        growing the list would allocate on the audio thread. */
    static constexpr std::size_t kHostEventCapacity = 1024;

    /** What the host tells of its transport at the start of a block. */
    struct HostTransport
    {
        bool playing = false;
        bool recording = false;
        /** Quarter notes at the block's first sample. */
        double position = 0.0;
        /** Beats per minute; 0 or less keeps the current tempo. */
        double tempo = 120.0;
        int numerator = 4;
        int denominator = 4;
        bool looping = false;
        double loopStart = 0.0;
        double loopEnd = 0.0;
    };

    /** Tempo 120, meter 4/4, reference pitch 440 Hz, 44.1 kHz, transport unknown (-1), clock at 0.
        Threads: any but the audio thread (allocates the pools). */
    RenderContext();
    ~RenderContext();

    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // ---- Block clock (audio thread) -------------------------------------------------------------------

    /** Starts a block: rewinds the first two pools, sets the sub-block offset to 0, empties the host event
        list and clears the position-jump flag unless the transport just set it. */
    void BeginBlock() noexcept;
    /** Ends a block of `frames` samples: the running sample count and the beat position move on, and the
        block counter goes up by one. */
    void EndBlock(std::uint32_t frames) noexcept;

    /** Takes the host's transport for the block that begins: tempo, meter, play state, position and loop;
        sets the position-jump flag when the play state changed or the position lies more than one beat from
        where the previous block should have ended; works out the samples to the next beat and bar.
        Call it before BeginBlock. */
    void SetHostTransport(const HostTransport& transport) noexcept;

    std::uint64_t GetRunningSampleCount() const noexcept { return runningSampleCount; }
    std::uint64_t GetBlockCounter() const noexcept { return blockCounter; }

    void ResetSubBlock() noexcept { subBlockOffset = 0; }
    void AdvanceSubBlock(std::uint64_t frames) noexcept { subBlockOffset += frames; }
    /** A layer renders its voices out of step: each from the frame it has reached. */
    void SetSubBlockOffset(std::uint64_t frames) noexcept { subBlockOffset = frames; }
    std::uint64_t GetSubBlockOffset() const noexcept { return subBlockOffset; }

    /** Counts voice starts and releases of elements whose state is not the voice's own (shared with other
        voices): a layer learns from it which keygroups start and release voices without touching the
        others. */
    void NoteSharedVoiceStart() noexcept { ++sharedVoiceStarts; }
    std::uint64_t GetSharedVoiceStarts() const noexcept { return sharedVoiceStarts; }
    /** Counts reads of a shared control source's values inside a voice: values rendered once for every
        voice, which voices standing at different frames would read on another grid. */
    void NoteSharedVoiceRead() noexcept { ++sharedVoiceReads; }
    std::uint64_t GetSharedVoiceReads() const noexcept { return sharedVoiceReads; }

    // ---- Voices and element states (audio thread) -----------------------------------------------------

    void SetCurrentVoice(VoiceContext* voice) noexcept { currentVoice = voice; }
    VoiceContext* GetCurrentVoice() const noexcept { return currentVoice; }

    /** The state the element renders with now: inside a voice, the voice's own state of a per-voice element
        (made on first use from the element's prototype); otherwise the element's live state. */
    ElementState* GetElementState(Element& element);
    /** The current voice's arena. Only inside a voice. */
    MemoryPool& GetVoiceArena() noexcept;
    /** Files the element's per-voice state in the current voice; false outside a voice, or when the voice
        already holds a state of the element. */
    bool AddVoiceItem(Element& element, ElementState* state) noexcept;

    // ---- Pools ----------------------------------------------------------------------------------------

    /** First pool: temporary buffers, rewound every block. */
    MemoryPool& GetScratchPool() noexcept { return pools[0]; }
    /** Second pool: live control buffers and temporary event lists, rewound every block. */
    MemoryPool& GetSourcePool() noexcept { return pools[1]; }
    /** Third pool: control buffers of voice states, rewound by the layer before each voice. */
    MemoryPool& GetArena() noexcept { return pools[2]; }

    // ---- Host events ----------------------------------------------------------------------------------

    /** Events that elements send to the host's MIDI output this block, in the order sent; false (dropped)
        beyond kHostEventCapacity in one block. */
    bool SendToHost(const Event& event) noexcept;
    const std::vector<Event>& GetHostEvents() const noexcept { return hostEvents; }
    /** Puts the host list in time order, keeping the order of equal times. */
    void SortHostEvents() noexcept { SortEventsByTime(hostEvents.data(), hostEvents.size()); }
    /** Events dropped by SendToHost since the context was made. */
    std::uint64_t GetNumDroppedHostEvents() const noexcept { return droppedHostEvents; }

    // ---- Tempo, meter, transport ----------------------------------------------------------------------

    float GetSampleRate() const noexcept { return sampleRate; }
    void SetSampleRate(float rate) noexcept { sampleRate = rate; }
    float GetReferencePitch() const noexcept { return referencePitch; }
    void SetReferencePitch(float hertz) noexcept { referencePitch = hertz; }

    // Plain fields, read throughout the render. The tempo is the first member.
    /** Beats per minute. */
    float tempo = 120.0f;
    /** 1 playing, 0 stopped, -1 before the host has told anything. */
    std::int32_t transportState = -1;
    bool recording = false;
    /** Set for a block in which the play state changed or the position jumped by more than one beat. */
    bool positionJump = false;
    bool hostLooping = false;
    /** Set while the host renders offline. */
    bool offline = false;
    /** Passed unchanged to streamed-sample reads: ask them to wait for data that has not arrived. */
    std::uint8_t streamingFlags = 0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    /** The host's position at the block start, in quarter notes (0 when it reports none). */
    double songPosition = 0.0;
    /** The same host position, written at every block start. */
    double beatBase = 0.0;
    /** A running clock in quarter notes, moved on by every block (EndBlock) and by locate events. */
    double beatPosition = 0.0;
    double samplesToNextBeat = 0.0;
    double samplesToNextBar = 0.0;
    double loopStart = 0.0;
    double loopEnd = 0.0;

  private:
    float sampleRate = 44100.0f;
    float referencePitch = 440.0f;
    std::uint64_t runningSampleCount = 0;
    std::uint64_t blockCounter = 0;
    std::uint64_t subBlockOffset = 0;
    std::uint64_t sharedVoiceStarts = 0;
    std::uint64_t sharedVoiceReads = 0;
    VoiceContext* currentVoice = nullptr;
    std::array<MemoryPool, 3> pools;
    std::vector<Event> hostEvents;
    std::uint64_t droppedHostEvents = 0;
    // Where the previous block's transport should have left the host, for the jump test.
    double expectedPosition = 0.0;
    bool transportJustSet = false;
};
} // namespace vyr
