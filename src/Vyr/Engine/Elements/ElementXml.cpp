// The XML state of the element base: the element node with "Name", the persistent parameters and the
// format version, then its "Connections", "Mappers" and "Properties" children; loading them back (values
// clamped, defaults for what is missing or unreadable) and the steps that finish a load.
#include "Vyr/Engine/Elements/Element.h"

#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Elements/LoadedValues.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace vyr
{
namespace
{
const char* const kNameAttribute = "Name";
const char* const kConnectionsTag = "Connections";
const char* const kMappersTag = "Mappers";
const char* const kPropertiesTag = "Properties";
const char* const kConnectionTag = "SignalConnection";
const char* const kMapperTag = "ControlSignalMapper";
const char* const kDestinationAttribute = "Destination";
const char* const kLegacyDestinationAttribute = "ModulationDestination";
/** The legacy format leaves out the connections of this parameter. */
const char* const kLegacySkippedParameter = "Pitch";

String VersionAttributeName(const SharedName& typeName)
{
    return String("%1Version").Arg(typeName.Get());
}

/** Whether tinyxml2 reads the text back as an attribute name. tinyxml2 writes any name it is given, and one
    it cannot read back (a blank, a leading digit) would make the whole document unreadable. */
bool IsXmlName(const char* text)
{
    if (text == nullptr || !tinyxml2::XMLUtil::IsNameStartChar(static_cast<unsigned char>(*text)))
        return false;
    for (const char* p = text + 1; *p != '\0'; ++p)
    {
        if (!tinyxml2::XMLUtil::IsNameChar(static_cast<unsigned char>(*p)))
            return false;
    }
    return true;
}

// Documents are read on machines with any locale, so numbers are written in the C locale's forms: floats
// as printf's "%.8g", integers as "%d", booleans as "1" and "0".

void SetFloatAttribute(tinyxml2::XMLElement& node, const char* name, float value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::general, 8);
    *result.ptr = '\0';
    node.SetAttribute(name, text);
}

void SetIntAttribute(tinyxml2::XMLElement& node, const char* name, std::int32_t value)
{
    char text[16];
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = '\0';
    node.SetAttribute(name, text);
}

void SetBoolAttribute(tinyxml2::XMLElement& node, const char* name, bool value)
{
    node.SetAttribute(name, value ? "1" : "0");
}

template <typename T> const ParameterInfo<T>& As(const ParameterInfoBase& info)
{
    return static_cast<const ParameterInfo<T>&>(info);
}

/** Into [min, max] when the description has a range; a tempo-syncable value of a synced element keeps
    what it read, since a tempo division may lie outside the range of the unsynced unit. */
template <typename T, typename Description>
T ClampLoaded(T value, const Description& description, bool synced)
{
    if (description.min > description.max || (IsTempoUnit(description.unit) && synced))
        return value;
    return std::clamp(value, description.min, description.max);
}

// A loader finishes a program past its lock, which keeps nothing above the program in place: the walk holds
// the links' guard.
bool LiesInsideEngine(const Element& element)
{
    return element.FindAncestorOfClass<Engine>() != nullptr;
}
} // namespace

// ---- Saving -----------------------------------------------------------------------------------------------

void Element::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr || parentNode->GetDocument() == nullptr)
        return;
    tinyxml2::XMLElement* node = parentNode->GetDocument()->NewElement(typeName.CStr());
    parentNode->InsertEndChild(node);

    int version = 0;
    SaveAttributes(node, version);
    if (version > 0)
        SetIntAttribute(*node, VersionAttributeName(typeName).CStr(), version);

    SaveConnections(node, context);
    if (GetExtrasIfAny() == nullptr)
        return;
    SaveMappers(node, context);
    SaveProperties(node);
}

