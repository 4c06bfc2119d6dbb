// The FM oscillator as an element: its parameters in the fixed registration order, the texts its fields show
// and accept, the generic parameter positions, the topology of a new and of a loaded element, and the format
// version that older documents keep.
#include "Vyr/Oscillators/FmOscillator.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/FmTopology.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Utils/Trackable.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using vyr::FmOscillator;
using vyr::ParameterRegistry;
using vyr::String;

// Registers the oscillator types before reading the ids, so a test that starts here can run alone
// or in any order. It is called again by one test after another, so registration has to bear
// repetition.
const FmOscillator::ParameterIds& FmIds()
{
    vyr::RegisterOscillatorElementTypes();
    return FmOscillator::GetParameterIds();
}

// `id` must belong to a float parameter, as the lookup's result is used unchecked. `fm` supplies
// the settings a text depends on, such as snapping, and may be null for a text without an element.
std::string FmFloatText(FmOscillator* fm, vyr::ParameterId id, float value)
{
    return ParameterRegistry::Instance().Find<float>(id)->ValueToText(fm, value).ToStdString();
}

/** The element's node as SaveState writes it under a fresh document's root. */
struct FmSaved
{
    explicit FmSaved(FmOscillator& fm)
    {
        root = document.NewElement("Root");
        document.InsertEndChild(root);
        vyr::ElementIOContext context;
        fm.SaveState(root, context);
        // Null when nothing was written, which the tests assert against before reading attributes.
        // It points into `document`, so it is valid only as long as this struct lives.
        element = root->FirstChildElement();
    }
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = nullptr;
    tinyxml2::XMLElement* element = nullptr;
};

TEST(FmOscillatorElement, RegistrationPinsTheParameterOrderAndFillsTheFactory)
{
    const auto& ids = FmIds();
    // Made by its type name, as a loader would, which shows that registration also filled the
    // factory.
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(String("FmOscillator"));
    auto* fm = dynamic_cast<FmOscillator*>(made.get());
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(String(fm->GetDisplayType()), "FM");
    EXPECT_EQ(fm->GetNumChannels(), 1);

    // Right after the loop-slicing oscillator's; ids follow registration order and must never move.
    EXPECT_EQ(ids.level[0], vyr::LupexOscillator::GetParameterIds().autoSliceExtension + 1);
    const char* families[] = {"Level", "Ratio",          "RatioFine", "Phase",
                              "Freq",  "FreqMultiplier", "FixedFreq", "SnapRatio"};
    // In the same order as the names above: eight kinds of four operators make 32 consecutive ids.
    // RatioFine is kind 2 and C is operator 2, so RatioFineC must be level[0] + 2 x 4 + 2 =
    // level[0] + 10.
    const FmOscillator::Operators* lists[] = {&ids.level,     &ids.ratio,    &ids.ratioFine,
                                              &ids.phase,     &ids.freq,     &ids.freqMultiplier,
                                              &ids.fixedFreq, &ids.snapRatio};
    auto& registry = ParameterRegistry::Instance();
    vyr::ParameterId expected = ids.level[0];
    for (std::size_t f = 0; f < std::size(families); ++f)
        for (std::size_t i = 0; i < 4; ++i)
        {
            const std::string name = std::string(families[f]) + "ABCD"[i];
            EXPECT_EQ((*lists[f])[i], expected) << name;
            EXPECT_EQ(registry.FindEntry(expected)->name, name.c_str());
            ++expected;
        }
    // After the loop `expected` is level[0] + 32, the first id past the operators' own, so the two
    // shared parameters close the range at 32 and 33.
    EXPECT_EQ(ids.feedback, expected);
    EXPECT_EQ(ids.topology, expected + 1);
    EXPECT_EQ(registry.Find<float>(ids.level[2])->displayName, "Level C");
    EXPECT_EQ(registry.Find<std::int32_t>(ids.freqMultiplier[3])->displayName, "Freq Mult D");
    EXPECT_EQ(registry.Find<std::int32_t>(ids.topology)->max, 10);
    EXPECT_FALSE(registry.Find<std::int32_t>(ids.topology)->IsModulatable());
}

