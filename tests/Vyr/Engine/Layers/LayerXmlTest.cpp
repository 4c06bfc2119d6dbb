// The layer's XML: its keygroups round-trip in their "Keygroups" child, and documents of the older format
// are converted (program velocity curve, full key range, poly portamento, colour, the muting keygroup).
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Layers/Portamento.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
using vyr::Keygroup;
using vyr::Layer;
using vyr::String;

// Copies the printer's text into the returned string, because the buffer behind CStr() dies with
// the local printer.
std::string Print(const tinyxml2::XMLDocument& document)
{
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

class LayerXmlTest : public ::testing::Test
{
  protected:
    // Runs once before the first fixture object is built, so the ids are registered by the time
    // the layer member below is constructed.
    static void SetUpTestSuite()
    {
        vyr::Engine::RegisterParameters();
        Layer::RegisterParameters();
        Keygroup::RegisterParameters();
    }

    // Owns the nodes handed to LoadState; a node pointer taken from it is dead after the next
    // Parse.
    tinyxml2::XMLDocument document;
    vyr::ElementLoadContext loadContext;
    std::shared_ptr<Layer> layer = std::make_shared<Layer>(String("Layer 1"));
};

TEST_F(LayerXmlTest, KeygroupsRoundTripInTheirOwnChild)
{
    // Only the low keys are set, so the two ranges overlap from 60 upwards: key 59 finds one
    // keygroup after loading, key 60 finds both. AddKeygroup gets a raw pointer while the local
    // shared_ptr ends with each pass, so the layer has to keep the keygroup by its own means.
    for (const auto& [name, low] : {std::pair{"Low", 0}, std::pair{"High", 60}})
    {
        auto keygroup = std::make_shared<Keygroup>(String(name));
        keygroup->SetLowKey(low);
        layer->AddKeygroup(keygroup.get());
    }
    layer->SetParameter(Layer::GetPortamentoTimeId(), 0.25f);

    tinyxml2::XMLDocument saved;
    vyr::ElementIOContext saveContext;
    // InsertEndChild returns the inserted Program node, and SaveState adds the Layer element
    // beneath it.
    layer->SaveState(saved.InsertEndChild(saved.NewElement("Program")), saveContext);
    const tinyxml2::XMLElement* node = saved.RootElement()->FirstChildElement("Layer");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Attribute("VoiceCount"), nullptr);
    const tinyxml2::XMLElement* list = node->FirstChildElement("Keygroups");
    ASSERT_NE(list, nullptr);
    // FirstChildElement looks at direct children only, so null here means that no keygroup was
    // written beside the list, where the older format has them.
    EXPECT_EQ(node->FirstChildElement("Keygroup"), nullptr);
    const tinyxml2::XMLElement* first = list->FirstChildElement();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->NextSiblingElement(), nullptr);
    EXPECT_STREQ(first->Attribute("Name"), "Low");
    EXPECT_STREQ(first->NextSiblingElement()->Attribute("Name"), "High");

    auto loaded = std::make_shared<Layer>();
    ASSERT_TRUE(loaded->LoadState(node, loadContext, vyr::DocumentFormat::current));
    ASSERT_EQ(loaded->GetKeygroups().size(), 2u);
    EXPECT_EQ(loaded->GetKeyMapList(59).size(), 1u);
    EXPECT_EQ(loaded->GetKeyMapList(60).size(), 2u);
    // The built-in glide outlives the load and takes the saved time.
    const auto& sources = loaded->GetControlSignalSources();
    EXPECT_NE(std::find(sources.begin(), sources.end(), loaded->GetPortamento()), sources.end());
    EXPECT_FLOAT_EQ(loaded->GetFloatParameter(Layer::GetPortamentoTimeId(), nullptr), 0.25f);

    tinyxml2::XMLDocument again;
    loaded->SaveState(again.InsertEndChild(again.NewElement("Program")), saveContext);
    // Comparing the whole text of a second save also catches attributes that loading drops or
    // alters and that no check above names.
    EXPECT_EQ(Print(again), Print(saved));

    // Loading replaces the keygroups, and a layer without them writes no "Keygroups".
    auto empty = std::make_shared<Layer>(String("Layer 1"));
    tinyxml2::XMLDocument bare;
    empty->SaveState(bare.InsertEndChild(bare.NewElement("Program")), saveContext);
    EXPECT_EQ(bare.RootElement()->FirstChildElement("Layer")->FirstChildElement("Keygroups"), nullptr);
    ASSERT_TRUE(loaded->LoadState(bare.RootElement()->FirstChildElement("Layer"), loadContext,
                                  vyr::DocumentFormat::current));
    EXPECT_TRUE(loaded->GetKeygroups().empty());
}

