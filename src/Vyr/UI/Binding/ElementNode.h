#pragma once

#include "Vyr/UI/Binding/EngineProxy.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vyr
{
/*  One component of the registered paths: resolves its full path through the engine proxy, follows the
    structure signals of the element found there (destruction, children added or removed, child aliases)
    and re-resolves itself and the child nodes those can affect, telling its listeners each time it binds.
    Parameter changes of the bound element are fanned out to one signal per resolved parameter id.

    Nodes are shared by every registration whose path runs through them and die when the last one goes.
    Callbacks may register and unregister views (this node's included) and may bind this node again: every
    walk holds the node, its listeners and the children it visits, skips what was removed meanwhile, and
    ends when a nested binding has already told the listeners of a newer element.

    Threads: message thread. */
class EngineProxy::ElementNode : public Trackable, public std::enable_shared_from_this<ElementNode>
{
  public:
    using ParameterSignal = SignalN<dummy_mutex, const Element&, unsigned int>;

    ElementNode(EngineProxy& owner, const String& fullPath, const String& name);
    /** Disconnects from the element; tells no listener anything. */
    ~ElementNode() override;

    ElementNode(const ElementNode&) = delete;
    ElementNode& operator=(const ElementNode&) = delete;

    int GetUseCount() const noexcept { return useCount; }
    Element* GetElement() const noexcept { return element; }
    const String& GetName() const noexcept { return name; }
    const String& GetFullPath() const noexcept { return fullPath; }
    int GetAliasCount() const noexcept { return aliasCount; }
    int GetWildcardChildCount() const noexcept { return wildcardChildCount; }
    ElementNode* FindChild(const String& childName) const;
    std::size_t GetChildCount() const noexcept { return children.size(); }
    std::size_t GetListenerCount() const noexcept { return listeners.size(); }

    void AddUse() noexcept { ++useCount; }
    /** The remaining uses. */
    int ReleaseUse() noexcept { return --useCount; }

    /** Binds to the element (null: unbinds, with the whole subtree) and tells the listeners, also when it
        is the element bound already. */
    void SetElement(Element* newElement);
    /** Binds to what the full path resolves to now; with recurse, the subtree too. */
    void Rebind(bool recurse, bool force);
    void RebindChildren();

    /** Stores the child (replacing one of the same name) and binds it when this node is bound. */
    void AddChild(const std::shared_ptr<ElementNode>& child);
    /** Forgets the child; it is detached and dies with its last holder. */
    void RemoveChild(ElementNode* child);
    void AddListener(const std::shared_ptr<ElementBoundListener>& listener);
    /** Erases the first entry that is this listener; nothing when absent. */
    void RemoveListener(ElementBoundListener* listener);
    /** Calls every listener with the element, in registration order, those appended meanwhile included;
        false when the pass ended early because a nested binding (or a detachment) took over. */
    bool NotifyListeners(Element* boundElement);

    /** The signal of a resolved parameter id, made when missing. */
    ParameterSignal& GetParameterSignal(unsigned int id);
    /** Drops the signal of the id when no slot is left on it. */
    void ReleaseParameterSignal(unsigned int id);

    /** Taken out of the tree: no further binding, here or below. */
    void Detach();
    bool IsDetached() const noexcept { return detached; }

  private:
    using ChildList = std::vector<std::shared_ptr<ElementNode>>;

    void OnElementDeleted(Element* deleted);
    void OnChildAdded(Element* parent, Element* child);
    void OnChildRemoved(Element* parent, Element* child);
    void OnAliasAdded(Element* aliasOwner, const String& aliasName);
    void OnAliasChanged(Element* aliasOwner, const String& aliasName);
    void OnParameterChanged(const Element& source, unsigned int id);

    void Connect(Element& target);
    void Disconnect(Element& target);
    void RebindForChild(const String& childName, const String& childType);
    /** The children now, held for a walk that may change the map. */
    ChildList SnapshotChildren() const;
    bool IsBoundToProxy() const noexcept;
    /** Whether the bound element (or, for a proxy, any target) has a child alias of that name. */
    bool HoldsAlias(const String& aliasName) const;
    int CountAliases() const;
    void SetAliasCount(int count);

    EngineProxy& owner;
    Element* element = nullptr;
    String name;
    String fullPath;
    int useCount = 0;
    int aliasCount = 0;
    int wildcardChildCount = 0;
    bool aliasChangedConnected = false;
    bool detached = false;
    /** Counts binding passes, so that an outer pass sees that a nested one told the listeners already. */
    std::uint64_t bindGeneration = 0;
    std::map<String, std::shared_ptr<ElementNode>> children;
    std::vector<std::shared_ptr<ElementBoundListener>> listeners;
    std::unordered_map<unsigned int, ParameterSignal> parameterSignals;
};
} // namespace vyr