TEST(FmOscillatorElement, GenericPositionsFollowTheOperators)
{
    const auto& ids = FmIds();
    FmOscillator fm;
    const auto& generic = vyr::Element::GetGenericIds();
    struct Case
    {
        std::uint32_t position;
        vyr::ParameterId id;
    };
    // Generic positions run operator by operator, unlike the ids, which run kind by kind. A
    // position is operator x 8 + field: 23 is 2 x 8 + 7, the multiplier of C, and 24 is 3 x 8 + 0,
    // the level of D. Within an operator, snap comes fourth here but last among the ids.
    const Case cases[] = {
        {0, ids.level[0]},           {1, ids.ratio[0]},          {2, ids.ratioFine[0]},
        {3, ids.snapRatio[0]},       {4, ids.phase[0]},          {5, ids.freq[0]},
        {6, ids.fixedFreq[0]},       {7, ids.freqMultiplier[0]}, {8, ids.level[1]},
        {23, ids.freqMultiplier[2]}, {24, ids.level[3]},         {31, ids.freqMultiplier[3]},
        {32, ids.feedback},          {33, ids.topology}};
    for (const Case& c : cases)
        EXPECT_EQ(fm.ResolveParameterId(generic.GetId(c.position)), c.id) << c.position;
    // Position 34 is one past the topology. An unknown generic id comes back unchanged, and so
    // does an id that is already a real one.
    EXPECT_EQ(fm.ResolveParameterId(generic.GetId(34)), generic.GetId(34));
    EXPECT_EQ(fm.ResolveParameterId(ids.level[1]), ids.level[1]);
}

TEST(FmOscillatorElement, RatioTextsFollowTheSnapSetting)
{
    const auto& ids = FmIds();
    FmOscillator fm;
    const auto* ratio = ParameterRegistry::Instance().Find<float>(ids.ratio[1]);
    // Without snapping the ratio shows two decimals. With no element to ask, the text takes the
    // same form.
    EXPECT_EQ(FmFloatText(&fm, ids.ratio[1], 1.5f), "x 1.50");
    EXPECT_EQ(FmFloatText(nullptr, ids.ratio[1], 2.0f), "x 2.00");

    fm.SetParameter(ids.snapRatio[1], true);
    // Halves round up, as they do in the sound, where a snapped 2.5 plays as 3.
    EXPECT_EQ(FmFloatText(&fm, ids.ratio[1], 2.5f), "x 3");
    float value = 0.0f;
    // Typed values are snapped as well: 2.4 is stored as 2, so the field shows what was kept.
    EXPECT_TRUE(ratio->TextToValue(&fm, String("x 2.4"), value));
    EXPECT_EQ(value, 2.0f);
    EXPECT_TRUE(ratio->TextToValue(&fm, String("x 3"), value));
    EXPECT_EQ(value, 3.0f);
    // Another operator's snap setting is its own.
    EXPECT_EQ(FmFloatText(&fm, ids.ratio[0], 2.5f), "x 2.50");

    // The "x " prefix is optional on entry.
    EXPECT_TRUE(ratio->TextToValue(&fm, String("7"), value));
    EXPECT_EQ(value, 7.0f);
    // A failed parse returns false and also sets the value to 0: the 7 read before is gone. The
    // frequency's parse differs, as it leaves the caller's value alone.
    EXPECT_FALSE(ratio->TextToValue(&fm, String("x three"), value));
    EXPECT_EQ(value, 0.0f);
}

