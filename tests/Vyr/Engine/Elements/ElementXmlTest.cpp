/*
 * Checks how an element is written to an XML node and read back from one. The save tests build a
 * probe or a plain element, set parameters and properties, and compare the printed text or the
 * parsed attributes. The load tests go the other way: Load parses a short text and hands its root
 * node to LoadState, after which the test inspects the probe's states, its properties, its
 * recorded versions or the signals it sent. Tables of cases hold the input beside the expected
 * result, with a fresh probe for each row so that no row depends on another.
 */
#include "Vyr/Engine/Elements/ElementTestSupport.h"
#include "Vyr/Engine/Elements/ElementXmlTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Utils/Trackable.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::ParseText;
using test::SaveToText;
using test::XmlProbe;
using test::XmlProbeIds;

// What a probe named "P" writes while its parameters are untouched. The order follows the
// parameter ids, so a parameter added to the probe changes this text too. Computed shows the
// element's 0.25 and not its registered default of 0, Outside shows 2 although its range ends at
// 1, and Scratch is missing because it is not serialized.
const char* const kDefaultAttributes =
    R"(Name="P" SyncToHost="0" Level="0.5" Rate="1" Steps="4" Enabled="0" )"
    R"(Title="untitled" Computed="0.25" Wide="0" Outside="2" Held="0" Pitch="0")";

/** Loads the node text into the element in the current format. */
bool Load(Element& element, const std::string& text, int format = DocumentFormat::current,
          const ElementLoadContext& context = ElementLoadContext())
{
    // The node belongs to the document, so the document is held in a local until LoadState has
    // returned.
    const auto document = ParseText(text);
    return element.LoadState(document->FirstChildElement(), context, format);
}

/** Restores the user's decimal separator when a test changed it. */
struct DecimalSeparatorScope
{
    // The initializer reads the current separator before the body replaces it. The destructor then
    // puts it back even when a fatal assertion leaves the test early.
    explicit DecimalSeparatorScope(char separator) : saved(String::UserDecimalSeparator())
    {
        String::SetUserDecimalSeparator(separator);
    }
    ~DecimalSeparatorScope() { String::SetUserDecimalSeparator(saved); }
    char saved;
};

// Keeps the ids in the order they arrive, so a test can compare the sequence of announcements as
// well as which parameters were announced.
struct ChangeCounter : Trackable
{
    void OnChanged(const Element&, unsigned int id) { ids.push_back(id); }
    std::vector<unsigned int> ids;
};

// ---- Saving
// ---------------------------------------------------------------------------------------------------

TEST(ElementXmlSave, AnElementWithNothingToSaveWritesOnlyItsName)
{
    ElementIOContext context;
    test::PlainElement named("Plain", "x");
    EXPECT_EQ(SaveToText(named, context), R"(<Plain Name="x"/>)");
    test::PlainElement unnamed("Plain", String());
    EXPECT_EQ(SaveToText(unnamed, context), R"(<Plain Name=""/>)");
}

// The properties are set as b, a, view, unset and come out as a, b, unset, so they are written in
// name order. The entry with a default-constructed String is still written, as an empty attribute,
// while the one marked not persistent is dropped.
TEST(ElementXmlSave, AttributesFollowIdOrderThenTheVersionThenThePersistentProperties)
{
    XmlProbe probe("P");
    probe.SetProperty("b", ElementProperty(String("2"), true));
    probe.SetProperty("a", ElementProperty(String("1"), true));
    probe.SetProperty("view", ElementProperty(String("kept here"), false));
    probe.SetProperty("unset", ElementProperty(String(), true));
    ElementIOContext context;
    EXPECT_EQ(SaveToText(probe, context),
              std::string("<XmlProbe ") + kDefaultAttributes +
                  R"( XmlProbeVersion="3"><Properties a="1" b="2" unset=""/></XmlProbe>)");

    // Version 0 writes no version attribute; a property block without persistent entries is left out.
    XmlProbe plain("P");
    plain.savedVersion = 0;
    plain.SetProperty("view", ElementProperty(String("x"), false));
    EXPECT_EQ(SaveToText(plain, context), std::string("<XmlProbe ") + kDefaultAttributes + "/>");
}

