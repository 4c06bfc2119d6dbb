// The free multi-segment envelope: its triangle, Speed, tempo sync and Bipolar as rendered, its generic
// ids, and its saved and legacy forms (bad numbers included).
#include "EnvelopeTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Modulation/MultiEnvelope.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::MultiEnvelope;
using vyr::test::EnvelopeRig;
using vyr::test::kExactRate;

// Registers the modulation element types before handing out the ids, so a test can use an id
// without depending on another test having run first.
const MultiEnvelope::ParameterIds& MultiIds()
{
    vyr::RegisterModulationElementTypes();
    return MultiEnvelope::GetParameterIds();
}

/** The loaded element's points as (time, level, curve) triples. */
std::vector<std::vector<float>> Points(const MultiEnvelope& envelope)
{
    // Copies the points into plain vectors so that gtest can compare whole lists with EXPECT_EQ.
    // That comparison is exact, float for float, which is why the legacy test compares element by
    // element with a tolerance instead.
    std::vector<std::vector<float>> points;
    for (std::uint32_t i = 0; i < envelope.GetPoints().Size(); ++i)
        points.push_back(
            {envelope.GetPoints()[i].time, envelope.GetPoints()[i].level, envelope.GetPoints()[i].curve});
    return points;
}

// Parses the text and loads its root element into a default-made envelope. The format number
// decides how the steps are read: child elements for the current form, a packed "t…v…c…" string
// for the legacy one. The checks are EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value, so a failed load still hands back the envelope.
std::unique_ptr<MultiEnvelope> LoadMultiEnvelope(const std::string& xml, int format)
{
    // Called for the registration it performs; the ids are not needed here.
    MultiIds();
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    auto envelope = std::make_unique<MultiEnvelope>();
    EXPECT_TRUE(envelope->LoadState(document.RootElement(), vyr::ElementLoadContext{}, format));
    return envelope;
}
} // namespace

// Renders one whole period while the note is held and the next one after note-off. Both must show
// the same triangle, because the new envelope loops and has no release step.
TEST(MultiEnvelopeTest, ANewOneIsATriangleThatRunsOnAfterNoteOff)
{
    struct Case
    {
        const char* name;
        float speed;
        bool bipolar;
        /** Steps of 32 samples per side. */
        std::size_t side;
    };
    // 0.25 s at the exact rate is 256 steps.
    const Case cases[] = {{"2 Hz", 1.0f, false, 256},
                          {"Speed 2: 4 Hz", 2.0f, false, 128},
                          {"Speed 0.5: 1 Hz", 0.5f, false, 512},
                          {"Bipolar", 1.0f, true, 256}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto made = std::make_unique<MultiEnvelope>(vyr::String("Multi"));
        // Speed shortens the sides in proportion: at 2 the 256 steps of a side become 128, at 0.5
        // they become 512.
        made->SetParameter(MultiIds().speed, c.speed);
        made->SetParameter(MultiIds().bipolar, c.bipolar);
        EnvelopeRig<MultiEnvelope> rig(std::move(made));
        auto* voice = rig.Start();
        // Two sides of 32-sample steps make 64 * side samples, exactly one period. The held part
        // therefore ends at the low point where the released part begins, and the same indices fit
        // both.
        const std::vector<float> held = rig.RenderSteps(voice, static_cast<std::uint32_t>(64 * c.side), 512);
        rig.NoteOff(voice);
        const std::vector<float> released =
            rig.RenderSteps(voice, static_cast<std::uint32_t>(64 * c.side), 512);
        // Bipolar stretches the range from 0..1 to -1..1, so the middle of a ramp is 0.5 without
        // it and 0 with it.
        const float low = c.bipolar ? -1.0f : 0.0f;
        for (const auto* values : {&held, &released})
        {
            EXPECT_NEAR((*values)[0], low, 1e-5f);
            EXPECT_NEAR((*values)[c.side / 2], (low + 1.0f) / 2.0f, 1e-3f);
            EXPECT_NEAR((*values)[c.side], 1.0f, 1e-5f);
            EXPECT_NEAR((*values)[2 * c.side], low, 1e-5f);
        }
    }
}

