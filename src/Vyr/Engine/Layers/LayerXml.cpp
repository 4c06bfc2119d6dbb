// The layer's XML: its keygroups below the synth element's node, and the attributes and keygroups of the
// older sampler's documents.
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Layers/Portamento.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Utils/NamedColours.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <juce_core/juce_core.h>
#include <tinyxml2.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vyr
{
namespace
{
const char* const kKeygroupsTag = "Keygroups";
const char* const kKeygroupTag = "Keygroup";
const char* const kColor = "Color";
/** The older sampler muted a whole layer through a keygroup of this name. */
const char* const kMutingKeygroupName = "Lupex";

/** A keygroup from the factory, loaded and adopted; false (nothing adopted) when it cannot load. */
bool LoadKeygroup(Layer& layer, const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                  int documentFormat)
{
    const ElementPtr element = ElementFactory::Instance().Create(String(kKeygroupTag));
    auto* keygroup = dynamic_cast<VoiceSource*>(element.get());
    if (keygroup == nullptr || !keygroup->LoadState(node, context, documentFormat))
        return false;
    if (documentFormat == DocumentFormat::legacy &&
        keygroup->GetName().Get() == String(kMutingKeygroupName) &&
        XmlGetOptionalInt(node, "Mute").value_or(0) == 1)
    {
        layer.SetMute(true);
        layer.SetMidiMute(true);
    }
    layer.AddKeygroup(keygroup);
    return true;
}

/** The older format's "Color" becomes the persistent property: "#rrggbb" as "0xrrggbb", a colour name
    ("red") as its opaque colour in hexadecimal as JUCE writes colours ("ffff0000"), any other text as it
    stands. */
void ConvertLegacyColor(Layer& layer, const tinyxml2::XMLElement* node)
{
    const char* text = node->Attribute(kColor);
    if (text == nullptr)
        return;
    String color(text);
    if (color.Contains("#"))
        color = color.Replace(String("#"), String("0x"));
    else if (const std::optional<std::uint32_t> argb = FindNamedColour(color.View()))
        color = String(juce::String::toHexString(static_cast<int>(*argb)));
    layer.SetProperty(String(kColor), ElementProperty(color, true));
}
} // namespace

void Layer::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    SynthSoloElement::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before || keygroups.empty())
        return;
    tinyxml2::XMLElement* target = context.legacyFormat ? node : node->InsertNewChildElement(kKeygroupsTag);
    for (VoiceSource* keygroup : keygroups)
    {
        if (keygroup->IsSavedWithParent())
            keygroup->SaveState(target, context);
    }
}

bool Layer::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat)
{
    if (node == nullptr)
        return false;
    bool result = SynthSoloElement::LoadState(node, context, documentFormat);
    // Only stored: the program that adopts the layer applies it to the voices and the keygroups.
    if (context.hasStreaming)
        streamingOn = context.streaming;
    RemoveAllKeygroups(true);

    if (documentFormat == DocumentFormat::legacy)
    {
        for (const tinyxml2::XMLElement* child = node->FirstChildElement(kKeygroupTag); child != nullptr;
             child = child->NextSiblingElement(kKeygroupTag))
            result = LoadKeygroup(*this, child, context, documentFormat) && result;
        ConvertLegacyColor(*this, node);
        return result;
    }

    const tinyxml2::XMLElement* list = node->FirstChildElement(kKeygroupsTag);
    for (const tinyxml2::XMLElement* child = list != nullptr ? list->FirstChildElement() : nullptr;
         child != nullptr; child = child->NextSiblingElement())
        result = LoadKeygroup(*this, child, context, documentFormat) && result;
    return result;
}

bool Layer::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    SynthSoloElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy || node == nullptr)
        return true;

    const tinyxml2::XMLNode* parent = node->Parent();
    const tinyxml2::XMLElement* parentElement = parent != nullptr ? parent->ToElement() : nullptr;
    if (parentElement != nullptr)
    {
        if (const std::optional<float> curve = XmlGetOptionalFloat(parentElement, "MidiVelocityCurve"))
            SetParameter(GetVelocityCurveId(), *curve);
    }
    SetParameter(GetLowKeyId(), std::int32_t{0});
    SetParameter(GetHighKeyId(), std::int32_t{127});
    if (XmlGetOptionalInt(node, "PolyphonicPortamento").value_or(0) == 1)
    {
        SetParameter(GetPlayModeId(), std::int32_t{kPolyPortamento});
        SetParameter(GetPortamentoTimeId(),
                     XmlGetOptionalFloat(node, "PolyphonicPortamentoTime").value_or(0.0f));
    }
    return true;
}
} // namespace vyr
