/*
 * Pins down the rules of the factory: how names are resolved and handed to creators, who may add,
 * fill or replace a record, and how the menus are filtered and sorted. A request goes through the
 * legacy-name table to a record and then to its creator, which still receives the name as asked.
 * Tagged creators make both ends of that path visible. The fixture starts with all creators
 * filled, while the tests of empty slots and untouched records build a factory of their own.
 */
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementTypeTable.h"

#include "Vyr/Engine/Elements/ElementFactoryTestElement.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace
{
using namespace vyr;
using namespace vyr::test;
using enum ElementKind;

/** The tag of the creator that made an element and the name it was asked for; empty when nothing was made. */
using Creation = std::pair<std::string, std::string>;

/** A factory in which every built-in type has a creator tagged with its type name. */
class ElementFactoryTest : public ::testing::Test
{
  protected:
    // The tag equals the type name, so the tag on a made element tells which record served the
    // request.
    ElementFactoryTest()
    {
        for (const ElementTypeRow& row : ElementTypeRows())
            factory.SetCreator(String(row.typeName), MakeTaggedCreator(String(row.typeName)));
    }

    // Nothing made gives a pair of empty texts, which is why {} stands for "no element" in the
    // tables below.
    Creation Made(const String& name) const
    {
        const auto element = AsTestElement(factory.Create(name));
        if (!element)
            return {};
        return {element->GetCreatorTag(), element->GetRequestedName()};
    }

    ElementFactory factory;
};

TEST_F(ElementFactoryTest, CreateReadsLegacyNamesFirstAndHandsTheCreatorTheNameAsked)
{
    // Each row gives the name asked, then the tag and the name the creator saw. "LfoEnvelope"
    // resolves to the LFO record, so the tag is "LFO", but the creator is still called with
    // "LfoEnvelope".
    const struct
    {
        const char* requested;
        Creation made;
    } cases[] = {
        {"LFO", {"LFO", "LFO"}},
        {"LfoEnvelope", {"LFO", "LfoEnvelope"}},
        {"AHDSR", {"DAHDSR", "AHDSR"}},
        {"HPFBiQuad", {"BiquadFilter", "HPFBiQuad"}},
        {"Leslie", {"Rotary", "Leslie"}},
        {"Rotary", {"Rotary", "Rotary"}},
        {"Rotary2", {"Rotary2", "Rotary2"}},
        {"Chorus", {"Chorus", "Chorus"}}, // a type of its own, not a legacy name
        {"Flanger2", {"AnalogFlanger", "Flanger2"}},
        {"MildDrive", {"Drive", "MildDrive"}},
        // Unknown names, in any spelling, make nothing.
        {"lfo", {}},
        {"LFO ", {}},
        {"lfoenvelope", {}},
        {"NoSuchType", {}},
        {"ScriptProcessor", {}}, // only once the product has registered it
        {"", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(Made(String(c.requested)), c.made);
    }
    // A default-built String and a null pointer must make nothing either, beside the empty text in
    // the table.
    EXPECT_EQ(factory.Create(String()), nullptr);
    EXPECT_EQ(factory.Create(nullptr), nullptr);
    // Compared as C texts a NUL would cut the name to "LFO"; it must not.
    EXPECT_EQ(factory.Create(String(std::string_view("LFO\0x", 5))), nullptr);

    // Every legacy name reaches its current type's creator with itself as the requested name.
    for (const ElementAliasRow& alias : ElementAliasRows())
    {
        SCOPED_TRACE(alias.legacyName);
        EXPECT_EQ(Made(String(alias.legacyName)), Creation(alias.typeName, alias.legacyName));
        EXPECT_EQ(factory.ResolveLegacyName(String(alias.legacyName)), String(alias.typeName));
    }
    // A name that is not a legacy one comes back unchanged, registered or not, so the result alone
    // does not prove that the type exists.
    EXPECT_EQ(factory.ResolveLegacyName(String("LFO")), String("LFO"));
    EXPECT_EQ(factory.ResolveLegacyName(String("Unknown")), String("Unknown"));
}

TEST_F(ElementFactoryTest, CreatorsDecideFromTheRequestedNameAndMayRefuse)
{
    // The fixture's slots are all taken and SetCreator would refuse them, so this needs a factory
    // with empty ones.
    ElementFactory fresh;
    EXPECT_EQ(fresh.Create(String("LFO")), nullptr); // no creator yet
    EXPECT_EQ(fresh.Create(String("LfoEnvelope")), nullptr);

    // One creator behind two records, choosing its mode from the name like the chorus/flanger does.
    const ElementCreator chorusFlanger = [](const String& requested) -> std::shared_ptr<Element>
    {
        const auto mode = ChorusFlangerModeForName(requested);
        // An empty mode means the name is not one this creator serves; it must be tested before
        // the mode is read below.
        if (!mode)
            return nullptr;
        // Mode 0 is tagged chorus and any other flanger. "Flanger2" runs through the AnalogFlanger
        // record, yet the mode is worked out from "Flanger2" itself, as that is the name passed
        // in.
        return std::make_shared<FactoryTestElement>(String(*mode == 0 ? "chorus" : "flanger"), requested);
    };
    EXPECT_TRUE(fresh.SetCreator(String("AnalogChorus"), chorusFlanger));
    EXPECT_TRUE(fresh.SetCreator(String("AnalogFlanger"), chorusFlanger));
    const struct
    {
        const char* requested;
        const char* mode;
    } cases[] = {{"AnalogChorus", "chorus"},
                 {"Chorus2", "chorus"},
                 {"AnalogFlanger", "flanger"},
                 {"Flanger2", "flanger"}};
    for (const auto& c : cases)
    {
        const auto element = AsTestElement(fresh.Create(String(c.requested)));
        ASSERT_NE(element, nullptr) << c.requested;
        EXPECT_EQ(element->GetCreatorTag(), c.mode) << c.requested;
    }

    // A creator that refuses the name: Create passes its null on.
    EXPECT_TRUE(fresh.SetCreator(String("Gate"), [](const String&) { return std::shared_ptr<Element>(); }));
    EXPECT_EQ(fresh.Create(String("Gate")), nullptr);
}

TEST_F(ElementFactoryTest, RegisterKeepsTheFirstRecordAndReplaceOnlyChangesRegisteredOnes)
{
    // A taken name: the first record and its creator stay.
    EXPECT_FALSE(factory.Register(ElementTypeInfo(String("LFO"), String("Other"),
                                                  MakeTaggedCreator(String("other")), Effect, 0, true)));
    EXPECT_EQ(Made(String("LFO")), Creation("LFO", "LFO"));
    EXPECT_EQ(factory.FindType(String("LFO"))->GetDisplayName(), String("LFO"));
    EXPECT_EQ(factory.FindType(String("LFO"))->GetKind(), ModulationSource);

    // Names that cannot be tags are refused.
    EXPECT_FALSE(factory.Register(ElementTypeInfo(String(""), MakeTaggedCreator(String("empty")))));
    EXPECT_FALSE(factory.Register(ElementTypeInfo(String(), MakeTaggedCreator(String("null")))));
    // Length 3 is given so that the NUL stays inside the name.
    EXPECT_FALSE(factory.Register(
        ElementTypeInfo(String(std::string_view("A\0B", 3)), MakeTaggedCreator(String("nul")))));
    EXPECT_EQ(factory.Create(String("")), nullptr);

    // A new type joins the menus of its kind; a hidden one does not.
    EXPECT_TRUE(
        factory.Register(ElementTypeInfo(String("Zz"), String("Aardvark"), MakeTaggedCreator(String("Zz")),
                                         EventProcessor, kUncategorised, false)));
    EXPECT_TRUE(factory.Register(ElementTypeInfo(String("Hidden"), String("Hidden"),
                                                 MakeTaggedCreator(String("Hidden")), EventProcessor,
                                                 kUncategorised, true)));
    std::vector<ElementTypeInfo> processors;
    factory.GetTypes(processors, EventProcessor);
    // Sorting goes by display name: the type "Zz" comes first because it is shown as "Aardvark".
    // The type named "Hidden" is missing.
    EXPECT_EQ(DisplayNames(processors), (std::vector<std::string>{"Aardvark", "Arpeggiator", "MIDI Out",
                                                                  "MIDI Player", "Micro Tuner"}));
    EXPECT_EQ(Made(String("Hidden")), Creation("Hidden", "Hidden")); // hidden types are still created

    // Replace needs a registered name, and then copies every field.
    EXPECT_FALSE(factory.Replace(ElementTypeInfo(String("Unknown"), MakeTaggedCreator(String("x")))));
    EXPECT_FALSE(factory.FindType(String("Unknown")).has_value());
    // Replace looks the name up as written. It does not follow "LfoEnvelope" to the LFO record as
    // Create does.
    EXPECT_FALSE(factory.Replace(ElementTypeInfo(String("LfoEnvelope"), MakeTaggedCreator(String("x")))));
    EXPECT_FALSE(factory.FindType(String("LfoEnvelope")).has_value()); // legacy names are no records

    // Unlike SetCreator, this overwrites a slot that is already filled: the fixture gave Tuner a
    // creator tagged "Tuner", and the tag must become "new tuner".
    EXPECT_TRUE(factory.Replace(ElementTypeInfo(String("Tuner"), String("Pitch Tuner"),
                                                MakeTaggedCreator(String("new tuner")), Effect,
                                                static_cast<int32_t>(EffectCategory::Pitch), false)));
    const auto tuner = factory.FindType(String("Tuner"));
    ASSERT_TRUE(tuner.has_value());
    EXPECT_EQ(tuner->GetDisplayName(), String("Pitch Tuner"));
    EXPECT_EQ(tuner->GetCategory(), static_cast<int32_t>(EffectCategory::Pitch));
    EXPECT_EQ(Made(String("Tuner")), Creation("new tuner", "Tuner"));
    // Menus follow the replaced record: Tuner now belongs to Pitch, so a query for Analysis must
    // not list it.
    std::vector<ElementTypeInfo> analysis;
    factory.GetTypes(analysis, Effect, static_cast<int32_t>(EffectCategory::Analysis));
    EXPECT_EQ(DisplayNames(analysis), (std::vector<std::string>{"Phase Meter", "Spectrum Analyzer"}));

    // Replacing with a hidden record takes the type out of the menus.
    EXPECT_TRUE(factory.Replace(ElementTypeInfo(String("Tuner"), String(), MakeTaggedCreator(String("t")),
                                                Effect, static_cast<int32_t>(EffectCategory::Pitch), true)));
    std::vector<ElementTypeInfo> pitch;
    factory.GetTypes(pitch, Effect, static_cast<int32_t>(EffectCategory::Pitch));
    // Tuner is still in the Pitch category, and only its hidden flag keeps it out of this list.
    EXPECT_EQ(DisplayNames(pitch), (std::vector<std::string>{"Harmonizer", "Shifter"}));
}

TEST(ElementFactorySetCreatorTest, FillsOnlyEmptySlotsOfRegisteredTypes)
{
    ElementFactory factory;
    // An empty creator is refused and does not use up the slot, so the first real one below is
    // still accepted.
    EXPECT_FALSE(factory.SetCreator(String("LFO"), ElementCreator{}));
    EXPECT_FALSE(factory.FindType(String("LFO"))->HasCreator());
    EXPECT_TRUE(factory.SetCreator(String("LFO"), MakeTaggedCreator(String("first"))));
    // The slot is taken now: the later creator is dropped and the first keeps serving.
    EXPECT_FALSE(factory.SetCreator(String("LFO"), MakeTaggedCreator(String("second"))));
    EXPECT_EQ(AsTestElement(factory.Create(String("LFO")))->GetCreatorTag(), "first");

    EXPECT_FALSE(factory.SetCreator(String("Unknown"), MakeTaggedCreator(String("x"))));
    // The legacy name is refused although LFO is registered; creators have to be set under the
    // current type name.
    EXPECT_FALSE(factory.SetCreator(String("LfoEnvelope"), MakeTaggedCreator(String("x"))));
    EXPECT_FALSE(factory.FindType(String("Unknown")).has_value());
}

TEST(ElementFactoryGetTypesTest, AppendsToWhatTheVectorHeldAndSortsEverything)
{
    // No creator is set in this factory and its types are still listed, so a menu entry does not
    // promise that Create will succeed.
    const ElementFactory factory;
    // Neither entry would pass the query below: both are of another kind and one is hidden. The
    // filter applies to what is appended, not to what the vector already held, but the sort covers
    // both.
    std::vector<ElementTypeInfo> types{
        ElementTypeInfo(String("Zeta"), String("zeta"), ElementCreator{}, Effect, 0, false),
        ElementTypeInfo(String("Alpha"), String("Alpha"), ElementCreator{}, Oscillator, 0, true),
    };
    factory.GetTypes(types, EventProcessor);
    EXPECT_EQ(DisplayNames(types), (std::vector<std::string>{"Alpha", "Arpeggiator", "MIDI Out",
                                                             "MIDI Player", "Micro Tuner", "zeta"}));

    std::vector<ElementTypeInfo> dynamics;
    // The third argument narrows the query to one category of the kind; left out, as above, it
    // lists the kind across its categories.
    factory.GetTypes(dynamics, Effect, static_cast<int32_t>(EffectCategory::Dynamic));
    EXPECT_EQ(
        DisplayNames(dynamics),
        (std::vector<std::string>{"3 Band Compressor", "3 Band Limiter", "Compressor Expander",
                                  "Feedback Compressor", "Gate", "Maximizer", "Studio Limiter", "Zarnel"}));
    std::vector<ElementTypeInfo> none;
    // Kind and category must both match: Pitch has effects, as seen elsewhere, but none of them is
    // a legacy effect.
    factory.GetTypes(none, LegacyEffect, static_cast<int32_t>(EffectCategory::Pitch));
    EXPECT_TRUE(none.empty());
}

TEST(ElementFactoryCategoryNameTest, NamesEffectAndOscillatorCategoriesOnly)
{
    // The position in this array is the category number, so the order of the names is part of what
    // is checked.
    const char* effectNames[] = {"Delay",     "Reverb",       "Modulation",         "Filter",
                                 "Equalizer", "Amp / Stereo", "Drive / Distortion", "Dynamic",
                                 "Pitch",     "Analysis",     "Effect Rack",        "Miscellaneous"};
    for (int32_t category = 0; category < 12; ++category)
    {
        EXPECT_EQ(ElementFactory::GetCategoryName(Effect, category), String(effectNames[category]));
        EXPECT_EQ(ElementFactory::GetCategoryName(LegacyEffect, category), String(effectNames[category]));
    }
    // Covers the edges of each range: 2 is one past the last oscillator category, 12 one past the
    // last effect category and -1 just below the first. 11 names an effect category but no
    // oscillator one, so the kind has to be looked at before the number.
    const struct
    {
        ElementKind kind;
        int32_t category;
        const char* name;
    } cases[] = {
        {Oscillator, 0, "Sampling"},
        {Oscillator, 1, "Synthesis"},
        {Oscillator, 2, ""},
        {Oscillator, 11, ""},
        {Effect, 12, ""},
        {Effect, -1, ""},
        {LegacyEffect, 9, "Analysis"},
        {ModulationSource, 11, ""},
        {Structural, 0, ""},
        {static_cast<ElementKind>(6), 0, ""},
    };
    for (const auto& c : cases)
    {
        const String name = ElementFactory::GetCategoryName(c.kind, c.category);
        EXPECT_EQ(name, String(c.name)) << static_cast<int>(c.kind) << "/" << c.category;
        EXPECT_FALSE(name.IsNull()); // empty, not null
    }
}

TEST(ElementTypeInfoTest, RecordsDefaultLikeAStructuralTypeAndCopyTheirCreator)
{
    const ElementTypeInfo plain(String("Widget"), MakeTaggedCreator(String("widget")));
    EXPECT_EQ(plain.GetDisplayName(), String("Widget"));
    EXPECT_EQ(plain.GetKind(), Structural);
    EXPECT_EQ(plain.GetCategory(), kUncategorised);
    EXPECT_FALSE(plain.IsHidden());

    // A null display name falls back to the type name, so a menu never shows a blank entry for
    // such a record.
    const ElementTypeInfo unnamed(String("Widget"), String(), ElementCreator{}, Effect, 3, true);
    EXPECT_EQ(unnamed.GetDisplayName(), String("Widget"));
    // An empty creator has to be caught before the call: invoking an empty std::function would
    // throw instead of giving null.
    EXPECT_EQ(unnamed.Create(String("Widget")), nullptr);

    const ElementTypeInfo copy = plain;
    // A record passes on the name it is given without comparing it with its own, so "Asked"
    // reaches the creator of "Widget". Matching names is the factory's part.
    const auto made = AsTestElement(copy.Create(String("Asked")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetCreatorTag(), "widget");
    EXPECT_EQ(made->GetRequestedName(), "Asked");
}

TEST(ElementFactoryInstanceTest, IsOneFactoryHoldingTheTable)
{
    // This object is shared by everything in the process, so the test just reads it; a record
    // changed here would still be changed for later tests.
    ElementFactory& factory = ElementFactory::Instance();
    EXPECT_EQ(&factory, &ElementFactory::Instance());
    EXPECT_TRUE(factory.FindType(String("Engine")).has_value());
    EXPECT_EQ(factory.ResolveLegacyName(String("Generator")), String("MinBlepGeneratorStack"));
}
} // namespace
