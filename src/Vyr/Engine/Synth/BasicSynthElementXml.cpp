// What a synth element adds to the element's XML: its insert chain, aux effects and bus routers, its format
// version, and the conversion of older documents (legacy attributes, effects listed among the node's children
// and placed by legacy positions).
#include "Vyr/Engine/Synth/BasicSynthElement.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/LoadedValues.h"
#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/Synth/ChildAttachment.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace vyr
{
namespace
{
const char* const kAuxsTag = "Auxs";
const char* const kBusRoutersTag = "BusRouters";
/** The format version of synth elements: documents before it use the linear pan law. */
constexpr int kSynthElementVersion = 1;
/** Legacy insert names carry their position: "Effect2". */
const char* const kLegacyEffectPrefix = "Effect";

/** Legacy children that belong to the concrete classes or to the element base, not to the effect lists. */
bool IsSkippedLegacyChild(const tinyxml2::XMLElement& child)
{
    static constexpr std::array<std::string_view, 6> kTags{"Part",     "Program",          "Layer",
                                                           "Keygroup", "SignalConnection", "Gain"};
    const char* name = child.Attribute("Name");
    if (name != nullptr && std::strcmp(name, "Oscillator") == 0)
        return true;
    return std::find(kTags.begin(), kTags.end(), std::string_view(child.Name())) != kTags.end();
}

/** The legacy position of an insert: its "Order", else the number after "Effect" in its name, else 0. */
std::int64_t LegacyInsertPosition(const tinyxml2::XMLElement& child)
{
    if (const std::optional<std::int32_t> order = XmlGetOptionalInt(&child, "Order"))
        return *order;
    const String name(child.Attribute("Name"));
    if (!name.StartsWith(String(kLegacyEffectPrefix)))
        return 0;
    bool ok = false;
    const std::uint32_t number =
        name.Mid(static_cast<std::uint32_t>(std::strlen(kLegacyEffectPrefix))).ToUInt(&ok);
    return ok ? static_cast<std::int64_t>(number) : 0;
}

/** Numbers in documents are written in the C locale's form, whatever the process locale. */
void SetDoubleAttribute(tinyxml2::XMLElement& node, const char* name, double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::general, 17);
    *result.ptr = '\0';
    node.SetAttribute(name, text);
}
} // namespace

void BasicSynthElement::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    ProcessingElement::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before)
        return;

    // The older sampler's documents call the gain "Volume" and keep inserts and sends unwrapped.
    const bool compatible = context.legacyFormat;
    if (compatible && gainInfo != nullptr)
    {
        node->DeleteAttribute("Gain");
        SetDoubleAttribute(*node, "Volume", static_cast<double>(gainInfo->GetValue(*this)));
    }
    if (GetNumInsertEffects() > 0)
        SaveInsertsInto(compatible ? node : node->InsertNewChildElement(kInsertsTag), context);
    if (!GetAuxEffects().empty())
    {
        tinyxml2::XMLElement* auxs = node->InsertNewChildElement(kAuxsTag);
        for (Element* aux : GetAuxEffects())
            if (aux->IsSavedWithParent())
                aux->SaveState(auxs, context);
    }
    if (!busRouters.empty())
    {
        tinyxml2::XMLElement* target = compatible ? node : node->InsertNewChildElement(kBusRoutersTag);
        for (BusRouter* router : busRouters)
            if (router->IsSavedWithParent())
                router->SaveState(target, context);
    }
}