TEST(ElementXmlSave, NumbersAreWrittenInTheCLocaleFormsWhateverTheUsersSeparator)
{
    // With a comma as the user's separator, a writer that followed the user's setting would give
    // "0,125" for the first case and fail.
    const DecimalSeparatorScope comma(',');
    struct Case
    {
        float value;
        const char* text;
    };
    // At most eight significant digits are written and trailing zeros are dropped. One third
    // becomes 0.33333334, and 123456789, which a float holds as 123456792, becomes 1.2345679e+08.
    // The two values around a thousandth and a millionth show where plain notation gives way to an
    // exponent.
    const Case cases[] = {
        {0.125f, "0.125"},
        {0.1f, "0.1"},
        {-2.5f, "-2.5"},
        {0.0009765625f, "0.0009765625"},
        {9.5367431640625e-07f, "9.5367432e-07"},
        {1e-9f, "9.9999997e-10"},
        {123456789.0f, "1.2345679e+08"},
        {1.0f / 3.0f, "0.33333334"},
    };
    for (const Case& c : cases)
    {
        XmlProbe probe("P");
        // Wide has no range, so large and negative numbers pass through without a limit touching
        // them.
        probe.SetParameter(XmlProbeIds::Get().wide, c.value);
        // The value lies below the range of 1 to 16 and is still expected as "-7", so neither
        // setting nor saving clamps it. Clamping belongs to loading.
        probe.SetParameter(XmlProbeIds::Get().steps, -7);
        probe.SetParameter(XmlProbeIds::Get().enabled, true);
        ElementIOContext context;
        const auto document = ParseText(SaveToText(probe, context));
        const tinyxml2::XMLElement* node = document->FirstChildElement();
        EXPECT_STREQ(node->Attribute("Wide"), c.text);
        EXPECT_STREQ(node->Attribute("Steps"), "-7");
        EXPECT_STREQ(node->Attribute("Enabled"), "1");
    }
}

TEST(ElementXmlSave, APendingValueIsWrittenAndNothingInTheElementChanges)
{
    XmlProbe probe("P");
    probe.SetParameterDeferred(XmlProbeIds::Get().level, 0.75f, true);
    // Clearing the flag after the deferred change makes the check below speak for the save alone.
    probe.ClearModified();
    ElementIOContext context;
    const auto document = ParseText(SaveToText(probe, context));
    EXPECT_STREQ(document->FirstChildElement()->Attribute("Level"), "0.75");
    EXPECT_FALSE(probe.IsModified());
    // The saved text holds the pending 0.75 while the prototype state still holds 0.5: saving
    // looks at the pending value without applying it.
    EXPECT_FLOAT_EQ(probe.Prototype().level, 0.5f);
}

