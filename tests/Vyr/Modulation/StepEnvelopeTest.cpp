// The step envelope rendered through a connection: steps on the host's song position, tempo-sync
// conversion, held and spline steps, the lag, depth, the "Levels" attribute, and bad stored values that must
// neither leave the row nor reach the output as something that is no number.
#include "SourceTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Modulation/StepEnvelope.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::StepEnvelope;
using vyr::test::SourceRig;

constexpr float kRate = 48000.0f;
// The row a new step envelope starts with, repeated here as the expected output; a change to the
// element's defaults must be made here too.
const float kDefaultLevels[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0};

const StepEnvelope::ParameterIds& Ids()
{
    vyr::RegisterModulationElementTypes();
    return StepEnvelope::GetParameterIds();
}

std::unique_ptr<StepEnvelope> Make()
{
    // Called only for its side effect: the element types must be registered before the constructor
    // runs.
    Ids();
    return std::make_unique<StepEnvelope>(vyr::String("Steps"));
}

StepEnvelope& Steps(SourceRig& rig)
{
    return rig.As<StepEnvelope>();
}

/** A voice's (or the live) values over `frames`, rendered in blocks of 480 with the song position moving
    on at `tempo`. */
std::vector<float> Play(SourceRig& rig, vyr::VoiceContext* voice, std::uint32_t frames, double startBeat,
                        float tempo)
{
    std::vector<float> values;
    rig.context.tempo = tempo;
    const std::uint32_t block = 480;
    for (std::uint32_t done = 0; done < frames; done += block)
    {
        // The position is worked out afresh from the frame count, so no rounding error builds up.
        // At tempo 120 each block of 480 frames moves it on by 0.02 beats.
        rig.context.songPosition = startBeat + done * (tempo / 60.0) / kRate;
        std::vector<float> part = rig.Render(voice, block);
        // The last value of a block is the state after it, which the next block repeats as its
        // first. Dropping it keeps index times 32 equal to the frame; this needs a block that is a
        // multiple of 32.
        if (!values.empty())
            values.pop_back();
        values.insert(values.end(), part.begin(), part.end());
    }
    return values;
}
} // namespace

TEST(StepEnvelopeTest, SixteenStepsFillABarOnTheSongPosition)
{
    for (float tempo : {120.0f, 90.0f})
    {
        SCOPED_TRACE(tempo);
        SourceRig rig(Make(), kRate);
        EXPECT_FALSE(rig.source->IsPerVoice()) << "No Retrigger shares one state";
        // Each sixteenth at 32-frame resolution, starting in the middle of the second bar.
        const double framesPerSixteenth = 0.25 * 60.0 / tempo * kRate;
        const auto bar = static_cast<std::uint32_t>(16 * framesPerSixteenth);
        const std::vector<float> values = Play(rig, nullptr, 2 * bar, 4.0, tempo);
        for (int k = 0; k < 32; ++k)
        {
            // Reads the middle of each step, away from its edges: at tempo 120 step 0 is read at
            // index 93. The second sixteen steps check that the row wraps.
            const double mid = (k + 0.5) * framesPerSixteenth / 32.0;
            EXPECT_EQ(values[static_cast<std::size_t>(mid)], kDefaultLevels[k % 16]) << "sixteenth " << k;
        }
    }
}

TEST(StepEnvelopeTest, SyncSwitchConvertsBetweenBeatsAndHertz)
{
    // There is no render context here, so the conversion cannot take a host tempo and works at
    // 120: 0.25 beats last 0.125 seconds, hence 8 Hz.
    StepEnvelope envelope;
    const vyr::ParameterId sync = vyr::ProcessingElement::GetSyncToHostId();
    EXPECT_TRUE(envelope.GetParameter<bool>(sync));
    EXPECT_FLOAT_EQ(envelope.GetParameter<float>(Ids().freq), 0.25f);
    envelope.SetParameter(sync, false);
    EXPECT_FLOAT_EQ(envelope.GetParameter<float>(Ids().freq), 8.0f) << "a sixteenth at 120 is 8 Hz";
    envelope.SetParameter(sync, true);
    EXPECT_FLOAT_EQ(envelope.GetParameter<float>(Ids().freq), 0.25f);
}

