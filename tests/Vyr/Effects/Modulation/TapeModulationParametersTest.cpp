// The tape chorus and tape flanger parameter sets: their count and order in the registry, the enumeration
// labels, the "WowMod" text, and the two Feedback ranges.
#include "Vyr/Effects/Modulation/TapeModulationParameters.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Returns the untyped base by value, which is enough for the names. Ranges, defaults and value
// texts depend on the type and are read through the registry's Find instead.
vyr::ParameterDescriptionBase TapeDescription(vyr::ParameterId id)
{
    return vyr::ParameterRegistry::Instance().GetDescription(id);
}

TEST(TapeModulationParametersTest, CountAndOrder)
{
    vyr::RegisterEffectElementTypes();
    const auto& chorus = vyr::TapeChorusProcessor::GetIds();
    const auto& flanger = vyr::TapeFlangerProcessor::GetIds();
    // Asserted rather than expected: the fixed positions below reach 35 and 42 and would run past
    // the end of a shorter list.
    ASSERT_EQ(chorus.size(), 36u);
    ASSERT_EQ(flanger.size(), 44u);
    const std::vector<std::string> chorusSome = {"MagneticHardness", "Speed", "Voices", "OutputPad"};
    // Positions paired with the names above, from the first entry to the last, so a parameter
    // added, dropped or moved within the set shifts at least one of them.
    const std::size_t chorusAt[] = {0, 7, 28, 35};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(TapeDescription(chorus[chorusAt[i]]).name, vyr::String(chorusSome[i].c_str()));
    const std::vector<std::string> flangerSome = {"Fade", "PhaseInvert", "Feedback", "FlangeMode",
                                                  "ApplyLowLatency"};
    const std::size_t flangerAt[] = {0, 4, 19, 25, 42};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(TapeDescription(flanger[flangerAt[i]]).name, vyr::String(flangerSome[i].c_str()));
    EXPECT_EQ(TapeDescription(chorus[34]).name, vyr::String("LowLatencyMode"));
    EXPECT_EQ(TapeDescription(chorus[6]).displayName, vyr::String("Width"));
    // The ids of the two sets are consecutive, which holds only while the flanger's parameters are
    // registered straight after the chorus's, with nothing in between.
    EXPECT_EQ(flanger.front() - chorus.back(), 1u) << "the flanger's set follows the chorus's";
}

TEST(TapeModulationParametersTest, LabelsRangesAndDefaults)
{
    vyr::RegisterEffectElementTypes();
    vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
    const auto& chorus = vyr::TapeChorusProcessor::GetIds();
    const auto& flanger = vyr::TapeFlangerProcessor::GetIds();
    const auto* encoder = registry.Find<std::int32_t>(chorus[17]);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->ValueToText(nullptr, 1), vyr::String("Basic PreEmphasis"));
    // Position 25 is the FlangeMode of the order test. Its default is 1, so a new tape flanger
    // does not start in "Manual", the label of 0.
    const auto* mode = registry.Find<std::int32_t>(flanger[25]);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->ValueToText(nullptr, 0), vyr::String("Manual"));
    EXPECT_EQ(mode->defaultValue, 1);
    EXPECT_EQ(registry.Find<std::int32_t>(chorus[28])->defaultValue, 8) << "Voices starts at its maximum";
    EXPECT_EQ(registry.Find<float>(flanger[2])->defaultValue, -1.0f) << "RelativeDelay at its minimum";
    // The same name covers two ranges: the chorus's feedback goes down to -1, the flanger's stays
    // between 0 and 1. One shared description could not serve both.
    EXPECT_EQ(registry.Find<float>(chorus[29])->min, -1.0f) << "the chorus's Feedback";
    EXPECT_EQ(registry.Find<float>(flanger[19])->min, 0.0f) << "the flanger's Feedback";
    EXPECT_EQ(registry.Find<float>(flanger[19])->max, 1.0f);
    EXPECT_EQ(registry.Find<float>(chorus[8])->defaultValue, 0.1f) << "the chorus's wow";
    EXPECT_EQ(registry.Find<float>(flanger[13])->defaultValue, 0.0f) << "the flanger's wow";
    // This literal is the float just below 0.016f and the comparison is exact, so a default
    // written as 0.016f would fail.
    EXPECT_EQ(registry.Find<float>(flanger[3])->defaultValue, 0.015999999f);
}

TEST(TapeModulationParametersTest, WowModText)
{
    vyr::RegisterEffectElementTypes();
    // The value is shown as a percentage with one decimal, followed by a pitch figure. The unit
    // depends on the processor: "cts" for the chorus, "cents" for the flanger.
    EXPECT_EQ(vyr::TapeChorusProcessor::WowModText(0.0f, 1.2f), vyr::String("0.0% (\u2248 0 cts)"));
    EXPECT_EQ(vyr::TapeFlangerProcessor::WowModText(0.0f, 0.1f), vyr::String("0.0% (\u2248 0 cents)"));
    EXPECT_EQ(vyr::TapeChorusProcessor::WowModText(0.5f, 1.0f), vyr::String("50.0% (\u2248 0 cts)"))
        << "no tape processor holds a time scale: 0";
    const auto* wow = vyr::ParameterRegistry::Instance().Find<float>(vyr::TapeFlangerProcessor::GetIds()[13]);
    // Goes through the registered description with no element at hand, and must give the same form
    // of text as the direct calls: 0.25 becomes 25.0%.
    EXPECT_EQ(wow->ValueToText(nullptr, 0.25f), vyr::String("25.0% (\u2248 0 cents)"));
}
} // namespace
