// Groove templates (interpolation, wrap, loading with damaged counts) and the groove element (saved with its
// template and depths, signalling depth changes, reporting a damaged template).
#include "Vyr/EventProcessors/ArpeggiatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/EventProcessors/Groove.h"
#include "Vyr/StepSequencer/GrooveTemplate.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
using vyr::GrooveTemplate;

// Builds a 16-step template at resolution 16, so one step is a quarter beat and the pattern
// repeats after four beats. Even steps stay at 0 and odd steps are late by 0.5 of a step, which
// gives each neighbouring pair a different value to interpolate between.
GrooveTemplate GrooveSwing()
{
    GrooveTemplate swing(16, 16.0);
    for (std::uint32_t i = 1; i < 16; i += 2)
        swing.SetTimeShift(i, 0.5);
    return swing;
}

// Hands the root element to Load, which looks for a GrooveTemplate child below it. Both out
// parameters are optional, since some callers want just the template and not the verdict on it.
GrooveTemplate GrooveFromXml(const std::string& xml, bool* intact = nullptr, vyr::String* problem = nullptr)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    // The starting values of 3 steps and resolution 8 show through when Load finds no template; a
    // fallback resolution would read 16 instead.
    GrooveTemplate loaded(3, 8.0);
    const bool result = loaded.Load(*document.FirstChildElement(), problem);
    if (intact != nullptr)
        *intact = result;
    return loaded;
}

TEST(GrooveTest, SwingInterpolatesAndWraps)
{
    struct Row
    {
        // Position in beats, then the shift in sixteenth steps, then the moved position in beats.
        // At 0.125 beat, half way from step 0 to step 1, the shift is 0.25 of a step, or 0.0625
        // beat, which gives 0.1875.
        double beats;
        double shift;
        double shifted;
    };
    // Position 3.9375 is step 15.75, so it interpolates from step 15 back to step 0: a quarter of
    // 0.5 is 0.125. Negative positions wrap too: -0.75 is three steps before zero and takes step
    // 13's 0.5. The row at 1.0e12 lies on a multiple of four beats plus one step, and needs the
    // wrap to keep its precision that far out.
    const Row rows[] = {
        {0.125, 0.25, 0.1875}, {0.25, 0.5, 0.375},   {3.9375, 0.125, 3.96875},
        {4.0, 0.0, 4.0},       {4.25, 0.5, 4.375},   {-0.025, -0.05, -0.0375},
        {-0.5, 0.0, -0.5},     {-0.75, 0.5, -0.625}, {1.0e12 + 0.25, 0.5, 1.0e12 + 0.375},
    };
    const GrooveTemplate swing = GrooveSwing();
    for (const Row& row : rows)
    {
        EXPECT_DOUBLE_EQ(swing.GetTimeShift(row.beats, 16.0), row.shift) << row.beats;
        // The same delay in eighths is half the number, because the unit is twice as long.
        EXPECT_DOUBLE_EQ(swing.GetTimeShift(row.beats, 8.0), row.shift / 2.0) << row.beats;
        EXPECT_DOUBLE_EQ(swing.GetShiftedPosition(row.beats, 1.0), row.shifted) << row.beats;
    }
}

TEST(GrooveTest, SetTimeShiftWrapsAndEmptyTemplatesShiftNothing)
{
    GrooveTemplate groove(16, 16.0);
    // Index 17 wraps to 1 in a template of 16 steps.
    groove.SetTimeShift(17, 0.3);
    EXPECT_DOUBLE_EQ(groove.GetSteps()[1].timeShift, 0.3);
    // With no steps there is nothing to wrap by, so the setter must store nothing, the shifts are
    // 0 and a position comes back as it went in.
    GrooveTemplate empty(0, 16.0);
    empty.SetTimeShift(3, 0.5);
    EXPECT_EQ(empty.GetTimeShift(1.0, 16.0), 0.0);
    EXPECT_EQ(empty.GetVelocityShift(1.0), 0.0);
    EXPECT_EQ(empty.GetShiftedPosition(1.5, 1.0), 1.5);
}

