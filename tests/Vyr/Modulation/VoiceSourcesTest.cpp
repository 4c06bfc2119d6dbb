// Per-voice sources: the voice-parameter values by kind, and the voice step modulator's rotating levels,
// its legato restart, a lowered step count and its "Steps" child.
#include "SourceTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Modulation/VoiceModulator.h"
#include "Vyr/Modulation/VoiceParameterEnvelope.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::VoiceModulator;
using vyr::VoiceParameterEnvelope;
using vyr::test::SourceRig;

// Returns the concrete type, so a test can call GetLevel or LoadState without a cast; SourceRig
// takes it as a base pointer.
std::unique_ptr<VoiceModulator> MakeModulator()
{
    vyr::RegisterModulationElementTypes();
    return std::make_unique<VoiceModulator>(vyr::String("Voice Modulator 1"));
}

/** The level each of `count` notes gets, each released before the next when `released`. */
std::vector<float> Levels(SourceRig& rig, int count, bool released = true)
{
    std::vector<float> levels;
    for (int k = 0; k < count; ++k)
    {
        // Keys climb from 60, so each note has its own key and the note-off below ends exactly the
        // note just started. With `released` false the notes are still held on return, which later
        // calls on the same rig will see.
        auto* voice = rig.Start(60 + k);
        // Only the first frame is read, so a level has to be in place from the start of the note's
        // first block.
        levels.push_back(rig.Render(voice, 64)[0]);
        if (released)
            rig.NoteOff(voice, 60 + k);
    }
    return levels;
}
} // namespace

TEST(VoiceParameterEnvelopeTest, EachKindGivesItsValue)
{
    struct Case
    {
        const char* name;
        int key;
        float tune;
        int velocity;
        float expected;
    };
    // The velocity rows fit (v - 1) / 126: 64 gives 63 / 126 = 0.5 and 1 gives 0. The linear key
    // rows fit (key + tune - 60) / 60, limited to 1: key 127 would give 67 / 60. KeyFollow bends
    // that line: at key 90, 0.5 becomes its square root 0.7071, and at key 30, -0.5 becomes -(1 -
    // 0.5 x 0.5) = -0.75.
    const Case cases[] = {
        {"@VoiceParam Velocity", 60, 0.0f, 127, 1.0f},
        {"@VoiceParam Velocity", 60, 0.0f, 64, 0.5f},
        {"@VoiceParam Velocity", 60, 0.0f, 1, 0.0f},
        {"@VoiceParam MonoVelocity", 60, 0.0f, 64, 0.5f},
        {"@VoiceParam Key", 127, 0.0f, 100, 1.0f},
        {"@VoiceParam KeyFollow", 60, 0.0f, 100, 0.0f},
        {"@VoiceParam KeyFollow", 90, 0.0f, 100, 0.70710677f},
        {"@VoiceParam KeyFollow", 30, 0.0f, 100, -0.75f},
        {"@VoiceParam KeyFollow", 127, 0.0f, 100, 1.0f},
        {"@VoiceParam LinearKeyFollow", 60, 0.0f, 100, 0.0f},
        {"@VoiceParam LinearKeyFollow", 90, 0.0f, 100, 0.5f},
        {"@VoiceParam LinearKeyFollow", 30, 0.0f, 100, -0.5f},
        {"@VoiceParam LinearKeyFollow", 127, 0.0f, 100, 1.0f},
        {"@VoiceParam LinearKeyFollow", 60, 0.5f, 100, 0.5f / 60.0f},
    };
    for (const Case& c : cases)
    {
        // CreateFromName hands over a raw pointer, null for a name it does not know, so it is
        // owned here and checked before use.
        std::unique_ptr<VoiceParameterEnvelope> source(VoiceParameterEnvelope::CreateFromName(c.name));
        ASSERT_NE(source, nullptr) << c.name;
        vyr::Event start(0, 144, 0, 0, c.key, c.velocity);
        // The constructor call carries only key and velocity, so the tune is written into the note
        // afterwards. ValueFor is then asked directly, without a rig or a voice.
        start.note.tune = c.tune;
        EXPECT_NEAR(source->ValueFor(start, start, 0), c.expected, 1e-6) << c.name << " key " << c.key;
    }
}

