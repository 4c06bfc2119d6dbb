#include "Vyr/Engine/Layers/LayerVoiceSet.h"

namespace vyr
{
LayerVoiceSet::Node* LayerVoiceSet::Insert(VoiceContextRef voice, VoiceSource* source)
{
    if (voice == nullptr)
        return nullptr;
    Node* node = pool.New(std::move(voice), source);
    if (node == nullptr)
        return nullptr;
    order.push_back(*node);
    // A multiset inserts after the equal elements: one key's voices stay oldest first.
    byKey.insert(*node);
    byNoteId.insert(*node);
    return node;
}

void LayerVoiceSet::Erase(Node& node) noexcept
{
    order.erase(order.iterator_to(node));
    byKey.erase(byKey.iterator_to(node));
    byNoteId.erase(byNoteId.iterator_to(node));
    pool.Delete(&node);
}

void LayerVoiceSet::Clear() noexcept
{
    while (!order.empty())
        Erase(order.front());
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
