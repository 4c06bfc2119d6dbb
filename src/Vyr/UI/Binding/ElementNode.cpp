// Binding nodes: which element sits at each registered path, kept current as the tree changes.
#include "Vyr/UI/Binding/ElementNode.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/UI/Binding/ElementBoundListener.h"
#include "Vyr/UI/Binding/ElementProxy.h"

#include <algorithm>

namespace vyr
{
namespace
{
/** The names of a child that was added or removed, taken before any callback runs: a callback may destroy
    the child. */
struct ChildNames
{
    String name;
    String type;
};

/** The rule by which path components select elements: a component holding '*' matches type names, one with
    the other wildcard forms element names, and a plain one equals the element name. */
bool ComponentSelects(const String& component, const ChildNames& child)
{
    if (component.Contains('*'))
        return child.type.MatchesWildcard(component);
    if (component.HasWildcards())
        return child.name.MatchesWildcard(component);
    return child.name == component;
}
} // namespace

EngineProxy::ElementNode::ElementNode(EngineProxy& proxy, const String& nodeFullPath, const String& nodeName)
    : owner(proxy), name(nodeName), fullPath(nodeFullPath)
{
}

// The Trackable base cuts every connection to the element and its signals.
EngineProxy::ElementNode::~ElementNode() = default;

EngineProxy::ElementNode* EngineProxy::ElementNode::FindChild(const String& childName) const
{
    auto found = children.find(childName);
    return found != children.end() ? found->second.get() : nullptr;
}

EngineProxy::ElementNode::ChildList EngineProxy::ElementNode::SnapshotChildren() const
{
    ChildList snapshot;
    snapshot.reserve(children.size());
    for (const auto& entry : children)
        snapshot.push_back(entry.second);
    return snapshot;
}

bool EngineProxy::ElementNode::IsBoundToProxy() const noexcept
{
    return dynamic_cast<const ElementProxy*>(element) != nullptr;
}

bool EngineProxy::ElementNode::HoldsAlias(const String& aliasName) const
{
    if (element == nullptr)
        return false;
    if (const auto* proxy = dynamic_cast<const ElementProxy*>(element))
    {
        return std::any_of(proxy->GetTargets().begin(), proxy->GetTargets().end(),
                           [&aliasName](const Element* target) { return target->HasChildAlias(aliasName); });
    }
    return element->HasChildAlias(aliasName);
}

int EngineProxy::ElementNode::CountAliases() const
{
    int count = 0;
    for (const auto& entry : children)
    {
        if (HoldsAlias(entry.first))
            ++count;
    }
    return count;
}

void EngineProxy::ElementNode::SetAliasCount(int count)
{
    aliasCount = count;
    // Alias changes matter only while some child name is an alias.
    if (element == nullptr)
        return;
    ElementSignals& signals = element->GetSignals();
    if (aliasCount != 0 && !aliasChangedConnected)
    {
        signals.AliasChanged.Connect(this, &ElementNode::OnAliasChanged);
        aliasChangedConnected = true;
    }
    else if (aliasCount == 0 && aliasChangedConnected)
    {
        signals.AliasChanged.Disconnect(this, &ElementNode::OnAliasChanged);
        aliasChangedConnected = false;
    }
}

void EngineProxy::ElementNode::Connect(Element& target)
{
    ElementSignals& signals = target.GetSignals();
    signals.Destroyed.Connect(this, &ElementNode::OnElementDeleted);
    signals.ChildAdded.Connect(this, &ElementNode::OnChildAdded);
    signals.ChildRemoved.Connect(this, &ElementNode::OnChildRemoved);
    signals.AliasAdded.Connect(this, &ElementNode::OnAliasAdded);
    signals.ParameterChangedAsync.Connect(this, &ElementNode::OnParameterChanged);
    SetAliasCount(CountAliases());
}

void EngineProxy::ElementNode::Disconnect(Element& target)
{
    if (ElementSignals* signals = target.GetSignalsIfAny())
    {
        signals->Destroyed.Disconnect(this, &ElementNode::OnElementDeleted);
        signals->ChildAdded.Disconnect(this, &ElementNode::OnChildAdded);
        signals->ChildRemoved.Disconnect(this, &ElementNode::OnChildRemoved);
        signals->AliasAdded.Disconnect(this, &ElementNode::OnAliasAdded);
        signals->ParameterChangedAsync.Disconnect(this, &ElementNode::OnParameterChanged);
        if (aliasChangedConnected)
            signals->AliasChanged.Disconnect(this, &ElementNode::OnAliasChanged);
    }
    aliasChangedConnected = false;
    aliasCount = 0;
}

void EngineProxy::ElementNode::SetElement(Element* newElement)
{
    if (detached)
        return;
    // Listeners may drop the last registration through this node while they are told.
    const std::shared_ptr<ElementNode> keepAlive = shared_from_this();
    Element* const previous = element;
    if (newElement != previous)
    {
        if (previous != nullptr)
            Disconnect(*previous);
        element = newElement;
        if (newElement != nullptr)
            Connect(*newElement);
    }
    if (newElement == nullptr && previous == nullptr)
        return;
    // A listener that bound this node again has told everybody of the newer element, subtree included.
    if (!NotifyListeners(newElement) || newElement != nullptr)
        return;
    // An unbound node has an unbound subtree.
    for (const std::shared_ptr<ElementNode>& child : SnapshotChildren())
    {
        if (detached || element != nullptr)
            return;
        if (!child->detached)
            child->SetElement(nullptr);
    }
}

bool EngineProxy::ElementNode::NotifyListeners(Element* boundElement)
{
    // Callbacks register and unregister views, here too, and may bind this node again. The pass holds the
    // node and every listener it calls, calls listeners appended meanwhile, never calls one removed before
    // its turn (it is no longer in the list), and stops once a nested pass has taken over.
    const std::shared_ptr<ElementNode> keepAlive = shared_from_this();
    const std::uint64_t generation = ++bindGeneration;
    std::vector<std::shared_ptr<ElementBoundListener>> called;
    for (;;)
    {
        std::shared_ptr<ElementBoundListener> next;
        for (const std::shared_ptr<ElementBoundListener>& listener : listeners)
        {
            if (std::find(called.begin(), called.end(), listener) == called.end())
            {
                next = listener;
                break;
            }
        }
        if (next == nullptr)
            return true;
        called.push_back(next);
        next->ElementBound(boundElement);
        if (detached || bindGeneration != generation)
            return false;
    }
}

void EngineProxy::ElementNode::Rebind(bool recurse, bool force)
{
    if (detached)
        return;
    const std::shared_ptr<ElementNode> keepAlive = shared_from_this();
    SetElement(owner.getElement(fullPath, force));
    if (!recurse || detached)
        return;
    if (element != nullptr)
    {
        RebindChildren();
        return;
    }
    for (const std::shared_ptr<ElementNode>& child : SnapshotChildren())
    {
        if (detached || element != nullptr)
            return;
        if (!child->detached)
            child->Rebind(true, false);
    }
}

void EngineProxy::ElementNode::RebindChildren()
{
    if (detached || element == nullptr)
        return;
    const std::shared_ptr<ElementNode> keepAlive = shared_from_this();
    Element* const bound = element;
    // Below an element proxy every child path stands for several elements.
    const bool belowProxy = IsBoundToProxy();
    for (const std::shared_ptr<ElementNode>& child : SnapshotChildren())
    {
        if (detached || element != bound)
            return;
        if (child->detached)
            continue;
        bool force = belowProxy || child->name.HasWildcards();
        if (!force)
        {
            // An alias of a pattern ("Selected Layers" for "Layer*") stands for several elements too.
            String resolved = child->name;
            if (bound->ResolveChildAlias(resolved))
                force = resolved.HasWildcards();
        }
        child->Rebind(true, force);
    }
}

void EngineProxy::ElementNode::AddChild(const std::shared_ptr<ElementNode>& child)
{
    if (child == nullptr || detached)
        return;
    const bool added = children.insert_or_assign(child->name, child).second;
    if (added && child->name.HasWildcards())
        ++wildcardChildCount;
    if (element == nullptr)
        return;
    bool force = IsBoundToProxy();
    if (!force)
    {
        String resolved = child->name;
        if (element->ResolveChildAlias(resolved))
            force = resolved.HasWildcards();
    }
    SetAliasCount(CountAliases());
    child->Rebind(false, force);
}

void EngineProxy::ElementNode::RemoveChild(ElementNode* child)
{
    if (child == nullptr)
        return;
    auto found = children.find(child->name);
    if (found == children.end() || found->second.get() != child)
        return;
    if (child->name.HasWildcards())
        --wildcardChildCount;
    const std::shared_ptr<ElementNode> removed = std::move(found->second);
    children.erase(found);
    SetAliasCount(CountAliases());
    removed->Detach();
}

void EngineProxy::ElementNode::AddListener(const std::shared_ptr<ElementBoundListener>& listener)
{
    if (listener != nullptr)
        listeners.push_back(listener);
}

void EngineProxy::ElementNode::RemoveListener(ElementBoundListener* listener)
{
    auto found = std::find_if(listeners.begin(), listeners.end(),
                              [listener](const std::shared_ptr<ElementBoundListener>& entry)
                              { return entry.get() == listener; });
    if (found != listeners.end())
        listeners.erase(found);
}

EngineProxy::ElementNode::ParameterSignal& EngineProxy::ElementNode::GetParameterSignal(unsigned int id)
{
    return parameterSignals.try_emplace(id).first->second;
}

void EngineProxy::ElementNode::ReleaseParameterSignal(unsigned int id)
{
    auto found = parameterSignals.find(id);
    if (found != parameterSignals.end() && !found->second.HasSlots())
        parameterSignals.erase(found);
}

void EngineProxy::ElementNode::Detach()
{
    if (detached)
        return;
    // A walk may still hold this node for a while; it must neither bind nor hear its element any more.
    if (element != nullptr)
        Disconnect(*element);
    element = nullptr;
    detached = true;
    for (const auto& entry : children)
        entry.second->Detach();
}

// ---- Signals of the bound element -------------------------------------------------------------------------

void EngineProxy::ElementNode::OnElementDeleted(Element*)
{
    // Stays unbound until a parent's structure change, an alias change or a root switch binds it again.
    SetElement(nullptr);
}

void EngineProxy::ElementNode::OnChildAdded(Element*, Element* child)
{
    if (child != nullptr)
        RebindForChild(child->GetName().Get(), child->GetTypeName().Get());
}

void EngineProxy::ElementNode::OnChildRemoved(Element*, Element* child)
{
    // The child has left the list already: the nodes it matched resolve without it.
    if (child != nullptr)
        RebindForChild(child->GetName().Get(), child->GetTypeName().Get());
}

void EngineProxy::ElementNode::RebindForChild(const String& childName, const String& childType)
{
    if (detached || element == nullptr)
        return;
    const ChildNames child{childName, childType};
    const std::shared_ptr<ElementNode> keepAlive = shared_from_this();
    Element* const bound = element;
    const bool belowProxy = IsBoundToProxy();
    const ChildList snapshot = SnapshotChildren();
    if (wildcardChildCount != 0)
    {
        for (const std::shared_ptr<ElementNode>& node : snapshot)
        {
            if (detached || element != bound)
                return;
            if (!node->detached && ComponentSelects(node->name, child))
                node->Rebind(true, belowProxy || node->name.HasWildcards());
        }
    }
    else if (auto found = children.find(child.name); found != children.end())
    {
        const std::shared_ptr<ElementNode> node = found->second;
        node->Rebind(true, belowProxy);
    }

    if (aliasCount == 0)
        return;
    for (const std::shared_ptr<ElementNode>& node : snapshot)
    {
        if (detached || element != bound)
            return;
        if (node->detached)
            continue;
        if (const auto* proxy = dynamic_cast<const ElementProxy*>(bound))
        {
            const bool selects = std::any_of(proxy->GetTargets().begin(), proxy->GetTargets().end(),
                                             [&node, &child](const Element* target)
                                             {
                                                 String resolved = node->name;
                                                 return target->ResolveChildAlias(resolved) &&
                                                        ComponentSelects(resolved, child);
                                             });
            if (selects)
                node->Rebind(true, true);
            continue;
        }
        String resolved = node->name;
        if (!bound->ResolveChildAlias(resolved))
            continue;
        if (resolved.HasWildcards())
        {
            if (ComponentSelects(resolved, child))
                node->Rebind(true, true);
        }
        else if (resolved == child.name)
        {
            node->Rebind(true, false);
        }
    }
}

void EngineProxy::ElementNode::OnAliasAdded(Element*, const String&)
{
    // The element announces AliasChanged right after, and that rebinds.
    SetAliasCount(CountAliases());
}

void EngineProxy::ElementNode::OnAliasChanged(Element*, const String& aliasName)
{
    if (detached || element == nullptr)
        return;
    auto found = children.find(aliasName);
    if (found == children.end())
        return;
    const std::shared_ptr<ElementNode> keepAlive = shared_from_this();
    const std::shared_ptr<ElementNode> node = found->second;
    bool force = IsBoundToProxy();
    if (!force)
    {
        String resolved = aliasName;
        element->ResolveChildAlias(resolved);
        force = resolved.HasWildcards();
    }
    // Views below a re-pointed alias see null first, then the element at the new place.
    node->SetElement(nullptr);
    node->Rebind(true, force);
}

void EngineProxy::ElementNode::OnParameterChanged(const Element& source, unsigned int id)
{
    auto found = parameterSignals.find(id);
    if (found == parameterSignals.end())
        return;
    const std::shared_ptr<ElementNode> keepAlive = shared_from_this();
    found->second.Emit(source, id);
}
} // namespace vyr