TEST_F(LayerXmlTest, LegacyDocumentsAreConverted)
{
    // The layer sits below the program element, which holds the velocity curve.
    ASSERT_EQ(document.Parse(R"(<HalvaneProgram><Program MidiVelocityCurve="0.5">
        <Layer Name="L" LowKey="40" HighKey="50" PolyphonicPortamento="1" Color="#12ab34">
          <Keygroup Name="Lupex" Mute="1"/><Keygroup Name="K2"/></Layer></Program></HalvaneProgram>)"),
              tinyxml2::XML_SUCCESS);
    // The node stays attached to its tree, since the conversion has to reach the parent for the
    // 0.5 expected below.
    const tinyxml2::XMLElement* node =
        document.RootElement()->FirstChildElement("Program")->FirstChildElement("Layer");
    ASSERT_TRUE(layer->LoadState(node, loadContext, vyr::DocumentFormat::legacy));

    EXPECT_FLOAT_EQ(layer->GetVelocityCurve(), 0.5f);
    // The stored range 40 to 50 is discarded, not carried over.
    EXPECT_EQ(layer->GetLowKey(), 0);
    EXPECT_EQ(layer->GetHighKey(), 127);
    EXPECT_EQ(layer->GetPlayMode(), Layer::kPolyPortamento);
    EXPECT_FLOAT_EQ(layer->GetFloatParameter(Layer::GetPortamentoTimeId(), nullptr), 0.0f);
    // A hex colour only swaps its leading # for 0x and gains no alpha digits, unlike the colour
    // names in the next test.
    EXPECT_EQ(layer->GetProperty(String("Color")).GetString(String::Empty), String("0x12ab34"));
    // The layer element has no mute of its own: both flags come from its keygroups, and the muting
    // one still counts among the two loaded.
    EXPECT_TRUE(layer->GetMute());
    EXPECT_TRUE(layer->GetMidiMute());
    ASSERT_EQ(layer->GetKeygroups().size(), 2u);
}

TEST_F(LayerXmlTest, LegacyColourNamesBecomeTheirOpaqueColourAndUnknownTextsAreKept)
{
    struct Case
    {
        const char* stored;
        const char* property;
    };
    // Names become eight digits with the alpha first, so red gives ff, then ff0000. " Yellow "
    // shows that surrounding spaces and case don't matter. Here darkgrey is 555555, not the a9a9a9
    // of the web colour of that name.
    const Case cases[] = {
        {"red", "ffff0000"},       {"aliceblue", "fff0f8ff"}, {" Yellow ", "ffffff00"},
        {"darkgrey", "ff555555"},  {"mauvish", "mauvish"},    {"", ""},
        {"#00ff00", "0x00ff00"},
    };
    // One layer and one document serve all cases, so each load must also overwrite the colour left
    // by the case before it.
    for (const Case& c : cases)
    {
        const std::string text = std::string(R"(<Program><Layer Name="L" Color=")") + c.stored + R"("/></Program>)";
        ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
        const tinyxml2::XMLElement* node = document.RootElement()->FirstChildElement("Layer");
        ASSERT_TRUE(layer->LoadState(node, loadContext, vyr::DocumentFormat::legacy));
        EXPECT_EQ(layer->GetProperty(String("Color")).GetString(String::Empty), String(c.property)) << c.stored;
        // With neither a muting keygroup nor PolyphonicPortamento in the document, the conversion
        // must leave the layer unmuted and in plain poly mode.
        EXPECT_FALSE(layer->GetMute());
        EXPECT_EQ(layer->GetPlayMode(), Layer::kPoly);
    }
}
} // namespace
