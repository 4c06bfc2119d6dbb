// The colour parameter sets no element binds: each set's descriptions with their names, ranges, defaults and
// flags on consecutive ids, the grain set's "Density" apart from the Granulizer's, and the "Wow Depth" texts.
#include "Vyr/Effects/Colour/ColourParameterSets.h"
#include "Vyr/Effects/Colour/Granulizer.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Tremolo.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using vyr::ParameterRegistry;

// Searches the singleton registry, so the element types have to be registered before the call. The
// result refers to the description the registry found; no copy is made here.
const vyr::ParameterDescription<float>& Float(vyr::ParameterId id)
{
    const auto* d = ParameterRegistry::Instance().FindFloat(id);
    EXPECT_NE(d, nullptr) << id;
    return *d;
}

const vyr::ParameterDescription<std::int32_t>& Int(vyr::ParameterId id)
{
    const auto* d = ParameterRegistry::Instance().FindInt(id);
    EXPECT_NE(d, nullptr) << id;
    return *d;
}

// N is deduced from the array, so sets of different sizes share this check. The bound k + 1 < N
// keeps the last read at index N - 1 and ends the loop at once for N = 0, where N - 1 would wrap
// around. Steps of exactly one also rule out duplicate ids.
template <std::size_t N> void ExpectConsecutive(const std::array<vyr::ParameterId, N>& ids)
{
    for (std::size_t k = 0; k + 1 < N; ++k)
        EXPECT_EQ(ids[k + 1] - ids[k], 1u) << k;
}

TEST(ColourParameterSetsTest, TheGrainSet)
{
    // Has to run before the ids are looked up. The tests in this group repeat the call, so none of
    // them relies on another having run first.
    vyr::RegisterEffectElementTypes();
    const auto& ids = vyr::GetGrainParameterIds();
    ExpectConsecutive(ids);
    struct Case
    {
        const char* name;
        const char* displayName;
        float min;
        float max;
        float defaultValue;
    };
    // The rows stand in id order because the loop pairs row k with ids[k]. Entries 5 and 6 are
    // integer parameters and are checked after the loop.
    const Case floats[] = {{"Detune", "Detune", 0, 40, 4},
                           {"PositionVariation", "Position Variation", 0, 0.1f, 0.02f},
                           {"GrainSize", "Grain Size", 1, 500, 500},
                           {"Feedback", "Feedback", 0, 2, 0},
                           {"FeedbackDelay", "Feedback Delay", 4, 400, 100}};
    for (std::size_t k = 0; k < 5; ++k)
    {
        const auto& d = Float(ids[k]);
        EXPECT_EQ(std::string(d.name.CStr()), floats[k].name);
        EXPECT_EQ(std::string(d.displayName.CStr()), floats[k].displayName);
        EXPECT_FLOAT_EQ(d.min, floats[k].min);
        EXPECT_FLOAT_EQ(d.max, floats[k].max);
        EXPECT_FLOAT_EQ(d.defaultValue, floats[k].defaultValue);
        // The lookup by id has already succeeded here, so this flag expresses something other than
        // presence in the registry. The description has no owner type either, yet it can still be
        // modulated and serialized.
        EXPECT_FALSE(d.HasFlag(vyr::ParameterFlag::registered)) << d.name.CStr();
        EXPECT_TRUE(d.ownerType.IsEmpty());
        EXPECT_TRUE(d.IsModulatable() && d.IsSerialized());
    }
    const auto& stages = Int(ids[5]);
    EXPECT_EQ(std::string(stages.displayName.CStr()), "Num Stages");
    EXPECT_EQ(stages.min, 1);
    EXPECT_EQ(stages.max, 2);
    EXPECT_EQ(stages.defaultValue, 2);
    const auto& density = Int(ids[6]);
    EXPECT_EQ(density.min, 0);
    EXPECT_EQ(density.max, 4);
    EXPECT_EQ(density.defaultValue, 3);
    // The Granulizer's float "Density" is another description with another id.
    EXPECT_NE(vyr::Granulizer::GetIdByName("Density"), ids[6]);
    // Shows that the name led to a real float description. Without this, an unresolved name would
    // also differ from ids[6], and the inequality above would prove little.
    EXPECT_NE(ParameterRegistry::Instance().FindFloat(vyr::Granulizer::GetIdByName("Density")), nullptr);
}

