#pragma once

#include "Vyr/Engine/LayerRules/DimensionProperties.h"
#include "Vyr/Engine/Runtime/RenderContextEventList.h"
#include "Vyr/Utils/Event.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/Trackable.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

namespace vyr
{
class Dimension;
class Element;
class RenderContext;

/** An element a rule node switches: found by name below the tree's owner; the element is null while
    unresolved and after it was destroyed (the name stays, for saving). */
struct DimensionTarget
{
    String name;
    Element* element = nullptr;
};

/*  One node of a layer-rule tree. The node's type is its rule: it says, event by event, which of its
    children are selected. A node is active while it and all its ancestors are selected; its targets (layers
    of a program, or parts of a synth) play only while it is active. Each child carries the rule object its
    parent's type needs (a key-switch child its key).

    The tree is edited on the message thread (or a loading thread) under the owning element's lock, which
    the audio thread also holds while it routes events: editing ops and routing never overlap. Routing
    allocates nothing from the heap.

    Routed so far: All, KeySwitch and Fixed. The other rule types are kept and saved with their codes; their
    children pick nothing. */
class DimensionNode : public Trackable
{
  public:
    enum Type : std::int32_t
    {
        kAll = 0,
        kMidiCCMaster = 1,
        kKeySwitch = 2,
        kPitchBend = 3,
        kFixed = 4,
        kSpeed = 5,
        kNoteDuration = 6,
        kCycle = 7,
        kRandom = 8,
        kLegato = 9,
        kRandomCycle = 10,
    };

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
    /** The initial selection of this subtree (the lowest key of a key-switch node, every child of the
        others). */
    void ResetSelection();
    /** Which children the event selects, then the same for each child; true when the event is consumed
        (a note on a key-switch key). keySwitchTime is the owner's latest key-switch note-on. */
    bool RouteEvent(RenderContext& context, const Event& event, bool apart, std::uint64_t& keySwitchTime);
    /** Stores the node's new active state and writes one activation event per target whose state changes
        (every one when forced) into out, then does the same for the children. A switch-off is left out when
        an event in out already names its element. */
    void PropagateActivation(const Event& cause, EventList& out, bool nowActive, bool force);
    void PropagateActivation(const Event& cause, std::vector<Event>& out, bool nowActive, bool force);

    // ---- Signals (on the editing thread) ---------------------------------------------------------------------

    SignalN<dummy_mutex, DimensionNode*> TypeChanged;
    SignalN<dummy_mutex, DimensionNode*> ChildAdded;
    SignalN<dummy_mutex, DimensionNode*> ChildRemoved;
    SignalN<dummy_mutex, DimensionNode*> RuleChanged;

  protected:
    /** The Dimension at the top of the tree; null outside one. */
    virtual Dimension* GetRootDimension();
    void SetSelected(bool value) noexcept { selected = value; }
    void ClearChildren() { children.clear(); }

  private:
    void OnTargetDestroyed(Element* element);
    void Follow(Element& element);
    bool PicksChild(const DimensionNode& child, const Event& event, bool& consumed, std::uint64_t& keySwitchTime,
                    const RenderContext& context) const noexcept;
    template <class List> void Propagate(const Event& cause, List& out, bool nowActive, bool force);

    String name;
    DimensionNode* parent = nullptr;
    std::vector<std::shared_ptr<DimensionTarget>> targets;
    std::int32_t type = kAll;
    bool active = true;
    bool selected = true;
    std::vector<std::shared_ptr<DimensionNode>> children;
    std::unique_ptr<DimensionProperties> rule;
};
} // namespace vyr