TEST(FmOscillatorElement, FineRatioAndMultiplierTexts)
{
    const auto& ids = FmIds();
    FmOscillator fm;
    EXPECT_EQ(FmFloatText(&fm, ids.ratioFine[0], -1200.0f), "-1200 c");
    EXPECT_EQ(FmFloatText(&fm, ids.ratioFine[0], 50.0f), "50 c");
    const auto* multiplier = ParameterRegistry::Instance().Find<std::int32_t>(ids.freqMultiplier[0]);
    // The setting is a power of ten in hertz: index m stands for 10^m Hz. The default of 3
    // therefore makes a stored frequency of 1.0 read as 1 kHz.
    const char* texts[] = {"1 Hz", "10 Hz", "100 Hz", "1 kHz", "10 kHz"};
    for (std::int32_t m = 0; m < 5; ++m)
        EXPECT_EQ(multiplier->ValueToText(&fm, m).ToStdString(), texts[m]);
    EXPECT_EQ(multiplier->defaultValue, 3);
}

TEST(FmOscillatorElement, FreqTextsScaleByTheOperatorsMultiplier)
{
    const auto& ids = FmIds();
    FmOscillator fm;
    struct Case
    {
        std::int32_t multiplier;
        float value;
        const char* text;
    };
    // The shown frequency is value x 10^multiplier: 1.5 x 10^3 = 1500 gives "1.50 kHz", 2.0 x 10^4
    // gives "20.0 kHz". The decimals shrink as the number grows, and the unit changes between 999
    // Hz, which stays in hertz, and 1500.
    const Case cases[] = {{3, 0.1f, "100 Hz"},    {3, 1.5f, "1.50 kHz"}, {4, 2.0f, "20.0 kHz"},
                          {0, 0.05f, "0.050 Hz"}, {3, 0.999f, "999 Hz"}, {1, 0.5f, "5.00 Hz"},
                          {2, 0.5f, "50.0 Hz"}};
    for (const Case& c : cases)
    {
        // The multiplier of C is set, since C's frequency is shown. Each operator's text is scaled
        // by its own multiplier.
        fm.SetParameter(ids.freqMultiplier[2], c.multiplier);
        EXPECT_EQ(FmFloatText(&fm, ids.freq[2], c.value), c.text) << c.value << " x10^" << c.multiplier;
    }
}

