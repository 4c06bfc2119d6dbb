/*
 * Passes an element binding on to a view's callback and, in the derived listener, also keeps one
 * parameter of the bound element connected. A binding reaches the view first; then the connection
 * moves to the signal the node holds for the resolved id, and parameter changes arrive through it
 * in OnParameterChanged. Detach is final, since the flag it sets is never cleared.
 */
#include "Vyr/UI/Binding/ElementBoundListener.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/UI/Binding/ElementNode.h"

namespace vyr
{
EngineProxy::ElementBoundListener::ElementBoundListener(const String& listenerPath,
                                                        ElementCallback elementCallback)
    : path(listenerPath), callback(std::move(elementCallback))
{
}

EngineProxy::ElementBoundListener::~ElementBoundListener() = default;

void EngineProxy::ElementBoundListener::ElementBound(Element* boundElement)
{
    if (!detached)
        callback(path, boundElement);
}

void EngineProxy::ElementBoundListener::Detach()
{
    detached = true;
}

EngineProxy::ElementParameterChangeListener::ElementParameterChangeListener(
    const String& listenerPath, ElementCallback elementCallback, ElementNode& listenerNode, unsigned int id,
    ParameterCallback onParameterChanged)
    : ElementBoundListener(listenerPath, std::move(elementCallback)), node(&listenerNode), resolvedId(id),
      parameterId(id), parameterCallback(std::move(onParameterChanged))
{
}

EngineProxy::ElementParameterChangeListener::~ElementParameterChangeListener() = default;

void EngineProxy::ElementParameterChangeListener::ElementBound(Element* boundElement)
{
    if (detached)
        return;
    callback(path, boundElement);
    // The view may have unregistered from inside its callback.
    if (detached)
        return;
    // Must run before resolvedId changes, since it releases the signal under the old id. For a
    // null element nothing is connected afterwards, and resolvedId keeps its last value.
    ReleaseConnection();
    element = boundElement;
    if (boundElement == nullptr)
        return;
    // Generic "Param%1" ids reach each element's own parameter.
    resolvedId = boundElement->ResolveParameterId(parameterId);
    node->GetParameterSignal(resolvedId).Connect(this, &ElementParameterChangeListener::OnParameterChanged);
}

void EngineProxy::ElementParameterChangeListener::Detach()
{
    if (detached)
        return;
    // Needs the node, so it comes before the pointer is cleared.
    ReleaseConnection();
    detached = true;
    node = nullptr;
    element = nullptr;
}

void EngineProxy::ElementParameterChangeListener::ReleaseConnection()
{
    // The slot has to go first: the node erases a parameter signal only when it has no slots, so
    // one that another listener still uses stays.
    DisconnectAll();
    if (node != nullptr)
        node->ReleaseParameterSignal(resolvedId);
}

void EngineProxy::ElementParameterChangeListener::OnParameterChanged(const Element& source, unsigned int)
{
    // The view may unregister inside the call, which would destroy this record under it.
    const std::shared_ptr<ElementBoundListener> keepAlive = weak_from_this().lock();
    // The view gets the id as the element resolved it, which can differ from the generic id it
    // registered with.
    parameterCallback(path, source, resolvedId);
}
} // namespace vyr
