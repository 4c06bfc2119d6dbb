#pragma once

#include "Vyr/Utils/Event.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr
{
class BasicSynthElement;
class RenderContext;
class VoiceChokeHandler;
class VoiceContext;

/** What a group's list keeps beside a voice: the layer that plays it and the voice's life when listed. */
struct ListedVoiceOwner
{
    VoiceChokeHandler* owner = nullptr;
    std::uint32_t life = 0;
    /** Whether the context came from the voice pool, which keeps it made while listed. */
    bool pooled = false;
};

/** One exclusive (choke) group of a parent: the trigger of its most recent voices and those voices. */
struct ExclusiveGroupEntry
{
    /** The event that started the group's most recent voice. */
    Event lastTrigger;
    /** The running sample count of the block in which that voice started. */
    std::uint64_t lastStamp = 0;
    /** The group's started voices that have not ended, in order of start; not owning. A voice that an
        editing thread ended stays until the audio thread walks past it: its life tells it ended. */
    std::vector<VoiceContext*> voices;
    /** Each listed voice's owner and life, in step with `voices`. */
    std::vector<ListedVoiceOwner> owners;
};

/** What a choke needs of the layer that plays a choked voice. Implemented by the layer's voice code. */
class VoiceChokeHandler
{
  public:
    virtual ~VoiceChokeHandler() = default;
    /** The voice, played by this handler's layer, counts one voice less there. */
    virtual void LowerVoiceCount(VoiceContext& voice) = 0;
    /** The sample rate of the voice's layer, this handler's. */
    virtual float GetVoiceSampleRate(const VoiceContext& voice) = 0;
    /** Takes this layer's voices for a choke that another layer's render makes, without waiting: false
        when another thread holds them. A handler whose voices one thread alone touches has nothing to take.
     */
    virtual bool TryLockVoices() noexcept { return true; }
    virtual void UnlockVoices() noexcept {}
};

/*  The table of exclusive groups 1 to 32 of a parent at which groups meet: a layer for its keygroups, a parts
    group or the synth for its parts. A voice that starts in a group fades out (over 10 ms) the voices of the
    group's earlier trigger; further voices of the same trigger in the same block sound together.

    The voice lists are reserved when the table is built, so registering never allocates; a group whose
    most recent trigger started more voices than reserved does not list the surplus (they are not choked by
    the next trigger).

    Threads: registration, unregistration and the chokes' walks on the audio thread, inside the layers'
    render; the table has no lock (every layer of a multi renders on the same thread). A table where the
    voices of several layers meet is changed by that thread alone: an editing thread that ends a voice
    leaves it listed, and its life (VoiceContext::GetLife), which the reset moves on, tells the next walk.
    A choke reaches another layer's voice only under that layer's voice lock, tried: busy, the voice stays
    listed and the group's next trigger chokes it. */
class HandleExclusiveGroupInterface
{
  public:
    /** Voices one group lists at most. */
    static constexpr std::size_t kVoicesPerGroup = 64;

    /** One entry per group of the "ExclusiveGroup" range (32). Threads: the owner's construction. */
    HandleExclusiveGroupInterface();
    virtual ~HandleExclusiveGroupInterface();

    HandleExclusiveGroupInterface(const HandleExclusiveGroupInterface&) = delete;
    HandleExclusiveGroupInterface& operator=(const HandleExclusiveGroupInterface&) = delete;

    /** The samples of a choke fade at the sample rate: rate x 0.01, rounded to nearest (ties to even). */
    static std::uint32_t GetChokeFadeLength(float sampleRate) noexcept;

    /** The voice starts in the element's group at the element's parent, when the element has a group (1 or
        more) and its parent a table: the group's earlier voices are choked unless they came from the same
        trigger in the same block. Threads: audio. */
    static void RegisterStartingVoice(BasicSynthElement& element, RenderContext& context, VoiceContext& voice,
                                      VoiceChokeHandler& handler);
    /** The voice leaves its group at the element's parent; a pending voice was never listed. */
    static void UnregisterEndingVoice(BasicSynthElement& element, VoiceContext& voice);

    /** Group n (1 to 32) at this table. */
    void RegisterVoice(std::int32_t group, RenderContext& context, VoiceContext& voice,
                       VoiceChokeHandler& handler);
    void UnregisterVoice(std::int32_t group, VoiceContext& voice);

    /** Entry k holds group k + 1. */
    const std::vector<ExclusiveGroupEntry>& GetExclusiveGroups() const noexcept { return groups; }

    /** Waits until the choke walks under way in any table when it was called have ended: a layer that
        ends, once its voices are reset, calls it before its memory goes, as a walk that read a voice's life
        before the reset may still try the layer's lock. Walks begun meanwhile are not waited for, so it
        returns however often the walks of several instances overlap. Threads: any but the audio thread. */
    static void WaitForChokeWalks() noexcept;

  private:
    ExclusiveGroupEntry* FindGroup(std::int32_t group) noexcept;
    /** Chokes the listed voices that still play, each under its layer's lock unless it is the handler's;
        keeps those whose layer is busy and drops the rest. */
    static void ChokeListed(ExclusiveGroupEntry& entry, VoiceChokeHandler& handler);
    /** Drops the listed voices that have ended. */
    static void DropEnded(ExclusiveGroupEntry& entry) noexcept;

    std::vector<ExclusiveGroupEntry> groups;
    /** Walks under way, process-wide, counted apart by the parity of the phase in which each began: a
        waiter moves the phase on before it waits for a count to drain, so the walks begun since count in
        the other one. */
    static inline std::atomic<std::uint32_t> walkPhase{0};
    static inline std::atomic<std::uint32_t> chokeWalks[2]{};
};
} // namespace vyr
