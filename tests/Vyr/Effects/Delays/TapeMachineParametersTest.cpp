// The tape-machine parameter set: 53 ids in registration order, the heads' defaults, and its texts.
#include "Vyr/Effects/Delays/TapeMachineParameters.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

namespace
{
using vyr::TapeDelayProcessor;

// Dereferences the lookup without a check, so the name must belong to a registered float parameter
// and the element types must be registered first, as each test here does.
const vyr::ParameterDescription<float>& FloatDescription(const char* name)
{
    return *vyr::ParameterRegistry::Instance().FindFloat(TapeDelayProcessor::GetIdByName(name));
}

TEST(TapeMachineParametersTest, FiftyThreeIdsInOrder)
{
    vyr::RegisterEffectElementTypes();
    const auto& ids = TapeDelayProcessor::GetIds();
    // Each id must be exactly one above the one before it. Writing the bound as k + 1 < size
    // avoids subtracting from an unsigned size, which would wrap on an empty list.
    for (std::size_t k = 0; k + 1 < ids.size(); ++k)
        EXPECT_EQ(ids[k + 1] - ids[k], 1u) << k;
    EXPECT_EQ(TapeDelayProcessor::GetIdByName("MagneticHardness"), ids.front());
    EXPECT_EQ(TapeDelayProcessor::GetIdByName("Delay1"), ids[14]);
    EXPECT_EQ(TapeDelayProcessor::GetIdByName("Pan4"), ids[29]);
    EXPECT_EQ(TapeDelayProcessor::GetIdByName("OutputPad"), ids.back());
}

TEST(TapeMachineParametersTest, HeadDefaults)
{
    vyr::RegisterEffectElementTypes();
    // Names count heads from 1. For head 3 the defaults are a delay of 0.75 and a synced delay of
    // 3; only head 1 starts with its level up.
    for (int h = 1; h <= 4; ++h)
    {
        const std::string n = std::to_string(h);
        EXPECT_FLOAT_EQ(FloatDescription(("Delay" + n).c_str()).defaultValue, 0.25f * static_cast<float>(h));
        EXPECT_FLOAT_EQ(FloatDescription(("DelaySync" + n).c_str()).defaultValue, static_cast<float>(h));
        EXPECT_FLOAT_EQ(FloatDescription(("Level" + n).c_str()).defaultValue, h == 1 ? 1.0f : 0.0f);
        EXPECT_EQ(FloatDescription(("Pan" + n).c_str()).displayName, vyr::String(("Pan " + n).c_str()));
    }
}

TEST(TapeMachineParametersTest, MultiplierAndDivisionTexts)
{
    vyr::RegisterEffectElementTypes();
    const auto& multiplier = FloatDescription("Multiplier");
    EXPECT_EQ(multiplier.ValueToText(nullptr, 1.0f).ToStdString(), "x 1.00");
    struct Case
    {
        const char* text;
        bool ok;
        float value;
    };
    // The prefix is optional when parsing but its case matters: a capital X is rejected.
    const Case cases[] = {{"x 2.5", true, 2.5f}, {"2.5", true, 2.5f}, {"X 2.5", false, 0.0f}};
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so a parse that reports success without writing is
        // caught.
        float value = -1.0f;
        EXPECT_EQ(multiplier.TextToValue(nullptr, vyr::String(c.text), value), c.ok) << c.text;
        if (c.ok)
            EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
    const auto* division =
        vyr::ParameterRegistry::Instance().FindInt(TapeDelayProcessor::GetIdByName("MultiplierSync"));
    ASSERT_NE(division, nullptr);
    EXPECT_EQ(division->ValueToText(nullptr, division->defaultValue).ToStdString(), "1/16");
    // An index past the division list gives an empty text, not a neighbouring entry.
    EXPECT_EQ(division->ValueToText(nullptr, 30).ToStdString(), "");
    std::int32_t parsed = 7;
    EXPECT_FALSE(division->TextToValue(nullptr, vyr::String("nonsense"), parsed));
    // A failed parse must leave the caller's value as it was; 7 is there to show any write.
    EXPECT_EQ(parsed, 7);
    const auto* head =
        vyr::ParameterRegistry::Instance().FindInt(TapeDelayProcessor::GetIdByName("FeedbackHead"));
    EXPECT_EQ(head->ValueToText(nullptr, 4).ToStdString(), "Last");
}
} // namespace
