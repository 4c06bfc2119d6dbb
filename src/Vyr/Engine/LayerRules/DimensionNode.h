#pragma once

#include "Vyr/Engine/LayerRules/DimensionProperties.h"
#include "Vyr/Engine/Runtime/RenderContextEventList.h"
#include "Vyr/Utils/Event.h"
#include "Vyr/Utils/MidiState.h"
#include "Vyr/Utils/RandomSource.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/Trackable.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

namespace vyr
{
class Dimension;
class DimensionNode;
class Element;
class RenderContext;

/** An element a rule node switches: found by name below the tree's owner; the element is null while
    unresolved and after it was destroyed (the name stays, for saving). */
struct DimensionTarget
{
    String name;
    Element* element = nullptr;
};

/** One child in a root's packed routing data: the child and its rule when the rule fits the parent's type
    (null otherwise). The rule is pointed to rather than copied, since editors change rules in place. */
struct DimensionRouteSlot
{
    DimensionNode* child = nullptr;
    const DimensionProperties* rule = nullptr;
};

/** A node with children in a root's routing plan for one kind of event: where its children's slots start,
    how many there are (read here, not from the node's list), and whether an event of that kind can pick one
    of them (else only the counters move). */
struct DimensionRouteStep
{
    DimensionNode* node = nullptr;
    std::uint32_t firstSlot = 0;
    std::uint32_t childCount = 0;
    bool picks = false;
};

/** A node in the preorder list the activation pass walks instead of recursing: where its subtree ends in the
    list (the pass jumps there past an unchanged subtree), and whether it is a leaf. */
struct DimensionActivationStep
{
    DimensionNode* node = nullptr;
    std::uint32_t subtreeEnd = 0;
    bool leaf = false;
};

/*  One node of a layer-rule tree. The node's type is its rule: it says, event by event, which of its
    children are selected. A node is active while it and all its ancestors are selected; its targets (layers
    of a program, or parts of a synth) play only while it is active. Each child carries the rule object its
    parent's type needs (a key-switch child its key).

    The tree is edited on the message thread (or a loading thread) under the owning element's lock, which
    the audio thread also holds while it routes events: editing ops and routing never overlap. Routing
    allocates nothing from the heap.

    A child whose rule does not fit its parent's type (the type was changed under it) picks nothing. Each
    node keeps the counters of the note-on rules (cycle, random, the random bag) and the keys it saw. */
class DimensionNode : public Trackable, public DimensionRuleTypes
{
  public:
    /** A key-switch note-on this close after the previous one adds to the selection instead of replacing
        it, so a chord of key switches selects several children. Seconds. */
    static constexpr float kKeySwitchChordWindow = 0.02f;

    /** "unnamed" for a null or empty name; type All, active and selected, nothing else. */
    explicit DimensionNode(const String& nodeName = String());
    /** Switches every resolved target back on (through its pending-event ring), so a rule that goes never
        leaves an element silenced; then the children go. */
    ~DimensionNode() override;

    DimensionNode(const DimensionNode&) = delete;
    DimensionNode& operator=(const DimensionNode&) = delete;

    // ---- Editing (message or loading thread, under the owner's lock on a live tree) -------------------------

    const String& GetName() const noexcept { return name; }
    std::int32_t GetType() const noexcept { return type; }
    /** Stores the type and emits TypeChanged; the children's rules are not touched. */
    void SetType(std::int32_t code);
    DimensionProperties* GetProperties() const noexcept { return rule.get(); }
    /** Takes ownership, deletes the previous rule, emits RuleChanged. */
    void SetProperties(DimensionProperties* properties);
    /** The controller rule of a MidiCCMaster node (may be null). */
    MidiCCMasterDimensionProperties* GetSecondProperties() const noexcept { return masterRule.get(); }
    /** As SetProperties, for the master rule. */
    void SetSecondProperties(MidiCCMasterDimensionProperties* properties);
    /** Reseeds the two generators (random choice and the random bag), for repeatable tests. */
    void SeedRandom(std::uint64_t choiceSeed, std::uint64_t bagSeed) noexcept;

    std::size_t GetChildCount() const noexcept { return children.size(); }
    /** The index must be below the count. */
    DimensionNode* GetChild(std::size_t index) const noexcept { return children[index].get(); }
    DimensionNode* GetParent() const noexcept { return parent; }
    /** Appends the node as a child (shared ownership) and emits ChildAdded. */
    void AddChild(std::shared_ptr<DimensionNode> node);
    /** RemoveChildAt of the child's position; nothing when it is not a child. */
    void RemoveChild(DimensionNode* node);
    /** Queues the switch-on of the child's silenced targets for the next block, erases it, emits
        ChildRemoved while it is still alive, then drops it. */
    void RemoveChildAt(std::size_t index);

    /** Appends the target; with an element it follows the element's destruction. */
    void AddTarget(const DimensionTarget& target);
    bool HasTarget(const Element* element) const noexcept;
    const std::vector<std::shared_ptr<DimensionTarget>>& GetTargets() const noexcept { return targets; }