// An XML name may not contain a space or start with a digit, so two of the three properties have
// no valid attribute form. Dots, hyphens and digits are fine after the first character. The value
// of the third also needs escaping, and it must come back unchanged.
TEST(ElementXmlSave, PropertyNamesThatCannotBeAttributesAreLeftOutSoTheDocumentStaysReadable)
{
    XmlProbe probe("P");
    probe.SetProperty("has space", ElementProperty(String("x"), true));
    probe.SetProperty("1st", ElementProperty(String("x"), true));
    probe.SetProperty("ok.name-2", ElementProperty(String("a<b&\"c\""), true));
    ElementIOContext context;
    const std::string text = SaveToText(probe, context);
    // Parsed directly and not through ParseText, because whether the text parses is itself the
    // question here.
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(text.c_str(), text.size()), tinyxml2::XML_SUCCESS) << text;

    XmlProbe loaded("Other");
    ASSERT_TRUE(
        loaded.LoadState(document.FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
    EXPECT_EQ(loaded.GetProperty("ok.name-2").GetString(String()).ToStdString(), "a<b&\"c\"");
    EXPECT_FALSE(loaded.HasProperty("has space"));
    EXPECT_FALSE(loaded.HasProperty("1st"));
}

// ---- Loading
// --------------------------------------------------------------------------------------------------

TEST(ElementXmlLoad, ASavedElementLoadsBackEqual)
{
    // The values set here differ from the defaults, so a parameter that was skipped on either side
    // would show up as its default in the target.
    const XmlProbeIds& ids = XmlProbeIds::Get();
    XmlProbe source("Source");
    source.SetParameter(ids.syncToHost, true);
    source.SetParameter(ids.level, 0.125f);
    source.SetParameter(ids.rate, 7.5f);
    source.SetParameter(ids.steps, 9);
    source.SetParameter(ids.enabled, true);
    source.SetParameter(ids.title, String("Grand <Piano> & \"Strings\""));
    source.SetParameter(ids.wide, -12345.678f);
    source.SetParameter(ids.outside, 0.0625f);
    source.SetParameter(ids.held, 42.0f);
    source.SetProperty("Color", ElementProperty(String("#FF0000"), true));
    ElementIOContext saveContext;
    const std::string text = SaveToText(source, saveContext);

    XmlProbe target("Target");
    ASSERT_TRUE(Load(target, text));
    // Comparing the whole text also covers the values that are not checked one by one, such as
    // Rate, Outside and the Color property. Computed matches because both probes hold 0.25, not
    // because it was read.
    EXPECT_EQ(SaveToText(target, saveContext), text);
    EXPECT_EQ(target.GetName().Get().ToStdString(), "Source");
    EXPECT_EQ(target.loadedVersions, std::vector<int>{3});
    // Both states carry the values.
    EXPECT_FLOAT_EQ(target.Live().level, 0.125f);
    EXPECT_EQ(target.Live().title.ToStdString(), "Grand <Piano> & \"Strings\"");
    EXPECT_EQ(target.Live().steps, 9);
    // Held is stored in the element and not in its states, so there is one value to check.
    EXPECT_FLOAT_EQ(target.held, 42.0f);
    EXPECT_TRUE(target.IsModified());
}

// Three outcomes are told apart. A number outside the range is clamped, so Level "1.5" gives 1.
// Text that is no finite number of the type gives the default, so Steps "2147483648", one past the
// largest 32-bit integer, gives 4 and not 16. A default is taken as it stands, so an absent
// Outside gives 2 although a written "1.5" is clamped to 1. A boolean is true for a number above
// zero, which makes "-1" and "true" both false.
TEST(ElementXmlLoad, EachValueIsReadClampedOrDefaultedAndAnnounced)
{
    const XmlProbeIds& ids = XmlProbeIds::Get();
    struct Case
    {
        const char* attribute;
        const char* text; // null: attribute absent
        double expected;
    };
    // A float written by a locale with a comma reads like scanf: up to the comma.
    const Case cases[] = {
        {"Level", "0.25", 0.25},     {"Level", "1.5", 1.0},     {"Level", "-3", 0.0},
        {"Level", " 0.5x", 0.5},     {"Level", "0,75", 0.0},    {"Level", "0x1p-2", 0.25},
        {"Level", "abc", 0.5},       {"Level", "nan", 0.5},     {"Level", "inf", 0.5},
        {"Level", "-infinity", 0.5}, {"Level", "1e39", 0.5},    {"Level", "", 0.5},
        {"Level", nullptr, 0.5},     {"Outside", nullptr, 2.0}, {"Outside", "1.5", 1.0},
        {"Wide", "1e30", 1e30},      {"Wide", "-1e38", -1e38},  {"Steps", "20", 16},
        {"Steps", "0", 1},           {"Steps", "3.7", 3},       {"Steps", "2147483648", 4},
        {"Steps", "-2147483649", 4}, {"Steps", "x", 4},         {"Steps", nullptr, 4},
        {"Enabled", "2", 1},         {"Enabled", "1", 1},       {"Enabled", "0", 0},
        {"Enabled", "-1", 0},        {"Enabled", "true", 0},    {"Enabled", nullptr, 0},
        {"Held", "50", 50},          {"Held", "1e400", 0},      {"Computed", "0.9", 0.25},
    };
    for (const Case& c : cases)
    {
        XmlProbe probe("P");
        // Away from every default, so that a default read shows.
        probe.SetParameter(ids.level, 0.9f);
        probe.SetParameter(ids.outside, 0.3f);
        probe.SetParameter(ids.wide, 3.0f);
        probe.SetParameter(ids.steps, 7);
        probe.SetParameter(ids.enabled, true);
        probe.SetParameter(ids.held, 9.0f);
        std::string text = "<XmlProbe Name=\"P\"";
        // A null text leaves the attribute out, whereas an empty text writes an empty attribute.
        // Both rows exist for Level and both fall back to 0.5.
        if (c.text != nullptr)
            text += std::string(" ") + c.attribute + "=\"" + c.text + "\"";
        text += "/>";
        ASSERT_TRUE(Load(probe, text)) << text;
        const ParameterId id = probe.GetParameterId(c.attribute);
        double value = 0;
        switch (ParameterRegistry::Instance().GetType(id))
        {
        case ParameterType::Float:
            value = probe.GetParameter<float>(id);
            break;
        case ParameterType::Int:
            value = probe.GetParameter<std::int32_t>(id);
            break;
        default:
            value = probe.GetParameter<bool>(id) ? 1 : 0;
            break;
        }
        // Both sides are narrowed to float because the table holds doubles, and a number such as
        // 1e30 is not the same value in the two types.
        EXPECT_FLOAT_EQ(static_cast<float>(value), static_cast<float>(c.expected)) << text;
    }

    XmlProbe probe("P");
    probe.SetParameter(ids.title, String("changed"));
    ASSERT_TRUE(Load(probe, R"(<XmlProbe Name="P"/>)"));
    EXPECT_EQ(probe.GetParameter<String>(ids.title).ToStdString(), "untitled");
    // For text, an empty attribute is a value of its own: it loads as an empty title, and an
    // absent one brings back "untitled".
    ASSERT_TRUE(Load(probe, R"(<XmlProbe Name="P" Title=""/>)"));
    EXPECT_EQ(probe.GetParameter<String>(ids.title).ToStdString(), "");

    // One change per persistent, loadable parameter, booleans first.
    ChangeCounter counter;
    // Connected after the earlier loads, so the counter sees the changes of the next load alone.
    probe.GetSignals().ParameterChanged.Connect(&counter, &ChangeCounter::OnChanged);
    ASSERT_TRUE(Load(probe, R"(<XmlProbe Name="P"/>)"));
    // Computed is missing because it is read-only, and Scratch because it is not serialized. Apart
    // from the booleans the order is that of the ids. Level is announced even though it already
    // held its default before this load.
    const std::vector<unsigned int> expected = {ids.syncToHost, ids.enabled, ids.level, ids.rate,
                                                ids.steps,      ids.title,   ids.wide,  ids.outside,
                                                ids.held,       ids.pitch};
    EXPECT_EQ(counter.ids, expected);
}

TEST(ElementXmlLoad, ATempoSyncedValueKeepsWhatItReadOnlyWhileSynced)
{
    struct Case
    {
        const char* text;
        float expected;
    };
    // Rate has a range of 0.1 to 10. While synced, 20 and 0.01 are kept as written; otherwise 20
    // is clamped to 10. The first two rows swap the attributes to show that their order in the
    // node does not matter.
    const Case cases[] = {
        {R"(<XmlProbe Rate="20" SyncToHost="1"/>)", 20.0f},
        {R"(<XmlProbe SyncToHost="1" Rate="20"/>)", 20.0f},
        {R"(<XmlProbe Rate="20" SyncToHost="0"/>)", 10.0f},
        {R"(<XmlProbe Rate="20"/>)", 10.0f},
        {R"(<XmlProbe Rate="0.01" SyncToHost="1"/>)", 0.01f},
    };
    for (const Case& c : cases)
    {
        XmlProbe probe("P");
        // Starting with sync on gives the fourth row its meaning: the absent attribute must reset
        // sync to false before Rate is limited, or 20 would survive.
        probe.SetParameter(XmlProbeIds::Get().syncToHost, true);
        ASSERT_TRUE(Load(probe, c.text));
        EXPECT_FLOAT_EQ(probe.Prototype().rate, c.expected) << c.text;
    }
}

TEST(ElementXmlLoad, TheVersionComesFromTheNodeExceptInLegacyDocuments)
{
    struct Case
    {
        const char* text;
        int format;
        int version;
    };
    // A missing or unreadable version counts as 0. A legacy document reports -1 even when its node
    // carries a version, here 7.
    const Case cases[] = {
        {R"(<XmlProbe XmlProbeVersion="7"/>)", DocumentFormat::current, 7},
        {R"(<XmlProbe/>)", DocumentFormat::current, 0},
        {R"(<XmlProbe XmlProbeVersion="x"/>)", DocumentFormat::current, 0},
        {R"(<XmlProbe XmlProbeVersion="7"/>)", DocumentFormat::legacy, -1},
    };
    for (const Case& c : cases)
    {
        XmlProbe probe("P");
        ASSERT_TRUE(Load(probe, c.text, c.format));
        EXPECT_EQ(probe.loadedVersions, std::vector<int>{c.version}) << c.text;
    }
}

TEST(ElementXmlLoad, TheNameComesFromTheNodeAndARenamedChildStaysFindable)
{
    test::PlainElement parent("Plain", "Parent");
    for (const char* childName : {"A", "M", "Z"})
        parent.AdoptChild(new XmlProbe(childName));
    Element* child = parent.FindOwnedChildByName("A").get();
    ASSERT_NE(child, nullptr);

    // The children are kept in name order, so renaming A to Q has to move the child from before M
    // to between M and Z. If it kept its old place, the order checked below would be wrong.
    ASSERT_TRUE(Load(*child, R"(<XmlProbe Name="Q"/>)"));
    EXPECT_EQ(parent.FindOwnedChildByName("Q").get(), child);
    EXPECT_EQ(parent.FindOwnedChildByName("A"), nullptr);
    std::vector<std::string> order;
    for (const ElementPtr& each : parent.GetOwnedChildren())
        order.push_back(each->GetName().Get().ToStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"M", "Q", "Z"}));

    // A node without a name gives the child a null name, not its previous one, and a null name
    // sorts ahead of M and Z.
    ASSERT_TRUE(Load(*child, R"(<XmlProbe/>)"));
    EXPECT_TRUE(child->GetName().Get().IsNull());
    EXPECT_EQ(parent.GetOwnedChildren().front().get(), child);
}

