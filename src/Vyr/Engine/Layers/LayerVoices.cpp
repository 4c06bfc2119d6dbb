// A layer's voices: taking them from the pool under the voice and per-note limits, stealing, fading, killing
// and freeing them, and the exclusive groups they join.
#include "Vyr/Engine/Layers/Layer.h"

#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Engine/Layers/VoiceSource.h"

#include <cmath>

namespace vyr
{
namespace
{
/** Every fade the layer starts lasts 10 ms. */
constexpr float kFadeSeconds = 0.01f;

/** Whether the pointer was taken from a shared owner (alive or gone), unlike one made empty. */
bool HasSharedOwner(const std::weak_ptr<Element>& owner) noexcept
{
    const std::weak_ptr<Element> none;
    return owner.owner_before(none) || none.owner_before(owner);
}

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

void Layer::LeaveGroups(Node& node) noexcept
{
    for (std::uint8_t i = 0; i < node.numGroups; ++i)
    {
        LayerVoiceGroupEntry& entry = node.groups[i];
        bool tableAlive = true;
        if (HasSharedOwner(entry.tableOwner))
        {
            // The table is alive exactly while the element that holds it is.
            tableAlive = !entry.tableOwner.expired();
        }
        else if (entry.member != nullptr)
        {
            // No shared owner to ask: the table must still stand above the member (while the element that
            // holds it is being destroyed it no longer answers as a table).
            tableAlive =
                dynamic_cast<HandleExclusiveGroupInterface*>(entry.member->GetParent()) == entry.table;
        }
        if (tableAlive)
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
    const ScopedRecursiveLock guard(voiceLock);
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

void Layer::RemoveElementFromVoices(const Element& element)
{
    // An element's end comes on an editing thread, often under no lock the render shares (a chain's lock
    // only keeps the render out of that chain), while the render starts, ends and reads voices under this
    // one. The render only tries it and sits the block out while it is held here, for one walk.
    const ScopedRecursiveLock guard(voiceLock);
    for (Node& node : voices.InOrder())
        node.voice->RemoveElementState(element);
}

// ---- Exclusive groups -------------------------------------------------------------------------------------

void Layer::JoinExclusiveGroups(RenderContext& context, BasicSynthElement& element, VoiceContext& voice)
{
    const std::int32_t group = element.GetExclusiveGroup();
    if (group < 1)
        return;
    Element* holder = element.GetParent();
    auto* table = dynamic_cast<HandleExclusiveGroupInterface*>(holder);
    if (table == nullptr)
        return;
    Node* node = voices.Find(voice);
    if (node == nullptr || node->numGroups >= node->groups.size())
        return;
    table->RegisterVoice(group, context, voice, *this);
    node->groups[node->numGroups++] = LayerVoiceGroupEntry{table, holder->weak_from_this(), &element, group};
}

void Layer::LeaveExclusiveGroups(VoiceContext& voice)
{
    if (Node* node = voices.Find(voice))
        LeaveGroups(*node);
}

Layer* Layer::LayerOf(const VoiceContext& voice) noexcept
{
    const VoiceSource* source = VoiceSource::OfVoice(voice);
    return source != nullptr ? source->GetLayer() : nullptr;
}

void Layer::LowerVoiceCount(VoiceContext& voice)
{
    // A choke fades the voice in its own layer, which may be another layer of the part's group.
    if (Layer* owner = LayerOf(voice))
        --owner->countedVoices;
}

float Layer::GetVoiceSampleRate(const VoiceContext& voice)
{
    const Layer* owner = LayerOf(voice);
    return owner != nullptr ? owner->GetSampleRate() : GetSampleRate();
}
} // namespace vyr