void Element::SaveAttributes(tinyxml2::XMLElement* node, int&)
{
    if (node == nullptr)
        return;
    node->SetAttribute(kNameAttribute, name.CStr());
    for (const auto& info : parameterInfos)
    {
        const ParameterDescriptionBase& description = info->GetDescriptionBase();
        const char* attribute = description.name.CStr();
        if (!description.IsSerialized() || !IsXmlName(attribute))
            continue;
        switch (info->GetType())
        {
        case ParameterType::Float:
            SetFloatAttribute(*node, attribute, As<float>(*info).GetValue(*this));
            break;
        case ParameterType::Int:
            SetIntAttribute(*node, attribute, As<std::int32_t>(*info).GetValue(*this));
            break;
        case ParameterType::Bool:
            SetBoolAttribute(*node, attribute, As<bool>(*info).GetValue(*this));
            break;
        case ParameterType::String:
            node->SetAttribute(attribute, As<String>(*info).GetValue(*this).CStr());
            break;
        default:
            break;
        }
    }
}

void Element::SaveConnections(tinyxml2::XMLElement* node, ElementIOContext& context)
{
    tinyxml2::XMLDocument* document = node->GetDocument();
    tinyxml2::XMLElement* wrapper = context.legacyFormat ? nullptr : document->NewElement(kConnectionsTag);
    tinyxml2::XMLElement* target = wrapper != nullptr ? wrapper : node;
    for (const auto& info : parameterInfos)
    {
        const ParameterDescriptionBase& description = info->GetDescriptionBase();
        if (!description.IsModulatable() || description.IsReadOnly())
            continue;
        if (context.legacyFormat && description.name == String(kLegacySkippedParameter))
            continue;
        if (ElementParamEnvelope* holder = info->GetModulation())
            holder->SaveState(target, context);
    }
    if (wrapper == nullptr)
        return;
    if (wrapper->NoChildren())
        document->DeleteNode(wrapper);
    else
        node->InsertEndChild(wrapper);
}

void Element::SaveMappers(tinyxml2::XMLElement* node, ElementIOContext& context)
{
    tinyxml2::XMLDocument* document = node->GetDocument();
    tinyxml2::XMLElement* wrapper = context.legacyFormat ? nullptr : document->NewElement(kMappersTag);
    tinyxml2::XMLElement* target = wrapper != nullptr ? wrapper : node;
    for (const ElementExtras::MapperEntry& entry : GetExtrasIfAny()->mappers)
        entry.element->SaveState(target, context);
    if (wrapper == nullptr)
        return;
    if (wrapper->NoChildren())
        document->DeleteNode(wrapper);
    else
        node->InsertEndChild(wrapper);
}

void Element::SaveProperties(tinyxml2::XMLElement* node) const
{
    tinyxml2::XMLDocument* document = node->GetDocument();
    tinyxml2::XMLElement* properties = document->NewElement(kPropertiesTag);
    for (const auto& [propertyName, property] : GetExtrasIfAny()->properties)
    {
        // A name that cannot be an attribute is left out rather than spoil the document.
        if (property.IsPersistent() && IsXmlName(propertyName.CStr()))
            properties->SetAttribute(propertyName.CStr(), property.GetString(String::Empty).CStr());
    }
    if (properties->FirstAttribute() == nullptr)
        document->DeleteNode(properties);
    else
        node->InsertEndChild(properties);
}

// ---- Loading ----------------------------------------------------------------------------------------------

bool Element::LoadStateAndFinish(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                 int documentFormat)
{
    const bool loaded = LoadState(node, context, documentFormat);
    if (loaded)
        PostLoad();
    return loaded;
}

bool Element::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                        int documentFormat)
{
    if (node == nullptr)
        return false;
    if (context.loadListener != nullptr && !context.loadListener->ElementLoading(*this))
        return false;

    int version = -1;
    if (documentFormat != DocumentFormat::legacy)
        version = XmlGetOptionalInt(node, VersionAttributeName(typeName).CStr()).value_or(0);

    const bool result = LoadAttributes(node, version);
    if (context.loadConnections)
        LoadConnections(node, context, documentFormat);
    LoadMappers(node, context, documentFormat);
    LoadProperties(node);
    ApplyPendingParameters();
    return result;
}

