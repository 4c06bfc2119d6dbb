/*
 * Checks the optional data an element carries beyond its parameters: kept errors, properties and
 * child aliases, along with the making of unique child names. Errors climb to the topmost element
 * and are kept there, while property and alias changes are announced through the element's
 * signals, which ExtrasLog turns into one list of texts. Both the extras block and the signals
 * block are made only on need, so some tests also check that they are absent.
 */
#include "Vyr/Engine/Elements/ElementTestSupport.h"

#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/Error.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::AddPlain;
using vyr::test::PlainElement;

// Gives the source paths of the kept errors in the order they arrived; an element without an
// extras block gives an empty list.
std::vector<std::string> KeptSources(const Element& element)
{
    std::vector<std::string> sources;
    if (const ElementExtras* extras = element.GetExtrasIfAny())
    {
        for (const auto& error : extras->keptErrors)
            sources.push_back(error->GetSource().ToStdString());
    }
    return sources;
}

/** Records alias and property signals. */
struct ExtrasLog : Trackable
{
    // GetSignals makes the signals block when there is none, so attaching a log changes the
    // element; a test about unobserved elements must not use one. The tests declare the log after
    // its element, so the log is destroyed first.
    explicit ExtrasLog(Element& element)
    {
        ElementSignals& block = element.GetSignals();
        block.AliasAdded.Connect(this, &ExtrasLog::OnAliasAdded);
        block.AliasChanged.Connect(this, &ExtrasLog::OnAliasChanged);
        block.PropertyChanged.Connect(this, &ExtrasLog::OnProperty);
    }
    void OnAliasAdded(Element*, const String& alias) { entries.push_back("added " + alias.ToStdString()); }
    void OnAliasChanged(Element*, const String& alias)
    {
        entries.push_back("changed " + alias.ToStdString());
    }
    // A removal arrives here as an unset property, which the default text turns into "<unset>".
    void OnProperty(const String& name, const ElementProperty& property)
    {
        entries.push_back(name.ToStdString() + "=" + property.GetString("<unset>").ToStdString());
    }

    // One list for all three signals, so that their order relative to each other can be checked.
    std::vector<std::string> entries;
};

class ElementExtrasTest : public ::testing::Test
{
  protected:
    // Creates the JUCE message manager on the test's thread before any element is made.
    void SetUp() override { juce::MessageManager::getInstance(); }
};

// Prefix and number are joined as they are, so a space has to be part of the prefix. Counting
// starts at the given number and stops at the first free name: with 1 and 2 taken, a start of 2
// gives 3, but a start of 0 gives 0.
TEST_F(ElementExtrasTest, MakesTheFirstFreeNameFromThePrefixAndNumber)
{
    PlainElement keygroup("Keygroup", "Keygroup 0");
    EXPECT_EQ(keygroup.MakeUniqueName("Oscillator ", 2), String("Oscillator 2"));
    AddPlain(keygroup, "Oscillator", "Oscillator 1");
    AddPlain(keygroup, "Oscillator", "Oscillator 2");
    EXPECT_EQ(keygroup.MakeUniqueName("Oscillator ", 2), String("Oscillator 3"));
    EXPECT_EQ(keygroup.MakeUniqueName("Oscillator ", 0), String("Oscillator 0"));
    EXPECT_EQ(keygroup.MakeUniqueName("EventProcessor", 0), String("EventProcessor0"));
}

// Each element passed on the way puts its name in front: an empty source becomes "A/" and then
// "B/A/". The top adds nothing, and A and B keep no copy.
TEST_F(ElementExtrasTest, ErrorsTravelUpCollectingTheNamesOnTheWay)
{
    PlainElement top("Top", "top");
    Element* b = AddPlain(top, "T", "B");
    Element* a = AddPlain(*b, "T", "A");

    a->AddError(std::make_unique<Error>(String(), "detail", "Context"));
    a->ReportError("Sample Not Found", "Couldn't load the file 'x'");

    EXPECT_EQ(KeptSources(top), (std::vector<std::string>{"B/A/", "B/A/"}));
    EXPECT_EQ(top.GetExtrasIfAny()->keptErrors[1]->GetContext(), String("Sample Not Found"));
    EXPECT_EQ(a->GetKeptErrorCount(), 0u);
    EXPECT_EQ(b->GetKeptErrorCount(), 0u);
}

// Without a parent the orphan is itself a top and keeps its errors. Insertion moves them on in
// their old order, with its name put in front.
TEST_F(ElementExtrasTest, AnElementWithoutParentKeepsItsErrorsUntilItIsInserted)
{
    PlainElement top("Top", "top");
    auto* orphan = new PlainElement("T", "orphan");
    orphan->AddError(std::make_unique<Error>(String("sub/"), "first", "Loading"));
    orphan->AddError(std::make_unique<Error>(String("/lead"), "second", "Loading"));
    EXPECT_EQ(orphan->GetKeptErrorCount(), 2u);

    top.AdoptChild(orphan);

    EXPECT_EQ(orphan->GetKeptErrorCount(), 0u);
    // Exactly one slash joins name and source, so both "sub/" and "/lead" come out well formed.
    EXPECT_EQ(KeptSources(top), (std::vector<std::string>{"orphan/sub/", "orphan/lead"}));
}

