// The XML form of a processing element: the element node of the base, then its modulation sources under
// "ControlSignalSources" and its event processors under "EventProcessors". Documents of the older sampler
// format have no wrappers: there the sources and processors are direct children of the node, told apart
// from the class's own children by the kind of their registered type.
#include "Vyr/Engine/Runtime/ProcessingElement.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/EventProcessor.h"

#include <tinyxml2.h>

#include <optional>

namespace vyr
{
namespace
{
const char* const kSourcesTag = "ControlSignalSources";
const char* const kEventProcessorsTag = "EventProcessors";

/** The kind a tag is registered under (legacy names resolved); empty for an unknown tag. */
std::optional<ElementKind> KindOfTag(const char* tag)
{
    const ElementFactory& factory = ElementFactory::Instance();
    const std::optional<ElementTypeInfo> info = factory.FindType(factory.ResolveLegacyName(String(tag)));
    if (!info)
        return std::nullopt;
    return info->GetKind();
}
} // namespace

void ProcessingElement::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    Element::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    // The element's own node is the one the base just appended; without it there is nothing to add to.
    if (node == nullptr || node == before)
        return;
    const auto saveList = [&](const char* tag, const auto& list)
    {
        tinyxml2::XMLNode* into = node;
        tinyxml2::XMLElement* wrapper = nullptr;
        if (!context.legacyFormat)
            into = wrapper = node->GetDocument()->NewElement(tag);
        for (Element* child : list)
        {
            // Sources the class builds in itself are made again by its constructor, not loaded.
            if (child->IsSavedWithParent())
                child->SaveState(into, context);
        }
        if (wrapper == nullptr)
            return;
        if (wrapper->NoChildren())
            node->GetDocument()->DeleteNode(wrapper);
        else
            node->InsertEndChild(wrapper);
    };
    saveList(kSourcesTag, sources);
    saveList(kEventProcessorsTag, eventProcessors);
}

bool ProcessingElement::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                  int documentFormat)
{
    if (node == nullptr)
        return false;
    // Cleared before the base loads: connections it makes must not bind to sources about to go. Sources
    // the class builds in itself are not in the document (see SaveState), so they stay.
    for (std::size_t index = sources.size(); index-- > 0;)
    {
        if (index < sources.size() && sources[index]->IsSavedWithParent())
            RemoveControlSignalSource(sources[index]);
    }
    RemoveAllEventProcessors();
    if (!Element::LoadState(node, context, documentFormat))
        return false;

    const auto loadChild = [&](const tinyxml2::XMLElement* child, ElementKind kind)
    {
        ElementPtr made = ElementFactory::Instance().Create(String(child->Name()));
        if (made == nullptr || !made->LoadState(child, context, documentFormat))
            return;
        if (kind == ElementKind::EventProcessor)
        {
            if (auto* processor = dynamic_cast<EventProcessor*>(made.get()))
                AddEventProcessor(processor);
        }
        else if (auto* source = dynamic_cast<ProcessingElement*>(made.get()))
        {
            AddControlSignalSource(source);
        }
    };
    const auto loadList = [&](const char* tag, ElementKind kind)
    {
        const tinyxml2::XMLElement* wrapper = node->FirstChildElement(tag);
        if (wrapper == nullptr)
            return;
        for (const auto* child = wrapper->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            loadChild(child, kind);
    };

    if (documentFormat >= 0)
    {
        loadList(kSourcesTag, ElementKind::ModulationSource);
        loadList(kEventProcessorsTag, ElementKind::EventProcessor);
        return true;
    }
    // Sources first, then processors, each in document order, as the wrapped form loads them.
    for (ElementKind kind : {ElementKind::ModulationSource, ElementKind::EventProcessor})
    {
        for (const auto* child = node->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
        {
            if (KindOfTag(child->Name()) == kind)
                loadChild(child, kind);
        }
    }
    return true;
}
} // namespace vyr