TEST(MultiEnvelopeTest, TempoSyncTurnsTheTimesIntoBeats)
{
    MultiEnvelope envelope;
    // Switching sync on converts the times already stored: 0.25 s * 120 / 60 = 0.5 beats. Nothing
    // has been rendered yet, so no host tempo has come in.
    envelope.SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    EXPECT_FLOAT_EQ(envelope.GetParameter<float>(MultiIds().stepTime[1]), 0.5f)
        << "0.25 s at 120 is half a beat";
    // The same time seen through the point list, which must agree with the parameter of step 1.
    EXPECT_FLOAT_EQ(envelope.GetPoints()[2].time, 0.5f);
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    envelope.SaveState(&document, io);
    // The first step has length 0 in either unit and would prove nothing, so the check below looks
    // at its sibling, the rising side.
    const tinyxml2::XMLElement* step =
        document.RootElement()->FirstChildElement("Steps")->FirstChildElement();
    EXPECT_STREQ(step->NextSiblingElement()->Attribute("Time"), "0.5") << "saved in beats";
}

TEST(MultiEnvelopeTest, GenericIdsResolveToItsSettings)
{
    MultiEnvelope envelope;
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // The order of this list is what is being tested: entry k must be the setting that generic id
    // k resolves to. Moving an entry changes which setting a generic id reaches.
    const vyr::ParameterId byPosition[] = {MultiIds().velocityAmount, MultiIds().velocitySensitivity,
                                           MultiIds().retrigger,      MultiIds().noteOffRetrigger,
                                           MultiIds().speed,          MultiIds().smooth,
                                           MultiIds().bipolar};
    for (std::uint32_t k = 0; k < std::size(byPosition); ++k)
        EXPECT_EQ(envelope.ResolveParameterId(generic.GetId(k)), byPosition[k]) << "Param" << k;
    EXPECT_EQ(envelope.GetParameter<std::int32_t>(MultiIds().numSteps), 3);
    EXPECT_EQ(envelope.CreateEditorView(), nullptr) << "no editor until the interface installs its maker";
}

// Checks the written attributes first and then a full round trip through printed text, so that a
// mistake made alike in saving and loading still shows up in the first half.
TEST(MultiEnvelopeTest, SavesItsPointsLoopAndReleaseAndLoadsThemBack)
{
    MultiEnvelope envelope(vyr::String("Multi"));
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    envelope.SaveState(&document, io);
    const tinyxml2::XMLElement* node = document.FirstChildElement("MultiEnvelope");
    ASSERT_NE(node, nullptr);
    // The fallback of -1 tells a missing attribute from a saved index of 0.
    EXPECT_EQ(node->IntAttribute("LoopStart", -1), 0);
    EXPECT_EQ(node->IntAttribute("LoopEnd", -1), 2);
    // Without a release step the attribute is left out altogether, and loading must turn its
    // absence back into an empty optional.
    EXPECT_EQ(node->Attribute("ReleaseStep"), nullptr);
    EXPECT_EQ(node->Attribute("MultiEnvelopeVersion"), nullptr);
    for (const char* saved : {"Speed", "Smooth", "Bipolar", "SyncToHost", "VelocityAmount", "Retrigger"})
        EXPECT_NE(node->Attribute(saved), nullptr) << saved;
    std::vector<std::string> steps;
    // Walks the children by position and joins their raw attribute text, so the number formatting
    // is checked too: "0.25", not "0.250000".
    for (const tinyxml2::XMLElement* step = node->FirstChildElement("Steps")->FirstChildElement();
         step != nullptr; step = step->NextSiblingElement())
        steps.push_back(std::string(step->Attribute("Time")) + " " + step->Attribute("DestLevel") + " " +
                        step->Attribute("Curve"));
    EXPECT_EQ(steps, (std::vector<std::string>{"0 0 0", "0.25 1 0", "0.25 0 0"}));

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    auto loaded = LoadMultiEnvelope(printer.CStr(), vyr::DocumentFormat::current);
    // Exact equality holds here because 0, 0.25 and 1 survive the trip through decimal text
    // unchanged.
    EXPECT_EQ(Points(*loaded), Points(envelope));
    EXPECT_EQ(loaded->GetLoopStart(), 0);
    EXPECT_EQ(loaded->GetLoopEnd(), 2);
    EXPECT_FALSE(loaded->GetReleaseStep().has_value());
}