TEST(ElementXmlLoad, PropertiesReplaceThePersistentOnesAndLeaveTheOthers)
{
    XmlProbe probe("P");
    probe.SetProperty("old", ElementProperty(String("gone"), true));
    probe.SetProperty("keep", ElementProperty(String("stays"), true));
    probe.SetProperty("view", ElementProperty(String("transient"), false));
    // The block replaces the persistent set as a whole: "old" is not in it and disappears, "keep"
    // takes the new value, and "added" arrives marked persistent with an empty value. The
    // transient "view" is not part of that set.
    ASSERT_TRUE(Load(probe, R"(<XmlProbe><Properties keep="new" added=""/></XmlProbe>)"));
    EXPECT_FALSE(probe.HasProperty("old"));
    EXPECT_EQ(probe.GetProperty("keep"), ElementProperty(String("new"), true));
    EXPECT_EQ(probe.GetProperty("added"), ElementProperty(String(""), true));
    EXPECT_EQ(probe.GetProperty("view"), ElementProperty(String("transient"), false));

    // A node without the block counts as an empty set, so the persistent entries are removed here
    // as well.
    ASSERT_TRUE(Load(probe, R"(<XmlProbe/>)"));
    EXPECT_FALSE(probe.HasProperty("keep"));
    EXPECT_TRUE(probe.HasProperty("view"));
}

