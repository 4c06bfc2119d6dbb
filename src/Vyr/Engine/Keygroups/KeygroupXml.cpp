// The keygroup's XML: its oscillators below the synth element's node, the attributes of the older sampler's
// documents, and the velocity range that older documents kept on the layer.
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <atomic>
#include <cstring>

namespace vyr
{
namespace
{
// Both names are used in two ways: as tags below the keygroup's node, and "Oscillator" also as the
// value of a legacy child's "Name" attribute.
const char* const kOscillatorsTag = "Oscillators";
const char* const kOscillatorTag = "Oscillator";
const char* const kDisplayName = "DisplayName";
const char* const kPitch = "Pitch";

// One hook for the whole process that puts a loaded oscillator into a keygroup. Until it is set,
// AdoptLoadedOscillator returns false, and an oscillator that was created and loaded still counts
// as a failed load.
std::atomic<Keygroup::OscillatorAdopter> adopter{nullptr};

// Compares the "Name" attribute, not the tag; an element without the attribute matches no name.
bool HasName(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = element->Attribute("Name");
    return value != nullptr && std::strcmp(value, name) == 0;
}

/** The element's "DisplayName" text, or empty when it has none. */
String DisplayNameOf(Element& element)
{
    // An id of 0 means that the element has no such parameter, so it is neither read nor written.
    const ParameterId id = element.GetParameterId(kDisplayName);
    return id != 0 ? element.GetStringParameter(id, nullptr) : String();
}

void SetDisplayNameOf(Element& element, const String& name)
{
    if (const ParameterId id = element.GetParameterId(kDisplayName); id != 0)
        element.SetParameter(id, name);
}
} // namespace

void Keygroup::SetOscillatorAdopter(OscillatorAdopter adopt) noexcept
{
    adopter.store(adopt);
}

bool Keygroup::AdoptLoadedOscillator(const ElementPtr& element)
{
    // The hook is read once into a local, so the null test and the call see the same pointer even
    // if another thread stores a new one in between.
    const OscillatorAdopter adopt = adopter.load();
    return adopt != nullptr && element != nullptr && adopt(*this, element);
}

void Keygroup::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    // The base class may append nothing. Comparing the last child before and after the call keeps
    // the oscillators from being written into a sibling that was there already.
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    VoiceSource::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node != nullptr && node != before)
        SaveOscillators(node, context);
}

void Keygroup::SaveOscillators(tinyxml2::XMLElement* node, ElementIOContext& context)
{
    if (slots.empty())
        return;
    if (context.legacyFormat)
    {
        // The older format holds one oscillator, with its pitch connections beside it.
        ProcessingElement& first = *slots.front().element;
        // Only the first slot counts here. If it is not saved with its parent, no later slot takes
        // its place and its pitch connections are left out too.
        if (!first.IsSavedWithParent())
            return;
        if (ElementParamEnvelope* pitch = first.GetParameterModulation(first.GetParameterId(kPitch)))
            pitch->SaveState(node, context);
        first.SaveState(node, context);
        return;
    }
    // The list element is made at the first oscillator that is really saved, so a keygroup whose
    // oscillators are all skipped gets no empty list.
    tinyxml2::XMLElement* list = nullptr;
    for (const OscillatorSlot& slot : slots)
    {
        if (!slot.element->IsSavedWithParent())
            continue;
        if (list == nullptr)
            list = node->InsertNewChildElement(kOscillatorsTag);
        slot.element->SaveState(list, context);
    }
}

bool Keygroup::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    VoiceSource::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy || node == nullptr)
        return true;
    // From here on only legacy documents are concerned; the setting is forced off for them,
    // whatever the base class loaded.
    SetFXPostGain(false);
    if (const std::optional<std::int32_t> mode = XmlGetOptionalInt(node, "ReleaseTrigger"))
        SetTriggerMode(*mode);
    if (const char* bus = node->Attribute("Bus"))
        SetOutputName(String(bus).Replace(String("Halvane2"), String("Halvane3")));
    return true;
}

