// The additive oscillator as an element: its parameters in registration order with their names, ranges and
// defaults, the generic positions, the texts of HarmShift and FilterType, and documents that lack attributes.
#include "Vyr/Oscillators/Additive.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
using vyr::Additive;
using vyr::ParameterRegistry;
using vyr::String;

// Registers the element types before it asks for the id, so that a test which starts with this
// helper can run alone or in any order. It is called once or more in every test here, so repeated
// registration has to be harmless.
vyr::ParameterId AdditiveId(Additive::Parameter parameter)
{
    vyr::RegisterOscillatorElementTypes();
    return Additive::GetParameterId(parameter);
}

TEST(AdditiveElement, RegistersTwentyOneParametersInOrder)
{
    vyr::RegisterOscillatorElementTypes();
    // The shared pointer owns the element and the raw pointer below only borrows it. The cast
    // gives null both for a failed creation and for another type, and the assertion then stops the
    // test before the first dereference.
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(String("Additive"));
    auto* additive = dynamic_cast<Additive*>(made.get());
    ASSERT_NE(additive, nullptr);
    EXPECT_EQ(String(additive->GetDisplayType()), "Additive");
    EXPECT_EQ(additive->GetNumChannels(), 1);

    // Bounds and defaults are floats for every kind of parameter. The integer ones reach 256 at
    // most, which a float holds exactly, so the casts back to int32 below lose nothing.
    struct Row
    {
        const char* name;
        const char* displayName;
        float low;
        float high;
        float defaultValue;
    };
    // The rows stand in the order of the Parameter enumeration, because the loop casts the row
    // index to a Parameter. A new parameter needs its row at the same position.
    const Row rows[] = {
        {"Stretch", "Stretch", 0, 1, 0},           {"Slope", "Slope", -1, 1, 0},
        {"EvenOdd", "EvenOdd", -1, 1, 0},          {"CombFreq", "CombFreq", 0, 1, 0},
        {"CombDepth", "CombDepth", -1, 1, 0},      {"SafeBass", "Keep Bass", 0, 1, 0},
        {"HarmShift", "HarmShift", 0, 48, 0},      {"Cutoff", "Cutoff", 20, 20000, 20000},
        {"Q", "Q", 0.5f, 100, 1},                  {"Dissonance", "Dissonance", 0, 8, 1},
        {"QuantizeDissonance", "QuantizeDissonance", 0, 1, 0},
        {"FreqShift", "FreqShift", 0, 20000, 0},   {"Beating", "Beating", 0, 10, 0},
        {"Detune", "Detune", 0, 40, 0},            {"FilterType", "FilterType", 0, 5, 0},
        {"NumVoices", "NumVoices", 1, 3, 1},       {"FilterOrder", "FilterOrder", 0, 8, 4},
        {"MaxHarmonics", "Max Partials", 1, 256, 256}, {"RampTime", "Ramp Time", 0, 1000, 5},
        {"StartPhase", "Start Phase", 0, 1, 0},    {"PhaseSpread", "Phase Spread", 0, 1, 1}};
    // Stops the build when the enumeration and the table differ in length. A swapped pair passes
    // here and is caught by the name check in the loop.
    static_assert(std::size(rows) == Additive::kParameterCount);
    auto& registry = ParameterRegistry::Instance();
    for (std::uint32_t p = 0; p < Additive::kParameterCount; ++p)
    {
        const Row& row = rows[p];
        const vyr::ParameterId id = AdditiveId(static_cast<Additive::Parameter>(p));
        SCOPED_TRACE(row.name);
        // Each id must follow the one before it directly, so the whole block is contiguous. The
        // first parameter has no predecessor to compare with.
        if (p > 0)
            EXPECT_EQ(id, AdditiveId(static_cast<Additive::Parameter>(p - 1)) + 1);
        const auto entry = registry.FindEntry(id);
        ASSERT_TRUE(entry.has_value());
        // The registered name and the displayed one are checked apart because they can differ:
        // SafeBass is shown as "Keep Bass".
        EXPECT_EQ(entry->name, row.name);
        EXPECT_EQ(registry.GetDescription(id).displayName, row.displayName);
        // The typed lookup doubles as the test of the parameter's kind: it gives null when the
        // entry is not a float, and the next branch then tries int32.
        if (const auto* f = registry.Find<float>(id))
        {
            EXPECT_EQ(f->min, row.low);
            EXPECT_EQ(f->max, row.high);
            EXPECT_EQ(f->defaultValue, row.defaultValue);
            // A fresh element must hold the default that the registry describes, so both places
            // are compared with the same row.
            EXPECT_EQ(additive->GetParameter<float>(id), row.defaultValue);
        }
        else if (const auto* i = registry.Find<std::int32_t>(id))
        {
            EXPECT_EQ(i->min, static_cast<std::int32_t>(row.low));
            EXPECT_EQ(i->max, static_cast<std::int32_t>(row.high));
            EXPECT_EQ(i->defaultValue, static_cast<std::int32_t>(row.defaultValue));
            EXPECT_EQ(additive->GetParameter<std::int32_t>(id), static_cast<std::int32_t>(row.defaultValue));
        }
        else
        {
            // What is neither float nor int32 is read as a bool. Only its default, false, is
            // checked; the row's bounds play no part.
            EXPECT_FALSE(additive->GetParameter<bool>(id));
        }
    }
    // The logarithmic ranges map half travel into their lower part.
    float half = 0.5f;
    // MapToValue overwrites its argument: 0.5 goes in as a position and comes out as a cutoff. The
    // expected value is the geometric mean of the ends, sqrt(20 * 20000), about 632 Hz, where a
    // linear range would give 10010 Hz.
    registry.Find<float>(AdditiveId(Additive::kCutoff))->MapToValue(nullptr, half);
    EXPECT_NEAR(half, std::sqrt(20.0f * 20000.0f), 1.0f);
}