bool BasicSynthElement::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                  int documentFormat)
{
    if (!ProcessingElement::LoadState(node, context, documentFormat) || node == nullptr)
        return false;
    if (documentFormat != DocumentFormat::legacy)
    {
        const bool inserts = LoadInserts(node, context, documentFormat);
        const bool auxs = LoadAuxEffects(node, context, documentFormat);
        const bool routers = LoadBusRouters(node, context, documentFormat);
        return inserts && auxs && routers;
    }

    // Legacy documents: the effects are children of the node itself.
    RemoveAllBusRouters();
    RemoveAllInsertEffects();
    RemoveAllAuxEffects();
    struct PlacedInsert
    {
        std::int64_t position;
        ElementPtr effect;
    };
    std::vector<PlacedInsert> inserts;
    bool result = true;
    for (const tinyxml2::XMLElement* child = node->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        if (IsSkippedLegacyChild(*child))
            continue;
        ElementPtr made = ElementFactory::Instance().Create(child->Name());
        // Modulation sources and event processors are the processing-element base's, loaded already.
        if (made == nullptr || dynamic_cast<EventProcessor*>(made.get()) != nullptr ||
            dynamic_cast<ControlSignalSource*>(made.get()) != nullptr)
            continue;
        if (!made->LoadState(child, context, DocumentFormat::legacy))
        {
            result = false;
            continue;
        }
        if (auto* aux = dynamic_cast<AuxEffect*>(made.get()))
            AddAuxEffect(aux);
        else if (auto* router = dynamic_cast<BusRouter*>(made.get()))
            AddBusRouter(router);
        else if (detail::AsInsertEffect(made.get()) != nullptr)
        {
            const std::int64_t position = LegacyInsertPosition(*child);
            // A position is only an order: a negative one is refused, and a huge one must not size the chain.
            if (position < 0)
            {
                ReportError(String("Invalid insert position"),
                            String("The insert effect \"%1\" has the position %2.")
                                .Arg(made->GetName().Get())
                                .Arg(static_cast<int>(position)));
                result = false;
                continue;
            }
            inserts.push_back(PlacedInsert{position, std::move(made)});
        }
    }

    // In order of position, gaps closed; of several effects at one position the last one stays, as if each
    // had replaced the one before.
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const PlacedInsert& a, const PlacedInsert& b) { return a.position < b.position; });
    for (std::size_t i = 0; i < inserts.size(); ++i)
    {
        if (i + 1 < inserts.size() && inserts[i + 1].position == inserts[i].position)
            continue;
        AddInsertEffect(static_cast<ProcessingElement*>(inserts[i].effect.get()));
    }
    return result;
}

bool BasicSynthElement::LoadInserts(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                    int documentFormat)
{
    return LoadInsertsFrom(node != nullptr ? node->FirstChildElement(kInsertsTag) : nullptr, context,
                           documentFormat, true);
}

bool BasicSynthElement::LoadAuxEffects(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                       int documentFormat)
{
    RemoveAllAuxEffects();
    const tinyxml2::XMLElement* wrapper = node != nullptr ? node->FirstChildElement(kAuxsTag) : nullptr;
    if (wrapper == nullptr)
        return true;
    bool result = true;
    for (const tinyxml2::XMLElement* child = wrapper->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        const ElementPtr made = ElementFactory::Instance().Create(child->Name());
        if (made == nullptr)
            continue;
        if (made->LoadState(child, context, documentFormat))
            AddAuxEffect(made.get());
        else
            result = false;
    }
    return result;
}

bool BasicSynthElement::LoadBusRouters(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                       int documentFormat)
{
    RemoveAllBusRouters();
    const tinyxml2::XMLElement* wrapper = node != nullptr ? node->FirstChildElement(kBusRoutersTag) : nullptr;
    if (wrapper == nullptr)
        return true;
    bool result = true;
    for (const tinyxml2::XMLElement* child = wrapper->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        const ElementPtr made = ElementFactory::Instance().Create(child->Name());
        auto* router = dynamic_cast<BusRouter*>(made.get());
        if (router == nullptr)
            continue;
        if (router->LoadState(child, context, documentFormat))
            AddBusRouter(router);
        else
            result = false;
    }
    return result;
}

void BasicSynthElement::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    ProcessingElement::SaveAttributes(node, version);
    version = kSynthElementVersion;
}

bool BasicSynthElement::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    ProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy && node != nullptr)
    {
        const char* bus = node->Attribute("DstBus");
        if (bus != nullptr && GetParameterInfo<String>(GetOutputNameId()) != nullptr)
            SetParameter(GetOutputNameId(), String(bus));
        if (const std::optional<float> volume = XmlGetOptionalFloat(node, "Volume");
            volume && gainInfo != nullptr)
            SetParameter(GetGainId(), ClampLoadedValue(*this, GetGainId(), *volume));
        const String name(node->Attribute("Name"));
        if (GetParameterInfo<String>(GetDisplayNameId()) != nullptr)
            SetParameter(GetDisplayNameId(), name);
        else
            SetDisplayName(name);
    }
    if (version < kSynthElementVersion && GetParameterInfo<std::int32_t>(GetPanLawId()) != nullptr)
        SetParameter(GetPanLawId(), std::int32_t{0});
    return true;
}
} // namespace vyr
