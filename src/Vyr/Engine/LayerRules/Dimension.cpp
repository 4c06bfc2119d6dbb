/*
 * Runs the rule tree over the events of each block. A change to the tree rebuilds flat lists,
 * which DoProcessEvents walks: routing moves the nodes' selections, the activation pass turns them
 * into events for the targets, and the block's list is put together again with those behind their
 * cause. PostLoad has to follow a load, since it resolves target names to elements and queues the
 * first activations, which the next block sends in front. Both passes share the nodes' selected,
 * active and selectionMoved flags. Two free functions look up the key-switch rule and its child
 * for an element.
 */
#include "Vyr/Engine/LayerRules/Dimension.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <tinyxml2.h>

#include <algorithm>

namespace vyr
{
Dimension::Dimension() : EventProcessor(String("Dimension"), String())
{
    SetDescription(String("Layer Rules"));
    // Even an empty tree needs this: the activation order then holds the root alone, which
    // PropagateOver takes as its first entry.
    RebuildRoutingPlan();
}

Dimension::~Dimension() = default;

void Dimension::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    EventProcessor::SaveState(parentNode, context);
    // The tree goes into the last child, taken to be the node that the base class has just
    // appended.
    if (tinyxml2::XMLElement* node = parentNode->LastChildElement())
        SaveXml(*node);
}

