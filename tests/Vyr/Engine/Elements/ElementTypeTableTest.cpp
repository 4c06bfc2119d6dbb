/*
 * Checks the table of element types and the legacy names that lead to it. The first two tests walk
 * the raw rows for unique names, valid targets and the number of types in each group. The next two
 * go through an ElementFactory, which offers the records without any registration in the tests,
 * and compare single records and whole menus. The last covers the functions that derive a starting
 * mode from a requested type name. Totals and names are written out in full, so adding, hiding or
 * moving a type means changing the expected values in several of the tests.
 */
#include "Vyr/Engine/Elements/ElementTypeTable.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementFactoryTestElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::DisplayNames;
using enum ElementKind;

// A row stores its category as a plain number whichever enum it comes from, so a category has
// meaning only together with the row's kind. The overload below does the same for oscillators.
constexpr int32_t Cat(EffectCategory category)
{
    return static_cast<int32_t>(category);
}
constexpr int32_t Cat(OscillatorCategory category)
{
    return static_cast<int32_t>(category);
}

TEST(ElementTypeTableTest, NamesAreUniqueTagsAndLegacyNamesLeadToRegisteredTypes)
{
    // Filled completely by the first loop, because the check of the legacy names below needs every
    // type name at hand.
    std::set<std::string> typeNames;
    for (const ElementTypeRow& row : ElementTypeRows())
    {
        // Must come before the string is built, since constructing a std::string from a null
        // pointer is undefined.
        ASSERT_NE(row.typeName, nullptr);
        const std::string name = row.typeName;
        // insert reports false in second when the name is already there, which is how a repeated
        // name shows.
        EXPECT_TRUE(typeNames.insert(name).second) << "registered twice: " << name;
        // Document tags: no blanks, never empty.
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find(' '), std::string::npos) << name;
        if (row.displayName != nullptr)
        {
            EXPECT_STRNE(row.displayName, "") << "an empty display name should be written as null: " << name;
        }
    }
    // The same total comes out of the group counts in the next test, so a new type has to be
    // entered in both.
    EXPECT_EQ(typeNames.size(), 175u);

    std::set<std::string> legacyNames;
    // A legacy name has to be unique, must not equal a registered type, and must point at one.
    // With A leading to B and B to C, a lookup of A would stop at B, which is no type, so such
    // chains are refused too.
    for (const ElementAliasRow& row : ElementAliasRows())
    {
        EXPECT_TRUE(legacyNames.insert(row.legacyName).second) << row.legacyName;
        EXPECT_EQ(typeNames.count(row.legacyName), 0u)
            << "a legacy name must not hide a type: " << row.legacyName;
        EXPECT_EQ(typeNames.count(row.typeName), 1u) << row.legacyName << " leads nowhere";
        // Resolution takes one step, so a target must not itself be a legacy name.
        EXPECT_EQ(std::count_if(ElementAliasRows().begin(), ElementAliasRows().end(),
                                [&](const ElementAliasRow& other)
                                { return std::strcmp(other.legacyName, row.typeName) == 0; }),
                  0)
            << row.typeName;
    }
    EXPECT_EQ(legacyNames.size(), 20u);
}

TEST(ElementTypeTableTest, EveryKindAndCategoryHoldsItsNumberOfTypes)
{
    struct Case
    {
        // Kind and category together form the group. Effect and LegacyEffect share the category
        // numbers and are told apart by kind alone.
        ElementKind kind;
        int32_t category;
        size_t registered; // hidden records included
    };
    const Case cases[] = {
        {Structural, kUncategorised, 19},
        {Mapper, kUncategorised, 1},
        {ModulationSource, kUncategorised, 15},
        {EventProcessor, kUncategorised, 4},
        {Oscillator, Cat(OscillatorCategory::Sampling), 6},
        {Oscillator, Cat(OscillatorCategory::Synthesis), 16},
        {Effect, Cat(EffectCategory::Delay), 6},
        {Effect, Cat(EffectCategory::Reverb), 4},
        {Effect, Cat(EffectCategory::Modulation), 9},
        {Effect, Cat(EffectCategory::Filter), 22},
        {Effect, Cat(EffectCategory::Equalizer), 7},
        {Effect, Cat(EffectCategory::AmpStereo), 5},
        {Effect, Cat(EffectCategory::DriveDistortion), 11},
        {Effect, Cat(EffectCategory::Dynamic), 8},
        {Effect, Cat(EffectCategory::Pitch), 2},
        {Effect, Cat(EffectCategory::Analysis), 3},
        {Effect, Cat(EffectCategory::EffectRack), 2},
        {Effect, Cat(EffectCategory::Miscellaneous), 3},
        {LegacyEffect, Cat(EffectCategory::Delay), 6},
        {LegacyEffect, Cat(EffectCategory::Reverb), 4},
        {LegacyEffect, Cat(EffectCategory::Modulation), 4},
        {LegacyEffect, Cat(EffectCategory::Filter), 3},
        {LegacyEffect, Cat(EffectCategory::Equalizer), 3},
        {LegacyEffect, Cat(EffectCategory::AmpStereo), 2},
        {LegacyEffect, Cat(EffectCategory::DriveDistortion), 2},
        {LegacyEffect, Cat(EffectCategory::Dynamic), 3},
        {LegacyEffect, Cat(EffectCategory::Miscellaneous), 5},
    };
    // No pair of kind and category occurs twice, so a row is counted at most once. The sum can
    // match the table size only if every row found its group: 39 without a category, 22
    // oscillators, 82 effects and 32 legacy effects make 175.
    size_t total = 0;
    for (const Case& c : cases)
    {
        size_t found = 0;
        // The conditional applies to the whole comparison, so a row adds 1 when both kind and
        // category match and 0 otherwise.
        for (const ElementTypeRow& row : ElementTypeRows())
            found += row.kind == c.kind && row.category == c.category ? 1 : 0;
        EXPECT_EQ(found, c.registered) << "kind " << static_cast<int>(c.kind) << " category " << c.category;
        total += found;
    }
    // Nothing lies outside the groups above (no kind 6, no stray category).
    EXPECT_EQ(total, ElementTypeRows().size());
}