TEST(StepEnvelopeTest, SplineJoinsTheStepsSmoothlyWithinRange)
{
    SourceRig rig(Make(), kRate);
    StepEnvelope& steps = Steps(rig);
    // Sync must be off before Freq is set, or 20 would be taken as beats. Retrigger 1 lets the
    // voice run from step 0 by itself, independent of the song position.
    rig.source->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    rig.source->SetParameter(Ids().retrigger, static_cast<std::int32_t>(1));
    rig.source->SetParameter(Ids().interpolationMode, static_cast<std::int32_t>(StepEnvelope::kSpline));
    rig.source->SetParameter(Ids().freq, 20.0f); // 2,400 frames, 75 entries a step
    rig.source->SetParameter(Ids().numSteps, static_cast<std::int32_t>(4));
    for (std::uint32_t i = 0; i < 4; ++i)
        steps.SetLevel(i, i % 2 == 0 ? 0.0f : 1.0f);
    auto* voice = rig.Start();
    const std::vector<float> values = rig.RenderSteps(voice, 4 * 2400, 480);
    for (std::size_t j = 0; j < 300; ++j)
    {
        // With levels alternating between 0 and 1 the two neighbours of each step are equal, so
        // the curve is flat at every join and reduces to 3t² - 2t³. At j = 30, t is 0.4 and the
        // value 0.352; at j = 105 it is 1 - 0.352 = 0.648. Step 3 falls towards step 0, so the
        // wrap is checked as well.
        const float t = static_cast<float>(j % 75) / 75.0f;
        const float smooth = 3.0f * t * t - 2.0f * t * t * t;
        EXPECT_NEAR(values[j], (j / 75) % 2 == 0 ? smooth : 1.0f - smooth, 1e-4f) << j;
    }

    // Levels whose cubic overshoots are clamped into the output's range.
    const float rows[2][4] = {{0.0f, 1.0f, 0.95f, 0.1f}, {-1.0f, 1.0f, 0.9f, -0.8f}};
    for (int bipolar = 0; bipolar < 2; ++bipolar)
    {
        // Polarity comes before the levels because switching it remaps the levels already stored.
        // The voice is not restarted: it plays on through two rounds of the new row.
        rig.source->SetParameter(Ids().bipolar, bipolar == 1);
        for (std::uint32_t i = 0; i < 4; ++i)
            steps.SetLevel(i, rows[bipolar][i]);
        for (float v : rig.RenderSteps(voice, 2 * 9600, 480))
        {
            EXPECT_LE(v, 1.0f);
            EXPECT_GE(v, bipolar == 1 ? -1.0f : 0.0f);
        }
    }
}

TEST(StepEnvelopeTest, LagAndDepthShapeTheHeldSteps)
{
    SourceRig rig(Make(), kRate);
    rig.source->SetParameter(Ids().retrigger, static_cast<std::int32_t>(1));
    // 0.01 seconds are 480 frames at this rate, or 15 control values.
    rig.source->SetParameter(Ids().smooth, 0.01f);
    rig.source->SetParameter(Ids().depth, 0.5f);
    rig.context.tempo = 120.0f;
    auto* voice = rig.Start();
    // A sixteenth at 120 is 6,000 frames: step 0 (1) then step 1 (0).
    const std::vector<float> values = rig.RenderSteps(voice, 12032, 64);
    // The constant is log2(3), so the remaining distance shrinks to a third every 480 frames. The
    // first value already holds 32 frames of lag: 0.5 * (1 - 3^(-1/15)), about 0.035.
    EXPECT_NEAR(values[0], 0.5f * 1.0f * (1.0f - std::exp2(-1.5849625f * 32.0f / 480.0f)), 1e-4f)
        << "the lag starts from 0";
    // Index 90 is frame 2,880, six Smooth times in, where less than 0.001 of the way to 0.5 is
    // left.
    EXPECT_NEAR(values[90], 0.5f, 1e-3f) << "settled at depth times the level";
    // Over Smooth (480 frames, 15 entries) the fall to the next step's 0 closes two thirds of the way.
    const std::size_t fall = 188; // the first entry after frame 6,000
    EXPECT_NEAR(values[fall - 1], 0.5f, 1e-4f);
    // Dividing by the value before the fall cancels the depth. The tolerance leaves room for one
    // control value more or less of lag, which would give about 0.31 or 0.36.
    EXPECT_NEAR(values[fall + 15] / values[fall - 1], 1.0f / 3.0f, 0.05f);
}

TEST(StepEnvelopeTest, BipolarMapsTheLevels)
{
    // A unipolar level x becomes 2x - 1 and back again, so 1 stays 1 while 0 turns into -1 and
    // returns to 0.
    StepEnvelope envelope;
    envelope.SetParameter(Ids().bipolar, true);
    EXPECT_TRUE(envelope.IsBipolar());
    EXPECT_FLOAT_EQ(envelope.GetLevel(0), 1.0f);
    EXPECT_FLOAT_EQ(envelope.GetLevel(1), -1.0f);
    envelope.SetParameter(Ids().bipolar, false);
    EXPECT_FLOAT_EQ(envelope.GetLevel(1), 0.0f);
}