bool Element::LoadAttributes(const tinyxml2::XMLElement* node, int)
{
    if (node == nullptr)
        return true;
    // Renaming keeps the parent's children sorted, so the element is found under its new name at once.
    const char* nameText = node->Attribute(kNameAttribute);
    SetName(nameText != nullptr ? String(nameText) : String());

    // Ids first: the change signals of the loop may reach code that changes the bindings.
    std::vector<ParameterId> booleans;
    std::vector<ParameterId> others;
    for (const auto& info : parameterInfos)
    {
        const ParameterDescriptionBase& description = info->GetDescriptionBase();
        if (!description.IsSerialized() || description.IsReadOnly())
            continue;
        (info->GetType() == ParameterType::Bool ? booleans : others).push_back(info->GetId());
    }
    // Booleans first, so that "SyncToHost" is in place before the values that consult it are read.
    for (ParameterId id : booleans)
        LoadParameterAttribute(node, id);
    for (ParameterId id : others)
        LoadParameterAttribute(node, id);
    return true;
}

float ClampLoadedValue(const Element& element, ParameterId id, float value)
{
    const ParameterInfo<float>* info = element.GetParameterInfo<float>(id);
    if (info == nullptr)
        return value;
    const bool synced = element.GetParameter<bool>(ProcessingElement::GetSyncToHostId());
    return ClampLoaded(value, info->GetDescription(), synced);
}

void Element::LoadParameterAttribute(const tinyxml2::XMLElement* node, ParameterId id)
{
    const ParameterInfoBase* info = parameterInfos.Find(id);
    if (info == nullptr)
        return;
    const char* attribute = info->GetDescriptionBase().name.CStr();
    // The qualified calls write prototype, live state and holder, mark the element modified and announce
    // the change, whatever a class adds to its own setters.
    switch (info->GetType())
    {
    case ParameterType::Float:
    {
        const auto& description = As<float>(*info).GetDescription();
        const std::optional<float> read = XmlGetOptionalFloat(node, attribute);
        const bool synced = read && GetParameter<bool>(ProcessingElement::GetSyncToHostId());
        // A float that is not held to its range (typed values and modulation may pass it) loads as it was
        // saved and heard, so that a save and a reload keep the sound.
        const bool kept = read && !description.IsBounded() && std::isfinite(*read);
        Element::SetParameter(id, !read ? description.defaultValue
                                        : kept ? *read : ClampLoaded(*read, description, synced));
        break;
    }
    case ParameterType::Int:
    {
        const auto& description = As<std::int32_t>(*info).GetDescription();
        const std::optional<std::int32_t> read = XmlGetOptionalInt(node, attribute);
        const bool synced = read && GetParameter<bool>(ProcessingElement::GetSyncToHostId());
        Element::SetParameter(id, read ? ClampLoaded(*read, description, synced) : description.defaultValue);
        break;
    }
    case ParameterType::Bool:
    {
        const std::optional<std::int32_t> read = XmlGetOptionalInt(node, attribute);
        Element::SetParameter(id, read ? *read > 0 : As<bool>(*info).GetDescription().defaultValue);
        break;
    }
    case ParameterType::String:
    {
        const char* text = node->Attribute(attribute);
        Element::SetParameter(id, text != nullptr ? String(text)
                                                  : As<String>(*info).GetDescription().defaultValue);
        break;
    }
    default:
        break;
    }
}