TEST(ElementTypeTableTest, RecordsCarryTheirDisplayNameKindCategoryAndVisibility)
{
    struct Case
    {
        const char* typeName;
        const char* displayName;
        ElementKind kind;
        int32_t category;
        bool hidden;
    };
    // Several pairs share a display name and differ in type name and kind, such as Rotary2 and
    // Rotary: the display name cannot serve as a key.
    const Case cases[] = {
        {"Engine", "Engine", Structural, kUncategorised, false},
        {"ARP4023", "VCF-4023", Structural, kUncategorised, false}, // a filter no effect menu lists
        {"SamplePlayback", "SamplePlayback", Structural, kUncategorised, true},
        {"ControlSignalMapper", "ControlSignalMapper", Mapper, kUncategorised, true},
        {"ConstantModulation", "Macro", ModulationSource, kUncategorised, false},
        {"MidiPlayer", "MIDI Player", EventProcessor, kUncategorised, false},
        {"NewGranularOscillator", "Grains", Oscillator, Cat(OscillatorCategory::Sampling), false},
        {"BassDrumOscillator", "8o8 Bass Drum", Oscillator, Cat(OscillatorCategory::Synthesis), false},
        {"Rotary2", "Rotary", Effect, Cat(EffectCategory::Modulation), false},
        {"Rotary", "Rotary", LegacyEffect, Cat(EffectCategory::Modulation), false},
        {"Redux2", "Redux", Effect, Cat(EffectCategory::Miscellaneous), false},
        {"Redux", "Redux", LegacyEffect, Cat(EffectCategory::Miscellaneous), false},
        {"HighpassFilterRL", "Magnetic Bass Shaper", Effect, Cat(EffectCategory::DriveDistortion), false},
        {"Gate", "Gate", Effect, Cat(EffectCategory::Dynamic), false},
        {"Compressor", "Compressor", LegacyEffect, Cat(EffectCategory::Dynamic), false},
        {"ParametricEQ", "8 Band EQ", LegacyEffect, Cat(EffectCategory::Equalizer), false},
        {"BitCrusher", "VYR Destructor", LegacyEffect, Cat(EffectCategory::Miscellaneous), false},
    };
    // A factory built without arguments already knows the records of the table, though none has a
    // creator here.
    const ElementFactory factory;
    for (const Case& c : cases)
    {
        // Names the case in a failure message, which would otherwise show only the values that
        // differ.
        SCOPED_TRACE(c.typeName);
        const std::optional<ElementTypeInfo> info = factory.FindType(String(c.typeName));
        // Ends the test on an unknown name, because the lines below read the optional without
        // asking again.
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->GetTypeName(), String(c.typeName));
        EXPECT_EQ(info->GetDisplayName(), String(c.displayName));
        EXPECT_EQ(info->GetKind(), c.kind);
        EXPECT_EQ(info->GetCategory(), c.category);
        EXPECT_EQ(info->IsHidden(), c.hidden);
        EXPECT_FALSE(info->HasCreator()); // filled by the element classes' own registration
    }

    // Compares the complete set, so a type hidden by mistake fails here even if no case above
    // mentions it. Of the eleven names, ControlSignalMapper is the mapper and the other ten are
    // structural, which leaves 9 of the 19 structural types for the menu.
    std::set<std::string> hidden;
    for (const ElementTypeRow& row : ElementTypeRows())
        if (row.hidden)
            hidden.insert(row.typeName);
    EXPECT_EQ(hidden,
              (std::set<std::string>{"PartsGroup", "StepSequencerEnvelope", "StepSequencer", "SequencerTrack",
                                     "SequenceableManager", "Dimension", "Groove", "SamplingUnit",
                                     "Metronome", "SamplePlayback", "ControlSignalMapper"}));
}

