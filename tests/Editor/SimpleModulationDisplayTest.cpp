// The modulation-source label over the pan connection "PanMod" of every keygroup of the selected program:
// the names it shows, and the sources its menu writes into every match, keeping the amount.
#include "Editor/EffectEditorsTestSupport.h"

#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/UI/Widgets/SimpleModulationDisplay.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
using vyr::SimpleModulationDisplay;

// The wildcards match every layer and keygroup of the selected part, so one display stands for
// several connections. The last two segments name the connection "PanMod" on the parameter Pan.
constexpr const char* kModDisplayPath = "/vyr/Selected Part/Program/Layer*/Keygroup*/>Pan/PanMod";

class SimpleModulationDisplayTest : public ::testing::Test
{
  protected:
    // The product is a member, so it is fully built before this body installs the program in it.
    SimpleModulationDisplayTest() { test::InstallFxProgram(product); }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    // Finds the keygroups by literal paths, independently of the wildcard path under test. A path
    // that does not resolve gives a null entry, and callers dereference the results unchecked, so
    // the installed program must have a first keygroup in both layers.
    std::vector<vyr::Keygroup*> Keygroups()
    {
        std::vector<vyr::Keygroup*> result;
        for (const char* path : {"/vyr/Part 0/Program/Layer 1/Keygroup 1", "/vyr/Part 0/Program/Layer 2/Keygroup 1"})
            result.push_back(dynamic_cast<vyr::Keygroup*>(product.GetEngine()->FindElement(vyr::String(path))));
        return result;
    }
    // Gives both keygroups the same pan connection. The name must stay "PanMod", since the
    // display's path and PanModOf both look for it.
    void ConnectPan(const char* source, float ratio)
    {
        for (vyr::Keygroup* keygroup : Keygroups())
        {
            vyr::ModulationRequest request;
            request.name = "PanMod";
            request.parameterId = vyr::Keygroup::GetPanId();
            request.source = source;
            request.ratio = ratio;
            keygroup->AddConnection(request, true);
        }
    }
    // Returns null when the keygroup has no such connection, which is how the tests recognise
    // "Off".
    static vyr::Element* PanModOf(vyr::Keygroup& keygroup)
    {
        return keygroup.FindElement(vyr::String(">Pan/PanMod"));
    }

    Tessorin product;
};

TEST_F(SimpleModulationDisplayTest, SourcesAreNamedByTheTableAndUnknownOnesAreCustom)
{
    SimpleModulationDisplay display(proxy(), vyr::String(kModDisplayPath), vyr::Keygroup::GetPanId());
    // Two spellings of the wheel are known, but the all-lowercase one is "Custom", so case
    // matters. The global LFOs are numbered after the keygroup's own: GlobalLFO2 shows as LFO4.
    // LFO9 has no entry and falls back to "Custom".
    const std::pair<const char*, const char*> plain[] = {
        {"@Midi CC 1", "Wheel"},       {"@MIDI CC 1", "Wheel"},  {"Filter Env", "Filter Env"},
        {"@PitchBend", "PitchBend"},   {"$Keygroup/LFO1", "LFO1"}, {"$Program/GlobalLFO2", "LFO4"},
        {"@ChanAfterTouch", "AfterTouch"}, {"$Keygroup/LFO9", "Custom"}, {"@midi cc 1", "Custom"}};
    for (const auto& [source, shown] : plain)
        EXPECT_EQ(display.GetDisplayName(vyr::String(source), false), vyr::String(shown)) << source;
    // The second argument says that the wheel modulates the amount. It adds the prefix to an LFO,
    // while "@Random" keeps its plain name.
    EXPECT_EQ(display.GetDisplayName(vyr::String("$Keygroup/LFO1"), true), vyr::String("Wheel->LFO1"));
    EXPECT_EQ(display.GetDisplayName(vyr::String("@Random"), true), vyr::String("Random"));
    // No pan connection has been made in this test, and the name lookups above do not alter the
    // display's own text.
    EXPECT_EQ(display.getText(), "Off");
}