// SetProperty returns true only when the property is new. Setting an equal value returns false but
// still signals, which is why "View=wide" is logged twice.
TEST_F(ElementExtrasTest, PropertiesAreSetReadAndRemovedWithASignalEachTime)
{
    PlainElement element("T", "e");
    ExtrasLog log(element);

    EXPECT_TRUE(element.SetProperty("View", ElementProperty("wide", true)));
    EXPECT_FALSE(element.SetProperty("View", ElementProperty("wide", true)));
    EXPECT_FALSE(element.SetProperty("View", ElementProperty("narrow")));
    EXPECT_EQ(element.GetProperty("View").GetString("none"), String("narrow"));
    // Replacing a property replaces its persistence too: "narrow" is given without the flag, so
    // the earlier true is lost.
    EXPECT_FALSE(element.GetProperty("View").IsPersistent());
    EXPECT_TRUE(element.HasProperty("View"));

    // Removing a missing property returns false and sends no signal, so the log has no entry for
    // it.
    EXPECT_FALSE(element.RemoveProperty("Missing"));
    EXPECT_TRUE(element.RemoveProperty("View"));
    EXPECT_FALSE(element.HasProperty("View"));
    EXPECT_FALSE(element.GetProperty("View").IsSet());
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"View=wide", "View=wide", "View=narrow", "View=<unset>"}));

    PlainElement bare("T", "bare");
    EXPECT_FALSE(bare.RemoveProperty("View"));
    EXPECT_EQ(bare.GetProperty("View").GetInt(-3), -3);
    EXPECT_EQ(bare.GetExtrasIfAny(), nullptr) << "reads make no extras block";
}

// A flag is true for numbers above zero only, so "-1" and the non-numeric "yes", which reads as 0,
// are false. The defaults count only for an unset property, not for text that is no number.
TEST_F(ElementExtrasTest, PropertyValuesReadAsNumbersAndFlags)
{
    struct Case
    {
        const char* text;
        bool asBool;
        std::int32_t asInt;
    };
    for (const Case& c : {Case{"1", true, 1}, Case{"2", true, 2}, Case{"0", false, 0}, Case{"-1", false, -1},
                          Case{"yes", false, 0}})
    {
        const ElementProperty property(c.text);
        EXPECT_EQ(property.GetBool(true), c.asBool) << c.text;
        EXPECT_EQ(property.GetInt(99), c.asInt) << c.text;
    }
    EXPECT_TRUE(ElementProperty().GetBool(true));
    EXPECT_EQ(ElementProperty().GetString("default"), String("default"));
}

// Setting an alias again, even to the same target, is announced as a change. Aliases that reach it
// through others follow: Also and Current point to it directly, and Deep comes after Current,
// through which it gets there.
TEST_F(ElementExtrasTest, RetargetingAnAliasAnnouncesItAndEveryAliasThatStandsForIt)
{
    PlainElement synth("Synth", "vyr");
    ExtrasLog log(synth);

    synth.AddChildAlias("Selected Part", "Part 0");
    synth.AddChildAlias("Selected Part", "Part 0");
    EXPECT_EQ(log.entries, (std::vector<std::string>{"added Selected Part", "changed Selected Part"}));

    synth.AddChildAlias("Current", "Selected Part");
    synth.AddChildAlias("Deep", "Current");
    synth.AddChildAlias("Also", "Selected Part");
    log.entries.clear();

    synth.AddChildAlias("Selected Part", "Part 1");
    EXPECT_EQ(log.entries, (std::vector<std::string>{"changed Selected Part", "changed Also",
                                                     "changed Current", "changed Deep"}));
    EXPECT_TRUE(synth.HasChildAlias("Deep"));
    // The lookup goes by alias name; being the target of an alias is not enough.
    EXPECT_FALSE(synth.HasChildAlias("Part 1"));
}

// With A and B pointing at each other, following the aliases would never end unless those already
// announced were passed over. The second call closes the circle again and still gives A and B once
// each.
TEST_F(ElementExtrasTest, AliasesThatLeadInACircleAreAnnouncedOnceEach)
{
    PlainElement element("T", "e");
    ExtrasLog log(element);
    element.AddChildAlias("A", "B");
    element.AddChildAlias("B", "A");
    log.entries.clear();

    element.AddChildAlias("A", "C");
    element.AddChildAlias("A", "B");

    EXPECT_EQ(log.entries, (std::vector<std::string>{"changed A", "changed B", "changed A", "changed B"}));
}

// Changing an alias with no observer must work from the stored aliases alone and not create the
// signals block just to announce to nobody.
TEST_F(ElementExtrasTest, AnUnobservedElementStoresAliasesWithoutMakingSignals)
{
    PlainElement element("T", "e");
    element.AddChildAlias("Oscillators", String());
    element.AddChildAlias("Selected Oscillators", "Oscillators");
    element.AddChildAlias("Oscillators", "Osc 1");
    EXPECT_TRUE(element.HasChildAlias("Selected Oscillators"));
    EXPECT_EQ(element.GetSignalsIfAny(), nullptr);
}
} // namespace