TEST(GrooveTest, LoadingCountsResolutionsAndDamage)
{
    struct Row
    {
        const char* name;
        std::string xml;
        std::size_t steps;
        double resolution;
        // Expected both as Load's result and as an empty problem text; the loop below checks that
        // the two agree.
        bool intact;
    };
    // Step i gets a time shift of i + 1 tenths and a velocity shift of i, so a value tells which
    // step it was read from. This holds for up to nine steps, since the tenth would be written as
    // 0.10.
    const auto steps = [](int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "<Step timeShift=\"0." + std::to_string(i + 1) + "\" velocityShift=\"" +
                    std::to_string(i) + "\"/>";
        return text;
    };
    // The larger of numSteps and the number of Step elements wins: 4 with six elements gives 6, 8
    // with two gives 8. A resolution that is missing, unreadable or not above zero becomes 16
    // without counting as damage, and so does an unreadable numSteps, where the elements are
    // counted. A number that is out of range does count: it is limited to kMaxSteps or, when
    // negative, replaced by the element count.
    const Row rows[] = {
        {"more steps than numSteps",
         "<G><GrooveTemplate numSteps=\"4\" resolution=\"8\">" + steps(6) + "</GrooveTemplate></G>", 6, 8.0,
         true},
        {"fewer steps than numSteps",
         "<G><GrooveTemplate numSteps=\"8\" resolution=\"16\">" + steps(2) + "</GrooveTemplate></G>", 8, 16.0,
         true},
        {"missing resolution", "<G><GrooveTemplate numSteps=\"2\"/></G>", 2, 16.0, true},
        {"zero resolution", "<G><GrooveTemplate numSteps=\"2\" resolution=\"0\"/></G>", 2, 16.0, true},
        {"negative resolution", "<G><GrooveTemplate numSteps=\"2\" resolution=\"-4\"/></G>", 2, 16.0, true},
        {"resolution not a number", "<G><GrooveTemplate numSteps=\"2\" resolution=\"fast\"/></G>", 2, 16.0,
         true},
        {"numSteps not a number",
         "<G><GrooveTemplate numSteps=\"many\">" + steps(3) + "</GrooveTemplate></G>", 3, 16.0, true},
        {"huge numSteps", "<G><GrooveTemplate numSteps=\"4000000000\"/></G>", GrooveTemplate::kMaxSteps, 16.0,
         false},
        {"negative numSteps", "<G><GrooveTemplate numSteps=\"-5\">" + steps(1) + "</GrooveTemplate></G>", 1,
         16.0, false},
        {"no template keeps the old one", "<G/>", 3, 8.0, true},
    };
    for (const Row& row : rows)
    {
        bool intact = true;
        vyr::String problem;
        const GrooveTemplate loaded = GrooveFromXml(row.xml, &intact, &problem);
        EXPECT_EQ(loaded.GetNumSteps(), row.steps) << row.name;
        EXPECT_EQ(loaded.GetResolution(), row.resolution) << row.name;
        EXPECT_EQ(intact, row.intact) << row.name;
        EXPECT_EQ(problem.IsEmpty(), row.intact) << row.name;
    }
    // Step 5 lies past the declared four steps, yet carries its own values from the document.
    const GrooveTemplate six = GrooveFromXml(rows[0].xml);
    EXPECT_DOUBLE_EQ(six.GetSteps()[5].timeShift, 0.6);
    EXPECT_DOUBLE_EQ(six.GetSteps()[5].velocityShift, 5.0);
    const GrooveTemplate eight = GrooveFromXml(rows[1].xml);
    EXPECT_DOUBLE_EQ(eight.GetSteps()[1].timeShift, 0.2);
    // Steps added to reach numSteps have no element and stay at 0.
    EXPECT_EQ(eight.GetSteps()[7].timeShift, 0.0);
}