    /** The element that owns the tree (the Dimension's parent); null for a tree outside a Dimension. */
    virtual Element* GetOwnerElement() const;

    bool IsActive() const noexcept { return active; }
    bool IsSelected() const noexcept { return selected; }
    /** An edit moved a selection in this subtree (at the root: an edit or routing did) since the last
        activation pass over it. */
    bool IsSelectionMoved() const noexcept { return selectionMoved; }

    // ---- Document (current and legacy forms) -----------------------------------------------------------------

    /** Appends one "DimensionNode" element for this node and its subtree. */
    void SaveXml(tinyxml2::XMLElement& parentElement) const;
    /** Reads this node (and appends its children) from a "DimensionNode" element. */
    void LoadXml(const tinyxml2::XMLElement& element);
    /** The older form: the element itself is the node ("DimController", "DimParam1", "DimKey0"), its
        "Dimension" children are child nodes and its "NodeRef" children targets. */
    void LoadLegacyXml(const tinyxml2::XMLElement& element);

    // ---- Rules (audio thread, or off it before the tree is live) ------------------------------------------

    /** Every target below this node looked up by name under the owner: unknown ones are erased, found ones
        stored and followed once each. */
    void ResolveTargets(Element& owner);
    /** The initial selection of this subtree by each node's type (the lowest key of a key-switch node, the
        range holding the controller's default, the first child of a cycle, ...), counters restarted. */
    void ResetSelection();
    /** Stores the node's new active state and writes one activation event per target whose state changes
        (every one when forced) into out, then does the same for the children. A switch-off is left out when
        an event in out already names its element. Not on the audio thread: it lists the subtree (the
        Dimension walks its own list). */
    void PropagateActivation(const Event& cause, EventList& out, bool nowActive, bool force);
    void PropagateActivation(const Event& cause, std::vector<Event>& out, bool nowActive, bool force);
    /** The legato root's routing: each note goes out wrapped in the switch-on and switch-off of the
        children whose interval it plays (transition, sustain or release layers). True when the event was
        replaced by what was written into out. */
    bool RouteLegatoEvent(RenderContext& context, const Event& event, EventList& out);

    // ---- Signals (on the editing thread) ---------------------------------------------------------------------

    SignalN<dummy_mutex, DimensionNode*> TypeChanged;
    SignalN<dummy_mutex, DimensionNode*> ChildAdded;
    SignalN<dummy_mutex, DimensionNode*> ChildRemoved;
    SignalN<dummy_mutex, DimensionNode*> RuleChanged;

  protected:
    /** The Dimension at the top of the tree; null outside one. */
    virtual Dimension* GetRootDimension();
    void SetSelected(bool value) noexcept { selected = value; }
    void ClearChildren();
    /** Appends this node and every node below it that has children, parents before their children. */
    void CollectInnerNodes(std::vector<DimensionNode*>& out);
    /** Appends this node and its subtree in preorder, each with the end of its subtree. */
    void CollectPreorder(std::vector<DimensionActivationStep>& out);

  private:
    // The root routes through its packed list of inner nodes (RouteOwnChildren) instead of recursing.
    friend class Dimension;

