#include "Vyr/Engine/Layers/LayerVoiceSet.h"

#include <algorithm>
#include <new>

namespace vyr
{
LayerVoiceSet::LayerVoiceSet()
{
    packed.reserve(LayerNodePool<Node>::kNodesPerChunk + kPackedTail);
    packed.assign(kPackedTail, &QuietNode());
}

LayerVoiceSet::Node& LayerVoiceSet::QuietNode() noexcept
{
    // Read, never written: every set's tail names it.
    static Node quiet{Node::QuietTag{}};
    return quiet;
}

bool LayerVoiceSet::Reserve(std::size_t voices)
{
    if (!pool.Reserve(voices))
        return false;
    try
    {
        packed.reserve(pool.GetNumChunks() * LayerNodePool<Node>::kNodesPerChunk + kPackedTail);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

LayerVoiceSet::Node* LayerVoiceSet::Insert(VoiceContextRef voice, VoiceSource* source)
{
    if (voice == nullptr)
        return nullptr;
    Node* node = pool.New(std::move(voice), source);
    if (node == nullptr)
        return nullptr;
    // Room for the node in the packed order grows when the pool has grown past it: only past the count the
    // layer reserved (Reserve), never on a start the pool served from its chunks.
    if (packed.size() == packed.capacity())
    {
        try
        {
            packed.reserve(pool.GetNumChunks() * LayerNodePool<Node>::kNodesPerChunk + kPackedTail);
        }
        catch (const std::bad_alloc&)
        {
            pool.Delete(node);
            return nullptr;
        }
    }
    // Before the tail: the last quiet entry moves on by one.
    packed[order.size()] = node;
    packed.push_back(&QuietNode());
    order.push_back(*node);
    // A multiset inserts after the equal elements: one key's voices stay oldest first.
    byKey.insert(*node);
    byNoteId.insert(*node);
    return node;
}

void LayerVoiceSet::Erase(Node& node) noexcept
{
    // Voices end oldest first as a rule: the search is short.
    const auto nodesEnd = packed.begin() + static_cast<std::ptrdiff_t>(order.size());
    const auto at = std::find(packed.begin(), nodesEnd, &node);
    if (at != nodesEnd)
        packed.erase(at);
    Unlink(node);
}

void LayerVoiceSet::Unlink(Node& node) noexcept
{
    order.erase(order.iterator_to(node));
    byKey.erase(byKey.iterator_to(node));
    byNoteId.erase(byNoteId.iterator_to(node));
    pool.Delete(&node);
}

void LayerVoiceSet::Clear() noexcept
{
    packed.assign(kPackedTail, &QuietNode());
    while (!order.empty())
        Unlink(order.front());
}

LayerVoiceSet::Node* LayerVoiceSet::Find(const VoiceContext& voice)
{
    auto [first, last] = byNoteId.equal_range(voice.GetNoteId());
    for (; first != last; ++first)
        if (first->voice.get() == &voice)
            return &*first;
    return nullptr;
}
} // namespace vyr