bool Dimension::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version)
{
    if (!EventProcessor::LoadState(node, context, version))
        return false;
    if (version == DocumentFormat::legacy)
    {
        // The legacy loader appends children, so the old ones go first. The root's own data sits
        // on the element's node, hence no search for a tree element.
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
    // Names must become elements before the activations are made, because each activation event
    // carries the target's element pointer.
    if (Element* owner = GetOwnerElement())
        ResolveTargets(*owner);
    // Activations still waiting for a block are kept as they are, so a second call does not queue
    // the states twice.
    if (!pendingActivations.empty())
        return;
    SetSelected(true);
    ResetSelection();
    // The pass is forced, so nodes report their state even where the active flag did not change.
    // Time 0 puts the events at the start of the block.
    PropagateOver(activationOrder.data(), activationOrder.size(), Event::Make(EventType::NoteOn, 0),
                  pendingActivations, true, true);
}

// The numbers index routingPlans and must stay in step with the samples array in
// RebuildRoutingPlan.
std::size_t Dimension::RoutingKindOf(const Event& event) noexcept
{
    switch (event.type)
    {
    case EventType::NoteOn:
        return 0;
    case EventType::NoteOff:
        return 1;
    case EventType::Controller:
        return 2;
    case EventType::PitchBend:
        return 3;
    default:
        return 4;
    }
}

void Dimension::RebuildRoutingPlan()
{
    std::vector<DimensionNode*> inner;
    CollectInnerNodes(inner);
    std::vector<DimensionRouteStep> steps;
    routeSlots.clear();
    for (DimensionNode* node : inner)
    {
        // firstSlot is where the node's children begin in routeSlots: two inner nodes with 3 and 2
        // children get 0 and 3, and the list ends with 5 slots.
        steps.push_back(DimensionRouteStep{node, static_cast<std::uint32_t>(routeSlots.size()),
                                           static_cast<std::uint32_t>(node->children.size()), false});
        for (const auto& child : node->children)
            routeSlots.push_back(DimensionRouteSlot{child.get(), node->FittingRuleOf(*child)});
    }
    // Sorting moves only the steps. Each one carries its firstSlot along, so the slots can stay in
    // tree order.
    std::stable_sort(steps.begin(), steps.end(), [](const DimensionRouteStep& a, const DimensionRouteStep& b)
                     { return a.node->GetType() < b.node->GetType(); });
    const EventType samples[kRoutingKinds] = {EventType::NoteOn, EventType::NoteOff, EventType::Controller,
                                              EventType::PitchBend, EventType::None};
    for (std::size_t kind = 0; kind < kRoutingKinds; ++kind)
    {
        const Event sample = Event::Make(samples[kind], 0);
        auto& plan = routingPlans[kind];
        plan.clear();
        // The step is copied for each kind, because picks differs from kind to kind.
        for (DimensionRouteStep step : steps)
        {
            step.picks = step.node->MayPick(sample);
            // Kind 0, the note-on, keeps nodes that pick nothing as well, since RouteOwnChildren
            // advances their counters on that event.
            if (kind == 0 || step.picks)
                plan.push_back(step);
        }
    }
    activationOrder.clear();
    CollectPreorder(activationOrder);
}

Element* Dimension::GetOwnerElement() const
{
    // Ends the walk up the tree that DimensionNode::GetOwnerElement makes from a lower node.
    return Element::GetParent();
}

void Dimension::DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t)
{
    // The scratch pool goes back when the block's processing ends (EventProcessor::ProcessEvents).
    EventList made{ArenaAllocator<Event>(&context.GetScratchPool())};
    // The routed list is built in order rather than edited in place: inserting into the block's list
    // moved its whole tail for every event. Until an event is taken out or activations are made, the
    // block's list is its own routed list and nothing is copied.
    EventList routed{ArenaAllocator<Event>(&context.GetScratchPool())};
    bool changed = false;
    // The key-switch chord window in samples: a product once a block rather than a division per event.
    const float window = kKeySwitchChordWindow * context.GetSampleRate();
    const bool legato = GetType() == kLegato;
    for (std::size_t index = 0; index < events.size(); ++index)
    {
        const Event& event = events[index];
        bool replaced = false;
        // A Legato root writes its own switch-on and switch-off around each note, so it needs
        // neither the routing plan nor the activation pass.
        if (legato)
            replaced = RouteLegatoEvent(context, event, made);
        else
        {
            SetSelected(true);
            const std::uint64_t now = context.GetRunningSampleCount() + static_cast<std::uint64_t>(event.time);
            // Measured against the previous key switch, before RoutePlan may store the time of
            // this one.
            const bool apart = static_cast<float>(now - lastKeySwitchTime) > window;
            bool moved = false;
            replaced = RoutePlan(routingPlans[RoutingKindOf(event)], routeSlots.data(), context, event, apart,
                                 lastKeySwitchTime, moved);
            // Routing reports movement through a local; the root's flag is what makes
            // PropagateOver go past its first test.
            selectionMoved |= moved;
            // The pass would return at once: the root stays active and nothing below it moved.
            if (IsSelectionMoved() || !IsActive())
                PropagateOver(activationOrder.data(), activationOrder.size(), event, made, true, false);
        }
        if (!changed && !replaced && made.empty())
            continue;
        if (!changed)
        {
            changed = true;
            // Room for one made event per routed event and some more, so the list seldom has to
            // grow inside the scratch pool.
            routed.reserve(2 * events.size() + made.size() + 8);
            // Events before this one passed unchanged and are copied in one go; this event is
            // handled just below.
            routed.insert(routed.end(), events.begin(), events.begin() + static_cast<std::ptrdiff_t>(index));
        }
        // The order here is cause first, then its activations. An event that was consumed or
        // replaced is left out, but what it made still goes in.
        if (!replaced)
            routed.push_back(event);
        if (!made.empty())
        {
            routed.insert(routed.end(), made.begin(), made.end());
            made.clear();
        }
    }
    if (changed)
    {
        events.clear();
        events.insert(events.end(), pendingActivations.begin(), pendingActivations.end());
        events.insert(events.end(), routed.begin(), routed.end());
    }
    else if (!pendingActivations.empty())
        events.insert(events.begin(), pendingActivations.begin(), pendingActivations.end());
    pendingActivations.clear();
    // Stable insertion sort: activations stay right after their cause, pending ones (time 0) in front.
    for (std::size_t i = 1; i < events.size(); ++i)
    {
        // Most events are in place already: no copy for them.
        if (static_cast<std::uint64_t>(events[i - 1].time) <= static_cast<std::uint64_t>(events[i].time))
            continue;
        // The copy is needed because shifting overwrites its place. The strict comparison keeps
        // equal times in order: 0, 40, 40, 10 becomes 0, 10, 40, 40 with both 40s as they were.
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
    // The cast also gives null for a null owner, so one test covers both cases.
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
    // Looks only at the direct children of the root; a target held deeper in the tree is not
    // found.
    for (std::size_t i = 0; i < rule->GetChildCount(); ++i)
        if (rule->GetChild(i)->HasTarget(target))
            return rule->GetChild(i);
    return nullptr;
}
} // namespace vyr