TEST(ElementTypeTableTest, MenusListVisibleTypesByDisplayNameInByteOrder)
{
    const ElementFactory factory;
    struct Case
    {
        ElementKind kind;
        std::vector<std::string> names;
    };
    // Hidden records are left out, and a kind with nothing to show gives an empty list, whether
    // its records are hidden or it has none.
    const Case cases[] = {
        {Structural,
         {"AuxEffect", "BusRouter", "Engine", "Keygroup", "Layer", "Part", "Program", "Synth", "VCF-4023"}},
        {ModulationSource,
         {"AHD", "Analog ADSR", "Attack Decay", "DAHDSR", "Drunk", "Flow Noise", "LFO", "Macro",
          "Multi Envelope", "Multi LFO", "Parametric LFO", "Script Event Modulation", "Smooth Random",
          "Step Envelope", "Voice Modulator"}},
        // Upper case sorts before lower case: "MIDI" before "Micro".
        {EventProcessor, {"Arpeggiator", "MIDI Out", "MIDI Player", "Micro Tuner"}},
        {Oscillator,
         {"8o8 Bass Drum",
          "Additive",
          "Analog",
          "Analog Stack",
          "Bowed String",
          "Drum",
          "FM",
          "Grains",
          "Harmonic Resonators",
          "IRCAM Granular",
          "IRCAM Multi Granular",
          "Noise",
          "Organ",
          "Phase Shaper",
          "Pluck",
          "Sample",
          "Slice",
          "Stretch",
          "SupraSaw",
          "Texture",
          "VOSIM",
          "Wavetable"}},
        {Mapper, {}}, // its only record is hidden
        {static_cast<ElementKind>(6), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // A new vector for each case, so no names of an earlier kind can slip into the comparison.
        std::vector<ElementTypeInfo> types;
        factory.GetTypes(types, c.kind);
        EXPECT_EQ(DisplayNames(types), c.names);
    }

    std::vector<ElementTypeInfo> effects;
    factory.GetTypes(effects, Effect);
    // Equal to the sum of the effect groups counted above, as no effect is hidden. Stopping on a
    // mismatch also keeps front() from being called on an empty vector.
    ASSERT_EQ(effects.size(), 82u);
    // Digits come before letters in byte order, so this name leads the menu.
    EXPECT_EQ(effects.front().GetDisplayName(), String("3 Band Compressor"));
    const std::vector<std::string> names = DisplayNames(effects);
    const auto svf = std::find(names.begin(), names.end(), "SVF");
    const auto sallenKey = std::find(names.begin(), names.end(), "Sallen-Key Filter");
    ASSERT_NE(svf, names.end());
    ASSERT_NE(sallenKey, names.end());
    // Both iterators point into names, so comparing them compares positions. "SVF" comes first
    // because "V" has a lower byte value than "a"; an order that ignores case would put
    // "Sallen-Key Filter" ahead.
    EXPECT_LT(svf, sallenKey);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    std::vector<ElementTypeInfo> legacy;
    factory.GetTypes(legacy, LegacyEffect);
    // Legacy effects have a kind of their own and do not appear among the 82 above.
    EXPECT_EQ(legacy.size(), 32u);
}

TEST(ElementTypeTableTest, CreatorsLearnTheirModeFromTheRequestedName)
{
    struct Case
    {
        const char* requested;
        // Empty means that the name says nothing about the mode, which differs from 0, a real mode
        // that the name asks for.
        std::optional<int32_t> chorusFlangerMode;
        std::optional<int32_t> compGateType;
        std::optional<int32_t> driveMode;
    };
    // A name sets at most one of the three values, and the match is exact: "Gate" gives 1 while
    // "gate" gives nothing.
    const Case cases[] = {
        {"AnalogChorus", 0, std::nullopt, std::nullopt},      {"Chorus2", 0, std::nullopt, std::nullopt},
        {"AnalogFlanger", 1, std::nullopt, std::nullopt},     {"Flanger2", 1, std::nullopt, std::nullopt},
        {"Chorus", std::nullopt, std::nullopt, std::nullopt}, // the legacy chorus is a class of its own
        {"Compressor", std::nullopt, 0, std::nullopt},        {"Gate", std::nullopt, 1, std::nullopt},
        {"gate", std::nullopt, std::nullopt, std::nullopt},   {"AnalogDrive", std::nullopt, std::nullopt, 0},
        {"MildDrive", std::nullopt, std::nullopt, 1},         {"StrongDrive", std::nullopt, std::nullopt, 2},
        {"Drive", std::nullopt, std::nullopt, std::nullopt}, // keeps its default mode
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(ChorusFlangerModeForName(String(c.requested)), c.chorusFlangerMode);
        EXPECT_EQ(CompGateTypeForName(String(c.requested)), c.compGateType);
        EXPECT_EQ(DriveModeForName(String(c.requested)), c.driveMode);
    }
    EXPECT_EQ(CompGateTypeForName(String()), std::nullopt);
    // The view is six characters long, with a zero byte after "Gate". A comparison that stopped at
    // the zero would take it for "Gate" and answer 1, so the full length has to count.
    EXPECT_EQ(CompGateTypeForName(String(std::string_view("Gate\0x", 6))), std::nullopt);
}
} // namespace