TEST(AdditiveElement, GenericPositionsFollowTheirOrder)
{
    Additive additive;
    const auto& generic = vyr::Element::GetGenericIds();
    // This order is not the registration order: FilterType has index 14 there but position 7 here,
    // and FilterOrder moves from 16 to 10. Reordering either list must leave the other as it is.
    const Additive::Parameter order[] = {
        Additive::kStretch,     Additive::kSlope,        Additive::kEvenOdd,   Additive::kCombFreq,
        Additive::kCombDepth,   Additive::kSafeBass,     Additive::kHarmShift, Additive::kFilterType,
        Additive::kCutoff,      Additive::kQ,            Additive::kFilterOrder, Additive::kDissonance,
        Additive::kQuantizeDissonance, Additive::kFreqShift, Additive::kBeating, Additive::kDetune,
        Additive::kNumVoices,   Additive::kMaxHarmonics, Additive::kRampTime,  Additive::kStartPhase,
        Additive::kPhaseSpread};
    for (std::uint32_t k = 0; k < std::size(order); ++k)
        EXPECT_EQ(additive.ResolveParameterId(generic.GetId(k)), AdditiveId(order[k])) << k;
    EXPECT_EQ(additive.ResolveParameterId(generic.GetId(7)), AdditiveId(Additive::kFilterType));
    // Position 21 is the first one past the 21 parameters, and an id with no counterpart comes
    // back unchanged.
    EXPECT_EQ(additive.ResolveParameterId(generic.GetId(21)), generic.GetId(21));
}

TEST(AdditiveElement, HarmShiftAndFilterTypeTexts)
{
    auto& registry = ParameterRegistry::Instance();
    const auto* shift = registry.Find<float>(AdditiveId(Additive::kHarmShift));
    // Below one semitone the text is in cents, 0.5 * 100 = 50. Exactly 1.0 already belongs to the
    // semitone side.
    EXPECT_EQ(shift->ValueToText(nullptr, 0.5f).ToStdString(), "50.00 Cents");
    EXPECT_EQ(shift->ValueToText(nullptr, 12.0f).ToStdString(), "12.00 Semi");
    EXPECT_EQ(shift->ValueToText(nullptr, 1.0f).ToStdString(), "1.00 Semi");
    const auto* type = registry.Find<std::int32_t>(AdditiveId(Additive::kFilterType));
    const char* names[] = {"LP-BW", "BP-BW", "HP-BW", "LP-Res", "BP-Res", "HP-Res"};
    // The six names cover the whole range 0 to 5, and their order fixes what a stored FilterType
    // number means.
    for (std::int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(type->ValueToText(nullptr, k).ToStdString(), names[k]);
    EXPECT_EQ(type->widgetKind, vyr::ParameterWidget::Default);
}

TEST(AdditiveElement, DocumentWithoutAttributesKeepsTheDefaults)
{
    tinyxml2::XMLDocument document;
    document.Parse("<Additive Name=\"A\" Slope=\"-1\" NumVoices=\"3\"/>");
    Additive loaded;
    ASSERT_TRUE(loaded.LoadState(document.RootElement(), vyr::ElementLoadContext(), vyr::DocumentFormat::current));
    // The two attributes present must arrive. Without these checks, a load that ignored the
    // document would pass the default checks that follow.
    EXPECT_EQ(loaded.GetParameter<float>(AdditiveId(Additive::kSlope)), -1.0f);
    EXPECT_EQ(loaded.GetParameter<std::int32_t>(AdditiveId(Additive::kNumVoices)), 3);
    EXPECT_EQ(loaded.GetParameter<float>(AdditiveId(Additive::kCutoff)), 20000.0f);
    EXPECT_EQ(loaded.GetParameter<float>(AdditiveId(Additive::kDissonance)), 1.0f);
    EXPECT_EQ(loaded.GetParameter<std::int32_t>(AdditiveId(Additive::kMaxHarmonics)), 256);
    EXPECT_EQ(loaded.GetParameter<float>(AdditiveId(Additive::kRampTime)), 5.0f);
}
} // namespace