TEST(VoiceParameterEnvelopeTest, OnlyTheExactNamesMakeSourcesAndTheirPolarityFollowsTheKind)
{
    // Matching is case-sensitive, and the prefix without a kind gives null too.
    EXPECT_EQ(VoiceParameterEnvelope::CreateFromName("@VoiceParam velocity"), nullptr);
    EXPECT_EQ(VoiceParameterEnvelope::CreateFromName("@VoiceParam"), nullptr);
    std::unique_ptr<VoiceParameterEnvelope> key(VoiceParameterEnvelope::CreateFromName("@VoiceParam Key"));
    EXPECT_FALSE(key->IsBipolar());
    // The display name is the kind alone, without the "@VoiceParam " prefix.
    EXPECT_TRUE(key->GetDisplayName() == "Key");
    std::unique_ptr<VoiceParameterEnvelope> follow(
        VoiceParameterEnvelope::CreateFromName("@VoiceParam KeyFollow"));
    EXPECT_TRUE(follow->IsBipolar());
}

TEST(VoiceParameterEnvelopeTest, ReleaseVelocityComesWithTheNoteOff)
{
    SourceRig rig(std::unique_ptr<vyr::ControlSignalSource>(
                      VoiceParameterEnvelope::CreateFromName("@VoiceParam ReleaseVelocity")),
                  48000.0f);
    auto* voice = rig.Start(60, 100);
    // While the note is held there is no release velocity yet, so the value is 0 although the note
    // started at velocity 100.
    EXPECT_EQ(rig.Render(voice, 64)[0], 0.0f);
    rig.NoteOff(voice, 60, 127);
    EXPECT_FLOAT_EQ(rig.Render(voice, 64)[0], 1.0f);
}

TEST(VoiceModulatorTest, NotesTakeTheStepsInTurn)
{
    SourceRig rig(MakeModulator(), 48000.0f);
    const std::vector<float> levels = Levels(rig, 9);
    // Eight levels and then the first again: the ninth note wraps to step 0. Exact comparison
    // works because a level is passed on unchanged, with no smoothing.
    const std::vector<float> expected = {1.0f, 0.3f, 0.5f, 0.6f, -0.1f, -1.0f, -0.3f, 0.2f, 1.0f};
    EXPECT_EQ(levels, expected);

    SourceRig one(MakeModulator(), 48000.0f);
    one.source->SetParameter(VoiceModulator::GetParameterIds().numSteps, 1);
    EXPECT_EQ(Levels(one, 3), std::vector<float>(3, 1.0f));
}

TEST(VoiceModulatorTest, LegatoStartsOverAtANoteThatFindsNoneHeld)
{
    SourceRig rig(MakeModulator(), 48000.0f);
    rig.source->SetParameter(VoiceModulator::GetParameterIds().legato, true);
    EXPECT_EQ(Levels(rig, 3), std::vector<float>(3, 1.0f)) << "each note released before the next";
    // The first of these notes still finds none held and takes step 0; the next two find earlier
    // ones held and move on. This call comes last because it leaves its three notes held, which
    // would keep a later note from starting over.
    EXPECT_EQ(Levels(rig, 3, false), (std::vector<float>{1.0f, 0.3f, 0.5f})) << "held notes move on";
}

TEST(VoiceModulatorTest, LoweringTheStepCountBringsTheIndexDownOverSeveralNotes)
{
    SourceRig rig(MakeModulator(), 48000.0f);
    auto& modulator = rig.As<VoiceModulator>();
    rig.source->SetParameter(VoiceModulator::GetParameterIds().numSteps, 16);
    // The first note takes step 0, so sixteen notes end on step 15. The levels themselves are not
    // needed.
    Levels(rig, 16);
    ASSERT_EQ(modulator.GetCurrentStep(), 15);
    rig.source->SetParameter(VoiceModulator::GetParameterIds().numSteps, 4);
    std::vector<int> steps;
    for (int k = 0; k < 6; ++k)
    {
        Levels(rig, 1);
        steps.push_back(modulator.GetCurrentStep());
    }
    // Each note adds one to the index and, if that reaches the count, takes the count off once: 15
    // + 1 - 4 = 12, 12 + 1 - 4 = 9, then 6, 3 and 0. From there 0 + 1 = 1 is within the four steps
    // and stays. A modulo would have landed on 0 at once.
    EXPECT_EQ(steps, (std::vector<int>{12, 9, 6, 3, 0, 1}));
}