    /** Routes the event through every step of a plan (RouteOwnChildren of each); true when it is consumed
        (a note on a key-switch key). keySwitchTime is the owner's latest key-switch note-on; anyMoved is set
        when a selection below an active node moved. */
    static bool RoutePlan(const std::vector<DimensionRouteStep>& plan, const DimensionRouteSlot* slots,
                          const RenderContext& context, const Event& event, bool apart,
                          std::uint64_t& keySwitchTime, bool& anyMoved) noexcept;
    /** Which of its own children (`slots`, one per child in order) the event selects when the step `picks`,
        then the node's counters; true when the event is consumed. */
    bool RouteOwnChildren(const DimensionRouteStep& step, const DimensionRouteSlot* slots,
                          const RenderContext& context, const Event& event, bool apart,
                          std::uint64_t& keySwitchTime, bool& anyMoved) noexcept;
    /** The root rebuilds its list of inner nodes (editing thread). */
    void TreeShapeChanged();
    void OnTargetDestroyed(Element* element);
    void Follow(Element& element);
    /** Whether the event picks the slot's child, for the types PickChildrenByRule serves. */
    bool PicksChild(const DimensionRouteSlot& slot, const Event& event, const RenderContext& context) noexcept;
    bool MatchSpeed(const DimensionRouteSlot& slot, const RenderContext& context, const Event& event) noexcept;
    void MatchNoteDuration(const DimensionRouteSlot& slot, const RenderContext& context,
                           const Event& event) noexcept;
    void RestartCounters() noexcept;
    /** Gives the nodes whose keys this node's type reads (its children, or itself) their MidiState. */
    void MakeKeyStates();
    static void MakeKeyState(DimensionNode& node);
    /** The bag is a permutation of the child positions whose first bagLeft entries are not drawn yet: a draw
        swaps its entry behind them, so a refill only resets the count. Inline: every random-cycle node
        draws at every note-on. */
    void DrawFromBag(std::size_t childCount) noexcept
    {
        if (bag.size() != childCount)
            RefillBag();
        else if (bagLeft == 0)
            bagLeft = bag.size();
        if (bagLeft == 0)
            return;
        const auto value = static_cast<std::uint64_t>(bagRandom.NextInt());
        const auto k = static_cast<std::size_t>((value * bagLeft) >> 31);
        bagPick = bag[k];
        std::swap(bag[k], bag[bagLeft - 1]);
        --bagLeft;
    }
    /** Fills the bag anew when it is empty or the children changed. */
    void RefillBag() noexcept;
    void SelectResetChildren() noexcept;
    /** The child's rule as the class this node's type needs; null when it holds another or none. Reads the
        type cached at SetProperties, not the rule's virtual one: this runs for every child on every event. */
    template <class Rule> const Rule* RuleOf(const DimensionNode& child) const noexcept
    {
        return static_cast<const Rule*>(FittingRuleOf(child));
    }
    const DimensionProperties* FittingRuleOf(const DimensionNode& child) const noexcept
    {
        return child.ruleType == type ? child.rule.get() : nullptr;
    }
    /** A slot's rule, which the routing data holds only where it fits this node's type. */
    template <class Rule> static const Rule* RuleOf(const DimensionRouteSlot& slot) noexcept
    {
        return static_cast<const Rule*>(slot.rule);
    }
    /** Whether an event of this kind can pick a child under this node's type (the first routing pass is
        skipped otherwise); the duration and speed rules watch every event. */
    bool MayPick(const Event& event) const noexcept
    {
        switch (type)
        {
        case kMidiCCMaster:
            return event.type == EventType::Controller;
        case kKeySwitch:
            return event.IsNote();
        case kPitchBend:
            return event.type == EventType::PitchBend;
        case kCycle:
        case kRandom:
        case kRandomCycle:
            return event.type == EventType::NoteOn;
        case kFixed:
        case kLegato:
            return false;
        default:
            return true;
        }
    }
    /** The first routing pass for the range and timing rules: sets each child's pickedNow; true when one is
        picked. */
    bool PickChildrenByRule(const DimensionRouteSlot* slots, const RenderContext& context, const Event& event,
                            bool& moved) noexcept;
    /** Flags this node and its ancestors for the next activation pass (an edit changed a selection). */
    void MarkSelectionMoved() noexcept;
    void WrapForLevel(const Event& event, std::int32_t level, EventList& out, bool& any) const;
    void LoadChildRule(const tinyxml2::XMLElement& element, bool legacy);
    /** The activation pass over a preorder list (its first node is where the pass starts, entered when its
        state changes, when forced or when it is flagged): an inner node is entered unless it is and stays
        inactive unflagged, and a subtree not entered is jumped over. Events come out in preorder, as a
        recursion would make them. */
    template <class List>
    static void PropagateOver(const DimensionActivationStep* order, std::size_t count, const Event& cause,
                              List& out, bool nowActive, bool force);
    /** An inner node's (or the first node's) part of the pass, once it is entered. */
    template <class List> void EnterActivation(const Event& cause, List& out, bool nowActive, bool force);
    /** PropagateActivation off the root's list: the subtree's list is made for the call. */
    template <class List> void Propagate(const Event& cause, List& out, bool nowActive, bool force);
    /** The node's own part of the pass when its state changes or is forced: the state and its targets'
        events. */
    template <class List> void SetActive(const Event& cause, List& out, bool nowActive);

    String name;
    DimensionNode* parent = nullptr;
    std::vector<std::shared_ptr<DimensionTarget>> targets;
    std::int32_t type = kAll;
    bool active = true;
    bool selected = true;
    std::vector<std::shared_ptr<DimensionNode>> children;
    std::unique_ptr<DimensionProperties> rule;
    /** rule->GetRuleType(), or -1 without a rule. */
    std::int32_t ruleType = -1;
    std::unique_ptr<MidiCCMasterDimensionProperties> masterRule;
    /** Set by the first pass of RouteOwnChildren over the children, read by the second. */
    bool pickedNow = false;
    /** An edit changed a selection in this subtree since the last activation pass (at the root, routing
        did too): the pass then enters the node even when it is and stays inactive, or, at the root, runs. */
    bool selectionMoved = true;
    std::int32_t cycleCounter = 0;
    std::int32_t randomIndex = 0;
    RandomSource randomChoice;
    /** The child positions, the first bagLeft of them not yet drawn; room for every child is reserved when
        a child is added. */
    std::vector<std::int32_t> bag;
    std::size_t bagLeft = 0;
    std::int32_t bagPick = 0;
    RandomSource bagRandom;
    std::int32_t legatoLevel = 0;
    /** The keys this node saw, kept only where a rule reads them (a child of a speed or duration node, a
        legato node): made on the editing thread when the type or the children say so, never freed before
        the node. The rest of the node stays small, so that routing touches few cache lines. */
    std::unique_ptr<MidiState> midiState;
};
} // namespace vyr
