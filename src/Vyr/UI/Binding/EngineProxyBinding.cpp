// The engine proxy's registrations: views name a path (and a parameter), the binding-node tree watches it.
#include "Vyr/UI/Binding/ElementBoundListener.h"
#include "Vyr/UI/Binding/ElementNode.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <vector>

namespace vyr
{
namespace
{
/** The components after the leading "/", empty ones kept ("/" gives one empty component); false for a path
    that is not absolute, which gets no node. */
bool SplitAbsolutePath(const String& path, std::vector<String>& components)
{
    if (!path.StartsWith("/"))
        return false;
    // Registration and release both split paths through here, so they visit the same components.
    // "/a/b" gives "a" and "b".
    path.Mid(1).Split('/', components);
    return true;
}
} // namespace

// Adds one use to the root and to every node along the path: a registration for "/a/b" counts on
// "/", "/a" and "/a/b". ReleaseElementNode takes the same uses back, so each successful call needs
// one matching release. The result is a plain pointer that lasts only while the tree holds the
// node, which is why callers turn it into a shared one at once.
EngineProxy::ElementNode* EngineProxy::GetElementNode(const String& path)
{
    std::vector<String> components;
    if (!SplitAbsolutePath(path, components))
        return nullptr;
    if (rootNode == nullptr)
    {
        rootNode = std::make_shared<ElementNode>(*this, String("/"), String(""));
        rootNode->Rebind(false, false);
    }
    // A shared pointer to the current node keeps it alive through the calls below, even if the
    // tree lets go of it meanwhile.
    std::shared_ptr<ElementNode> current = rootNode;
    current->AddUse();
    String accumulated;
    for (const String& component : components)
    {
        // Builds the full path a new node is made with: "/a" for the first component of "/a/b",
        // then "/a/b". For "/" the single empty component leads to a child of the root, not to the
        // root itself.
        accumulated += "/";
        accumulated += component;
        std::shared_ptr<ElementNode> next;
        if (ElementNode* existing = current->FindChild(component))
        {
            next = existing->shared_from_this();
        }
        else
        {
            next = std::make_shared<ElementNode>(*this, accumulated, component);
            current->AddChild(next);
        }
        next->AddUse();
        current = std::move(next);
    }
    return current.get();
}

EngineProxy::ElementNode* EngineProxy::ReleaseElementNode(const String& path)
{
    std::vector<String> components;
    if (!SplitAbsolutePath(path, components) || rootNode == nullptr)
        return nullptr;
    // The root carries a use for every registration in the tree, so when its count runs out
    // nothing is bound any more and the whole tree goes.
    if (rootNode->ReleaseUse() <= 0)
    {
        // Moved out first, so that rootNode is already null while the old tree detaches.
        const std::shared_ptr<ElementNode> released = std::move(rootNode);
        released->Detach();
        return nullptr;
    }
    ElementNode* current = rootNode.get();
    for (const String& component : components)
    {
        ElementNode* child = current->FindChild(component);
        if (child == nullptr)
            return nullptr;
        // A use of a deeper node is also counted on its ancestors, so a node without uses has no
        // used descendants and the walk can stop here.
        if (child->ReleaseUse() <= 0)
        {
            current->RemoveChild(child);
            return nullptr;
        }
        current = child;
    }
    return current;
}

void EngineProxy::AddElementBoundListener(const String& path, ElementCallback callback)
{
    BoundKey key(path, callback);
    // Checked before a node is asked for: a duplicate would otherwise add uses that a single
    // removal could not give back.
    if (boundListeners.count(key) != 0)
        return;
    auto listener = std::make_shared<ElementBoundListener>(path, std::move(callback));
    boundListeners.emplace(std::move(key), listener);
    ElementNode* node = GetElementNode(path);
    if (node == nullptr)
        return;
    // The callback below may unregister this very path, which can drop the node from the tree; the
    // extra reference keeps it valid until the end.
    const std::shared_ptr<ElementNode> heldNode = node->shared_from_this();
    node->AddListener(listener);
    if (Element* element = node->GetElement())
        listener->ElementBound(element);
}

void EngineProxy::RemoveElementBoundListener(const String& path, ElementCallback callback)
{
    auto found = boundListeners.find(BoundKey(path, std::move(callback)));
    if (found == boundListeners.end())
        return;
    // Keeps the listener alive after the map entry is erased, for the two calls that still need
    // it.
    const std::shared_ptr<ElementBoundListener> listener = found->second;
    boundListeners.erase(found);
    listener->Detach();
    // A node comes back only if other registrations still use it; then the listener has to be
    // taken out of it explicitly.
    if (ElementNode* node = ReleaseElementNode(path))
        node->RemoveListener(listener.get());
}

void EngineProxy::AddParameterChangeListener(const String& path, unsigned int parameterId,
                                             ElementCallback elementCallback,
                                             ParameterCallback parameterCallback)
{
    ParameterKey key(path, parameterId, elementCallback, parameterCallback);
    if (parameterListeners.count(key) != 0)
        return;
    // The listener is constructed with its node, so the node comes first. A path that is not
    // absolute ends here with no use taken and nothing recorded.
    ElementNode* node = GetElementNode(path);
    if (node == nullptr)
        return;
    const std::shared_ptr<ElementNode> heldNode = node->shared_from_this();
    auto listener = std::make_shared<ElementParameterChangeListener>(
        path, std::move(elementCallback), *node, parameterId, std::move(parameterCallback));
    // Recorded before the first call, so that the view can unregister from inside it.
    parameterListeners.emplace(std::move(key), listener);
    node->AddListener(listener);
    if (Element* element = node->GetElement())
        listener->ElementBound(element);
}

void EngineProxy::RemoveParameterChangeListener(const String& path, unsigned int parameterId,
                                                ElementCallback elementCallback,
                                                ParameterCallback parameterCallback)
{
    // All four values must equal those given at registration; a different id or callback is
    // another key and leaves everything as it was.
    auto found = parameterListeners.find(
        ParameterKey(path, parameterId, std::move(elementCallback), std::move(parameterCallback)));
    if (found == parameterListeners.end())
        return;
    const std::shared_ptr<ElementParameterChangeListener> listener = found->second;
    parameterListeners.erase(found);
    // While the registration still holds its node, so that the node can drop the parameter signal.
    listener->Detach();
    if (ElementNode* node = ReleaseElementNode(path))
        node->RemoveListener(listener.get());
}
} // namespace vyr
