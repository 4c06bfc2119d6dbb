// Patterns, tracks and steps in their document form, and the faults a document may carry.
#include "Vyr/StepSequencer/Pattern.h"
#include "Vyr/StepSequencer/SequencerXml.h"
#include "Vyr/Utils/String.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <clocale>
#include <string>

using vyr::stepseq::Pattern;
using vyr::stepseq::Step;
using vyr::stepseq::Track;

namespace
{
/** The step's element as the writer makes it, attributes in order, as "name=value;...". */
std::string Written(const Step& step)
{
    tinyxml2::XMLDocument document;
    // The element belongs to the document, so the text has to be built before the document goes
    // out of scope.
    const tinyxml2::XMLElement* element = step.SaveXml(document);
    std::string text;
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
        text += std::string(a->Name()) + "=" + a->Value() + ";";
    return text;
}

// The parse check is not a fatal one, because gtest's ASSERT macros only work in functions that
// return void.
Step Read(const char* xml)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
    Step step;
    step.LoadXml(*document.FirstChildElement("Step"));
    return step;
}

// The constructor gives all three fills the velocity 0.5, then one attribute is changed in each
// fill. The arguments are attribute, fill and value: attribute 3 is written as Velocity, 6 as Semi
// and 10 as DecayMod, so the velocities end up as 0.5, 0.25, 0.5.
Step ThreeFills()
{
    Step step(true, 0, 3, 0.5, 0.0, 0.0, 0.0);
    step.SetFillAttribute(3, 1, 0.25);
    step.SetFillAttribute(6, 2, -7.0);
    step.SetFillAttribute(10, 0, 0.125);
    return step;
}

bool RoundTrips(const Step& step)
{
    tinyxml2::XMLDocument document;
    step.SaveXml(document);
    // The target starts with values far from the defaults. The writer leaves default attributes
    // out, so the steps only compare equal if LoadXml resets whatever the element does not
    // mention.
    Step back(true, 5, 7, 0.9, 0.3, 12.0, 0.5);
    back.LoadXml(*document.FirstChildElement("Step"));
    return back == step;
}
} // namespace

