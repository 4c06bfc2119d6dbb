#pragma once

#include "Vyr/Engine/LayerRules/DimensionNode.h"
#include "Vyr/Engine/Runtime/EventProcessor.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
/*  "Dimension" ("Layer Rules"): the event processor of a synth or a program that switches its targets (parts
    or layers) on and off by a tree of rule nodes, of which it is the root. Each block it routes every event
    through the tree, takes key-switch notes out of the stream and puts activation events for the targets
    whose state changed right after the event that caused them; the targets act on those (a part or a layer
    that is switched off plays no new notes). A Legato root instead sends each note on alone to the
    children of its interval, between their switch-on and switch-off.

    The key-switch tree of the synth (a root of type KeySwitch, one child per keyed part) is what the multi
    view edits and the keyboards read.

    Threads: DoProcessEvents on the audio thread, under the engine lock, without heap memory; the tree is
    edited and loaded on the message or a loading thread under the owner's lock (GetLock). */
class Dimension : public EventProcessor, public DimensionNode
{
  public:
    /** Unnamed, described "Layer Rules", an empty root named "unnamed". Threads: not the audio thread. */
    Dimension();
    ~Dimension() override;

    /** The element's node with the tree as one "DimensionNode" inside it. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The element's attributes, then the tree: the current form from the first "DimensionNode" child
        (none: the tree stays as it is), the older form (version -1) from the node itself. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version) override;
    /** Resolves the targets and, unless activations are already waiting, selects the initial children and
        queues the state of every target for the next block. */
    void PostLoad() override;
    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;

    /** The root node (this processor): its name, type and children, without the element's like-named
        operations in the way. */
    DimensionNode& GetRoot() noexcept { return *this; }
    const DimensionNode& GetRoot() const noexcept { return *this; }

    /** The element the processor is attached to. */
    Element* GetOwnerElement() const override;

    /** Activation events made off the audio thread (after loading, after a child went), put at the front
        of the next block. Threads: holder of the owner's lock. */
    std::vector<Event>& GetPendingActivations() noexcept { return pendingActivations; }
    /** The absolute sample time of the latest key-switch note-on; 0 before any. */
    std::uint64_t GetLastKeySwitchTime() const noexcept { return lastKeySwitchTime; }

  protected:
    Dimension* GetRootDimension() override { return this; }

  private:
    friend class DimensionNode;

    /** Lists the tree's inner nodes again after its shape changed (editing thread, under the lock). */
    void RebuildRoutingPlan();

    std::vector<Event> pendingActivations;
    /** Event kinds the routing lists are kept for: a note-on, another note event, a controller, a pitch
        bend, anything else. */
    static constexpr std::size_t kRoutingKinds = 5;
    static std::size_t RoutingKindOf(const Event& event) noexcept;

    /** Per event kind, the nodes with children that the kind can reach (any that may pick a child, every
        one at a note-on for the counters): routing walks it instead of recursing through the tree. A node's
        routing reads and writes only its own counters and its children's selections (and flags its
        ancestors), so the order is free: nodes of one type follow each other, and the branch on the type
        mostly goes the way it went before. */
    std::array<std::vector<DimensionRouteStep>, kRoutingKinds> routingPlans;
    /** Every inner node's children with their fitting rules, node after node in plan order: routing reads
        them from here rather than through each node's list of shared children. Rebuilt with the plans at
        every edit of the tree's shape, types or rules. */
    std::vector<DimensionRouteSlot> routeSlots;
    /** The whole tree in preorder for the activation pass, rebuilt with the plans. */
    std::vector<DimensionActivationStep> activationOrder;
    std::uint64_t lastKeySwitchTime = 0;
};

/** The synth's key-switch rule: the first event processor of the element that is a Dimension whose root is
    of type KeySwitch; null when there is none. Threads: message thread or lock holder. */
Dimension* FindKeySwitchDimension(const Element* owner);
/** The first child of the rule's root that targets the element; null when none does. */
DimensionNode* FindKeySwitchNode(const Dimension* rule, const Element* target);
} // namespace vyr