// Pins how gaps are filled. A time or level that is missing or unreadable takes the value of the
// step before it, as in the first case, where the second step gives no level and gets 1 from the
// first. Steps count whatever their tag is called. ReleaseStep 9 is limited to the last index, 2,
// but with no points there is no release step at all, and a negative loop start gives no loop
// start.
TEST(MultiEnvelopeTest, CurrentDocumentsLoadWhatTheyCanRead)
{
    struct Case
    {
        const char* name;
        const char* xml;
        std::vector<std::vector<float>> points;
        std::optional<std::int32_t> loopStart;
        std::optional<std::int32_t> release;
    };
    const Case cases[] = {
        {"ReleaseStep 9 of three points",
         R"(<MultiEnvelope ReleaseStep="9"><Steps><Step Time="0.1" DestLevel="1" Curve="0"/><Step Time="0.2"/><Step/></Steps></MultiEnvelope>)",
         {{0.1f, 1, 0}, {0.2f, 1, 0}, {0.2f, 1, 0}},
         std::nullopt,
         2},
        {"other tags",
         R"(<MultiEnvelope LoopStart="1" LoopEnd="1"><Steps><A Time="0.5" DestLevel="0.5"/><B Curve="0.3"/></Steps></MultiEnvelope>)",
         {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.3f}},
         1,
         std::nullopt},
        {"ReleaseStep without points",
         R"(<MultiEnvelope ReleaseStep="4"><Steps/></MultiEnvelope>)",
         {},
         std::nullopt,
         std::nullopt},
        {"numbers that are none",
         R"(<MultiEnvelope><Steps><Step Time="0.1" DestLevel="0.5" Curve="0"/><Step Time="nan" DestLevel="1e99" Curve="inf"/></Steps></MultiEnvelope>)",
         {{0.1f, 0.5f, 0}, {0.1f, 0.5f, 0}},
         std::nullopt,
         std::nullopt},
        {"a negative loop", R"(<MultiEnvelope LoopStart="-1" LoopEnd="2"/>)", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto loaded = LoadMultiEnvelope(c.xml, vyr::DocumentFormat::current);
        EXPECT_EQ(Points(*loaded), c.points);
        EXPECT_EQ(loaded->GetLoopStart(), c.loopStart);
        EXPECT_EQ(loaded->GetReleaseStep(), c.release);
    }
}

