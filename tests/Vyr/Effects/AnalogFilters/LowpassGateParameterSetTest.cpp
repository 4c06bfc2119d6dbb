// The lowpass-gate parameter set: its five descriptions on consecutive ids, the mode's labels without an
// option list, and no effect the factory makes binding them.
#include "Vyr/Effects/AnalogFilters/LowpassGateParameterSet.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using vyr::LowpassGateParameterSet;
using vyr::ParameterRegistry;

// The set's ids are read once and used by position: places 0, 2 and 4 are floats, place 1 is the
// integer mode and place 3 the bool. A change of order in the set has to be matched in each index
// used below.
TEST(LowpassGateParameterSetTest, FiveDescriptionsOnConsecutiveIds)
{
    vyr::RegisterEffectElementTypes();
    const auto& ids = LowpassGateParameterSet::GetIds();
    // The bound is k + 1 < size() so that an empty or one-element list runs no pass; size() - 1
    // would wrap on an empty list.
    for (std::size_t k = 0; k + 1 < ids.size(); ++k)
        EXPECT_EQ(ids[k + 1] - ids[k], 1u) << k;
    const ParameterRegistry& registry = ParameterRegistry::Instance();

    // One expected row per float parameter, with index as its place in GetIds(). The minimum has
    // no field because it is 0 in all three rows.
    struct FloatCase
    {
        std::size_t index;
        const char* name;
        const char* displayName;
        float max;
        float defaultValue;
        vyr::ParameterUnit unit;
    };
    const FloatCase floats[] = {
        {0, "Gate", "Gate", 1.0f, 0.0f, vyr::ParameterUnit::PercentNormalized},
        {2, "Resonance", "Resonance (Lowpass Mode)", 1.0f, 0.5f, vyr::ParameterUnit::PercentNormalized},
        {4, "Sensitivity", "Sensitivity", 5.0f, 5.0f, vyr::ParameterUnit::Generic}};
    for (const FloatCase& c : floats)
    {
        // A missing id gives null, and the ASSERT then ends the test before the pointer is used.
        // The name is streamed to tell which row failed.
        const auto* d = registry.FindFloat(ids[c.index]);
        ASSERT_NE(d, nullptr) << c.name;
        // Both sides are compared as text; two raw char pointers would be compared by address.
        EXPECT_EQ(std::string(d->name.CStr()), c.name);
        EXPECT_EQ(std::string(d->displayName.CStr()), c.displayName);
        EXPECT_EQ(d->min, 0.0f);
        EXPECT_EQ(d->max, c.max);
        EXPECT_EQ(d->defaultValue, c.defaultValue);
        EXPECT_EQ(d->unit, c.unit);
        EXPECT_TRUE(d->IsModulatable() && d->IsSerialized());
        EXPECT_TRUE(d->ownerType.IsEmpty());
    }

    // Values 0 to 2 match the three labels checked below, so widening the range also calls for
    // another label.
    const auto* mode = registry.FindInt(ids[1]);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(std::string(mode->name.CStr()), "FilterMode");
    EXPECT_EQ(std::string(mode->displayName.CStr()), "Filter Mode");
    EXPECT_EQ(mode->min, 0);
    EXPECT_EQ(mode->max, 2);
    EXPECT_EQ(mode->defaultValue, 0);
    EXPECT_EQ(std::string(mode->ValueToText(nullptr, 0).CStr()), "Lowpass");
    EXPECT_EQ(std::string(mode->ValueToText(nullptr, 1).CStr()), "VCA");
    EXPECT_EQ(std::string(mode->ValueToText(nullptr, 2).CStr()), "Both");
    EXPECT_EQ(mode->widgetKind, vyr::ParameterWidget::Default) << "labelled, not an option list";
    // No text parser is set, so the labels only turn a value into text.
    EXPECT_FALSE(static_cast<bool>(mode->textToValue));

    const auto* autoGate = registry.FindBool(ids[3]);
    ASSERT_NE(autoGate, nullptr);
    EXPECT_EQ(std::string(autoGate->name.CStr()), "AutoGate");
    EXPECT_EQ(std::string(autoGate->displayName.CStr()), "Auto Gate");
    EXPECT_FALSE(autoGate->defaultValue);
}

// Each effect type that can be created, legacy ones included, is built and asked for the set's
// ids. An effect that starts to bind one of them fails here under its type name.
TEST(LowpassGateParameterSetTest, NoEffectBindsTheSet)
{
    vyr::RegisterEffectElementTypes();
    const vyr::ElementFactory& factory = vyr::ElementFactory::Instance();
    std::vector<vyr::ElementTypeInfo> types;
    factory.GetTypes(types, vyr::ElementKind::Effect);
    // Both calls share one vector, so the loop covers both kinds as long as this call adds to what
    // the first one left.
    factory.GetTypes(types, vyr::ElementKind::LegacyEffect);
    // Counts the elements really built. With none built, the loop would check nothing and still
    // pass, which the lower bound at the end rules out.
    std::size_t made = 0;
    for (const vyr::ElementTypeInfo& type : types)
    {
        if (!type.HasCreator())
            continue;
        const auto element = factory.Create(type.GetTypeName());
        if (element == nullptr)
            continue;
        ++made;
        for (const vyr::ParameterId id : LowpassGateParameterSet::GetIds())
            EXPECT_EQ(element->FindParameterInfo(id), nullptr) << type.GetTypeName().CStr();
    }
    EXPECT_GT(made, 100u);
}
} // namespace
