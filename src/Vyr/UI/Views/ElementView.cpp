/*
 * Keeps views in step with the elements and parameters found at engine paths. Each binding is
 * registered with the engine proxy and also recorded in the view, so that the destructors can take
 * every registration back. A parameter change is read by its registered type and handed to the
 * matching typed slot. The two simple views hold one binding at a time and swap it in a fixed
 * order: unbind, forget the element, store the new path, bind again, since binding can report an
 * element before it returns.
 */
#include "Vyr/UI/Views/ElementView.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>

namespace vyr
{
namespace
{
bool IsNonEmpty(const String& path)
{
    return !path.IsEmpty();
}
} // namespace

ElementView::~ElementView()
{
    UnbindAll();
}

void ElementView::Bind(const String& path)
{
    // ElementChanged can run inside this call, before the path is in the list.
    engineProxy.AddElementBoundListener(path, GetElementCallback());
    boundPaths.push_back(path);
}

void ElementView::Unbind(const String& path)
{
    engineProxy.RemoveElementBoundListener(path, GetElementCallback());
    std::erase_if(boundPaths, [&](const String& entry) { return entry == path; });
}

void ElementView::UnbindAll()
{
    for (const String& path : boundPaths)
        engineProxy.RemoveElementBoundListener(path, GetElementCallback());
    boundPaths.clear();
}

void ElementView::OnElementBound(const String& path, Element* element)
{
    ElementChanged(ElementChange{path, element});
}

// ---- ElementParameterView ----------------------------------------------------------------------------------

ElementParameterView::~ElementParameterView()
{
    // Done here and not left to the base destructor, which knows only boundPaths and runs after
    // parameterBindings is destroyed.
    for (const auto& [path, id] : parameterBindings)
        GetEngineProxy().RemoveParameterChangeListener(path, id, GetElementCallback(), GetParameterCallback());
    parameterBindings.clear();
}

void ElementParameterView::BindParameter(const String& path, unsigned id)
{
    GetEngineProxy().AddParameterChangeListener(path, id, GetElementCallback(), GetParameterCallback());
    parameterBindings.emplace_back(path, id);
}

void ElementParameterView::UnbindParameter(const String& path, unsigned id)
{
    GetEngineProxy().RemoveParameterChangeListener(path, id, GetElementCallback(), GetParameterCallback());
    const auto found = std::find_if(parameterBindings.begin(), parameterBindings.end(),
                                    [&](const auto& entry) { return entry.first == path && entry.second == id; });
    // Erases one entry per call, so a pair bound twice keeps its second record for the destructor.
    if (found != parameterBindings.end())
        parameterBindings.erase(found);
}

void ElementParameterView::ParameterChanged(const String& path, const Element& element, unsigned id)
{
    int error = 0;
    switch (ParameterRegistry::Instance().GetType(id))
    {
    case ParameterType::Float:
        // Braced initialisers are evaluated left to right, so GetParameter has already written
        // error when the last member copies it. Moving error ahead of the read would hand on the
        // initial 0.
        FloatParameterChanged({path, id, element.GetParameter<float>(id, &error), error});
        break;
    case ParameterType::Int:
        IntParameterChanged({path, id, element.GetParameter<std::int32_t>(id, &error), error});
        break;
    case ParameterType::Bool:
        BoolParameterChanged({path, id, element.GetParameter<bool>(id, &error), error});
        break;
    case ParameterType::String:
        StringParameterChanged({path, id, element.GetParameter<String>(id, &error), error});
        break;
    default:
        break;
    }
}

// ---- SimpleElementView -------------------------------------------------------------------------------------

void SimpleElementView::SetPath(const String& newPath)
{
    if (!IsNonEmpty(followedPath))
    {
        // Stored before Bind, so that GetPath is already right if ElementChanged runs during the
        // call.
        followedPath = newPath;
        Bind(followedPath);
        return;
    }
    Element* previous = element;
    Unbind(followedPath);
    // Cleared so that a non-null element after Bind can only have come from the new path.
    element = nullptr;
    followedPath = newPath;
    Bind(followedPath);
    // Reports a loss only. Moving from a filled path to another filled one was already announced
    // by Bind, and moving between two empty paths announces nothing.
    if (previous != nullptr && element == nullptr)
        ElementChanged(ElementChange{followedPath, nullptr});
}

void SimpleElementView::ClearPath()
{
    if (!IsNonEmpty(followedPath))
        return;
    Unbind(followedPath);
    // Sent while followedPath still holds the old path, because the change refers to that string
    // and does not copy it.
    ElementChanged(ElementChange{followedPath, nullptr});
    followedPath = String();
}

// ---- SimpleElementParameterView ----------------------------------------------------------------------------

void SimpleElementParameterView::SetParameter(const String& newPath, unsigned id)
{
    if (!IsNonEmpty(path))
    {
        path = newPath;
        requestedId = id;
        // A starting value that must be set before BindParameter: ElementChanged may run inside
        // that call and replace it with the id the element resolves.
        resolvedId = id;
        BindParameter(path, id);
        return;
    }
    Element* previous = element;
    // The registration was made under the requested id, so removing it by resolvedId would miss it
    // for a generic parameter.
    UnbindParameter(path, requestedId);
    element = nullptr;
    path = newPath;
    requestedId = id;
    resolvedId = id;
    BindParameter(path, id);
    if (previous != nullptr && element == nullptr)
        ElementChanged(ElementChange{path, nullptr});
}

void SimpleElementParameterView::ClearParameter()
{
    if (!IsNonEmpty(path))
        return;
    UnbindParameter(path, requestedId);
    ElementChanged(ElementChange{path, nullptr});
    path = String();
    resolvedId = 0;
    requestedId = 0;
}

void SimpleElementParameterView::ElementChanged(const ElementChange& change)
{
    element = change.element;
    if (element == nullptr)
    {
        typeTag = ParameterType::NotRegistered;
        return;
    }
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    typeTag = registry.GetType(requestedId);
    // A generic id has no value type of its own. The element supplies the real id, and the type is
    // looked up again from that.
    if (typeTag == ParameterType::Generic)
    {
        resolvedId = element->ResolveParameterId(requestedId);
        typeTag = registry.GetType(resolvedId);
    }
}

void SimpleElementParameterView::AttachElement(Element* attached)
{
    ElementChanged(ElementChange{path, attached});
    // ElementChanged stores the element but does not pass on its value, so the slot is called
    // here. With a null element Refresh does nothing.
    Refresh();
}

void SimpleElementParameterView::Refresh()
{
    if (element != nullptr)
        ParameterChanged(path, *element, resolvedId);
}

float SimpleElementParameterView::GetFloatValue() const
{
    // Precondition: an element is bound, as the pointer is used without a test.
    return element->GetParameter<float>(resolvedId);
}

int SimpleElementParameterView::GetIntValue() const
{
    return element->GetParameter<std::int32_t>(resolvedId);
}
} // namespace vyr
