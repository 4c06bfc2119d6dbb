/*
 * Holds one node of the layer rule tree and the work done on it. Changes of shape, type or a
 * child's rule make the root Dimension rebuild the flat lists that routing walks. For an event,
 * RoutePlan moves the selected flags of the children, then PropagateOver turns them into active
 * flags and activation events: a node below the root is active when its parent is active and it is
 * selected itself. A Legato root goes through RouteLegatoEvent instead. Key states and the room in
 * the bag are made while editing, because routing must not allocate.
 */
#include "Vyr/Engine/LayerRules/DimensionNode.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/NoteNames.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>

namespace vyr
{
namespace
{
constexpr const char* kDimensionNodeTag = "DimensionNode";
constexpr const char* kDimensionNodeUnnamed = "unnamed";

String DimensionNodeNameOf(const tinyxml2::XMLElement& element)
{
    const char* text = element.Attribute("Name");
    return String(text != nullptr ? text : kDimensionNodeUnnamed);
}

// True when the list already holds an activation for the element, whether on or off. SetActive
// uses it to hold back a switch-off.
template <class List> bool DimensionListNames(const List& out, const Element* element) noexcept
{
    return std::any_of(out.begin(), out.end(),
                       [element](const Event& event)
                       { return event.type == EventType::LayerActivation && event.layerActivation.layer == element; });
}
} // namespace

DimensionNode::DimensionNode(const String& nodeName)
    : name(nodeName.IsEmpty() ? String(kDimensionNodeUnnamed) : nodeName)
{
}

// A target may have been switched off by this node, so each one still alive gets a switch-on when
// the node goes. Elements destroyed earlier were set to null by OnTargetDestroyed, and the cast
// passes over them.
DimensionNode::~DimensionNode()
{
    for (const auto& target : targets)
        if (auto* element = dynamic_cast<ProcessingElement*>(target->element))
            element->QueueEvent(Event::MakeLayerActivation(0, element, true));
}

// ---- Editing --------------------------------------------------------------------------------------------------

void DimensionNode::SetType(std::int32_t code)
{
    // The new type is stored first, since both the key states and the rebuilt plans are derived
    // from it.
    type = code;
    MakeKeyStates();
    // The root's routing lists are sorted by what each type listens to.
    TreeShapeChanged();
    TypeChanged.Emit(this);
}

// An existing state is kept with the notes it has recorded. It is made on the editing side because
// the matching code on the audio thread only tests for null and does without.
void DimensionNode::MakeKeyState(DimensionNode& node)
{
    if (node.midiState == nullptr)
        node.midiState = std::make_unique<MidiState>(true);
}

// Legato follows the held keys on the node itself. Speed and note duration are matched child by
// child, so there each child records the notes for itself.
void DimensionNode::MakeKeyStates()
{
    if (type == kLegato)
        MakeKeyState(*this);
    if (type == kSpeed || type == kNoteDuration)
        for (const auto& child : children)
            MakeKeyState(*child);
}

// Takes ownership of the pointer; null removes the rule and sets ruleType to -1.
void DimensionNode::SetProperties(DimensionProperties* properties)
{
    rule.reset(properties);
    ruleType = rule != nullptr ? rule->GetRuleType() : -1;
    // The root's routing data holds the rule where it fits the parent's type.
    TreeShapeChanged();
    RuleChanged.Emit(this);
}

// Takes ownership. The routing slots do not hold this rule: PicksChild reads it from the node, so
// it needs no rebuild here.
void DimensionNode::SetSecondProperties(MidiCCMasterDimensionProperties* properties)
{
    masterRule.reset(properties);
    RuleChanged.Emit(this);
}

void DimensionNode::SeedRandom(std::uint64_t choiceSeed, std::uint64_t bagSeed) noexcept
{
    randomChoice.SetSeed(choiceSeed);
    bagRandom.SetSeed(bagSeed);
}

void DimensionNode::AddChild(std::shared_ptr<DimensionNode> node)
{
    if (node == nullptr)
        return;
    // The parent link is a plain pointer, while the children list shares ownership of the node.
    // The activation pass reads the parent's state through this link.
    node->parent = this;
    children.push_back(node);
    // A child that arrives after the type was set missed MakeKeyStates and would otherwise have no
    // notes to be matched against.
    if (type == kSpeed || type == kNoteDuration)
        MakeKeyState(*node);
    // The bag is refilled on the audio thread: room for every child, now.
    bag.reserve(children.size());
    // The flag makes the next activation pass enter this part of the tree, even if it is inactive
    // at the moment.
    MarkSelectionMoved();
    TreeShapeChanged();
    ChildAdded.Emit(node.get());
}

void DimensionNode::RemoveChild(DimensionNode* node)
{
    const auto found = std::find_if(children.begin(), children.end(),
                                    [node](const std::shared_ptr<DimensionNode>& child) { return child.get() == node; });
    if (found != children.end())
        RemoveChildAt(static_cast<std::size_t>(found - children.begin()));
}

void DimensionNode::RemoveChildAt(std::size_t index)
{
    if (index >= children.size())
        return;
    // This copy keeps the child alive through the erase, the rebuild and the signal below, even
    // when the list held the last other reference.
    std::shared_ptr<DimensionNode> child = children[index];
    // What the child silenced plays again from the next block.
    if (Dimension* root = GetRootDimension())
        child->PropagateActivation(Event::Make(EventType::NoteOn, 0), root->GetPendingActivations(), true, false);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
    // The rebuild has to follow the erase, because the root's lists hold plain pointers to the
    // nodes.
    TreeShapeChanged();
    ChildRemoved.Emit(child.get());
    // The link is cut last, so whoever receives ChildRemoved can still reach the former parent
    // from the child.
    child->parent = nullptr;
}

void DimensionNode::AddTarget(const DimensionTarget& target)
{
    auto stored = std::make_shared<DimensionTarget>(target);
    targets.push_back(stored);
    // A target that already has its element is watched at once. Targets read from a document come
    // with a name only and are subscribed when ResolveTargets finds them.
    if (stored->element != nullptr)
        stored->element->GetSignals().Destroyed.Connect(this, &DimensionNode::OnTargetDestroyed);
}

bool DimensionNode::HasTarget(const Element* element) const noexcept
{
    // The null test matters: unresolved targets hold null as well, and without it a null argument
    // would match them.
    return element != nullptr &&
           std::any_of(targets.begin(), targets.end(),
                       [element](const std::shared_ptr<DimensionTarget>& target) { return target->element == element; });
}

Element* DimensionNode::GetOwnerElement() const
{
    return parent != nullptr ? parent->GetOwnerElement() : nullptr;
}

// Dimension overrides this and returns itself, which ends the recursion. In a subtree that hangs
// from no Dimension the result is null, and TreeShapeChanged then does nothing.
Dimension* DimensionNode::GetRootDimension()
{
    return parent != nullptr ? parent->GetRootDimension() : nullptr;
}

// Sends no ChildRemoved, unlike RemoveChildAt. The root's lists still point to the old children
// until the rebuild, which therefore follows directly.
void DimensionNode::ClearChildren()
{
    children.clear();
    TreeShapeChanged();
}

void DimensionNode::CollectInnerNodes(std::vector<DimensionNode*>& out)
{
    // A leaf has nothing to route, so only nodes with children get a step.
    if (children.empty())
        return;
    out.push_back(this);
    for (const auto& child : children)
        child->CollectInnerNodes(out);
}

void DimensionNode::CollectPreorder(std::vector<DimensionActivationStep>& out)
{
    // An index and not a reference, since the recursion may make the vector grow and move. For a
    // root with child A, two leaves below A and then a leaf B, the entries are 0 to 4; A at 1 gets
    // subtreeEnd 4 and the root gets 5.
    const std::size_t at = out.size();
    out.push_back(DimensionActivationStep{this, 0, children.empty()});
    for (const auto& child : children)
        child->CollectPreorder(out);
    out[at].subtreeEnd = static_cast<std::uint32_t>(out.size());
}

void DimensionNode::TreeShapeChanged()
{
    if (Dimension* root = GetRootDimension())
        root->RebuildRoutingPlan();
}

void DimensionNode::OnTargetDestroyed(Element* element)
{
    // The entry itself stays with its name; it just stops matching in HasTarget and gets no
    // subscription until it is resolved again.
    for (const auto& target : targets)
        if (target->element == element)
            target->element = nullptr;
}

void DimensionNode::Follow(Element& element)
{
    // One subscription per element, however often targets are resolved.
    auto& destroyed = element.GetSignals().Destroyed;
    destroyed.Disconnect(this, &DimensionNode::OnTargetDestroyed);
    destroyed.Connect(this, &DimensionNode::OnTargetDestroyed);
}

// ---- Document -------------------------------------------------------------------------------------------------

void DimensionNode::SaveXml(tinyxml2::XMLElement& parentElement) const
{
    tinyxml2::XMLElement* node = parentElement.InsertNewChildElement(kDimensionNodeTag);
    node->SetAttribute("Name", name.CStr());
    // The default type is left out, and LoadXml fills in the same default when the attribute is
    // missing.
    if (type != kAll)
        node->SetAttribute("Type", type);
    if (rule != nullptr)
        rule->SaveState(*node);
    if (masterRule != nullptr)
        masterRule->SaveState(*node);
    if (!children.empty())
    {
        tinyxml2::XMLElement* list = node->InsertNewChildElement("Children");
        for (const auto& child : children)
            child->SaveXml(*list);
    }
    if (!targets.empty())
    {
        tinyxml2::XMLElement* list = node->InsertNewChildElement("Targets");
        for (const auto& target : targets)
        {
            // A resolved target is saved under the element's current name, so a rename since
            // loading is kept; an unresolved one goes back under the name it was loaded with.
            const String saved = target->element != nullptr ? String(target->element->GetName()) : target->name;
            list->InsertNewChildElement("Target")->SetAttribute("Name", saved.CStr());
        }
    }
}

void DimensionNode::LoadXml(const tinyxml2::XMLElement& element)
{
    name = DimensionNodeNameOf(element);
    // The type must be known before the children are read: AddChild gives them key states by it,
    // and each child picks the kind of its rule from its parent's type.
    SetType(XmlGetInt(&element, "Type", kAll));
    LoadChildRule(element, false);
    if (const tinyxml2::XMLElement* list = element.FirstChildElement("Targets"))
        for (const auto* entry = list->FirstChildElement(); entry != nullptr; entry = entry->NextSiblingElement())
        {
            const char* targetName = entry->Attribute("Name");
            // Just the name is stored. PostLoad of the root looks up the element later through
            // ResolveTargets.
            AddTarget(DimensionTarget{targetName != nullptr ? String(targetName) : String(), nullptr});
        }
    if (const tinyxml2::XMLElement* list = element.FirstChildElement("Children"))
        for (const auto* entry = list->FirstChildElement(); entry != nullptr; entry = entry->NextSiblingElement())
        {
            auto child = std::make_shared<DimensionNode>();
            // Added first, loaded second. LoadChildRule needs the parent and the child's place in
            // its list, and would make no child rule for a node without a parent.
            AddChild(child);
            child->LoadXml(*entry);
        }
}

// A node can carry two rules: the master rule belongs to its own type, the other one says when its
// parent picks it. The root has no parent and so stops after the first.
void DimensionNode::LoadChildRule(const tinyxml2::XMLElement& element, bool legacy)
{
    if (type == kMidiCCMaster)
    {
        auto master = std::make_unique<MidiCCMasterDimensionProperties>();
        if (legacy)
            master->LoadLegacyState(element);
        else
            master->LoadState(element);
        SetSecondProperties(master.release());
    }
    if (parent == nullptr)
        return;
    // The node being loaded was appended just before, so it is the last child: with three children
    // its position is 2. A loader that added all children first would give each of them the wrong
    // position.
    const auto position = static_cast<std::int32_t>(parent->children.size()) - 1;
    if (std::unique_ptr<DimensionProperties> made = MakeDimensionChildProperties(parent->type, position))
    {
        if (legacy)
            made->LoadLegacyState(element);
        else
            made->LoadState(element);
        // release hands the rule over, as SetProperties takes ownership. When no rule was made,
        // the call is skipped and the node's present rule stays.
        SetProperties(made.release());
    }
}

void DimensionNode::LoadLegacyXml(const tinyxml2::XMLElement& element)
{
    name = DimensionNodeNameOf(element);
    // Without the attribute the node keeps the type it has, whereas LoadXml would set the default.
    if (const std::optional<std::int32_t> code = XmlGetOptionalInt(&element, "DimController"))
        SetType(*code);
    LoadChildRule(element, true);
    // Child nodes and targets stand mixed in one list here and are told apart by tag; other tags
    // are passed over.
    for (const auto* entry = element.FirstChildElement(); entry != nullptr; entry = entry->NextSiblingElement())
    {
        const std::string_view tag(entry->Name());
        if (tag == "Dimension")
        {
            auto child = std::make_shared<DimensionNode>();
            AddChild(child);
            child->LoadLegacyXml(*entry);
        }
        else if (tag == "NodeRef")
        {
            const char* targetName = entry->Attribute("Name");
            AddTarget(DimensionTarget{targetName != nullptr ? String(targetName) : String(), nullptr});
        }
    }
}

// ---- Rules ----------------------------------------------------------------------------------------------------

void DimensionNode::ResolveTargets(Element& owner)
{
    // Resolves the targets of the children and of everything below them, not those of the node it
    // is called on.
    for (const auto& child : children)
    {
        auto& list = child->targets;
        for (std::size_t i = 0; i < list.size();)
        {
            Element* found = owner.FindElement(list[i]->name);
            if (found == nullptr)
            {
                // A name the owner cannot find removes the target for good, so a later save no
                // longer writes it. The index stays put because the next entry has moved into this
                // place.
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            list[i]->element = found;
            child->Follow(*found);
            ++i;
        }
        child->ResolveTargets(owner);
    }
}

namespace
{
/** A draw in 0 .. count - 1 by multiply and shift rather than a division. */
std::int32_t DimensionDraw(RandomSource& source, std::size_t count) noexcept
{
    // Relies on NextInt giving 31 bits. With a value of 1500000000 and a count of 4 the product is
    // 6000000000, and shifting by 31 gives 2. A count of 0 gives 0 without a division by zero.
    const auto value = static_cast<std::uint64_t>(source.NextInt());
    return static_cast<std::int32_t>((value * count) >> 31);
}
} // namespace

void DimensionNode::RefillBag() noexcept
{
    const std::size_t count = children.size();
    // Compared by size, so added or removed children start a new bag. The push_backs stay within
    // the reserved room and do not allocate on the audio thread.
    if (bag.size() != count)
    {
        // The shape changed: room was reserved when the children were added.
        bag.clear();
        for (std::size_t i = 0; i < count; ++i)
            bag.push_back(static_cast<std::int32_t>(i));
        bagLeft = 0;
    }
    // An emptied bag is filled again by its count alone; the numbers are all still in it, in
    // whatever order they have.
    if (bagLeft == 0)
        bagLeft = count;
}

// Draws one step ahead: RouteOwnChildren uses the stored pick at a note-on and only then draws the
// next, so the first note after a reset plays what is drawn here.
void DimensionNode::RestartCounters() noexcept
{
    cycleCounter = 0;
    randomIndex = DimensionDraw(randomChoice, children.size());
    // Zero marks the bag as used up, so the draw starts a full round instead of going on with the
    // old one.
    bagLeft = 0;
    DrawFromBag(children.size());
}

// The whole path up to the root is flagged, because PropagateOver may return at the root or jump
// over an inactive subtree and would not find a flag set only further down.
void DimensionNode::MarkSelectionMoved() noexcept
{
    for (DimensionNode* node = this; node != nullptr; node = node->parent)
        node->selectionMoved = true;
}

void DimensionNode::SelectResetChildren() noexcept
{
    const auto selectWhere = [this](auto&& test)
    {
        for (const auto& child : children)
            child->selected = test(*child);
    };
    switch (type)
    {
    case kMidiCCMaster:
    {
        // Stands in for a controller that has not been moved yet: the children whose range holds
        // its default value start selected. Without a master rule none is.
        const std::int32_t value =
            masterRule != nullptr ? GetControllerDefaultValue(static_cast<unsigned>(masterRule->cc)) : 0;
        selectWhere([&](const DimensionNode& child)
                    { return masterRule != nullptr && RuleOf<MidiCCDimensionProperties>(child) != nullptr &&
                             RuleOf<MidiCCDimensionProperties>(child)->Contains(value); });
        break;
    }
    case kKeySwitch:
    {
        bool any = false;
        std::uint32_t lowest = 0;
        // Finds the lowest switch key. Keys are compared unsigned, so a negative one ranks last:
        // -1 counts as 4294967295.
        for (const auto& child : children)
            if (const auto* keyRule = RuleOf<KeySwitchDimensionProperties>(*child))
            {
                const auto key = static_cast<std::uint32_t>(keyRule->key);
                lowest = any ? std::min(lowest, key) : key;
                any = true;
            }
        // Children that share the lowest key are all selected. If no child has a key rule, none is
        // selected, although lowest is then 0.
        selectWhere([&](const DimensionNode& child)
                    {
                        const auto* keyRule = RuleOf<KeySwitchDimensionProperties>(child);
                        return keyRule != nullptr && static_cast<std::uint32_t>(keyRule->key) == lowest;
                    });
        break;
    }
    case kPitchBend:
        // 0 is the wheel at rest, on the scale that PicksChild computes with its offset of 8192.
        selectWhere([&](const DimensionNode& child)
                    { return RuleOf<PitchBendDimensionProperties>(child) != nullptr &&
                             RuleOf<PitchBendDimensionProperties>(child)->Contains(0); });
        break;
    case kSpeed:
        // In hundredths of a second 100 is one full second, just above the 99.99 that measured
        // times are held to. The reset thus stands for a long gap since the last note.
        selectWhere([&](const DimensionNode& child)
                    { return RuleOf<SpeedDimensionProperties>(child) != nullptr &&
                             RuleOf<SpeedDimensionProperties>(child)->Contains(100.0f); });
        break;
    // The same starting value as for speed: a previous note of one full second.
    case kNoteDuration:
        selectWhere([&](const DimensionNode& child)
                    { return RuleOf<NoteDurationDimensionProperties>(child) != nullptr &&
                             RuleOf<NoteDurationDimensionProperties>(child)->Contains(100.0f); });
        break;
    case kCycle:
    {
        // Only one child starts selected, the one with the lowest index, compared unsigned. The
        // strict comparison lets the first child win when two share that index.
        const DimensionNode* first = nullptr;
        for (const auto& child : children)
            if (const auto* cycleRule = RuleOf<CycleDimensionProperties>(*child))
                if (first == nullptr || static_cast<std::uint32_t>(cycleRule->index) <
                                            static_cast<std::uint32_t>(RuleOf<CycleDimensionProperties>(*first)->index))
                    first = child.get();
        selectWhere([&](const DimensionNode& child) { return &child == first; });
        break;
    }
    case kRandom:
    case kRandomCycle:
        // Selects the first child whatever was drawn; the drawn index takes effect at the next
        // note-on. front() is valid because ResetSelection calls this only for a node with
        // children.
        selectWhere([&](const DimensionNode& child) { return &child == children.front().get(); });
        break;
    case kLegato:
        // Level 0 marks the children that play when there is no interval to a held key.
        selectWhere([&](const DimensionNode& child)
                    { return RuleOf<LegatoDimensionProperties>(child) != nullptr &&
                             RuleOf<LegatoDimensionProperties>(child)->level == 0; });
        break;
    default:
        selectWhere([](const DimensionNode&) { return true; });
        break;
    }
}

void DimensionNode::ResetSelection()
{
    MarkSelectionMoved();
    if (!children.empty())
    {
        // A leaf has nothing to count or select, and drawing from no children would have no
        // meaning, so it is only flagged.
        RestartCounters();
        SelectResetChildren();
    }
    for (const auto& child : children)
        child->ResetSelection();
}

namespace
{
/** Seconds x 100 between two absolute sample times, as floats, held to 0 .. 99.99 (NaN: 0). */
float DimensionHundredths(std::int64_t from, std::uint64_t to, float rate) noexcept
{
    // At a rate of 48000, the times 48000 and 60000 are 1.0 and 1.25 seconds, which gives 25.
    const float value = (static_cast<float>(to) / rate - static_cast<float>(from) / rate) * 100.0f;
    // Written as a negation so that NaN, for which each comparison is false, is caught together
    // with the negative values.
    if (!(value >= 0.0f))
        return 0.0f;
    return std::min(value, 99.99f);
}
} // namespace

bool DimensionNode::MatchSpeed(const DimensionRouteSlot& slot, const RenderContext& context,
                              const Event& event) noexcept
{
    const std::uint64_t blockTime = context.GetRunningSampleCount() + context.GetSubBlockOffset();
    bool matched = false;
    if (slot.child->midiState == nullptr)
        return false;
    MidiState& keys = *slot.child->midiState;
    if (const auto* range = RuleOf<SpeedDimensionProperties>(slot); range != nullptr && event.IsNoteOn())
    {
        // The time is taken from the start of the last recorded note to this note-on. With no such
        // note, or none with a start time, nothing matches. At 48000 a note that began 12000
        // samples earlier gives 25.
        const int last = keys.GetLastNote(true);
        if (last >= 0 && keys.notes[static_cast<std::size_t>(last)].onTime.has_value())
        {
            const std::int64_t start = *keys.notes[static_cast<std::size_t>(last)].onTime;
            const std::uint64_t now = blockTime + static_cast<std::uint64_t>(event.time);
            matched = range->Contains(DimensionHundredths(start, now, context.GetSampleRate()));
        }
    }
    // Recording comes after matching; the other way round the new note could be measured against
    // itself. It is done for events that cannot match as well, so that the record stays complete.
    keys.ProcessEvent(blockTime, event);
    return matched;
}

void DimensionNode::MatchNoteDuration(const DimensionRouteSlot& slot, const RenderContext& context,
                                      const Event& event) noexcept
{
    const std::uint64_t blockTime = context.GetRunningSampleCount() + context.GetSubBlockOffset();
    if (slot.child->midiState == nullptr)
        return;
    MidiState& keys = *slot.child->midiState;
    if (const auto* range = RuleOf<NoteDurationDimensionProperties>(slot); range != nullptr && event.IsNoteOn())
    {
        const MidiState::NoteRecord* latest = nullptr;
        for (const auto& record : keys.notes)
            // ">=": on equal starts the higher key wins.
            if (record.onTime.has_value() && record.offTime.has_value() && record.count == 0 &&
                (latest == nullptr || *record.onTime >= *latest->onTime))
                latest = &record;
        if (latest != nullptr)
        {
            const float rate = context.GetSampleRate();
            const float duration = DimensionHundredths(*latest->onTime, static_cast<std::uint64_t>(*latest->offTime), rate);
            // Sets the flag directly and reports no pick, so PickChildrenByRule has to compare the
            // flag before and after to see that something moved.
            if (range->Contains(duration))
                slot.child->selected = true;
        }
    }
    keys.ProcessEvent(blockTime, event);
}

bool DimensionNode::PicksChild(const DimensionRouteSlot& slot, const Event& event,
                               const RenderContext& context) noexcept
{
    // All, KeySwitch and the types that pick by position select in RouteOwnChildren itself.
    switch (type)
    {
    case kMidiCCMaster:
    {
        const auto* range = RuleOf<MidiCCDimensionProperties>(slot);
        // The controller number comes from this node's master rule and the value range from the
        // child's rule. If either is missing, nothing is picked.
        return range != nullptr && masterRule != nullptr && event.type == EventType::Controller &&
               event.data1 == masterRule->cc && range->Contains(event.data2);
    }
    case kPitchBend:
    {
        const auto* range = RuleOf<PitchBendDimensionProperties>(slot);
        // Joins the two 7-bit halves and centres them: bytes 0 and 64 give 0, both 0 give -8192
        // and both 127 give 8191.
        return range != nullptr && event.type == EventType::PitchBend &&
               range->Contains(event.data2 * 128 + event.data1 - 8192);
    }
    case kSpeed:
        // Has a side effect besides the answer: it records the event in the child's key state, so
        // it must run for each child.
        return MatchSpeed(slot, context, event);
    case kNoteDuration:
        MatchNoteDuration(slot, context, event);
        return false;
    default:
        return false;
    }
}

bool DimensionNode::PickChildrenByRule(const DimensionRouteSlot* slots, const RenderContext& context,
                                       const Event& event, bool& moved) noexcept
{
    bool picked = false;
    // There is no early exit after a hit, since the later children still have to record the event
    // and get a fresh pickedNow.
    for (std::size_t i = 0, count = children.size(); i < count; ++i)
    {
        DimensionNode& child = *slots[i].child;
        const bool wasSelected = child.selected;
        child.pickedNow = PicksChild(slots[i], event, context);
        picked |= child.pickedNow;
        // The duration rule selects in place.
        moved |= child.selected != wasSelected;
    }
    return picked;
}

// Inline into RoutePlan, its only caller: the call per node cost as much as a small node's routing.
[[gnu::always_inline]] inline bool DimensionNode::RouteOwnChildren(const DimensionRouteStep& step,
                                                                 const DimensionRouteSlot* slots,
                                                                 const RenderContext& context, const Event& event,
                                                                 bool apart, std::uint64_t& keySwitchTime,
                                                                 bool& anyMoved) noexcept
{
    bool consumed = false;
    const std::size_t count = step.childCount;
    if (step.picks)
    {
        bool moved = false;
        // The rules that pick one child by position select it in one pass; the others take two, since a pick
        // must clear the rest first. Nothing may be allocated here.
        const auto selectOnly = [slots, count, &moved](std::size_t chosen)
        {
            // A stored pick can be too high after children were removed. The selection then stays
            // as it is for this event, and the draw further down uses the new count.
            if (chosen >= count)
                return;
            for (std::size_t i = 0; i < count; ++i)
            {
                DimensionNode& child = *slots[i].child;
                const bool now = i == chosen;
                moved |= child.selected != now;
                child.selected = now;
            }
        };
        bool picked = false;
        switch (type)
        {
        case kAll:
            for (std::size_t i = 0; i < count; ++i)
            {
                DimensionNode& child = *slots[i].child;
                // For this type the flags can only go from off to on, so movement is reported just
                // when a child was not selected yet.
                moved |= !child.selected;
                child.selected = true;
            }
            break;
        case kCycle:
            for (std::size_t i = 0; i < count; ++i)
            {
                const auto* cycleRule = RuleOf<CycleDimensionProperties>(slots[i]);
                // Reads the counter before it advances below. Children with the same index are
                // picked together; if none has the current value, the previous selection stands.
                const bool hit = cycleRule != nullptr && cycleRule->index == cycleCounter;
                slots[i].child->pickedNow = hit;
                picked |= hit;
            }
            break;
        case kRandom:
            selectOnly(static_cast<std::size_t>(randomIndex));
            break;
        case kRandomCycle:
            selectOnly(static_cast<std::size_t>(bagPick));
            break;
        case kKeySwitch:
            // A note on a switch key is consumed; only its note-on selects.
            for (std::size_t i = 0; i < count; ++i)
            {
                const auto* keyRule = RuleOf<KeySwitchDimensionProperties>(slots[i]);
                const bool hit = keyRule != nullptr && event.data1 == keyRule->key;
                // Set for note-on and note-off alike, so the caller takes both out of the stream
                // and the targets do not see the release of a switch key.
                consumed |= hit;
                const bool pick = hit && event.IsNoteOn();
                slots[i].child->pickedNow = pick;
                picked |= pick;
            }
            // The time is stored only when a child was picked. The next switch is compared with it
            // to decide whether both belong to one chord.
            if (picked)
                keySwitchTime = context.GetRunningSampleCount() + static_cast<std::uint64_t>(event.time);
            break;
        default:
            picked = PickChildrenByRule(slots, context, event, moved);
            break;
        }
        if (picked)
        {
            // Inside the chord window a further switch key adds its child to those selected
            // already. Once the window has passed, only the children of the new key remain.
            const bool keep = !apart && type == kKeySwitch;
            for (std::size_t i = 0; i < count; ++i)
            {
                DimensionNode& child = *slots[i].child;
                // Children that were not picked are cleared here, and that is why the picks are
                // first gathered in pickedNow. Without a pick this loop is skipped and the old
                // selection holds.
                const bool now = child.pickedNow | (keep & child.selected);
                moved |= child.selected != now;
                child.selected = now;
            }
        }
        // Below an inactive node every node is inactive and stays so until the node turns active, when the
        // activation pass reads the selections anew: a selection moved there needs no pass of its own. Only
        // the root is told (the pass enters every active node): no walk up the tree, and no branch on whether
        // a random pick moved, a coin toss.
        anyMoved |= moved & active;
    }
    if (event.type == EventType::NoteOn)
    {
        // Every node's cycle counter advances; only the node's own type reads a draw, and the sequences are
        // free, so the others are not drawn per note.
        cycleCounter = static_cast<std::size_t>(cycleCounter) + 1 < count ? cycleCounter + 1 : 0;
        if (type == kRandom)
            randomIndex = DimensionDraw(randomChoice, count);
        else if (type == kRandomCycle)
            DrawFromBag(count);
    }
    return consumed;
}

bool DimensionNode::RoutePlan(const std::vector<DimensionRouteStep>& plan, const DimensionRouteSlot* slots,
                              const RenderContext& context, const Event& event, bool apart,
                              std::uint64_t& keySwitchTime, bool& anyMoved) noexcept
{
    bool consumed = false;
    // A local the nodes' stores cannot alias, kept in a register.
    bool moved = false;
    // The call stands left of ||, so each node is routed even after another one has consumed the
    // event. Skipping it would leave counters and selections behind.
    for (const DimensionRouteStep& step : plan)
        consumed = step.node->RouteOwnChildren(step, slots + step.firstSlot, context, event, apart, keySwitchTime,
                                               moved) ||
                   consumed;
    // Overwrites the caller's flag instead of adding to it; DoProcessEvents merges it into the
    // root's selectionMoved.
    anyMoved = moved;
    return consumed;
}

template <class List> void DimensionNode::SetActive(const Event& cause, List& out, bool nowActive)
{
    active = nowActive;
    for (const auto& target : targets)
    {
        // Keeps a target on when two nodes share it. If one node switched it on for this event and
        // another turns inactive, the switch-off is dropped. In the opposite order the switch-on
        // is added behind the switch-off and wins, as switch-ons are not held back.
        if (!nowActive && DimensionListNames(out, target->element))
            continue;
        out.push_back(Event::MakeLayerActivation(cause.time, target->element, nowActive));
    }
}

template <class List>
void DimensionNode::EnterActivation(const Event& cause, List& out, bool nowActive, bool force)
{
    // The flag is cleared on entry, since this pass now takes the node's selections into account.
    selectionMoved = false;
    // force repeats the state to the targets even when it is unchanged, which PostLoad uses to
    // tell them where they start.
    if (active != nowActive || force)
    {
        if (targets.empty())
            active = nowActive;
        else
            SetActive(cause, out, nowActive);
    }
}

template <class List>
void DimensionNode::PropagateOver(const DimensionActivationStep* order, std::size_t count, const Event& cause,
                                  List& out, bool nowActive, bool force)
{
    if (count == 0)
        return;
    // The state of the first node is given by the caller, while those after it take theirs from
    // parent and selection. This is what lets the pass start at a subtree as well as at the root.
    DimensionNode& first = *order[0].node;
    if (first.active == nowActive && !force && !first.selectionMoved)
        return;
    first.EnterActivation(cause, out, nowActive, force);
    // No step in the loop head: a visited entry moves on by one, a skipped subtree goes straight
    // to its end.
    for (std::size_t i = 1; i < count;)
    {
        const DimensionActivationStep& step = order[i];
        DimensionNode& node = *step.node;
        // The parent was entered (else its subtree was jumped over), so its state is already the new one.
        const bool nodeActive = node.parent->active & node.selected;
        if (step.leaf)
        {
            // Those without targets are settled without a branch on their (often random) state.
            if (node.targets.empty())
                node.active = nodeActive;
            else if (node.active != nodeActive || force)
                node.SetActive(cause, out, nodeActive);
            ++i;
        }
        // An active node is entered even when nothing moved below it, since routing flags only the root. Below
        // a node that is and stays inactive everything is and stays inactive, unless an edit flagged it.
        else if (!(node.active | nodeActive | force | node.selectionMoved))
            i = step.subtreeEnd;
        else
        {
            node.EnterActivation(cause, out, nodeActive, force);
            ++i;
        }
    }
}

// The root walks its own list (Dimension).
template void DimensionNode::PropagateOver(const DimensionActivationStep*, std::size_t, const Event&, EventList&,
                                           bool, bool);
// Dimension.cpp calls the template but sees no body for it, so both list types are instantiated
// here: the block's list and the vector of pending activations.
template void DimensionNode::PropagateOver(const DimensionActivationStep*, std::size_t, const Event&,
                                           std::vector<Event>&, bool, bool);

template <class List> void DimensionNode::Propagate(const Event& cause, List& out, bool nowActive, bool force)
{
    // Builds its own order, so the subtreeEnd values count from this node and fit a pass that
    // begins here. It uses heap memory and belongs to editing; during a block the root passes its
    // stored order instead.
    std::vector<DimensionActivationStep> order;
    CollectPreorder(order);
    PropagateOver(order.data(), order.size(), cause, out, nowActive, force);
}

void DimensionNode::PropagateActivation(const Event& cause, EventList& out, bool nowActive, bool force)
{
    Propagate(cause, out, nowActive, force);
}

void DimensionNode::PropagateActivation(const Event& cause, std::vector<Event>& out, bool nowActive, bool force)
{
    Propagate(cause, out, nowActive, force);
}
} // namespace vyr

namespace vyr
{
// Gives a note to the children of one level alone: for each target a switch-on, the note and a
// switch-off, all at the same time. Their order in the list is what confines the note to that
// target, so the three must stay together.
void DimensionNode::WrapForLevel(const Event& event, std::int32_t level, EventList& out, bool& any) const
{
    for (const auto& child : children)
    {
        const auto* legato = RuleOf<LegatoDimensionProperties>(*child);
        if (legato == nullptr || legato->level != level)
            continue;
        // Set as soon as a child has the level, even if it has no resolved target. It is not
        // cleared here, so callers start with false.
        any = true;
        for (const auto& target : child->targets)
            if (target->element != nullptr)
            {
                out.push_back(Event::MakeLayerActivation(event.time, target->element, true));
                out.push_back(event);
                out.push_back(Event::MakeLayerActivation(event.time, target->element, false));
            }
    }
}

// Returns true when the event is to be replaced by what was put into the list, which may be
// nothing. False lets the event pass unchanged.
bool DimensionNode::RouteLegatoEvent(RenderContext& context, const Event& event, EventList& out)
{
    const std::uint64_t blockTime = context.GetRunningSampleCount() + context.GetSubBlockOffset();
    if (midiState == nullptr)
        return false;
    MidiState& keys = *midiState;
    if (!event.IsNote())
    {
        // Events other than notes are passed on, but the key state still has to see them.
        keys.ProcessEvent(blockTime, event);
        return false;
    }
    const auto noteFor = [&event, &keys](EventType kind, int key)
    {
        // Builds a note for another key at this event's time, port and channel, with the velocity
        // recorded when that key was played.
        Event made(event.time, static_cast<int>(kind), event.port, event.channel, key,
                   keys.notes[static_cast<std::size_t>(key)].velocity);
        // A recorded velocity of 0 never makes a note-on a note-off.
        made.type = kind;
        made.layer = -1;
        return made;
    };
    // A transition to `level`, or the sustain layers (level 0) when no child plays that interval.
    const auto playAtLevel = [&](const Event& note, std::int32_t level)
    {
        bool any = false;
        WrapForLevel(note, level, out, any);
        // Remembers the level the note was really sent to, because its later note-off must reach
        // the same children.
        legatoLevel = level;
        if (!any)
        {
            WrapForLevel(note, 0, out, any);
            legatoLevel = 0;
        }
    };
    const int key = event.data1;
    // The key indexes the recorded notes, so one outside the range is passed on without touching
    // them.
    if (key < 0 || key >= MidiState::kKeyCount)
        return false;
    if (event.IsNoteOn())
    {
        // Asked before the new note is recorded; afterwards the answer would be the new key itself
        // and the interval 0.
        const int held = keys.GetLastNote(false);
        if (held < 0)
        {
            bool any = false;
            // The first note of a phrase has no interval and goes to the sustain layers.
            WrapForLevel(event, 0, out, any);
            if (any)
                legatoLevel = 0;
        }
        else
        {
            bool ignored = false;
            // The old note ends at the level it was played at, then the new one starts at the
            // interval. With 60 held and 64 played, 60 gets its note-off and 64 goes to level 4,
            // or to level 0 when no child has level 4.
            WrapForLevel(noteFor(EventType::NoteOff, held), legatoLevel, out, ignored);
            playAtLevel(event, key - held);
        }
        keys.ProcessEvent(blockTime, event);
        return true;
    }
    // Asked before and after the release is recorded: the first answer tells which key was
    // sounding, the second which one to fall back to.
    const int latest = keys.GetLastNote(false);
    keys.ProcessEvent(blockTime, event);
    const int stillHeld = keys.GetLastNote(false);
    // Releasing a key that is held but no longer sounds makes nothing: with 60 and then 64 down,
    // letting go of 60 leaves 64 as it is. The event is still taken out.
    if (key != latest)
        return true;
    bool ignored = false;
    WrapForLevel(event, legatoLevel, out, ignored);
    if (stillHeld < 0)
    {
        const Event on = noteFor(EventType::NoteOn, key);
        const Event off = noteFor(EventType::NoteOff, key);
        // With the last key up, the children of the release level play a note that starts and ends
        // at once, at the velocity of the key just released. Both notes share one pair of
        // activations.
        for (const auto& child : children)
        {
            const auto* legato = RuleOf<LegatoDimensionProperties>(*child);
            if (legato == nullptr || legato->level != LegatoDimensionProperties::kReleaseLevel)
                continue;
            for (const auto& target : child->targets)
                if (target->element != nullptr)
                {
                    out.push_back(Event::MakeLayerActivation(event.time, target->element, true));
                    out.push_back(on);
                    out.push_back(off);
                    out.push_back(Event::MakeLayerActivation(event.time, target->element, false));
                }
        }
        return true;
    }
    // Falls back to the key still held, as a new transition: letting go of 64 over 60 starts 60
    // again at level -4, or at level 0 when no child has that level.
    playAtLevel(noteFor(EventType::NoteOn, stillHeld), stillHeld - key);
    return true;
}
} // namespace vyr