TEST(GrooveTest, TemplateSavesAndLoadsItsValues)
{
    GrooveTemplate groove = GrooveSwing();
    // A value with nine decimals, compared without tolerance below, fails if saving rounds it to
    // the usual six digits.
    groove.SetTimeShift(2, 0.123456789);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* holder = document.NewElement("G");
    document.InsertEndChild(holder);
    groove.Save(*holder);
    // One step at resolution 4 differs from the saved template, so the 16s checked below can come
    // only from the document.
    GrooveTemplate back(1, 4.0);
    ASSERT_TRUE(back.Load(*holder));
    // Stops the test on a wrong count, before the loop indexes 16 steps.
    ASSERT_EQ(back.GetNumSteps(), 16u);
    EXPECT_EQ(back.GetResolution(), 16.0);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(back.GetSteps()[i].timeShift, groove.GetSteps()[i].timeShift) << i;
}

struct GrooveChangeCounter
{
    void OnChanged() { ++count; }
    int count = 0;
};

TEST(GrooveTest, GrooveElementSavesLoadsAndSignals)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    vyr::Groove groove;
    GrooveChangeCounter counter;
    groove.Changed.Connect(&counter, &GrooveChangeCounter::OnChanged);
    groove.SetParameter(vyr::Groove::GetPositionDepthId(), 0.25f);
    groove.SetParameter(vyr::Groove::GetVelocityDepthId(), 0.75f);
    groove.SetParameter(vyr::Groove::GetGroovePathId(), vyr::String("a\\b\\groove"));
    // Three parameters were set but only the two depths signal; the path does not raise Changed.
    EXPECT_EQ(counter.count, 2);
    // Backslashes are stored as forward slashes, and the saved document carries that form.
    EXPECT_EQ(groove.GetGroovePath(), vyr::String("a/b/groove"));

    tinyxml2::XMLDocument document;
    vyr::ElementIOContext context;
    groove.SaveState(&document, context);
    const tinyxml2::XMLElement* node = document.FirstChildElement("Groove");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->FirstChildElement("GrooveTemplate"), nullptr);

    vyr::Groove copy;
    ASSERT_TRUE(copy.LoadStateAndFinish(node, vyr::ElementLoadContext(), vyr::DocumentFormat::current));
    EXPECT_EQ(copy.GetPositionDepth(), 0.25f);
    EXPECT_EQ(copy.GetVelocityDepth(), 0.75f);
    EXPECT_EQ(copy.GetGroovePath(), vyr::String("a/b/groove"));
    EXPECT_EQ(copy.GetTemplate().GetNumSteps(), 16u);
    EXPECT_EQ(copy.GetKeptErrorCount(), 0u);
}

TEST(GrooveTest, DamagedTemplateIsReportedAndTheRestLoads)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    tinyxml2::XMLDocument document;
    // Three kinds of damage in one template: a count that fits no 32-bit number, a resolution that
    // is not finite and a time shift that is no number.
    ASSERT_EQ(document.Parse(R"(<Groove Name="Groove" GroovePositionDepth="0.5">
        <GrooveTemplate numSteps="999999999999" resolution="nan"><Step timeShift="x"/></GrooveTemplate></Groove>)"),
              tinyxml2::XML_SUCCESS);
    vyr::Groove groove;
    // Loading still succeeds, because damage inside the template does not fail the element. It
    // shows only in the kept error count checked at the end.
    ASSERT_TRUE(groove.LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                          vyr::DocumentFormat::current));
    EXPECT_EQ(groove.GetPositionDepth(), 0.5f);
    EXPECT_EQ(groove.GetTemplate().GetNumSteps(), GrooveTemplate::kMaxSteps);
    EXPECT_EQ(groove.GetTemplate().GetResolution(), 16.0);
    EXPECT_EQ(groove.GetTemplate().GetSteps()[0].timeShift, 0.0);
    EXPECT_GT(groove.GetKeptErrorCount(), 0u);
}
} // namespace
