// A layer's voices: taking them from the pool under the voice and per-note limits, stealing, fading, killing
// and freeing them, and the exclusive groups they join.
#include "Vyr/Engine/Layers/Layer.h"

#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Engine/Layers/VoiceSteadyBlock.h"

#include <cassert>
#include <cmath>
#include <thread>
#include <typeinfo>

namespace vyr
{
namespace
{
/** Every fade the layer starts lasts 10 ms. */
constexpr float kFadeSeconds = 0.01f;

bool IsStopping(const VoiceContext& voice) noexcept
{
    return voice.GetState() == VoiceContext::State::Stopping;
}
} // namespace

std::uint32_t Layer::GetFadeLength() const noexcept
{
    // In single precision, rounded to nearest with ties to even: 441 samples at 44.1 kHz, 480 at 48 kHz.
    const float samples = std::nearbyint(GetSampleRate() * kFadeSeconds);
    return samples > 0.0f ? static_cast<std::uint32_t>(samples) : 0u;
}

void Layer::FadeNode(Node& node) noexcept
{
    node.voice->StartStealFade(GetFadeLength());
    --countedVoices;
}

bool Layer::MayLeaveTable(const LayerVoiceGroupEntry& entry) const noexcept
{
    // The keygroups' table is this layer's, touched under its voice lock alone.
    if (entry.table == static_cast<const HandleExclusiveGroupInterface*>(this))
        return true;
    // The part's is shared with other layers, whose renders walk it on the audio thread: only that thread
    // changes it, in the render, and only while it stands above the part (it may be going with its tree).
    // Any other thread leaves the voice listed: the reset that follows moves its life on.
    if (!rendering)
        return false;
    const Part* part = owningProgram != nullptr ? owningProgram->GetPart() : nullptr;
    return part != nullptr && part == entry.member && part->GetParent() == entry.holder;
}

void Layer::LeaveGroups(Node& node) noexcept
{
    for (std::uint8_t i = 0; i < node.numGroups; ++i)
    {
        LayerVoiceGroupEntry& entry = node.groups[i];
        if (MayLeaveTable(entry))
            entry.table->UnregisterVoice(entry.group, *node.voice);
        entry = LayerVoiceGroupEntry{};
    }
    node.numGroups = 0;
}

void Layer::RemoveNode(Node& node) noexcept
{
    VoiceContext& voice = *node.voice;
    voice.Stop();
    LeaveGroups(node);
    voice.Reset();
    voices.Erase(node);
}

void Layer::FreeStoppedNode(Node& node) noexcept
{
    LeaveGroups(node);
    node.voice->Reset();
    voices.Erase(node);
}

void Layer::AnnounceVoiceCount()
{
    if (!destroying)
        EmitParameterChanged(*this, GetVoiceCountId());
}

std::int32_t Layer::CountUnstolenVoicesOfKey(std::int32_t key)
{
    std::int32_t count = 0;
    auto [first, last] = voices.WithKey(key);
    for (; first != last; ++first)
        if (!first->voice->IsStolen())
            ++count;
    return count;
}

// ---- Acquiring and stealing -------------------------------------------------------------------------------

VoiceContextRef Layer::AcquireVoice(RenderContext&, const Event& event)
{
    if (noteVoiceLimit > 0 && event.IsNote() && CountUnstolenVoicesOfKey(event.data1) >= noteVoiceLimit)
    {
        // One voice of the key makes room; the total stays in bounds in the usual case.
        StealNoteVoice(event.data1);
    }
    else if (countedVoices >= voiceLimit)
    {
        StealVoice();
    }
    VoiceContextRef voice = VoiceContextPool::Instance().Acquire();
    if (voice != nullptr)
        ++countedVoices;
    return voice;
}

template <typename Range> void Layer::StealFrom(Range range)
{
    for (Node& node : range)
    {
        const VoiceContext& voice = *node.voice;
        if (!voice.IsStolen() && voice.GetState() == VoiceContext::State::Released)
        {
            FadeNode(node);
            return;
        }
    }
    for (Node& node : range)
    {
        const VoiceContext& voice = *node.voice;
        if (voice.GetState() == VoiceContext::State::Pending)
        {
            RemoveNode(node);
            --countedVoices;
            return;
        }
        if (voice.IsStolen())
            continue;
        if (!IsStopping(voice))
            FadeNode(node);
        return;
    }
}

namespace
{
/** A begin-end pair as a range for the loops of StealFrom. */
template <typename Iterator> struct IteratorRange
{
    Iterator first;
    Iterator last;
    Iterator begin() const { return first; }
    Iterator end() const { return last; }
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <typename Iterator> IteratorRange(Iterator, Iterator) -> IteratorRange<Iterator>;
} // namespace

void Layer::StealVoice()
{
    StealFrom(IteratorRange{voices.InOrder().begin(), voices.InOrder().end()});
}

void Layer::StealNoteVoice(std::int32_t key)
{
    auto [first, last] = voices.WithKey(key);
    StealFrom(IteratorRange{first, last});
}

// ---- Killing, fading, stopping ----------------------------------------------------------------------------

void Layer::KillAllVoices()
{
    const std::unique_lock<RecursiveLock> hold = HoldVoiceLock();
    if (!hold.owns_lock())
    {
        killAllOwed.store(true, std::memory_order_relaxed);
        killsOwed.store(true, std::memory_order_release);
        return;
    }
    for (Node& node : voices.InOrder())
    {
        VoiceContext& voice = *node.voice;
        voice.Stop();
        LeaveGroups(node);
        voice.Reset();
    }
    voices.Clear();
    countedVoices = 0;
    AnnounceVoiceCount();
}

void Layer::KillKeygroupVoices(VoiceSource* keygroup)
{
    // Editors kill here on their own thread (an oscillator replaced or removed, a keygroup removed) while
    // the render starts, ends and reads voices under this lock; it only tries it and sits the block out.
    // The render's own thread (a parameter set between renders) never waits: the next render kills.
    const std::unique_lock<RecursiveLock> hold = HoldVoiceLock();
    if (!hold.owns_lock())
    {
        VoiceSource* owed = nullptr;
        if (!owedKeygroupKill.compare_exchange_strong(owed, keygroup, std::memory_order_relaxed) &&
            owed != keygroup)
            killAllOwed.store(true, std::memory_order_relaxed);
        killsOwed.store(true, std::memory_order_release);
        return;
    }
    bool removed = false;
    auto& order = voices.InOrder();
    for (auto it = order.begin(); it != order.end();)
    {
        Node& node = *it++;
        if (node.source != keygroup)
            continue;
        RemoveNode(node);
        removed = true;
    }
    if (removed)
        AnnounceVoiceCount();
}

bool Layer::FadeKeygroupVoices(VoiceSource* keygroup)
{
    bool found = false;
    for (Node& node : voices.InOrder())
    {
        if (node.source != keygroup || node.voice->IsStolen())
            continue;
        found = true;
        if (!IsStopping(*node.voice))
            FadeNode(node);
    }
    return found;
}

void Layer::FadeVoice(VoiceContext& voice)
{
    if (IsStopping(voice))
        return;
    if (Node* node = voices.Find(voice))
        FadeNode(*node);
}

void Layer::StopCurrentVoice(RenderContext& context)
{
    if (VoiceContext* voice = context.GetCurrentVoice())
        voice->Stop();
}

void Layer::EnterVoiceRender() noexcept
{
    renderThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    rendering = true;
    if (killsOwed.load(std::memory_order_acquire)) [[unlikely]]
        KillOwedVoices();
}

void Layer::KillOwedVoices()
{
    // The keygroup is compared with the voices' sources, never followed: one removed since still names the
    // voices it left behind, which go (their states went with it).
    killsOwed.store(false, std::memory_order_relaxed);
    VoiceSource* keygroup = owedKeygroupKill.exchange(nullptr, std::memory_order_relaxed);
    if (killAllOwed.exchange(false, std::memory_order_relaxed))
        KillAllVoices();
    else if (keygroup != nullptr)
        KillKeygroupVoices(keygroup);
}

void Layer::RemoveElementFromVoices(const Element& element)
{
    // An element's end comes on an editing thread, often under no lock the render shares (a chain's lock
    // only keeps the render out of that chain), while the render starts, ends and reads voices under this
    // one. The render only tries it and sits the block out while it is held here, for one walk.
    // Only editors end elements (their destructors and removals from the tree; no script, deferred set or
    // event processor does on the audio thread), and the states must go before the element does: there is
    // no owed form. The render's thread, which may end one between its renders, must find the lock free.
    std::unique_lock<RecursiveLock> guard(voiceLock, std::try_to_lock);
    if (!guard.owns_lock())
    {
        assert(MayWaitForVoiceLock() && "an element ended on the layer's render thread while it is locked");
        guard.lock();
    }
    for (Node& node : voices.InOrder())
    {
        // The record's progress goes back into the state first: the state that goes may not be the
        // oscillator's.
        if (node.steady != nullptr)
            HandBackSteady(*node.steady);
        node.voice->RemoveElementState(element);
        // The voice loop reads through the address a state left (its next block's data): it may have been
        // the element's. The source names it anew after the voice's next block.
        node.nextRead = &LayerVoiceSet::kNoNextRead;
        node.lineCount = 0;
        node.steadyNamed = false;
        node.ClearSteadyLines();
        node.linesNamed = false;
        node.steadyRenamed = false;
        // The record may lie in the state that went: asked for anew with the lines.
        node.steady = nullptr;
    }
}

// ---- Exclusive groups -------------------------------------------------------------------------------------

HandleExclusiveGroupInterface* Layer::TableHeldBy(Element* holder)
{
    if (holder == this)
        return this;
    if (holder == nullptr)
        return nullptr;
    // Not a cast per voice start: the holder's kind fixes where its table lies in it.
    const std::type_info& type = typeid(*holder);
    if (holder != tableHolder || &type != tableHolderType)
    {
        tableHolder = holder;
        tableHolderType = &type;
        heldTable = dynamic_cast<HandleExclusiveGroupInterface*>(holder);
    }
    return heldTable;
}

void Layer::JoinExclusiveGroups(RenderContext& context, BasicSynthElement& element, VoiceContext& voice)
{
    const std::int32_t group = element.GetExclusiveGroup();
    if (group < 1)
        return;
    Element* holder = element.GetParent();
    HandleExclusiveGroupInterface* table = TableHeldBy(holder);
    if (table == nullptr)
        return;
    Node* node = voices.Find(voice);
    if (node == nullptr || node->numGroups >= node->groups.size())
        return;
    table->RegisterVoice(group, context, voice, *this);
    node->groups[node->numGroups++] = LayerVoiceGroupEntry{table, holder, &element, group};
    listedAbroad = listedAbroad || holder != this;
}

void Layer::LeaveExclusiveGroups(VoiceContext& voice)
{
    if (Node* node = voices.Find(voice))
        LeaveGroups(*node);
}

void Layer::LowerVoiceCount(VoiceContext&)
{
    // The table asks the voice's own layer, under its voice lock when another layer's render chokes.
    --countedVoices;
}

float Layer::GetVoiceSampleRate(const VoiceContext&)
{
    return GetSampleRate();
}
} // namespace vyr
