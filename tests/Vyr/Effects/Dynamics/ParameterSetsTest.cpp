// The compander, gate and transient parameter sets: after start-up the registry holds their thirteen
// descriptions with ranges, defaults, units, labels and help texts, and no effect the factory makes binds
// them.
#include "Vyr/Effects/Dynamics/ParameterSets.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::ParameterUnit;

// Reads the parameter registry after registration and compares its entries with tables of expected
// values. The id getters supply the ids, FindFloat and FindInt fetch a description by id, and the
// tests check its fields, its mapping from a 0 to 1 position to a value, and its option labels. A
// last test makes the effects the factory offers and asks each for these ids. Registration comes
// first in every test, so the tests do not depend on the order in which they run.
struct FloatRow
{
    vyr::ParameterId id;
    const char* name;
    float min;
    float max;
    float defaultValue;
    ParameterUnit unit;
    const char* help;
};

TEST(DynamicsParameterSetsTest, TheFloatDescriptionsHoldTheirRangesDefaultsUnitsAndHelp)
{
    vyr::RegisterEffectElementTypes();
    const auto& gate = vyr::GetGateParameterIds();
    const auto& transient = vyr::GetTransientParameterIds();
    // Rows pair an id by its index in the set with the values expected there, so a reordered set
    // shows up as a wrong name in the row.
    const FloatRow rows[] = {
        {gate[0], "Threshold", -100.0f, 0.0f, -10.0f, ParameterUnit::Decibels, "Gate Threshold in decibels"},
        {gate[1], "Attack", 0.1f, 1000.0f, 10.0f, ParameterUnit::MilliSeconds,
         "Gate attack time in milliseconds"},
        {gate[2], "Hold", 1.0f, 1000.0f, 100.0f, ParameterUnit::MilliSeconds,
         "Gate holds time in milliseconds"},
        {gate[3], "Decay", 1.0f, 1000.0f, 10.0f, ParameterUnit::MilliSeconds,
         "Gate decay time in milliseconds"},
        {gate[4], "Attenuation", 0.0f, 100.0f, 80.0f, ParameterUnit::Decibels,
         "Gate gain reduction in decibels"},
        {gate[5], "LowCut", 0.0f, 20000.0f, 1.0f, ParameterUnit::Hertz,
         "Gate side chain low cut frequency in Hertz"},
        {gate[6], "HighCut", 200.0f, 20000.0f, 20000.0f, ParameterUnit::Hertz,
         "Gate side chain high cut frequency in Hertz"},
        {gate[7], "Hysteresis", 0.0f, 20.0f, 6.0f, ParameterUnit::Decibels,
         "Gate hysteresis in decibels (separation between gate opening and gate closing threshold)"},
        {transient[0], "AttackGain", -15.0f, 15.0f, 0.0f, ParameterUnit::Generic, ""},
        {transient[1], "SustainGain", -24.0f, 24.0f, 0.0f, ParameterUnit::Generic, ""},
        {transient[2], "OutputGain", -20.0f, 6.0f, 0.0f, ParameterUnit::Generic, ""},
    };
    for (const FloatRow& row : rows)
    {
        const vyr::ParameterDescription<float>* d = vyr::ParameterRegistry::Instance().FindFloat(row.id);
        // A missing description ends the test here, because the checks below dereference the
        // pointer.
        ASSERT_NE(d, nullptr) << row.name;
        EXPECT_EQ(d->name, vyr::String(row.name));
        EXPECT_EQ(d->displayName, vyr::String(row.name));
        EXPECT_EQ(d->min, row.min) << row.name;
        EXPECT_EQ(d->max, row.max) << row.name;
        EXPECT_EQ(d->defaultValue, row.defaultValue) << row.name;
        EXPECT_EQ(d->unit, row.unit) << row.name;
        EXPECT_EQ(d->helpText, vyr::String(row.help)) << row.name;
        EXPECT_TRUE(d->IsModulatable() && d->IsSerialized() && !d->IsElementHeld()) << row.name;
    }
    // The ids have to run without gaps, so the set must be registered in one go and in order.
    // Writing k + 1 < size instead of subtracting from the unsigned size also holds for an empty
    // set.
    for (std::size_t k = 0; k + 1 < gate.size(); ++k)
        EXPECT_EQ(gate[k + 1] - gate[k], 1u);
    // Nothing may be registered between the two sets; a parameter added there would shift the
    // transient ids and fail this check.
    EXPECT_EQ(transient[0] - gate[7], 1u) << "the transient set follows the gate's";
}