TEST(MultiEnvelopeTest, LegacyStepStringsBecomePoints)
{
    // The level that the old "Amp. Env" conversion must produce from 0.5. The inner sum is 0.8188;
    // times 0.5^6 plus 0.1812 it gives about 0.194, and times 0.5^5 about 0.00606.
    const float half =
        ((0.3624f * 0.5f + 0.6376f) * std::pow(0.5f, 6.0f) + 0.3624f * 0.5f) * std::pow(0.5f, 5.0f);
    struct Case
    {
        const char* name;
        std::string xml;
        std::vector<std::vector<float>> points;
        std::optional<std::int32_t> loopStart;
        // Empty here means "not compared", unlike the other two optionals, where empty demands
        // that the envelope has none.
        std::optional<std::int32_t> loopEnd;
        std::optional<std::int32_t> release;
    };
    // A well-formed number of 302 characters, about 0.556. The case that uses it expects the
    // previous time of 0.5, so text of this length is treated like text that is no number.
    const std::string longNumber = "0." + std::string(300, '5');
    // In the packed string each point ends with a semicolon, and a part left out is taken from the
    // point before: "t1v0" after a curve of -0.2 keeps -0.2. In ";;" the second semicolon closes
    // an empty point, which repeats the last one whole. The "Amp. Env" name with version 0
    // converts levels from DecayIndex on and sets the curve to -0.97; version 1 leaves them as
    // written.
    const Case cases[] = {
        {"plain",
         R"(<MultiEnvelope Steps="t0v1;t0.5v0.3c-0.2;t1v0;"/>)",
         {{0, 1, 0}, {0.5f, 0.3f, -0.2f}, {1, 0, -0.2f}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"empty points repeat the last",
         R"(<MultiEnvelope Steps="t0.2v1;t0.3v0.5;;"/>)",
         {{0.2f, 1, 0}, {0.3f, 0.5f, 0}, {0.3f, 0.5f, 0}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"sustain and release",
         R"(<MultiEnvelope DecayIndex="1" ReleaseIndex="2" Steps="t0v1;t1v0.5;t1v0;"/>)",
         {{0, 1, 0}, {1, 0.5f, 0}, {1, 0, 0}},
         1,
         1,
         2},
        {"Amp. Env levels from the decay on",
         R"(<MultiEnvelope Name="Amp. Env" Version="0" DecayIndex="1" Steps="t0v1;t1v0.5;"/>)",
         {{0, 1, 0}, {1, half, -0.97f}},
         0,
         std::nullopt,
         std::nullopt},
        {"a later Amp. Env version keeps them",
         R"(<MultiEnvelope Name="Amp. Env" Version="1" Steps="t1v0.5;"/>)",
         {{1, 0.5f, 0}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"numbers that are none",
         R"(<MultiEnvelope Steps="t0.5v0.25;tnanv1e99cinf;t)" + longNumber + R"(v-x;"/>)",
         {{0.5f, 0.25f, 0}, {0.5f, 0.25f, 0}, {0.5f, 0.25f, 0}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"no steps", R"(<MultiEnvelope DecayIndex="-1"/>)", {}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto loaded = LoadMultiEnvelope(c.xml, vyr::DocumentFormat::legacy);
        const auto points = Points(*loaded);
        // Stops this test on a wrong count, since the loop below indexes both lists by the loaded
        // size.
        ASSERT_EQ(points.size(), c.points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(points[i][k], c.points[i][k], 1e-6f) << i << " " << k;
        EXPECT_EQ(loaded->GetLoopStart(), c.loopStart);
        if (c.loopEnd)
        {
            EXPECT_EQ(loaded->GetLoopEnd(), c.loopEnd);
        }
        EXPECT_EQ(loaded->GetReleaseStep(), c.release);
    }
    // Checks the expected value itself, so that a slip in the formula above cannot quietly become
    // the expectation.
    EXPECT_NEAR(half, 0.006f, 0.0005f);
}

// The loop and release indices lie far outside the points, and one step has no readable number and
// no step before it to copy from. Whatever loading makes of that, the rendered values must stay
// finite.
TEST(MultiEnvelopeTest, BadDocumentsRenderWithoutNumbersThatAreNone)
{
    const char* documents[] = {
        R"(<MultiEnvelope ReleaseStep="4" LoopStart="7" LoopEnd="9"><Steps/></MultiEnvelope>)",
        R"(<MultiEnvelope LoopStart="0" LoopEnd="40" ReleaseStep="50"><Steps><Step Time="nan" DestLevel="1e99"/><Step Time="0" DestLevel="1"/></Steps></MultiEnvelope>)",
    };
    for (const char* xml : documents)
    {
        SCOPED_TRACE(xml);
        std::unique_ptr<MultiEnvelope> loaded = LoadMultiEnvelope(xml, vyr::DocumentFormat::current);
        // LoadMultiEnvelope default-constructs the element and these documents carry no name, so
        // it gets one before going into the rig.
        loaded->SetName(vyr::String("Multi"));
        EnvelopeRig<MultiEnvelope> rig(std::move(loaded));
        auto* voice = rig.Start();
        for (int block = 0; block < 8; ++block)
        {
            // Four blocks held and four after note-off, so that both the loop indices and the
            // release index come into play.
            if (block == 4)
                rig.NoteOff(voice);
            for (float v : rig.Render(voice, 512))
                ASSERT_TRUE(std::isfinite(v)) << v;
        }
    }
}