TEST(StepEnvelopeTest, LevelsAreSavedAsOneAttributeAndLoadedBack)
{
    StepEnvelope envelope(vyr::String("Steps"));
    // Only the steps in use are written, so four of the sixteen levels appear in the attribute.
    envelope.SetParameter(Ids().numSteps, static_cast<std::int32_t>(4));
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    envelope.SaveState(&document, io);
    const tinyxml2::XMLElement* node = document.FirstChildElement("StepEnvelope");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->Attribute("Levels"), nullptr);
    EXPECT_STREQ(node->Attribute("Levels"), "1.000000 0.000000 0.000000 0.000000");

    struct Case
    {
        const char* levels;
        float expected[4];
    };
    // Tokens keep their place: one that is no number, or is not finite as a float, loads as 0 and
    // the next still goes to its own step. An empty attribute leaves the default row as it was.
    const Case cases[] = {
        {"1 x 0.5", {1.0f, 0.0f, 0.5f, 0.0f}},
        {"0.25 nan 1e99 inf", {0.25f, 0.0f, 0.0f, 0.0f}},
        {"", {1.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levels);
        const std::string xml = std::string("<StepEnvelope Name=\"S\" Levels=\"") + c.levels + "\"/>";
        tinyxml2::XMLDocument source;
        ASSERT_EQ(source.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        StepEnvelope loaded;
        // Neither the default nor any expected value for step 3, so a level that was kept can be
        // told from one that was loaded.
        loaded.SetLevel(3, 0.75f);
        ASSERT_TRUE(loaded.LoadState(source.RootElement(), vyr::ElementLoadContext{},
                                     vyr::DocumentFormat::current));
        for (std::uint32_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(loaded.GetLevel(i), c.expected[i]) << i;
        // The length test picks out the one string with a fourth token (17 characters); the others
        // have 7 and 0.
        EXPECT_FLOAT_EQ(loaded.GetLevel(3), std::string(c.levels).size() > 8 ? c.expected[3] : 0.75f)
            << "a level without a token keeps its value";
    }
}

TEST(StepEnvelopeTest, BadStoredValuesKeepTheStepInTheRow)
{
    struct Case
    {
        const char* name;
        float freq;
        bool synced;
        std::int32_t numSteps;
        double songPosition;
    };
    // The positions are chosen to strain the step index: -2.6 beats is a negative step count, for
    // which a plain remainder would be negative, and 70.1 beats is 280 sixteenths, past the
    // longest row of 128.
    const Case cases[] = {
        {"synced Freq 0", 0.0f, true, 16, 3.3},
        {"Freq 0 in Hz", 0.0f, false, 16, 3.3},
        {"pre-roll", 0.25f, true, 16, -2.6},
        {"NumSteps 500", 0.25f, true, 500, 70.1},
        {"NumSteps 0", 0.25f, true, 0, 5.0},
        {"NumSteps -3", 0.25f, true, -3, 5.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (std::int32_t interpolation : {0, 1})
        {
            SourceRig rig(Make(), kRate);
            StepEnvelope& steps = Steps(rig);
            rig.source->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), c.synced);
            rig.source->SetParameter(Ids().interpolationMode, interpolation);
            steps.SetNumSteps(c.numSteps);
            steps.SetParameter(Ids().freq, c.freq);
            auto& live = rig.StateOf<vyr::StepEnvelopeState>(nullptr);
            live.freq = c.freq; // documents may hold values the parameter would refuse
            for (int block = 0; block < 8; ++block)
            {
                rig.context.songPosition = c.songPosition + block * 0.1;
                // Blocks of 77 frames end inside a 32-frame step and still yield four values. The
                // bounds are 0 to 1 because the envelope is unipolar here.
                for (float v : rig.Render(nullptr, block % 2 == 0 ? 512 : 77))
                    ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << v;
                EXPECT_GE(steps.GetLastReportedStep(), 0);
                // The row length in use is the stored one held to 1 to 128: 500 allows steps up to
                // 127, while 0 and -3 allow step 0 only.
                EXPECT_LT(steps.GetLastReportedStep(), std::clamp(c.numSteps, 1, 128));
            }
        }
    }
}

TEST(StepEnvelopeTest, ManualTriggerRunsTheStateFromItsFirstStep)
{
    SourceRig rig(Make(), kRate);
    rig.context.tempo = 120.0f;
    rig.context.songPosition = 0.3; // step 1: level 0
    EXPECT_EQ(rig.Render(nullptr, 64)[0], 0.0f);
    auto& live = rig.StateOf<vyr::StepEnvelopeState>(nullptr);
    // The setter is invoked on the live state itself, the one the null voice renders, so the
    // trigger reaches the state under test.
    rig.source->GetFloatParameterInfo(Ids().manualTrigger)->InvokeSetter(&live, 1.0f);
    // The same position as before, so that only the trigger can account for the change from level
    // 0 to level 1.
    rig.context.songPosition = 0.3;
    EXPECT_EQ(rig.Render(nullptr, 64)[0], 1.0f) << "step 0 again, whatever the song position";
    EXPECT_EQ(Steps(rig).GetLastReportedStep(), 0);
}