TEST(VoiceModulatorTest, TwoConnectionsGiveAVoiceOneLevelButCountItTwice)
{
    SourceRig rig(MakeModulator(), 48000.0f);
    auto* voice = rig.Start();
    // Start() has already started the voice once; this second StartVoice on the same voice plays
    // the part of a second connection. The current voice is set for the call and cleared again
    // afterwards.
    rig.context.SetCurrentVoice(voice);
    rig.source->StartVoice(rig.context, vyr::Event(0, 144, 0, 0, 60, 100));
    rig.context.SetCurrentVoice(nullptr);
    EXPECT_EQ(rig.Render(voice, 64)[0], 1.0f);
    EXPECT_EQ(rig.As<VoiceModulator>().GetHeldCount(), 2);
    // The next note gets step 1, so the repeated start did not use up a step.
    EXPECT_EQ(Levels(rig, 1)[0], 0.3f);
}

TEST(VoiceModulatorTest, StepsAreSavedAsChildrenAndLoadedBackUpToSixteen)
{
    auto modulator = MakeModulator();
    modulator->SetParameter(VoiceModulator::GetParameterIds().numSteps, 4);
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    // The document itself is passed as the parent, so the modulator's element becomes the root
    // read below.
    modulator->SaveState(&document, io);
    const tinyxml2::XMLElement* steps = document.RootElement()->FirstChildElement("Steps");
    ASSERT_NE(steps, nullptr);
    int count = 0;
    for (const auto* step = steps->FirstChildElement("Step"); step != nullptr;
         step = step->NextSiblingElement())
        ++count;
    EXPECT_EQ(count, 4);
    EXPECT_FLOAT_EQ(steps->FirstChildElement("Step")->FloatAttribute("Level"), 1.0f);

    // Twenty steps are offered for sixteen places. Step i holds i x 0.01, so step 15 must read
    // 0.15, while steps 3 and 4 are not finite. Those two must read 0, not the 0.6 and -0.1 that a
    // new modulator has there.
    std::string xml = "<VoiceModulator Name=\"V\" NumSteps=\"16\"><Steps>";
    for (int i = 0; i < 20; ++i)
        xml += "<Step Level=\"" +
               std::string(i == 3   ? "nan"
                           : i == 4 ? "inf"
                                    : std::to_string(i * 0.01)) +
               "\"/>";
    xml += "</Steps></VoiceModulator>";
    tinyxml2::XMLDocument source;
    ASSERT_EQ(source.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    auto loaded = MakeModulator();
    loaded->LoadState(source.RootElement(), vyr::ElementLoadContext(), vyr::DocumentFormat::current);
    EXPECT_FLOAT_EQ(loaded->GetLevel(15), 0.15f);
    EXPECT_EQ(loaded->GetLevel(16), 0.0f) << "only sixteen levels";
    EXPECT_EQ(loaded->GetLevel(3), 0.0f) << "nan is no level";
    EXPECT_EQ(loaded->GetLevel(4), 0.0f) << "inf is no level";
}

TEST(VoiceModulatorTest, StoredStepCountsOutsideTheListStayWithinIt)
{
    // Zero, negative and too large counts go straight to SetNumSteps. Forty notes are more than
    // the sixteen levels, so an index that was not kept in range would run past the list.
    for (const int stored : {0, -5, 40})
    {
        SourceRig rig(MakeModulator(), 48000.0f);
        rig.As<VoiceModulator>().SetNumSteps(stored);
        for (const float level : Levels(rig, 40))
            ASSERT_TRUE(std::isfinite(level));
        EXPECT_LT(rig.As<VoiceModulator>().GetCurrentStep(), VoiceModulator::kMaxSteps);
    }
}
