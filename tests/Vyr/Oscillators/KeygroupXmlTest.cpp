// A keygroup's oscillators in its XML node (current and older format), the older sampler's attributes and
// the velocity range older documents kept on the layer. Uses the noise oscillator as the registered type.
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <memory>

namespace
{
using vyr::Keygroup;
using vyr::String;
namespace DocumentFormat = vyr::DocumentFormat;

// Loading goes through one document held by the fixture, so a test can look at the parsed nodes
// after the keygroup has been read from them.
class KeygroupXmlTest : public ::testing::Test
{
  protected:
    // Runs once, before the suite's first test: the noise oscillator's type has to be registered
    // before a load can create it from its node.
    static void SetUpTestSuite()
    {
        vyr::Engine::RegisterParameters();
        Keygroup::RegisterParameters();
        vyr::RegisterOscillatorElementTypes();
        Keygroup::SetOscillatorAdopter(&Keygroup::AdoptAs<vyr::Oscillator>);
    }

    static std::shared_ptr<vyr::NoiseOscillator> Noise(const char* name)
    {
        return std::make_shared<vyr::NoiseOscillator>(String(name));
    }

    /** Loads the first element named "Keygroup" of the text into a fresh keygroup. */
    std::shared_ptr<Keygroup> Load(const char* text, int format, bool* answer = nullptr)
    {
        // A non-fatal check, since gtest's ASSERT macros need a function returning void. Parsing
        // clears what the document held, so nodes from an earlier Load in the same test are no
        // longer valid.
        EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
        const tinyxml2::XMLElement* node = Find(document.RootElement());
        auto keygroup = std::make_shared<Keygroup>(String());
        const bool loaded = keygroup->LoadState(node, vyr::ElementLoadContext(), format);
        if (answer != nullptr)
            *answer = loaded;
        return keygroup;
    }

    static const tinyxml2::XMLElement* Find(const tinyxml2::XMLElement* element)
    {
        // Goes down first children only and never looks at siblings: Layer, Keygroups, Keygroup is
        // found, but a Keygroup standing after another element is not. Names are compared whole,
        // so "Keygroups" does not match.
        for (; element != nullptr; element = element->FirstChildElement())
            if (std::strcmp(element->Name(), "Keygroup") == 0)
                return element;
        return nullptr;
    }

    // Owns the nodes Find returns; it must outlive Load for tests that read them afterwards.
    tinyxml2::XMLDocument document;
};

TEST_F(KeygroupXmlTest, OscillatorsRoundTripInListOrder)
{
    auto keygroup = std::make_shared<Keygroup>(String("Keygroup 1"));
    // Added against alphabetical order, so that a list sorted by name on saving or loading would
    // fail the checks below.
    keygroup->AddOscillator(Noise("Zeta"));
    keygroup->AddOscillator(Noise("Alpha"));
    keygroup->SetLowKey(40);

    tinyxml2::XMLDocument saved;
    vyr::ElementIOContext context;
    keygroup->SaveState(&saved, context);
    const tinyxml2::XMLElement* node = saved.FirstChildElement("Keygroup");
    ASSERT_NE(node, nullptr);
    const tinyxml2::XMLElement* list = node->FirstChildElement("Oscillators");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->FirstChildElement(), nullptr);
    EXPECT_STREQ(list->FirstChildElement()->Attribute("Name"), "Zeta");

    // The saved tree is turned into text and parsed anew, so the loaded keygroup depends on
    // nothing but what was written.
    tinyxml2::XMLPrinter printer;
    saved.Print(&printer);
    bool answer = false;
    auto loaded = Load(printer.CStr(), DocumentFormat::current, &answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(loaded->GetLowKey(), 40);
    ASSERT_EQ(loaded->GetOscillators().size(), 2u);
    EXPECT_EQ(String(static_cast<vyr::Element*>(loaded->GetOscillators()[0])->GetName()), String("Zeta"));
    EXPECT_EQ(loaded->GetOscillators()[1]->GetDisplayName(), String("Alpha"));
}

TEST_F(KeygroupXmlTest, UnsavedOscillatorWritesNoList)
{
    auto keygroup = std::make_shared<Keygroup>(String("Keygroup 1"));
    auto noise = Noise("Noise");
    // The keygroup's only oscillator is left out of the save, and then the list element itself
    // must be absent, not merely empty.
    noise->SetSavedWithParent(false);
    keygroup->AddOscillator(noise);
    tinyxml2::XMLDocument saved;
    vyr::ElementIOContext context;
    keygroup->SaveState(&saved, context);
    EXPECT_EQ(saved.FirstChildElement("Keygroup")->FirstChildElement("Oscillators"), nullptr);
}

TEST_F(KeygroupXmlTest, LayerVelocityRangeMovesToItsKeygroups)
{
    // The layer's range is reachable only through the node's parents, as LoadState is given the
    // Keygroup node alone. The keygroup has no low limit and takes the layer's 64; its own high
    // limit of 100 stands against the layer's 127.
    auto keygroup = Load(R"(<Layer LowVelocity="64" HighVelocity="127"><Keygroups>
                              <Keygroup Name="K" HighVelocity="100"><Oscillator><NoiseOscillator Name="N"/></Oscillator>
                              </Keygroup></Keygroups></Layer>)",
                         DocumentFormat::current);
    EXPECT_EQ(keygroup->GetLowVelocity(), 64);
    EXPECT_EQ(keygroup->GetHighVelocity(), 100);
    EXPECT_EQ(keygroup->GetOscillators().size(), 1u);
}

TEST_F(KeygroupXmlTest, OlderDocumentsConvert)
{
    bool answer = false;
    // In the older format oscillators and connections sit directly under the keygroup. Two
    // oscillator nodes of the same name go in; one oscillator, named "Oscillator 1", comes out.
    auto keygroup = Load(R"(<HalvaneProgram><Keygroup Name="K" ReleaseTrigger="1" Bus="Halvane2 Out 3">
                              <NoiseOscillator Name="Oscillator"/>
                              <NoiseOscillator Name="Oscillator"/>
                              <SignalConnection Name="C1" ModulationDestination="&gt;Pitch" ModulationSource="LFO1"/>
                              <SignalConnection Name="C2" ModulationDestination="Pitch" ModulationSource="@PitchBend"/>
                            </Keygroup></HalvaneProgram>)",
                         DocumentFormat::legacy, &answer);
    EXPECT_EQ(keygroup->GetTriggerMode(), 1);
    EXPECT_FALSE(keygroup->GetFXPostGain());
    EXPECT_EQ(keygroup->GetOutputName(), String("Halvane3 Out 3"));
    ASSERT_EQ(keygroup->GetOscillators().size(), 1u);
    EXPECT_EQ(keygroup->GetOscillators()[0]->GetDisplayName(), String("Oscillator 1"));

    // The conversion rewrites the parsed nodes in place, although LoadState gets a const pointer,
    // so its result is read from the fixture's document. The plain source "LFO1" gains the
    // "$Keygroup/" prefix, while "@PitchBend" stays as it was.
    const tinyxml2::XMLElement* first = Find(document.RootElement())->FirstChildElement("SignalConnection");
    EXPECT_STREQ(first->Attribute("ModulationSource"), "$Keygroup/LFO1");
    EXPECT_STREQ(first->NextSiblingElement("SignalConnection")->Attribute("ModulationSource"), "@PitchBend");
}
} // namespace
