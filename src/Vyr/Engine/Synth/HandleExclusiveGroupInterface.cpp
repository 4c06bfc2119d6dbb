#include "Vyr/Engine/Synth/HandleExclusiveGroupInterface.h"

#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace vyr
{
namespace
{
/** A choke fades its voices out over 10 ms. */
constexpr double kChokeFadeSeconds = 0.01;
/** Groups when the range is not registered yet: the "ExclusiveGroup" maximum. */
constexpr std::int32_t kDefaultGroupCount = 32;

std::size_t GroupCount()
{
    BasicSynthElement::RegisterParameters();
    const ParameterDescription<std::int32_t>* description =
        ParameterRegistry::Instance().FindInt(BasicSynthElement::GetExclusiveGroupId());
    const std::int32_t count = description != nullptr ? description->max : kDefaultGroupCount;
    return static_cast<std::size_t>(std::max(count, 0));
}

HandleExclusiveGroupInterface* TableAbove(BasicSynthElement& element)
{
    return dynamic_cast<HandleExclusiveGroupInterface*>(element.GetParent());
}

/** Fades the voice out as a choke does, when it still plays, through its own layer. */
void ChokeVoice(VoiceContext& voice, VoiceChokeHandler& owner)
{
    if (voice.IsStolen() || voice.GetKeygroup() == nullptr ||
        voice.GetState() == VoiceContext::State::Stopping)
        return;
    owner.LowerVoiceCount(voice);
    voice.StartStealFade(HandleExclusiveGroupInterface::GetChokeFadeLength(owner.GetVoiceSampleRate(voice)));
}

/** One waiter at a time moves the phase: two would move it back under each other's wait. */
constinit std::mutex chokeWalkWaiters;

/** Keeps the walk counted, under the phase it began in, while it may try another layer's lock
    (WaitForChokeWalks). */
class CountedChokeWalk
{
  public:
    CountedChokeWalk(const std::atomic<std::uint32_t>& phase, std::atomic<std::uint32_t> (&walks)[2]) noexcept
        : count(walks[phase.load(std::memory_order_seq_cst) & 1u])
    {
        count.fetch_add(1, std::memory_order_seq_cst);
    }
    ~CountedChokeWalk() { count.fetch_sub(1, std::memory_order_release); }
    CountedChokeWalk(const CountedChokeWalk&) = delete;
    CountedChokeWalk& operator=(const CountedChokeWalk&) = delete;

  private:
    std::atomic<std::uint32_t>& count;
};
} // namespace

HandleExclusiveGroupInterface::HandleExclusiveGroupInterface() : groups(GroupCount())
{
    for (ExclusiveGroupEntry& entry : groups)
    {
        entry.voices.reserve(kVoicesPerGroup);
        entry.owners.reserve(kVoicesPerGroup);
    }
}

HandleExclusiveGroupInterface::~HandleExclusiveGroupInterface()
{
    // A pooled context stays made while listed, so it can be told; one made by its caller may be gone.
    for (ExclusiveGroupEntry& entry : groups)
        for (std::size_t i = 0; i < entry.voices.size(); ++i)
            if (entry.owners[i].pooled)
                entry.voices[i]->RemoveListing();
}

void HandleExclusiveGroupInterface::WaitForChokeWalks() noexcept
{
    // Against the walk's count, then its read of a life: either this reads the walk counted in the count it
    // waits on, or the walk reads the lives this thread's resets moved on, and never reaches the layer. Both
    // counts are waited on, so a walk is caught whichever it joined.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const std::lock_guard<std::mutex> alone(chokeWalkWaiters);
    for (int round = 0; round < 2; ++round)
    {
        // Walks that begin from now on count in the other count: this one only drains, of walks that read the
        // phase before the move, at most one per audio thread.
        const std::uint32_t draining = walkPhase.fetch_add(1, std::memory_order_seq_cst) & 1u;
        while (chokeWalks[draining].load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }
}

std::uint32_t HandleExclusiveGroupInterface::GetChokeFadeLength(float sampleRate) noexcept
{
    const double samples = std::nearbyint(static_cast<double>(sampleRate) * kChokeFadeSeconds);
    return samples > 0.0 ? static_cast<std::uint32_t>(samples) : 0u;
}

ExclusiveGroupEntry* HandleExclusiveGroupInterface::FindGroup(std::int32_t group) noexcept
{
    if (group < 1 || static_cast<std::size_t>(group) > groups.size())
        return nullptr;
    return &groups[static_cast<std::size_t>(group) - 1];
}

void HandleExclusiveGroupInterface::RegisterStartingVoice(BasicSynthElement& element, RenderContext& context,
                                                          VoiceContext& voice, VoiceChokeHandler& handler)
{
    const std::int32_t group = element.GetExclusiveGroup();
    if (group < 1)
        return;
    if (HandleExclusiveGroupInterface* table = TableAbove(element))
        table->RegisterVoice(group, context, voice, handler);
}

void HandleExclusiveGroupInterface::UnregisterEndingVoice(BasicSynthElement& element, VoiceContext& voice)
{
    const std::int32_t group = element.GetExclusiveGroup();
    if (group < 1)
        return;
    if (HandleExclusiveGroupInterface* table = TableAbove(element))
        table->UnregisterVoice(group, voice);
}

void HandleExclusiveGroupInterface::RegisterVoice(std::int32_t group, RenderContext& context,
                                                  VoiceContext& voice, VoiceChokeHandler& handler)
{
    ExclusiveGroupEntry* entry = FindGroup(group);
    if (entry == nullptr)
        return;
    const Event& trigger = voice.GetStartEvent();
    const std::uint64_t now = context.GetRunningSampleCount();
    const bool sameTrigger = trigger == entry->lastTrigger && entry->lastStamp == now;
    if (!entry->voices.empty() && !sameTrigger)
        ChokeListed(*entry, handler);
    else if (entry->voices.size() == entry->voices.capacity())
        DropEnded(*entry);
    // Never grows on the audio thread: a surplus voice of one trigger stays unlisted.
    if (entry->voices.size() < entry->voices.capacity())
    {
        entry->voices.push_back(&voice);
        entry->owners.push_back(ListedVoiceOwner{&handler, voice.GetLife(), voice.GetPool() != nullptr});
        voice.AddListing();
    }
    entry->lastTrigger = trigger;
    entry->lastStamp = now;
}

void HandleExclusiveGroupInterface::ChokeListed(ExclusiveGroupEntry& entry, VoiceChokeHandler& handler)
{
    const CountedChokeWalk walk(walkPhase, chokeWalks);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entry.voices.size(); ++i)
    {
        VoiceContext& choked = *entry.voices[i];
        const ListedVoiceOwner listed = entry.owners[i];
        // An ended voice's layer may be gone: it is not reached.
        if (choked.GetLife() == listed.life)
        {
            VoiceChokeHandler& owner = *listed.owner;
            const bool foreign = &owner != &handler;
            if (foreign && !owner.TryLockVoices())
            {
                entry.voices[kept] = &choked;
                entry.owners[kept] = listed;
                ++kept;
                continue;
            }
            // Under its layer's lock the life is the last word: its editor may have ended the voice since.
            if (choked.GetLife() == listed.life)
                ChokeVoice(choked, owner);
            if (foreign)
                owner.UnlockVoices();
        }
        choked.RemoveListing();
    }
    entry.voices.resize(kept);
    entry.owners.resize(kept);
}

void HandleExclusiveGroupInterface::DropEnded(ExclusiveGroupEntry& entry) noexcept
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entry.voices.size(); ++i)
    {
        VoiceContext& voice = *entry.voices[i];
        if (voice.GetLife() != entry.owners[i].life)
        {
            voice.RemoveListing();
            continue;
        }
        entry.voices[kept] = &voice;
        entry.owners[kept] = entry.owners[i];
        ++kept;
    }
    entry.voices.resize(kept);
    entry.owners.resize(kept);
}

void HandleExclusiveGroupInterface::UnregisterVoice(std::int32_t group, VoiceContext& voice)
{
    ExclusiveGroupEntry* entry = FindGroup(group);
    if (entry == nullptr || voice.GetState() == VoiceContext::State::Pending)
        return;
    // The context may also stand listed from an earlier life that an editing thread ended.
    const std::uint32_t life = voice.GetLife();
    for (std::size_t i = 0; i < entry->voices.size(); ++i)
    {
        if (entry->voices[i] != &voice || entry->owners[i].life != life)
            continue;
        entry->voices.erase(entry->voices.begin() + static_cast<std::ptrdiff_t>(i));
        entry->owners.erase(entry->owners.begin() + static_cast<std::ptrdiff_t>(i));
        voice.RemoveListing();
        return;
    }
}
} // namespace vyr