TEST(DynamicsParameterSetsTest, TheLowCutReachesZeroThroughItsOffsetAndTheTimesAreLogarithmic)
{
    vyr::RegisterEffectElementTypes();
    const auto& gate = vyr::GetGateParameterIds();
    struct Case
    {
        vyr::ParameterId id;
        float position;
        float value;
    };
    // The middle of a logarithmic range is the geometric mean: Hold gives sqrt(1 × 1000) = 31.623
    // and HighCut sqrt(200 × 20000) = 2000. LowCut starts at 0, which has no logarithm, so its
    // range is shifted by 1 and back: sqrt(1 × 20001) - 1 = 140.42. Threshold is linear, so its
    // middle is -50.
    const Case cases[] = {{gate[5], 0.0f, 0.0f},    {gate[5], 1.0f, 20000.0f}, {gate[5], 0.5f, 140.42f},
                          {gate[2], 0.5f, 31.623f}, {gate[6], 0.5f, 2000.0f},  {gate[0], 0.5f, -50.0f}};
    for (const Case& c : cases)
    {
        // MapToValue works in place: the variable goes in as the position and comes out as the
        // value.
        float value = c.position;
        vyr::ParameterRegistry::Instance().FindFloat(c.id)->MapToValue(nullptr, value);
        // The fixed 1e-3 is there for the case that expects 0, where the relative part of the
        // tolerance vanishes.
        EXPECT_NEAR(value, c.value, std::abs(c.value) * 1e-3f + 1e-3f) << c.id << " at " << c.position;
    }
}

TEST(DynamicsParameterSetsTest, TheCompanderOptionsShowTheirLabels)
{
    vyr::RegisterEffectElementTypes();
    const auto& ids = vyr::GetCompanderParameterIds();
    // The two options are whole numbers and are looked up with FindInt, apart from the float
    // descriptions above.
    const auto* mode = vyr::ParameterRegistry::Instance().FindInt(ids[0]);
    const auto* type = vyr::ParameterRegistry::Instance().FindInt(ids[1]);
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(ids[1] - ids[0], 1u);
    EXPECT_EQ(mode->name, vyr::String("CompanderMode"));
    EXPECT_EQ(type->name, vyr::String("CompanderType"));
    EXPECT_EQ(mode->ValueToText(nullptr, mode->defaultValue), vyr::String("Encoder"));
    EXPECT_EQ(mode->ValueToText(nullptr, 1), vyr::String("Decoder"));
    // The default's label differs from that of 0, and the range is 0 to 1, so the type defaults to
    // 1, unlike the mode, which defaults to 0.
    EXPECT_EQ(type->ValueToText(nullptr, type->defaultValue), vyr::String("Dolby B"));
    EXPECT_EQ(type->ValueToText(nullptr, 0), vyr::String("Dolby A"));
    for (const auto* d : {mode, type})
    {
        EXPECT_EQ(d->min, 0);
        EXPECT_EQ(d->max, 1);
        EXPECT_EQ(d->widgetKind, vyr::ParameterWidget::OptionList);
    }
}

TEST(DynamicsParameterSetsTest, NoEffectTheFactoryMakesBindsThem)
{
    vyr::RegisterEffectElementTypes();
    std::vector<vyr::ParameterId> ids(vyr::GetCompanderParameterIds().begin(),
                                      vyr::GetCompanderParameterIds().end());
    ids.insert(ids.end(), vyr::GetGateParameterIds().begin(), vyr::GetGateParameterIds().end());
    ids.insert(ids.end(), vyr::GetTransientParameterIds().begin(), vyr::GetTransientParameterIds().end());
    // 2 compander, 8 gate and 3 transient ids. The count guards the search below against a set
    // that has come up short.
    ASSERT_EQ(ids.size(), 13u);
    std::vector<vyr::ElementTypeInfo> types;
    vyr::ElementFactory::Instance().GetTypes(types, vyr::ElementKind::Effect);
    std::size_t made = 0;
    for (const vyr::ElementTypeInfo& type : types)
    {
        const std::shared_ptr<vyr::Element> element = type.Create(vyr::String());
        // A type that yields no element is skipped and not counted as made.
        if (element == nullptr)
            continue;
        ++made;
        for (vyr::ParameterId id : ids)
            EXPECT_EQ(element->FindParameterInfo(id), nullptr)
                << type.GetTypeName().CStr() << " binds " << id;
    }
    // Without this bound the test would also pass if the factory made nothing and the inner loop
    // never ran.
    EXPECT_GE(made, 10u);
}
} // namespace