TEST(ElementXmlLoad, AListenerThatCancelsLeavesTheElementAsItWas)
{
    struct Cancelling : ElementLoadListener
    {
        bool ElementLoading(Element& element) override
        {
            asked.push_back(&element);
            // False refuses the load, and LoadState passes that on as its own result.
            return false;
        }
        std::vector<Element*> asked;
    } listener;
    ElementLoadContext context;
    context.loadListener = &listener;

    XmlProbe probe("Before");
    probe.SetProperty("p", ElementProperty(String("v"), true));
    probe.ClearModified();
    EXPECT_FALSE(Load(probe, R"(<XmlProbe Name="After" Level="0.1"><Properties/></XmlProbe>)",
                      DocumentFormat::current, context));
    // The listener is asked once, about the probe itself, before its name, parameters or
    // properties are touched.
    EXPECT_EQ(listener.asked, std::vector<Element*>{&probe});
    EXPECT_EQ(probe.GetName().Get().ToStdString(), "Before");
    EXPECT_FLOAT_EQ(probe.Prototype().level, 0.5f);
    EXPECT_TRUE(probe.HasProperty("p"));
    EXPECT_FALSE(probe.IsModified());
    EXPECT_EQ(probe.postLoads, 0);

    // Without a node there is nothing to load, so the call fails and PostLoad is not run. The
    // successful call below runs it once.
    EXPECT_FALSE(probe.LoadStateAndFinish(nullptr, ElementLoadContext(), DocumentFormat::current));
    EXPECT_EQ(probe.postLoads, 0);
    const auto document = ParseText(R"(<XmlProbe Name="After"/>)");
    EXPECT_TRUE(probe.LoadStateAndFinish(document->FirstChildElement(), ElementLoadContext(),
                                         DocumentFormat::current));
    EXPECT_EQ(probe.postLoads, 1);
}

TEST(ElementXmlLoad, PendingValuesAreAppliedBeforeTheLoadAnswers)
{
    XmlProbe probe("P");
    probe.SetParameterDeferred(XmlProbeIds::Get().level, 0.75f, true);
    probe.SetParameterDeferred(XmlProbeIds::Get().scratch, 0.5f, true);
    // Taken after both deferred changes, so a different number later comes from the load and not
    // from queuing them.
    const std::uint16_t revision = probe.GetStateRevision();
    // The node carries no Scratch, since that parameter is not saved. Its pending 0.5 must
    // therefore reach the state by being applied, while the pending 0.75 of Level must not
    // overwrite the loaded 0.25.
    ASSERT_TRUE(Load(probe, R"(<XmlProbe Level="0.25"/>)"));
    // The loaded value wins over the one that was pending; the unsaved one is brought in.
    EXPECT_FLOAT_EQ(probe.Prototype().level, 0.25f);
    EXPECT_FLOAT_EQ(probe.Prototype().scratch, 0.5f);
    EXPECT_NE(probe.GetStateRevision(), revision);
}
} // namespace
} // namespace vyr