TEST(ColourParameterSetsTest, TheTapeColourSetAndItsWowDepthText)
{
    vyr::RegisterEffectElementTypes();
    const auto& ids = vyr::GetTapeColorParameterIds();
    ExpectConsecutive(ids);
    EXPECT_EQ(std::string(Float(ids[0]).name.CStr()), "MagneticHardness");
    // Together with the consecutive ids, the names at 0 and 41 pin the layout: an entry inserted
    // between them would push "Amount" to 42.
    EXPECT_EQ(std::string(Float(ids[41]).name.CStr()), "Amount");
    EXPECT_EQ(std::string(Float(ids[8]).displayName.CStr()), "Wow Depth");
    EXPECT_FLOAT_EQ(Float(ids[9]).min, 0.1f);
    EXPECT_FLOAT_EQ(Float(ids[9]).max, 1.5f);
    EXPECT_FLOAT_EQ(Float(ids[26]).defaultValue, -12.0f);
    // The choice texts need no element; the description and the index are enough.
    EXPECT_EQ(std::string(Int(ids[17]).ValueToText(nullptr, 2).CStr()), "Type A");
    EXPECT_EQ(std::string(Int(ids[29]).ValueToText(nullptr, 1).CStr()), "Post Tape");
    const auto* path = ParameterRegistry::Instance().FindString(ids[27]);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path->name.CStr()), "SamplePath");
    EXPECT_TRUE(path->IsElementHeld());
    EXPECT_FALSE(path->IsModulatable());
    const auto* applied = ParameterRegistry::Instance().FindBool(ids[16]);
    ASSERT_NE(applied, nullptr);
    EXPECT_TRUE(applied->defaultValue);

    // Without an element that provides the span, and at depth 0, the deviation is 0 cents.
    const auto& wow = Float(ids[8]);
    EXPECT_EQ(std::string(wow.ValueToText(nullptr, 0.0f).CStr()), "0.00% (\xE2\x89\x88 0 cents)");
    // The percentage is the value times 100 and survives without an element; only the cents drop
    // to 0. The escaped bytes are the UTF-8 form of the "almost equal" sign.
    EXPECT_EQ(std::string(wow.ValueToText(nullptr, 0.25f).CStr()), "25.00% (\xE2\x89\x88 0 cents)");
}

/** An element binding the wow rate (at 1.5 Hz) that provides the span the formatter needs. */
class WowElement : public vyr::Tremolo, public vyr::TapeWowSpanSource
{
  public:
    WowElement()
    {
        std::vector<std::unique_ptr<vyr::ParameterInfoBase>> infos;
        // Ties the set's rate id, entry 9, to this object's accessors, so a read of that parameter
        // on this element ends in GetRate.
        infos.push_back(std::make_unique<vyr::ParameterInfo<float>>(
            vyr::GetTapeColorParameterIds()[9], this, &WowElement::GetRate, &WowElement::SetRate));
        AddParameterInfos(std::move(infos));
    }
    float GetWowSpanSeconds() const override { return 0.01f; }

  private:
    float GetRate(vyr::ElementState*) const { return 1.5f; }
    // Discards writes, so the rate stays at 1.5 Hz and the expected cents stay fixed.
    void SetRate(vyr::ElementState*, float) {}
};

TEST(ColourParameterSetsTest, TheWowDepthTextReadsTheSpanOfAnElementThatProvidesIt)
{
    vyr::RegisterEffectElementTypes();
    WowElement element;
    // x = 1 at 1.5 Hz: 4894.95 T cents, 49 for T = 10 ms.
    const auto& wow = Float(vyr::GetTapeColorParameterIds()[8]);
    // With T = 0.01 s the deviation is 4894.95 * 0.01 = 48.95 cents. The text shows 49, so the
    // number is rounded; cutting it off would give 48.
    EXPECT_EQ(std::string(wow.ValueToText(&element, 1.0f).CStr()), "100.00% (\xE2\x89\x88 49 cents)");
    EXPECT_EQ(std::string(wow.ValueToText(&element, 0.0f).CStr()), "0.00% (\xE2\x89\x88 0 cents)");
    EXPECT_EQ(std::string(vyr::FormatWowDepth(nullptr, 0.5f).CStr()), "50.00% (\xE2\x89\x88 0 cents)");
}

TEST(ColourParameterSetsTest, ThePulseSet)
{
    vyr::RegisterEffectElementTypes();
    const auto& ids = vyr::GetPulseParameterIds();
    ExpectConsecutive(ids);
    struct Case
    {
        const char* name;
        const char* displayName;
        float min;
        float max;
        float defaultValue;
    };
    const Case cases[] = {{"Mix", "Mix", 0, 1, 1},
                          {"InputGain", "Input Gain", -60, -20, -60},
                          {"OutputGain", "Output Gain", -40, 40, 0},
                          {"PulseFrequency", "Pulse Frequency", 22000, 70000, 30000},
                          {"AttackTime", "Attack Time", 0.0001f, 0.001f, 0.0002f},
                          {"Slope", "Spark Slope", 1, 2, 1}};
    for (std::size_t k = 0; k < 6; ++k)
    {
        const auto& d = Float(ids[k]);
        EXPECT_EQ(std::string(d.name.CStr()), cases[k].name);
        EXPECT_EQ(std::string(d.displayName.CStr()), cases[k].displayName);
        // Exact comparison works because both sides are expected to hold the same float constants,
        // with no arithmetic in between.
        EXPECT_EQ(d.min, cases[k].min);
        EXPECT_EQ(d.max, cases[k].max);
        EXPECT_EQ(d.defaultValue, cases[k].defaultValue);
    }
    // The logarithmic frequency: halfway is the geometric mean.
    float position = 0.5f;
    // MapToValue works in place: position goes in as 0.5 and comes out in Hz. The geometric mean
    // is about 39243, while a linear mapping would give 46000, far outside the tolerance of 1.
    Float(ids[3]).MapToValue(nullptr, position);
    EXPECT_NEAR(position, std::sqrt(22000.0f * 70000.0f), 1.0f);
}
} // namespace
