#include "Vyr/Engine/Parts/PartsContainer.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/PartsGroup.h"
#include "Vyr/Engine/Synth/SynthBuiltInSources.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

namespace vyr
{
namespace
{
const char* const kPartsTag = "Parts";
/** The older sampler's documents list parts straight in the synth's node under this tag. */
const char* const kLegacyPartTag = "Part";

bool IsPartLevel(BasicSynthElement* element)
{
    return dynamic_cast<Part*>(element) != nullptr || dynamic_cast<PartsGroup*>(element) != nullptr;
}
} // namespace

PartsContainer::PartsContainer(const String& typeName, const String& elementName)
    : SynthSoloElement(typeName, elementName)
{
}

PartsContainer::~PartsContainer()
{
    // The base releases the children; the plain list must not outlive them.
    parts.clear();
}

bool PartsContainer::InsertPart(BasicSynthElement* part, std::size_t index)
{
    if (part == nullptr || part == this || !IsPartLevel(part))
        return false;
    if (std::find(parts.begin(), parts.end(), part) != parts.end())
        return false;
    // The selection and scripts find parts by name: "Part 0", "Part 1", ... for the unnamed.
    if (part->GetName().Get().IsEmpty())
        part->SetName(MakeUniqueName(String(part->GetTypeName().Get()) + " ", 0));
    index = std::min(index, parts.size());
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(index), part);
    AddChild(part);
    UpdateSoloState();
    PartInsertedHere(*part);
    PartInserted.Emit(this, part);
    return true;
}

bool PartsContainer::AddPart(BasicSynthElement* part)
{
    return InsertPart(part, parts.size());
}

void PartsContainer::RemovePart(BasicSynthElement* part)
{
    const auto place = std::find(parts.begin(), parts.end(), part);
    if (place == parts.end())
        return;
    PartLeaving(*part, static_cast<std::size_t>(place - parts.begin()));
    parts.erase(place);
    // Listeners still find the part alive; it goes with the release below unless someone else holds it.
    PartRemoved.Emit(this, part);
    RemoveChild(part);
    UpdateSoloState();
}

void PartsContainer::RemoveAllParts()
{
    while (!parts.empty())
        RemovePart(parts.back());
}

ControlSignalSource* PartsContainer::FindControlSignalSource(const String& path, bool create)
{
    if (ControlSignalSource* source =
            SynthBuiltInSources::FindOrCreate(*this, path, create, {SynthBuiltInSources::Family::Midi}))
        return source;
    return SynthSoloElement::FindControlSignalSource(path, create);
}

void PartsContainer::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    SynthSoloElement::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before || parts.empty())
        return;
    tinyxml2::XMLElement* target = context.legacyFormat ? node : node->InsertNewChildElement(kPartsTag);
    for (BasicSynthElement* part : parts)
        if (part->IsSavedWithParent())
            part->SaveState(target, context);
}

bool PartsContainer::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                               int documentFormat)
{
    if (node == nullptr)
        return false;
    bool result = SynthSoloElement::LoadState(node, context, documentFormat);
    RemoveAllParts();

    const bool legacy = documentFormat == DocumentFormat::legacy;
    const tinyxml2::XMLElement* list = legacy ? node : node->FirstChildElement(kPartsTag);
    if (list == nullptr)
        return result;
    for (const tinyxml2::XMLElement* child = list->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        if (legacy && std::strcmp(child->Name(), kLegacyPartTag) != 0)
            continue;
        const ElementPtr made = ElementFactory::Instance().Create(String(child->Name()));
        auto* part = dynamic_cast<BasicSynthElement*>(made.get());
        // Unknown tags and elements that are no parts are not part of the list.
        if (part == nullptr || !IsPartLevel(part))
            continue;
        if (!made->LoadState(child, context, documentFormat))
        {
            result = false;
            continue;
        }
        AddPart(part);
    }
    return result;
}
} // namespace vyr