bool Element::LoadConnections(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                              int documentFormat)
{
    // Only what was saved is replaced: connections made by the class itself stay.
    const std::vector<ElementParamEnvelope*> current = holders;
    for (ElementParamEnvelope* holder : current)
        holder->RemoveConnections(false);

    const bool legacy = documentFormat == DocumentFormat::legacy;
    const tinyxml2::XMLElement* container = legacy ? node : node->FirstChildElement(kConnectionsTag);
    if (container == nullptr)
        return true;

    bool allLoaded = true;
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    for (const tinyxml2::XMLElement* child = container->FirstChildElement(legacy ? kConnectionTag : nullptr);
         child != nullptr; child = child->NextSiblingElement(legacy ? kConnectionTag : nullptr))
    {
        std::string_view destination;
        if (legacy)
        {
            const char* text = child->Attribute(kLegacyDestinationAttribute);
            destination = text != nullptr ? text : "";
            if (destination.starts_with('>'))
                destination.remove_prefix(1);
        }
        else
        {
            const char* text = child->Attribute(kDestinationAttribute);
            destination = text != nullptr ? text : "";
        }
        const ParameterId id = GetParameterId(std::string(destination).c_str());
        if (id == 0)
            continue;
        const ParameterType type = registry.GetType(id);
        if (type != ParameterType::Float && type != ParameterType::Int && type != ParameterType::Bool)
            continue;
        const ParameterInfoBase* info = FindParameterInfo(id);
        if (info == nullptr || !info->GetDescriptionBase().IsModulatable() ||
            info->GetModulation() == nullptr)
            continue;
        if (!info->GetModulation()->LoadConnectionXml(child, context, documentFormat))
            allLoaded = false;
    }
    return allLoaded;
}

bool Element::LoadMappers(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                          int documentFormat)
{
    RemoveAllMappers();
    const bool legacy = documentFormat == DocumentFormat::legacy;
    const tinyxml2::XMLElement* container = legacy ? node : node->FirstChildElement(kMappersTag);
    if (container == nullptr)
        return true;

    bool allLoaded = true;
    for (const tinyxml2::XMLElement* child = container->FirstChildElement(legacy ? kMapperTag : nullptr);
         child != nullptr; child = child->NextSiblingElement(legacy ? kMapperTag : nullptr))
    {
        auto mapper = std::make_unique<ControlSignalMapper>(String());
        if (!mapper->LoadState(child, context, documentFormat))
        {
            allLoaded = false;
            continue;
        }
        AddMapper(mapper.release());
    }
    return allLoaded;
}

void Element::LoadProperties(const tinyxml2::XMLElement* node)
{
    if (const ElementExtras* const block = GetExtrasIfAny())
    {
        std::vector<String> persistent;
        for (const auto& [propertyName, property] : block->properties)
        {
            if (property.IsPersistent())
                persistent.push_back(propertyName);
        }
        for (const String& propertyName : persistent)
            RemoveProperty(propertyName);
    }
    const tinyxml2::XMLElement* properties = node->FirstChildElement(kPropertiesTag);
    if (properties == nullptr)
        return;
    for (const tinyxml2::XMLAttribute* attribute = properties->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next())
        SetProperty(String(attribute->Name()), ElementProperty(String(attribute->Value()), true));
}

// ---- Finishing a load -------------------------------------------------------------------------------------

void Element::PostLoad()
{
    // Asked only of a connection left without a source: a whole program's tree is finished here, and most
    // children are no connections.
    std::optional<bool> insideEngine;
    std::size_t index = 0;
    while (index < children.size())
    {
        // Held here: the child may leave the list while it finishes.
        const ElementPtr child = children[index];
        child->PostLoad();
        // A connection looks for its source in its own PostLoad, against the finished tree; inside an engine
        // one that still has none would never play. The class is final: its type answers what a cast would,
        // without the cast's search through every child's bases.
        auto* connection = typeid(*child) == typeid(SignalConnection)
                               ? static_cast<SignalConnection*>(child.get())
                               : nullptr;
        if (connection != nullptr && connection->GetSource() == nullptr &&
            connection->GetDestination() != nullptr)
        {
            if (!insideEngine.has_value())
                insideEngine = LiesInsideEngine(*this);
            if (*insideEngine)
                connection->GetDestination()->DisconnectSource(connection);
        }
        // The list may have shrunk under us; the next child then sits at this index.
        if (index < children.size() && children[index] == child)
            ++index;
    }
    children.shrink_to_fit();
    UpdateErrors();
}

void Element::RemoveDanglingConnections()
{
    for (std::size_t index = 0; index < children.size();)
    {
        const ElementPtr child = children[index];
        child->RemoveDanglingConnections();
        if (index < children.size() && children[index] == child)
            ++index;
    }
}
} // namespace vyr
