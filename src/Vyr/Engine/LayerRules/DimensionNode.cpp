#include "Vyr/Engine/LayerRules/DimensionNode.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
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

DimensionNode::~DimensionNode()
{
    for (const auto& target : targets)
        if (auto* element = dynamic_cast<ProcessingElement*>(target->element))
            element->QueueEvent(Event::MakeLayerActivation(0, element, true));
}

// ---- Editing --------------------------------------------------------------------------------------------------

void DimensionNode::SetType(std::int32_t code)
{
    type = code;
    TypeChanged.Emit(this);
}

void DimensionNode::SetProperties(DimensionProperties* properties)
{
    rule.reset(properties);
    RuleChanged.Emit(this);
}

void DimensionNode::AddChild(std::shared_ptr<DimensionNode> node)
{
    if (node == nullptr)
        return;
    node->parent = this;
    children.push_back(node);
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
    std::shared_ptr<DimensionNode> child = children[index];
    // What the child silenced plays again from the next block.
    if (Dimension* root = GetRootDimension())
        child->PropagateActivation(Event::Make(EventType::NoteOn, 0), root->GetPendingActivations(), true, false);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
    ChildRemoved.Emit(child.get());
    child->parent = nullptr;
}

void DimensionNode::AddTarget(const DimensionTarget& target)
{
    auto stored = std::make_shared<DimensionTarget>(target);
    targets.push_back(stored);
    if (stored->element != nullptr)
        stored->element->GetSignals().Destroyed.Connect(this, &DimensionNode::OnTargetDestroyed);
}

bool DimensionNode::HasTarget(const Element* element) const noexcept
{
    return element != nullptr &&
           std::any_of(targets.begin(), targets.end(),
                       [element](const std::shared_ptr<DimensionTarget>& target) { return target->element == element; });
}

Element* DimensionNode::GetOwnerElement() const
{
    return parent != nullptr ? parent->GetOwnerElement() : nullptr;
}

Dimension* DimensionNode::GetRootDimension()
{
    return parent != nullptr ? parent->GetRootDimension() : nullptr;
}

void DimensionNode::OnTargetDestroyed(Element* element)
{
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
    if (type != kAll)
        node->SetAttribute("Type", type);
    if (rule != nullptr)
        rule->SaveState(*node);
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
            const String saved = target->element != nullptr ? String(target->element->GetName()) : target->name;
            list->InsertNewChildElement("Target")->SetAttribute("Name", saved.CStr());
        }
    }
}

void DimensionNode::LoadXml(const tinyxml2::XMLElement& element)
{
    name = DimensionNodeNameOf(element);
    SetType(XmlGetInt(&element, "Type", kAll));
    if (parent != nullptr)
        if (std::unique_ptr<DimensionProperties> made = MakeDimensionChildProperties(parent->type))
        {
            made->LoadState(element);
            SetProperties(made.release());
        }
    if (const tinyxml2::XMLElement* list = element.FirstChildElement("Targets"))
        for (const auto* entry = list->FirstChildElement(); entry != nullptr; entry = entry->NextSiblingElement())
        {
            const char* targetName = entry->Attribute("Name");
            AddTarget(DimensionTarget{targetName != nullptr ? String(targetName) : String(), nullptr});
        }
    if (const tinyxml2::XMLElement* list = element.FirstChildElement("Children"))
        for (const auto* entry = list->FirstChildElement(); entry != nullptr; entry = entry->NextSiblingElement())
        {
            auto child = std::make_shared<DimensionNode>();
            AddChild(child);
            child->LoadXml(*entry);
        }
}

void DimensionNode::LoadLegacyXml(const tinyxml2::XMLElement& element)
{
    name = DimensionNodeNameOf(element);
    if (const std::optional<std::int32_t> code = XmlGetOptionalInt(&element, "DimController"))
        SetType(*code);
    if (parent != nullptr && parent->type == kKeySwitch)
    {
        auto made = std::make_unique<KeySwitchDimensionProperties>();
        made->LoadLegacyState(element);
        SetProperties(made.release());
    }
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
    for (const auto& child : children)
    {
        auto& list = child->targets;
        for (std::size_t i = 0; i < list.size();)
        {
            Element* found = owner.FindElement(list[i]->name);
            if (found == nullptr)
            {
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

void DimensionNode::ResetSelection()
{
    if (type == kKeySwitch)
    {
        bool any = false;
        std::uint32_t lowest = 0;
        for (const auto& child : children)
            if (const auto* keyRule = static_cast<const KeySwitchDimensionProperties*>(child->rule.get()))
            {
                const auto key = static_cast<std::uint32_t>(keyRule->key);
                lowest = any ? std::min(lowest, key) : key;
                any = true;
            }
        for (const auto& child : children)
        {
            const auto* keyRule = static_cast<const KeySwitchDimensionProperties*>(child->rule.get());
            child->selected = keyRule != nullptr && static_cast<std::uint32_t>(keyRule->key) == lowest;
        }
    }
    else
    {
        for (const auto& child : children)
            child->selected = true;
    }
    for (const auto& child : children)
        child->ResetSelection();
}

bool DimensionNode::PicksChild(const DimensionNode& child, const Event& event, bool& consumed,
                               std::uint64_t& keySwitchTime, const RenderContext& context) const noexcept
{
    switch (type)
    {
    case kAll:
        return true;
    case kKeySwitch:
    {
        // Every child of a key-switch node carries its key (the loaders and the editors set it).
        const auto* keyRule = static_cast<const KeySwitchDimensionProperties*>(child.rule.get());
        if (keyRule == nullptr || !event.IsNote() || event.data1 != keyRule->key)
            return false;
        consumed = true;
        if (!event.IsNoteOn())
            return false;
        keySwitchTime = context.GetRunningSampleCount() + static_cast<std::uint64_t>(event.time);
        return true;
    }
    default:
        return false;
    }
}

bool DimensionNode::RouteEvent(RenderContext& context, const Event& event, bool apart, std::uint64_t& keySwitchTime)
{
    bool consumed = false;
    bool picked = false;
    // Two passes over the children: a pick must clear the others first, and nothing may be allocated here.
    for (const auto& child : children)
    {
        bool childConsumed = false;
        if (PicksChild(*child, event, childConsumed, keySwitchTime, context))
            picked = true;
        consumed = consumed || childConsumed;
    }
    if (picked)
    {
        if (apart || type != kKeySwitch)
            for (const auto& child : children)
                child->selected = false;
        for (const auto& child : children)
        {
            bool ignored = false;
            std::uint64_t unchanged = keySwitchTime;
            if (PicksChild(*child, event, ignored, unchanged, context))
                child->selected = true;
        }
    }
    for (const auto& child : children)
        consumed = child->RouteEvent(context, event, apart, keySwitchTime) || consumed;
    return consumed;
}

template <class List> void DimensionNode::Propagate(const Event& cause, List& out, bool nowActive, bool force)
{
    if (active != nowActive || force)
    {
        active = nowActive;
        for (const auto& target : targets)
        {
            if (!nowActive && DimensionListNames(out, target->element))
                continue;
            out.push_back(Event::MakeLayerActivation(cause.time, target->element, nowActive));
        }
    }
    for (const auto& child : children)
        child->Propagate(cause, out, nowActive && child->selected, force);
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
