#include "Vyr/Engine/LayerRules/Dimension.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <tinyxml2.h>

namespace vyr
{
Dimension::Dimension() : EventProcessor(String("Dimension"), String())
{
    SetDescription(String("Layer Rules"));
}

Dimension::~Dimension() = default;

void Dimension::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    EventProcessor::SaveState(parentNode, context);
    if (tinyxml2::XMLElement* node = parentNode->LastChildElement())
        SaveXml(*node);
}

bool Dimension::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version)
{
    if (!EventProcessor::LoadState(node, context, version))
        return false;
    if (version == DocumentFormat::legacy)
    {
        ClearChildren();
        LoadLegacyXml(*node);
        return true;
    }
    if (const tinyxml2::XMLElement* tree = node->FirstChildElement("DimensionNode"))
    {
        // A second load replaces the tree rather than appending to it.
        ClearChildren();
        LoadXml(*tree);
    }
    return true;
}

void Dimension::PostLoad()
{
    EventProcessor::PostLoad();
    if (Element* owner = GetOwnerElement())
        ResolveTargets(*owner);
    if (!pendingActivations.empty())
        return;
    SetSelected(true);
    ResetSelection();
    PropagateActivation(Event::Make(EventType::NoteOn, 0), pendingActivations, true, true);
}

Element* Dimension::GetOwnerElement() const
{
    return Element::GetParent();
}

void Dimension::DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t)
{
    // The scratch pool goes back when the block's processing ends (EventProcessor::ProcessEvents).
    EventList made{ArenaAllocator<Event>(&context.GetScratchPool())};
    const float rate = context.GetSampleRate();
    std::size_t index = 0;
    const bool legato = GetType() == kLegato;
    while (index < events.size())
    {
        const Event event = events[index];
        if (legato)
        {
            const bool replaced = RouteLegatoEvent(context, event, made);
            if (replaced)
                events.erase(events.begin() + static_cast<std::ptrdiff_t>(index));
            const std::size_t insertAt = replaced ? index : index + 1;
            events.insert(events.begin() + static_cast<std::ptrdiff_t>(insertAt), made.begin(), made.end());
            index = insertAt + made.size();
            made.clear();
            continue;
        }
        SetSelected(true);
        const std::uint64_t now = context.GetRunningSampleCount() + static_cast<std::uint64_t>(event.time);
        const bool apart = static_cast<float>(now - lastKeySwitchTime) / rate > kKeySwitchChordWindow;
        std::size_t insertAt = index + 1;
        if (RouteEvent(context, event, apart, lastKeySwitchTime))
        {
            events.erase(events.begin() + static_cast<std::ptrdiff_t>(index));
            insertAt = index;
        }
        PropagateActivation(event, made, true, false);
        events.insert(events.begin() + static_cast<std::ptrdiff_t>(insertAt), made.begin(), made.end());
        index = insertAt + made.size();
        made.clear();
    }
    if (!pendingActivations.empty())
    {
        events.insert(events.begin(), pendingActivations.begin(), pendingActivations.end());
        pendingActivations.clear();
    }
    // Stable insertion sort: activations stay right after their cause, pending ones (time 0) in front.
    for (std::size_t i = 1; i < events.size(); ++i)
    {
        const Event moving = events[i];
        std::size_t j = i;
        for (; j > 0 && static_cast<std::uint64_t>(events[j - 1].time) > static_cast<std::uint64_t>(moving.time); --j)
            events[j] = events[j - 1];
        if (j != i)
            events[j] = moving;
    }
}

Dimension* FindKeySwitchDimension(const Element* owner)
{
    const auto* processing = dynamic_cast<const ProcessingElement*>(owner);
    if (processing == nullptr)
        return nullptr;
    for (EventProcessor* processor : processing->GetEventProcessors())
        if (auto* rule = dynamic_cast<Dimension*>(processor); rule != nullptr && rule->GetType() == DimensionNode::kKeySwitch)
            return rule;
    return nullptr;
}

DimensionNode* FindKeySwitchNode(const Dimension* rule, const Element* target)
{
    if (rule == nullptr || target == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < rule->GetChildCount(); ++i)
        if (rule->GetChild(i)->HasTarget(target))
            return rule->GetChild(i);
    return nullptr;
}
} // namespace vyr