TEST(FmOscillatorElement, FreqEntryReadsHertzAndKilohertz)
{
    const auto& ids = FmIds();
    FmOscillator fm;
    const auto* freq = ParameterRegistry::Instance().Find<float>(ids.freq[0]);
    struct Case
    {
        std::int32_t multiplier;
        const char* text;
        float value;
    };
    // Entry is the inverse: the text is turned into hertz, then divided by 10^multiplier. So "440
    // Hz" gives 440 / 1000 = 0.44, and "10 KHZ" under 10^4 gives 1.0. A bare number counts as
    // hertz, and case, spaces around it and a missing space before the unit do not matter.
    const Case cases[] = {{3, "2 kHz", 2.0f},  {3, "2kHz", 2.0f},  {3, "440 Hz", 0.44f},
                          {4, "10 KHZ", 1.0f}, {3, " 500 ", 0.5f}, {0, "1.5hz", 1.5f}};
    for (const Case& c : cases)
    {
        fm.SetParameter(ids.freqMultiplier[0], c.multiplier);
        // Starts at a value no case expects, so a parse that reports success without writing is
        // caught.
        float value = -1.0f;
        EXPECT_TRUE(freq->TextToValue(&fm, String(c.text), value)) << c.text;
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
    float unchanged = 0.25f;
    EXPECT_FALSE(freq->TextToValue(&fm, String("ten kHz"), unchanged));
    EXPECT_EQ(unchanged, 0.25f);

    // Every text the display produces reads back.
    for (std::int32_t m = 0; m <= 4; ++m)
    {
        fm.SetParameter(ids.freqMultiplier[0], m);
        for (float v : {0.01f, 0.1f, 0.73f, 1.0f, 1.99f})
        {
            float back = -1.0f;
            const String text = freq->ValueToText(&fm, v);
            ASSERT_TRUE(freq->TextToValue(&fm, text, back)) << text.CStr();
            // The text holds about three digits, so what reads back may differ from the stored
            // value by rounding; 1 percent leaves room for that.
            EXPECT_NEAR(back, v, v * 0.01f) << text.CStr();
        }
    }
}

TEST(FmOscillatorElement, NewElementsUseTopologySevenAndLoadedOnesWithoutItZero)
{
    const auto& ids = FmIds();
    FmOscillator fresh;
    // The constructor chooses 7, so a load has to replace it even when the document does not
    // mention a topology.
    EXPECT_EQ(fresh.GetTopology(), 7);
    EXPECT_EQ(fresh.GetParameter<std::int32_t>(ids.topology), 7);
    EXPECT_EQ(fresh.GetFormatVersion(), 1);

    tinyxml2::XMLDocument document;
    // The version is given and the topology is not, so the 0 expected below comes from the missing
    // attribute and not from the old format. RatioB shows that the document was really read.
    document.Parse("<FmOscillator Name=\"FM\" FmOscillatorVersion=\"1\" RatioB=\"2\"/>");
    FmOscillator loaded;
    ASSERT_TRUE(
        loaded.LoadState(document.RootElement(), vyr::ElementLoadContext(), vyr::DocumentFormat::current));
    EXPECT_EQ(loaded.GetTopology(), 0);
    EXPECT_EQ(loaded.GetParameter<float>(ids.ratio[1]), 2.0f);
    EXPECT_EQ(loaded.GetFormatVersion(), 1);
}

TEST(FmOscillatorElement, SavedStateRoundTripsWithItsVersion)
{
    const auto& ids = FmIds();
    FmOscillator fm;
    // One setting from each of the eight kinds plus the two shared ones, on varying operators, so
    // that an attribute saved under the wrong letter does not come back where it is expected.
    fm.SetParameter(ids.topology, std::int32_t{10});
    fm.SetParameter(ids.ratio[2], 3.5f);
    fm.SetParameter(ids.ratioFine[1], -300.0f);
    fm.SetParameter(ids.freq[3], 0.44f);
    fm.SetParameter(ids.freqMultiplier[3], std::int32_t{2});
    fm.SetParameter(ids.fixedFreq[3], true);
    fm.SetParameter(ids.snapRatio[0], true);
    fm.SetParameter(ids.phase[1], 0.25f);
    fm.SetParameter(ids.level[0], 7.0f);
    fm.SetParameter(ids.feedback, 0.6f);
    FmSaved saved(fm);
    ASSERT_NE(saved.element, nullptr);
    EXPECT_EQ(saved.element->IntAttribute("FmOscillatorVersion"), 1);
    EXPECT_EQ(saved.element->IntAttribute("Topology"), 10);

    FmOscillator loaded;
    ASSERT_TRUE(loaded.LoadState(saved.element, vyr::ElementLoadContext(), vyr::DocumentFormat::current));
    EXPECT_EQ(loaded.GetTopology(), 10);
    EXPECT_EQ(loaded.GetFormatVersion(), 1);
    EXPECT_EQ(loaded.GetParameter<float>(ids.ratio[2]), 3.5f);
    EXPECT_EQ(loaded.GetParameter<float>(ids.ratioFine[1]), -300.0f);
    // 0.44 and 0.6 have no exact binary form, so these two are compared with a float tolerance.
    // Values such as 3.5, -300 and 0.25 are exact and must return unchanged.
    EXPECT_FLOAT_EQ(loaded.GetParameter<float>(ids.freq[3]), 0.44f);
    EXPECT_EQ(loaded.GetParameter<std::int32_t>(ids.freqMultiplier[3]), 2);
    EXPECT_TRUE(loaded.GetParameter<bool>(ids.fixedFreq[3]));
    EXPECT_TRUE(loaded.GetParameter<bool>(ids.snapRatio[0]));
    // Never set, so it must stay off: A's snapping has not spread to B.
    EXPECT_FALSE(loaded.GetParameter<bool>(ids.snapRatio[1]));
    EXPECT_EQ(loaded.GetParameter<float>(ids.phase[1]), 0.25f);
    EXPECT_EQ(loaded.GetParameter<float>(ids.level[0]), 7.0f);
    EXPECT_FLOAT_EQ(loaded.GetParameter<float>(ids.feedback), 0.6f);
}

TEST(FmOscillatorElement, VersionZeroDocumentsSaveWithoutTheVersion)
{
    // Called only for the registration; the ids themselves are not needed here.
    FmIds();
    tinyxml2::XMLDocument document;
    document.Parse("<FmOscillator Name=\"Old\" Topology=\"3\"/>");
    FmOscillator old;
    ASSERT_TRUE(
        old.LoadState(document.RootElement(), vyr::ElementLoadContext(), vyr::DocumentFormat::current));
    // The old version is remembered and not raised on load, because it decides the pitch. Saved as
    // version 1, the same document would come back an octave higher.
    EXPECT_EQ(old.GetFormatVersion(), 0);
    EXPECT_EQ(old.GetTopology(), 3);
    FmSaved saved(old);
    ASSERT_NE(saved.element, nullptr);
    // The attribute itself is looked up, since IntAttribute answers 0 both for a missing attribute
    // and for a written 0.
    EXPECT_EQ(saved.element->Attribute("FmOscillatorVersion"), nullptr);
    EXPECT_EQ(saved.element->IntAttribute("Topology"), 3);
}

TEST(FmOscillatorElement, SnapAndMultiplierChangesAnnounceTheFieldTheyReshow)
{
    const auto& ids = FmIds();
    FmOscillator fm;
    // Collects the id of each announced change. The ids are kept in order, though the test only
    // asks whether one is among them.
    struct FmAnnounced : vyr::Trackable
    {
        std::vector<unsigned int> ids;
        void Changed(const vyr::Element&, unsigned int id) { ids.push_back(id); }
    } listener;
    fm.GetSignals().ParameterChanged.Connect(&listener, &FmAnnounced::Changed);
    const auto& announced = listener.ids;
    // Snapping alters how C's ratio reads, from "x 2.50" to "x 3" for instance, without its value
    // changing. A field showing the ratio would keep the old text unless the ratio is announced
    // too. The multiplier does the same to B's frequency.
    fm.SetParameter(ids.snapRatio[2], true);
    fm.SetParameter(ids.freqMultiplier[1], std::int32_t{1});
    // A search and not a comparison of the whole list, because the setting that was changed may be
    // announced as well, in whichever order.
    EXPECT_NE(std::find(announced.begin(), announced.end(), ids.ratio[2]), announced.end());
    EXPECT_NE(std::find(announced.begin(), announced.end(), ids.freq[1]), announced.end());
}

TEST(FmOscillatorElement, TopologyTableRoutesAsDocumented)
{
    // Topology 4: C modulates both A and B, which are summed.
    const vyr::FmTopology& four = vyr::FmTopology::Get(4);
    // Indices run A to D as 0 to 3, so a modulator of 2 is C. The count is asserted first, as the
    // list must hold an entry before its front is read.
    ASSERT_EQ(four.modulators[0].count, 1u);
    EXPECT_EQ(four.modulators[0].front(), 2);
    ASSERT_EQ(four.modulators[1].count, 1u);
    EXPECT_EQ(four.modulators[1].front(), 2);
    EXPECT_EQ(four.outputs.count, 2u);
    EXPECT_EQ(vyr::FmTopology::Get(10).outputs.count, 4u);
    // Topology 6 is the other extreme from 10: three operators all modulate A.
    EXPECT_EQ(vyr::FmTopology::Get(6).modulators[0].count, 3u);
    // Out-of-table indices never reach past the table.
    EXPECT_EQ(&vyr::FmTopology::Get(99), &vyr::FmTopology::Get(0));
    // Addresses are compared, so the fallback must be the table's own entry 0 and not an equal
    // copy. A negative index is tried as well as one that is too large.
    EXPECT_EQ(&vyr::FmTopology::Get(-1), &vyr::FmTopology::Get(0));
}
} // namespace