TEST(PatternXmlTest, StepsWriteTheirAttributesAndReadBack)
{
    Step decayOnly;
    decayOnly.SetAttribute(10, 0.1);
    Step offWithVelocity;
    offWithVelocity.SetAttribute(3, 0.5);
    Step shifted(true, -3, 1, 1.0, -1.0, 0.0, -0.5);

    struct Case
    {
        const char* what;
        Step step;
        std::string written;
    };
    // With one fill, State is always written and the other attributes only where they differ from
    // their default. With several fills every attribute is written, as a list with one value per
    // fill separated by spaces, and only Semi is written as whole numbers. A single-fill step that
    // is on writes "1", while one that is off writes "0.000000".
    const Case cases[] = {
        {"default", Step(), "State=0.000000;"},
        {"on", Step(true, 0, 1, 0.0, 0.0, 0.0, 0.0), "State=1;"},
        {"DecayMod alone", decayOnly, "State=0.000000;DecayMod=0.100000;"},
        {"off with velocity", offWithVelocity, "State=0.000000;Velocity=0.500000;"},
        {"shift, semi and pan", shifted, "State=1;TimeShift=-0.500000;Velocity=1.000000;Pan=-1.000000;Semi=-3;"},
        {"three fills", ThreeFills(),
         "State=1.000000 1.000000 1.000000;NumFillEvents=3.000000 3.000000 3.000000;"
         "TimeShift=0.000000 0.000000 0.000000;Velocity=0.500000 0.250000 0.500000;"
         "Length=1.000000 1.000000 1.000000;Pan=0.000000 0.000000 0.000000;Semi=0 0 -7;"
         "Fine=0.000000 0.000000 0.000000;CutoffMod=0.000000 0.000000 0.000000;"
         "ResonanceMod=0.000000 0.000000 0.000000;DecayMod=0.125000 0.000000 0.000000;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written(c.step), c.written);
        EXPECT_TRUE(RoundTrips(c.step));
    }
    // A step that is off but has a changed attribute must not count as default, or a track, which
    // writes only its non-default steps, would lose it.
    EXPECT_FALSE(decayOnly.IsDefault());
}

TEST(PatternXmlTest, NumbersIgnoreTheLocaleAndTheUserSeparator)
{
    // The string setlocale returns may be overwritten by a later call, so the name is copied
    // before the locale changes.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may be missing; the user separator below still counts
    vyr::String::SetUserDecimalSeparator(',');
    EXPECT_EQ(vyr::stepseq::FormatSequencerNumber(-0.5), "-0.500000");
    EXPECT_EQ(Written(Step(true, 0, 1, 0.75, 0.0, 0.0, 0.0)), "State=1;Velocity=0.750000;");
    // Both settings outlive this test, so they are put back for the tests that run after it in the
    // same process.
    vyr::String::SetUserDecimalSeparator('.');
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PatternXmlTest, StepsReadWhatOtherWritersLeave)
{
    struct Case
    {
        const char* xml;
        bool state;
        std::uint32_t fills;
        std::vector<double> velocity;
        double length0;
        int semi1;
    };
    // A fill count that is 0, negative or unreadable becomes 1. Lists shorter than the fill count
    // are padded and longer ones cut: '0.5' for three fills reads as 0.5, 0, 0, and the 0.9 after
    // two values is ignored. A comma is taken as a decimal point, so '0,25' is 0.25. A missing or
    // empty Length gives 1, but an unreadable entry in it gives 0.
    const Case cases[] = {
        {"<Step/>", false, 1, {0.0}, 1.0, 0},
        {"<Step State='1.000000 1.000000' NumFillEvents='2.000000 2.000000'/>", true, 2, {0, 0}, 1.0, 0},
        {"<Step State='0.000000' NumFillEvents='0'/>", false, 1, {0.0}, 1.0, 0},
        {"<Step NumFillEvents='-2'/>", false, 1, {0.0}, 1.0, 0},
        {"<Step NumFillEvents='many'/>", false, 1, {0.0}, 1.0, 0},
        {"<Step State='1' NumFillEvents='3' Velocity='0.5'/>", true, 3, {0.5, 0.0, 0.0}, 1.0, 0},
        {"<Step NumFillEvents='2' Velocity='0,25 0.75 0.9' Semi='4 x'/>", false, 2, {0.25, 0.75}, 1.0, 0},
        {"<Step NumFillEvents='2' Length='bad 0.5' Semi='1 30'/>", false, 2, {0.0, 0.0}, 1.0, 30},
        {"<Step Velocity='2' Length=''/>", false, 1, {2.0}, 1.0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        const Step step = Read(c.xml);
        EXPECT_EQ(step.GetState(), c.state);
        // Fatal, because the loop below asks the step for as many fills as the case expects.
        ASSERT_EQ(step.GetNumFillEvents(), c.fills);
        for (std::uint32_t fill = 0; fill < c.fills; ++fill)
            EXPECT_EQ(step.GetVelocity(fill), c.velocity[fill]) << "fill " << fill;
        EXPECT_EQ(step.GetLength(0), c.length0);
        // Fill 1 is asked for even when the step has a single fill, and must then give 0.
        EXPECT_EQ(step.GetSemi(1), c.semi1);
    }
}

TEST(PatternXmlTest, TracksWriteOnlyTheirNonDefaultStepsWithIds)
{
    Track track(16);
    EXPECT_TRUE(track.IsEmpty());
    tinyxml2::XMLDocument empty;
    // Even an empty track writes its element and loop length, just without any Step children.
    track.SaveXml(empty);
    EXPECT_EQ(empty.FirstChildElement("Track")->FirstChildElement(), nullptr);
    EXPECT_STREQ(empty.FirstChildElement("Track")->Attribute("CurrentNumSteps"), "16");

    track.SetCurrentNumSteps(12);
    *track.GetStep(3) = Step(true, 0, 1, 1.0, 0.0, 0.0, 0.0);
    *track.GetStep(14) = ThreeFills(); // beyond the loop length, still kept
    EXPECT_FALSE(track.IsEmpty());
    // Indices wrap at the loop length of 12, not at the 16 steps the track holds, and negative
    // ones count back from the end: -13 + 24 = 11.
    EXPECT_EQ(track.GetStepWrapped(-1), track.GetStep(11));
    EXPECT_EQ(track.GetStepWrapped(12), track.GetStep(0));
    EXPECT_EQ(track.GetStepWrapped(-13), track.GetStep(11));

    tinyxml2::XMLDocument document;
    track.SaveXml(document);
    const tinyxml2::XMLElement* first = document.FirstChildElement("Track")->FirstChildElement("Step");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Attribute("id"), "3");
    const tinyxml2::XMLAttribute* last = first->FirstAttribute();
    while (last->Next() != nullptr)
        last = last->Next();
    EXPECT_EQ(std::string(last->Name()), "id") << "id comes last";

    Track back(16);
    *back.GetStep(5) = Step(true, 0, 1, 1.0, 0.0, 0.0, 0.0); // reset by the read
    EXPECT_TRUE(back.LoadXml(*document.FirstChildElement("Track")));
    EXPECT_EQ(back.GetCurrentNumSteps(), 12u);
    // Compares all 16 slots rather than the 12 in the loop, which covers both step 14 beyond the
    // loop and step 5, which the read has to clear.
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(*back.GetStep(i) == *track.GetStep(i)) << "step " << i;
}

TEST(PatternXmlTest, TrackDocumentsNeverGrowATrackNorLeaveItWithoutALength)
{
    struct Case
    {
        const char* xml;
        bool intact;
        std::uint32_t currentNumSteps;
        std::vector<std::uint32_t> onSteps;
    };
    // A step without an id goes to the slot after the previous one, so id 7 is followed by slot 8.
    // An id outside 0 to 15 makes the load return false, yet the remaining steps are still read:
    // after id -1 the next step lands in slot 0. After id 15 the next slot would be 16, so that
    // step is dropped and reported as well. A loop length of 0 is raised to 1, while -4, 40 and
    // 'x' leave it at 16.
    const Case cases[] = {
        {"<Track CurrentNumSteps='16'><Step State='1' id='7'/><Step State='1'/></Track>", true, 16, {7, 8}},
        {"<Track><Step State='1'/><Step State='1'/></Track>", true, 16, {0, 1}},
        {"<Track CurrentNumSteps='0'/>", true, 1, {}},
        {"<Track CurrentNumSteps='-4'/>", true, 16, {}},
        {"<Track CurrentNumSteps='40'/>", true, 16, {}},
        {"<Track CurrentNumSteps='x'><Step State='1' id='x'/></Track>", true, 16, {0}},
        {"<Track CurrentNumSteps='8'><Step State='1' id='2000000000'/><Step State='1' id='2'/></Track>", false, 8,
         {2}},
        {"<Track><Step State='1' id='-1'/><Step State='1'/></Track>", false, 16, {0}},
        {"<Track><Step State='1' id='15'/><Step State='1'/></Track>", false, 16, {15}},
        {"<Track><Step State='1' id='99999999999'/></Track>", false, 16, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(c.xml), tinyxml2::XML_SUCCESS);
        Track track(16);
        vyr::String problem;
        EXPECT_EQ(track.LoadXml(*document.FirstChildElement("Track"), &problem), c.intact);
        // The problem text and the return value must agree: text is set exactly when the load
        // reports a fault.
        EXPECT_EQ(problem.IsEmpty(), c.intact) << problem.CStr();
        EXPECT_EQ(track.GetNumSteps(), 16u);
        EXPECT_EQ(track.GetCurrentNumSteps(), c.currentNumSteps);
        std::vector<std::uint32_t> on;
        for (std::uint32_t i = 0; i < 16; ++i)
            if (track.GetStep(i)->GetState())
                on.push_back(i);
        EXPECT_EQ(on, c.onSteps);
    }
}

TEST(PatternXmlTest, PatternsKeepNameLengthAndResolution)
{
    Pattern pattern(16, 2);
    EXPECT_TRUE(pattern.IsEmpty());
    EXPECT_TRUE(Pattern().IsEmpty());
    EXPECT_EQ(pattern.GetLengthInBeats(), 4.0);
    // Resolution 1 has 12 steps in four beats, so 16 steps last 16 * 4 / 12 = 5.33 beats. The
    // initial resolution has 16 steps in four beats, which gives the 4.0 above.
    pattern.SetResolution(1);
    EXPECT_NEAR(pattern.GetLengthInBeats(), 16.0 * 4.0 / 12.0, 1e-12);
    // An unknown resolution number does not fail: the length comes out as with the initial
    // resolution.
    pattern.SetResolution(9);
    EXPECT_EQ(pattern.GetLengthInBeats(), 4.0);

    // Resolution 4 is written by its name "32", not by its number, and reading must turn the name
    // back into 4.
    pattern.SetResolution(4);
    pattern.SetName("Break");
    *pattern.GetTrack(1)->GetStep(4) = ThreeFills();
    tinyxml2::XMLDocument document;
    pattern.SaveXml(document);
    const tinyxml2::XMLElement* element = document.FirstChildElement("Pattern");
    EXPECT_STREQ(element->Attribute("name"), "Break");
    EXPECT_STREQ(element->Attribute("numSteps"), "16");
    EXPECT_STREQ(element->Attribute("resolution"), "32");

    Pattern back(16, 2);
    EXPECT_TRUE(back.LoadXml(*element));
    EXPECT_EQ(back.GetName(), vyr::String("Break"));
    EXPECT_EQ(back.GetResolution(), 4);
    EXPECT_TRUE(*back.GetTrack(1)->GetStep(4) == ThreeFills());

    // A copy is deep, and clearing keeps everything but the steps.
    Pattern copy(back);
    back.Clear();
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_FALSE(copy.IsEmpty());
    EXPECT_EQ(back.GetName(), vyr::String("Break"));
    back = copy;
    EXPECT_TRUE(*back.GetTrack(1)->GetStep(4) == ThreeFills());
    // The addresses must differ: assignment copies the values into the target's own steps and
    // never shares them.
    EXPECT_NE(back.GetTrack(1)->GetStep(4), copy.GetTrack(1)->GetStep(4));

    struct Case
    {
        const char* xml;
        int resolution;
        std::int32_t numSteps;
        bool intact;
    };
    // An unknown resolution name ends as 2 and an unreadable step count leaves 16, neither of
    // which counts as a fault. Unlike a track on its own, a pattern does take a new step count
    // from its document, here 24. A third track in a two-track pattern is a fault and is not
    // added, and a fault inside a track, such as id 40, is passed up to the pattern's result.
    const Case cases[] = {
        {"<Pattern resolution='12'/>", 2, 16, true},
        {"<Pattern resolution='8T' numSteps='24'/>", 1, 24, true},
        {"<Pattern numSteps='x'/>", 2, 16, true},
        {"<Pattern><Track/><Track/><Track/></Pattern>", 2, 16, false},
        {"<Pattern><Track><Step id='40'/></Track></Pattern>", 2, 16, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        tinyxml2::XMLDocument parsed;
        ASSERT_EQ(parsed.Parse(c.xml), tinyxml2::XML_SUCCESS);
        Pattern target(16, 2);
        vyr::String problem;
        EXPECT_EQ(target.LoadXml(*parsed.FirstChildElement("Pattern"), &problem), c.intact);
        EXPECT_EQ(problem.IsEmpty(), c.intact);
        EXPECT_EQ(target.GetResolution(), c.resolution);
        EXPECT_EQ(target.GetNumSteps(), c.numSteps);
        EXPECT_EQ(target.GetNumTracks(), 2u);
        // Without a name attribute the name stays null, which is more than being empty.
        EXPECT_TRUE(target.GetName().IsNull());
    }
}

TEST(PatternXmlTest, CopyingIntoAPatternOfTheSameShapeAllocatesNothing)
{
    Pattern source(128, 16);
    source.SetName("Fill");
    *source.GetTrack(15)->GetStep(127) = ThreeFills();
    Pattern backup(128, 16);
    {
        // Counts only during the assignment, name included. The comparisons stay outside the
        // braces because they may allocate themselves.
        vyr::test::ScopedAllocationCheck check;
        backup = source;
    }
    EXPECT_TRUE(*backup.GetTrack(15)->GetStep(127) == ThreeFills());
    EXPECT_EQ(backup.GetName(), vyr::String("Fill"));
}
