#pragma once

// Effects made by the factory and loaded from, or saved into, element documents, for the tests of the
// phasers, the wah pedals and the utilities.

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <tinyxml2.h>

#include <memory>
#include <string>

namespace vyr::test::effects
{
inline std::shared_ptr<Element> MakeByType(const char* type)
{
    RegisterEffectElementTypes();
    return ElementFactory::Instance().Create(String(type));
}

/** A new element of the type loaded from the XML text, as a document of `format` loads it (legacy or
    current; a current document's element reads its own version attribute). */
inline std::shared_ptr<Element> LoadFromXml(const char* type, const std::string& xml, int format)
{
    tinyxml2::XMLDocument document;
    document.Parse(xml.c_str());
    std::shared_ptr<Element> made = MakeByType(type);
    if (made != nullptr && document.FirstChildElement() != nullptr)
        made->LoadState(document.FirstChildElement(), ElementLoadContext{}, format);
    return made;
}

/** The element's node as the current format saves it. */
inline std::string SaveToXml(Element& element)
{
    tinyxml2::XMLDocument document;
    ElementIOContext context;
    element.SaveState(&document, context);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

/** Saves the element and loads the text into a new one of its type, as a program reload does. */
inline std::shared_ptr<Element> SaveAndReload(Element& element, const char* type)
{
    tinyxml2::XMLDocument document;
    ElementIOContext context;
    element.SaveState(&document, context);
    std::shared_ptr<Element> made = MakeByType(type);
    if (made != nullptr && document.FirstChildElement() != nullptr)
        made->LoadState(document.FirstChildElement(), ElementLoadContext{}, DocumentFormat::current);
    return made;
}
} // namespace vyr::test::effects