bool Keygroup::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                         int documentFormat)
{
    bool result = VoiceSource::LoadState(node, context, documentFormat);
    if (node == nullptr)
        return false;
    // Clearing before either format is read makes a repeated load replace the oscillators. A null
    // node has returned by now and leaves them as they were.
    RemoveAllOscillators();
    // The loader stands left of && so that it runs even when the base class reported a failure.
    // Legacy documents leave here and skip the layer's velocity range below.
    if (documentFormat == DocumentFormat::legacy)
        return LoadLegacyOscillators(node, context) && result;

    // Without the plural element the children of the first "Oscillator" element are read instead.
    // In both cases a child's tag is the type name handed to the factory.
    const tinyxml2::XMLElement* list = node->FirstChildElement(kOscillatorsTag);
    if (list == nullptr)
        list = node->FirstChildElement(kOscillatorTag);
    for (const tinyxml2::XMLElement* child = list != nullptr ? list->FirstChildElement() : nullptr;
         child != nullptr; child = child->NextSiblingElement())
    {
        const ElementPtr element = ElementFactory::Instance().Create(String(child->Name()));
        // A tag the factory cannot create is passed over without failing the load; a failed
        // LoadState or a refused adoption does make the result false.
        if (element == nullptr)
            continue;
        if (!element->LoadState(child, context, documentFormat) || !AdoptLoadedOscillator(element))
        {
            result = false;
            continue;
        }
        if (DisplayNameOf(*element).IsEmpty())
            SetDisplayNameOf(*element, String(element->GetName()));
    }

    // Older documents kept the velocity range on the layer; it moves to each of its keygroups.
    const tinyxml2::XMLNode* parent = node->Parent();
    // The layer is looked for two levels up, since a list element lies between it and the
    // keygroup. ToElement gives null when that ancestor is the document itself.
    const tinyxml2::XMLElement* layer =
        parent != nullptr && parent->Parent() != nullptr ? parent->Parent()->ToElement() : nullptr;
    if (layer != nullptr && std::strcmp(layer->Name(), "Layer") == 0)
    {
        // The limits 1 and 127 restrict nothing, so they do not overwrite the keygroup's own
        // range. With LowVelocity 1 and HighVelocity 90 on the layer, only the high limit is set,
        // to 90.
        if (const std::optional<std::int32_t> low = XmlGetOptionalInt(layer, "LowVelocity"); low && *low != 1)
            SetLowVelocity(*low);
        if (const std::optional<std::int32_t> high = XmlGetOptionalInt(layer, "HighVelocity");
            high && *high != 127)
            SetHighVelocity(*high);
    }
    return result;
}

bool Keygroup::LoadLegacyOscillators(const tinyxml2::XMLElement* node, const ElementLoadContext& context)
{
    // Two passes: the connections need the oscillator in the first slot, wherever they stand in
    // the document.
    bool result = true;
    for (const tinyxml2::XMLElement* child = node->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        if (!HasName(child, kOscillatorTag))
            continue;
        const ElementPtr element = ElementFactory::Instance().Create(String(child->Name()));
        if (element == nullptr)
            continue;
        // Loading comes before the removal below, so a later oscillator that fails to load leaves
        // the earlier one in place.
        if (!element->LoadState(child, context, DocumentFormat::legacy))
        {
            result = false;
            continue;
        }
        // The last legacy oscillator that loads is the one that stays.
        RemoveAllOscillators();
        if (!AdoptLoadedOscillator(element))
        {
            result = false;
            continue;
        }
        SetDisplayNameOf(*element, String("Oscillator 1"));
    }

    for (const tinyxml2::XMLElement* child = node->FirstChildElement("SignalConnection"); child != nullptr;
         child = child->NextSiblingElement("SignalConnection"))
    {
        // A connection element named "Oscillator" was already taken as an oscillator by the first
        // pass.
        if (HasName(child, kOscillatorTag))
            continue;
        const char* destination = child->Attribute("ModulationDestination");
        if (destination == nullptr)
            continue;
        // A leading '>' is skipped, so ">Pitch" and "Pitch" name the same destination.
        if (destination[0] == '>')
            ++destination;
        if (std::strcmp(destination, kPitch) != 0)
            continue;
        // A bare source name meant the keygroup's own source of that name.
        const char* source = child->Attribute("ModulationSource");
        // This writes into the caller's document: "LFO 1" becomes "$Keygroup/LFO 1". On a second
        // load the '$' is found and the name is left alone.
        if (source == nullptr || (source[0] != '@' && source[0] != '$'))
            const_cast<tinyxml2::XMLElement*>(child)->SetAttribute(
                "ModulationSource", (String("$Keygroup/") + String(source != nullptr ? source : "")).CStr());
        if (slots.empty())
            continue;
        ProcessingElement& first = *slots.front().element;
        if (ElementParamEnvelope* pitch = first.GetParameterModulation(first.GetParameterId(kPitch)))
            result = pitch->LoadConnectionXml(child, context, DocumentFormat::legacy) && result;
    }
    return result;
}
} // namespace vyr