TEST_F(SimpleModulationDisplayTest, AnLfoWhoseAmountTheWheelModulatesShowsTheWheel)
{
    ConnectPan("$Keygroup/LFO1", 0.5f);
    SimpleModulationDisplay display(proxy(), vyr::String(kModDisplayPath), vyr::Keygroup::GetPanId());
    EXPECT_EQ(display.getText(), "LFO1");
    // The wheel is connected to the ratio parameter of the pan connection, not to the keygroup: a
    // connection is itself an element that can be modulated.
    for (vyr::Keygroup* keygroup : Keygroups())
    {
        vyr::ModulationRequest wheel;
        wheel.parameterId = vyr::SignalConnection::GetRatioId();
        wheel.source = "@MIDI CC 1";
        PanModOf(*keygroup)->AddConnection(wheel, true);
    }
    // The text is read again after this explicit call, which picks up the connections added behind
    // the display's back.
    display.Refresh();
    EXPECT_EQ(display.getText(), "Wheel->LFO1");
}

TEST_F(SimpleModulationDisplayTest, AChoiceReplacesTheSourceInEveryKeygroupKeepingTheAmount)
{
    // An amount of 0.3 differs from the 1.0 that a new connection gets, so the check below can
    // tell a kept amount from a default one.
    ConnectPan("$Keygroup/LFO2", 0.3f);
    SimpleModulationDisplay display(proxy(), vyr::String(kModDisplayPath), vyr::Keygroup::GetPanId());
    EXPECT_EQ(display.getText(), "LFO2");
    display.ApplyMenuResult(12); // "Velocity"
    for (vyr::Keygroup* keygroup : Keygroups())
    {
        vyr::Element* connection = PanModOf(*keygroup);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->GetParameter<vyr::String>(vyr::SignalConnection::GetSourceId()),
                  vyr::String("@VoiceParam Velocity"));
        EXPECT_FLOAT_EQ(connection->GetParameter<float>(vyr::SignalConnection::GetRatioId()), 0.3f);
    }
    EXPECT_EQ(display.getText(), "Velocity");

    display.ApplyMenuResult(1); // "Off"
    // Choosing "Off" removes the connection from both keygroups instead of leaving one with an
    // empty source or a zero amount.
    for (vyr::Keygroup* keygroup : Keygroups())
        EXPECT_EQ(PanModOf(*keygroup), nullptr);
    EXPECT_EQ(display.getText(), "Off");

    display.ApplyMenuResult(6); // "LFO2" on an empty slot
    for (vyr::Keygroup* keygroup : Keygroups())
    {
        vyr::Element* connection = PanModOf(*keygroup);
        ASSERT_NE(connection, nullptr);
        // The earlier 0.3 went away with the removed connections, so a choice on an empty slot
        // starts at full amount.
        EXPECT_FLOAT_EQ(connection->GetParameter<float>(vyr::SignalConnection::GetRatioId()), 1.0f);
    }
    // JUCE reports 0 when a popup menu is dismissed, and 21 lies past the last item. After either
    // one the display must still show the LFO2 chosen before.
    display.ApplyMenuResult(0);
    display.ApplyMenuResult(21);
    EXPECT_EQ(display.getText(), "LFO2") << "results outside the menu change nothing";
}

TEST_F(SimpleModulationDisplayTest, ChoosingAWheelLfoTwiceLeavesOneWheelConnection)
{
    SimpleModulationDisplay display(proxy(), vyr::String(kModDisplayPath), vyr::Keygroup::GetPanId());
    // The first choice creates both the pan connection and the wheel connection on its ratio. The
    // second finds them in place and must not add another wheel, which would count the wheel's
    // effect twice.
    display.ApplyMenuResult(14); // "Wheel->LFO2"
    display.ApplyMenuResult(14);
    for (vyr::Keygroup* keygroup : Keygroups())
    {
        vyr::Element* connection = PanModOf(*keygroup);
        ASSERT_NE(connection, nullptr);
        std::vector<vyr::String> names;
        // Lists the connections that modulate the ratio. Two names here would mean that the
        // repeated choice had stacked a second wheel.
        connection->GetParameterConnections(vyr::SignalConnection::GetRatioId(), names, 0);
        EXPECT_EQ(names.size(), 1u);
    }
    EXPECT_EQ(display.getText(), "Wheel->LFO2");
}
} // namespace
} // namespace tzr
