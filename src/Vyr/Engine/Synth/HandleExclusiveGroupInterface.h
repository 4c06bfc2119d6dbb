#pragma once

#include "Vyr/Utils/Event.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr
{
class BasicSynthElement;
class RenderContext;
class VoiceContext;

/** One exclusive (choke) group of a parent: the trigger of its most recent voices and those voices. */
struct ExclusiveGroupEntry
{
    /** The event that started the group's most recent voice. */
    Event lastTrigger;
    /** The running sample count of the block in which that voice started. */
    std::uint64_t lastStamp = 0;
    /** The group's started voices that have not ended, in order of start; not owning. */
    std::vector<VoiceContext*> voices;
};

/** What a choke needs of the layer that plays a choked voice. Implemented by the layer's voice code. */
class VoiceChokeHandler
{
  public:
    virtual ~VoiceChokeHandler() = default;
    /** The voice's layer counts one voice less. */
    virtual void LowerVoiceCount(VoiceContext& voice) = 0;
    /** The sample rate of the voice's layer. */
    virtual float GetVoiceSampleRate(const VoiceContext& voice) = 0;
};

/*  The table of exclusive groups 1 to 32 of a parent at which groups meet: a layer for its keygroups, a parts
    group or the synth for its parts. A voice that starts in a group fades out (over 10 ms) the voices of the
    group's earlier trigger; further voices of the same trigger in the same block sound together.

    The voice lists are reserved when the table is built, so registering never allocates; a group whose
    most recent trigger started more voices than reserved does not list the surplus (they are not choked by
    the next trigger).

    Threads: registration and unregistration on the audio thread, inside the layers' render; the table has
    no lock (every layer of a multi renders on the same thread). */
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

  private:
    ExclusiveGroupEntry* FindGroup(std::int32_t group) noexcept;

    std::vector<ExclusiveGroupEntry> groups;
};
} // namespace vyr
