// The algorithmic reverb element: its texts, its document versions and what its parameters do through the
// element's own entry.

#include "Vyr/Effects/Reverbs/Lumenverb.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "support/EffectKit/EffectHarness.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <vector>

namespace
{
using vyr::Lumenverb;
using vyr::String;
using vyr::test::effects::EffectHarness;

// Registers the effect types before the element is made, because the text helpers look their
// parameter descriptions up in the registry.
std::shared_ptr<Lumenverb> LumenverbMade()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Lumenverb>();
}

// Formats a value through the registered description but hands the reverb in as well, since a text
// such as the decay's depends on that instance's room size. The name must belong to a float
// parameter.
std::string LumenverbText(Lumenverb& reverb, const char* name, float value)
{
    const auto* description = vyr::ParameterRegistry::Instance().Find<float>(Lumenverb::GetIdByName(name));
    return description->ValueToText(&reverb, value).CStr();
}

bool LumenverbParse(Lumenverb& reverb, const char* name, const char* text, float& value)
{
    const auto* description = vyr::ParameterRegistry::Instance().Find<float>(Lumenverb::GetIdByName(name));
    return description->TextToValue(&reverb, String(text), value);
}

TEST(Lumenverb, DecayTextShowsSecondsOfTheCurrentRoom)
{
    auto reverb = LumenverbMade();
    EXPECT_EQ(LumenverbText(*reverb, "DecayTime", 1.0f), "2.00 s");
    reverb->SetParameter(Lumenverb::GetIdByName("RoomSize"), 40.0f);
    // The seconds shown grow with the room: at the same parameter value of 1, size 20 reads 2 s
    // and size 40 reads 4 s.
    EXPECT_EQ(LumenverbText(*reverb, "DecayTime", 1.0f), "4.00 s");
    reverb->SetParameter(Lumenverb::GetIdByName("RoomSize"), 20.0f);
    // With the room back at 20 one unit is 2 s, so typed seconds are halved: "3" gives 1.5.
    // Results are then held in range: "100" would be 50 and becomes 10, "0" becomes 0.1.
    const std::vector<std::pair<const char*, float>> typed = {{"3", 1.5f}, {"100", 10.0f}, {"0", 0.1f}};
    for (const auto& [text, expected] : typed)
    {
        float value = 0.0f;
        ASSERT_TRUE(LumenverbParse(*reverb, "DecayTime", text, value)) << text;
        EXPECT_FLOAT_EQ(value, expected) << text;
    }
    float value = 0.0f;
    // The "x " prefix is optional but case-sensitive: "x 2" and "2" both parse, "X 2" is refused.
    EXPECT_TRUE(LumenverbParse(*reverb, "ModRate", "x 2", value));
    EXPECT_FLOAT_EQ(value, 2.0f);
    EXPECT_TRUE(LumenverbParse(*reverb, "ModRate", "2", value));
    EXPECT_FALSE(LumenverbParse(*reverb, "ModRate", "X 2", value));
}

TEST(Lumenverb, StartsWithClearOnChangeOnAndEightLines)
{
    auto reverb = LumenverbMade();
    EXPECT_TRUE(reverb->GetParameter<bool>(Lumenverb::GetIdByName("ClearOnChange")));
    EXPECT_EQ(reverb->GetParameter<std::int32_t>(Lumenverb::GetIdByName("Quality")), 3);
}

TEST(Lumenverb, ADocumentWithoutItsVersionMixesLinearly)
{
    auto reverb = LumenverbMade();
    const vyr::ParameterId mixMode = Lumenverb::GetIdByName("MixMode");
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext saving;
    reverb->SaveState(&document, saving);
    tinyxml2::XMLElement* node = document.FirstChildElement();
    ASSERT_NE(node, nullptr);
    // The fallback of -5 keeps a missing attribute from passing as version 1.
    EXPECT_EQ(node->IntAttribute("LumenverbVersion", -5), 1);

    auto loaded = LumenverbMade();
    vyr::ElementLoadContext loading;
    ASSERT_TRUE(loaded->LoadState(node, loading, vyr::DocumentFormat::current));
    EXPECT_EQ(loaded->GetParameter<std::int32_t>(mixMode), 1) << "stored EqualPower stays";

    // Removes the version alone and reloads the same node, so the change from mode 1 to mode 0 can
    // only come from its absence.
    node->DeleteAttribute("LumenverbVersion");
    auto old = LumenverbMade();
    ASSERT_TRUE(old->LoadState(node, loading, vyr::DocumentFormat::current));
    EXPECT_EQ(old->GetParameter<std::int32_t>(mixMode), 0);
}

TEST(Lumenverb, PreDelayInMillisecondsHoldsTheReverbBackAndFreezeMakesTheTailEndless)
{
    auto reverb = LumenverbMade();
    // Fully wet, otherwise the dry impulse would end the search for the first sound at sample 0.
    reverb->SetParameter(Lumenverb::GetIdByName("Mix"), 1.0f);
    reverb->SetParameter(Lumenverb::GetIdByName("PreDelay"), 100.0f);
    EXPECT_FLOAT_EQ(reverb->GetParameter<float>(Lumenverb::GetIdByName("PreDelay")), 100.0f);
    EffectHarness harness(reverb);
    std::vector<float> impulse(12000, 0.0f);
    impulse[0] = 1.0f;
    const auto out = harness.Run({impulse}, 256);
    std::size_t first = 0;
    // Counts the leading frames that are exactly zero in both channels. It stops at the buffer's
    // end, so a silent output would give 12000 and fail the upper bound.
    while (first < out[0].size() && out[0][first] == 0.0f && out[1][first] == 0.0f)
        ++first;
    EXPECT_GE(first, 4800u) << "nothing before the 100 ms pre-delay";
    EXPECT_LT(first, 12000u);
    const std::int32_t tail = reverb->GetTailLength(harness.Context());
    // Room 20 and decay value 1 give 2 s, doubled to 4 s; with the 0.1 s pre-delay that is 4.1 s,
    // or 196,800 samples at 48 kHz.
    EXPECT_NEAR(tail, (0.2 * 20.0 + 0.1) * 48000.0, 2.0) << "twice the decay time, and the pre-delay";
    reverb->SetParameter(Lumenverb::GetIdByName("Freeze"), true);
    // One block is run after Freeze is set and before the tail is asked for again; -1 is the
    // length that means endless.
    harness.Run({std::vector<float>(64, 0.0f)}, 64);
    EXPECT_EQ(reverb->GetTailLength(harness.Context()), -1);
}
} // namespace
