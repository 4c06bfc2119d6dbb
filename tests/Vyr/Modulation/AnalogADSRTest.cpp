// The analog ADSR rendered through a connection: the exponential segments' times, punch, velocity range,
// Attack/Decay mode, Legato sharing, the sustain glide and the entries of a short block.
#include "SourceTestSupport.h"

#include "Vyr/Modulation/AnalogADSR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::AnalogADSR;
using vyr::AnalogADSRState;
using vyr::test::SourceRig;
using Stage = vyr::ControlSignalSourceState::Stage;

// At this rate a step of 32 frames lasts 1 / 1500 s, about 0.67 ms, which is the finest time these
// tests can resolve.
constexpr float kRate = 48000.0f;

// Registration runs before the ids are read, on each call, so a test can be run alone or in any
// order.
const AnalogADSR::ParameterIds& Ids()
{
    vyr::RegisterModulationElementTypes();
    return AnalogADSR::GetParameterIds();
}

// Calling Ids() first registers the types even when the settings are empty. The list takes float
// parameters only, so tests set the mode parameters, a bool and an integer, through the rig's
// source before the first note.
std::unique_ptr<AnalogADSR> Make(std::initializer_list<std::pair<vyr::ParameterId, float>> settings = {})
{
    Ids();
    auto made = std::make_unique<AnalogADSR>(vyr::String("Env"));
    for (const auto& [id, value] : settings)
        made->SetParameter(id, value);
    return made;
}

/** Seconds from the start until the first step value at or past `level` (rising) or at or below it. */
double SecondsUntil(const std::vector<float>& values, float level, bool rising)
{
    // Entry k stands k * 32 frames after the start, so the answer can be up to one step late,
    // which is why callers allow a tolerance of one step. A level that is not reached gives -1,
    // which no expected time is near.
    for (std::size_t k = 0; k < values.size(); ++k)
        if (rising ? values[k] >= level : values[k] <= level)
            return static_cast<double>(k) * 32.0 / kRate;
    return -1.0;
}
} // namespace

TEST(AnalogADSRTest, AttackFollowsTheCoefficientOfItsTime)
{
    // The coefficient is the share of the remaining distance covered in 32 frames, with a third
    // covered per segment time: 1 - (2/3)^(32/48) = 0.2369 for 1 ms. A time of 0 gives 1, so the
    // target is reached in one step.
    EXPECT_NEAR(AnalogADSR::StepCoefficient(0.001f, kRate), 0.2369f, 1e-4f);
    EXPECT_EQ(AnalogADSR::StepCoefficient(0.0f, kRate), 1.0f);

    // The defaults: one step of 32 frames covers 0.2369 of the way to 1.5.
    SourceRig quick(Make(), kRate);
    const std::vector<float> first = quick.Render(quick.Start(), 64);
    EXPECT_EQ(first[0], 0.0f);
    EXPECT_NEAR(first[1], 1.5f * 0.2369f, 1e-3f);

    // A slow attack passes 0.5 after one attack time and reaches 1 after ln 3 / ln 1.5 of them.
    SourceRig slow(Make({{Ids().attackTime, 0.1f}}), kRate);
    const std::vector<float> rise = slow.RenderSteps(slow.Start(), 48000, 512);
    const double step = 32.0 / kRate;
    // Rising towards 1.5, the level after t attack times is 1.5 * (1 - (2/3)^t). One attack time
    // gives 0.5, and 1 is reached when (2/3)^t is 1/3, at t = 2.71 or 0.271 s here.
    EXPECT_NEAR(SecondsUntil(rise, 0.5f, true), 0.1, step);
    EXPECT_NEAR(SecondsUntil(rise, 1.0f, true), 0.1 * std::log(3.0) / std::log(1.5), step);
    EXPECT_EQ(rise.back(), 1.0f) << "SustainLevel 1: the attack ends in the sustain";
}

TEST(AnalogADSRTest, SegmentsFollowTheirTimesKeyAndVelocity)
{
    struct Case
    {
        const char* name;
        float keyToAttack;
        float velocityToAttack;
        int key;
        int velocity;
        double attackSeconds; // until the level reaches 1
    };
    // This is 2.71 attack times of 10 ms, about 27 ms. Key 60 is the reference at which key
    // tracking changes nothing.
    const double base = 0.01 * std::log(3.0) / std::log(1.5);
    const Case cases[] = {
        {"plain", 0.0f, 0.0f, 60, 127, base},
        {"an octave up halves it", -1.0f, 0.0f, 72, 127, base / 2.0},
        {"an octave down doubles it", -1.0f, 0.0f, 48, 127, base * 2.0},
        {"full velocity at -25% divides by 10", 0.0f, -0.25f, 60, 127, base / 10.0},
        {"velocity 0 leaves it", 0.0f, -0.25f, 60, 0, base},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SourceRig rig(Make({{Ids().attackTime, 0.01f},
                            {Ids().keyToAttack, c.keyToAttack},
                            {Ids().velocityToAttack, c.velocityToAttack}}),
                      kRate);
        auto* voice = rig.Start(c.key, c.velocity);
        // 9,600 frames are 0.2 s, enough for the slowest case of about 54 ms. The fastest takes
        // about 2.7 ms, only four steps, so the one-step tolerance is coarse there.
        const std::vector<float> values = rig.RenderSteps(voice, 9600, 512);
        EXPECT_NEAR(SecondsUntil(values, 1.0f, true), c.attackSeconds, 32.0 / kRate);
    }
}

TEST(AnalogADSRTest, ReleaseFallsToTheEndAfterNoteOff)
{
    SourceRig rig(Make({{Ids().sustainLevel, 0.5f}, {Ids().releaseTime, 0.1f}}), kRate);
    auto* voice = rig.Start();
    // The note must have settled in the sustain before the note-off, since the times below are
    // reckoned from a start at exactly 0.5.
    const std::vector<float> held = rig.RenderSteps(voice, 4800, 512);
    EXPECT_FLOAT_EQ(held.back(), 0.5f) << "decayed to the sustain";
    rig.NoteOff(voice);
    // Falling from 0.5 to 0.00001 takes ln(50000) / ln 1.5, about 26.7 release times or 2.7 s, so
    // three seconds are rendered to see the envelope end.
    const std::vector<float> release = rig.RenderSteps(voice, 48000 * 3, 512);
    // From 0.5 the distance shrinks to two thirds per release time.
    EXPECT_NEAR(SecondsUntil(release, 0.5f * 2.0f / 3.0f, false), 0.1, 32.0 / kRate);
    EXPECT_EQ(release.back(), 0.0f);
    EXPECT_EQ(rig.StateOf<vyr::ControlSignalSourceState>(voice).GetStage(), Stage::kStageEnd);
}

TEST(AnalogADSRTest, PunchHoldsFullLevelUntilTheDecayBringsItBelowOne)
{
    SourceRig rig(Make({{Ids().punch, 1.0f}, {Ids().decayTime, 0.1f}, {Ids().sustainLevel, 0.5f}}), kRate);
    auto* voice = rig.Start();
    const std::vector<float> values = rig.RenderSteps(voice, 48000, 512);
    // The maximum is compared exactly: the inner level goes above 1, and a value even slightly
    // over it must not get out.
    float peak = 0.0f;
    for (float v : values)
        peak = std::max(peak, v);
    EXPECT_EQ(peak, 1.0f) << "the output is clipped at full level";
    // The inner level goes on from 1 to 2 (ln 2 / ln 1.5 attack times on the way to 3), stops there and
    // takes ln 2 / ln 1.5 decay times to come back to 1.
    const double reached = SecondsUntil(values, 1.0f, true);
    // The plateau is measured from the first to the last entry at full level. With an attack of 1
    // ms by default and a decay of 100 ms it lasts 1.71 * 0.101 s, about 173 ms. Both ends are
    // rounded to a step, hence a tolerance of two.
    std::size_t last = 0;
    for (std::size_t k = 0; k < values.size(); ++k)
        if (values[k] >= 1.0f)
            last = k;
    const double held = static_cast<double>(last) * 32.0 / kRate - reached;
    EXPECT_NEAR(held, (0.001 + 0.1) * std::log(2.0) / std::log(1.5), 2.0 * 32.0 / kRate);
    EXPECT_FLOAT_EQ(values.back(), 0.5f);
}

TEST(AnalogADSRTest, DynamicRangeScalesByVelocity)
{
    struct Case
    {
        int velocity;
        float level;
    };
    // A range of 40 means 40 dB between velocity 0 and 127, falling evenly in dB: velocity 64 lies
    // 63/127 of the way down, at -19.8 dB or about 0.102.
    for (const Case& c : {Case{127, 1.0f}, Case{0, 0.01f}, Case{64, std::pow(10.0f, -2.0f * 63.0f / 127.0f)}})
    {
        SCOPED_TRACE(c.velocity);
        SourceRig rig(Make({{Ids().dynamicRange, 40.0f}}), kRate);
        const std::vector<float> values = rig.RenderSteps(rig.Start(60, c.velocity), 4800, 512);
        // The tolerance is relative to the level, so the quiet case at 0.01 is checked as strictly
        // as the one at 1.
        EXPECT_NEAR(values.back(), c.level, c.level * 1e-4f);
    }
}

TEST(AnalogADSRTest, AttackDecayModeIgnoresNoteOffAndEnds)
{
    SourceRig rig(Make({{Ids().decayTime, 0.02f}}), kRate);
    rig.source->SetParameter(Ids().attackDecayMode, true);
    auto* voice = rig.Start();
    // 512 frames are 10.7 ms, well past the 2.7 ms that the default attack needs, so the note-off
    // falls in the decay. An exponential fall loses the same share per unit of time wherever it
    // starts, so the time can be measured from values[0].
    rig.Render(voice, 512);
    rig.NoteOff(voice);
    const std::vector<float> values = rig.RenderSteps(voice, 48000, 512);
    // The release (10 ms) would take a third off in 10 ms; the decay of 20 ms runs on instead.
    EXPECT_NEAR(SecondsUntil(values, values[0] * 2.0f / 3.0f, false), 0.02, 32.0 / kRate);
    EXPECT_EQ(values.back(), 0.0f);
    EXPECT_EQ(rig.StateOf<vyr::ControlSignalSourceState>(voice).GetStage(), Stage::kStageEnd);
}

TEST(AnalogADSRTest, LegatoSharesOneEnvelopeReleasedByTheLastNote)
{
    // The two voices render one shared state, so what is read through the second voice is the
    // level the first one left.
    SourceRig rig(Make({{Ids().sustainLevel, 0.5f}, {Ids().attackTime, 0.01f}}), kRate);
    rig.source->SetParameter(Ids().triggerMode, static_cast<std::int32_t>(AnalogADSR::kLegato));
    EXPECT_FALSE(rig.source->IsPerVoice());
    auto* first = rig.Start(60);
    rig.RenderSteps(first, 48000, 512);
    auto* second = rig.Start(64);
    EXPECT_FLOAT_EQ(rig.Render(second, 64)[0], 0.5f) << "a second note neither restarts nor resets the level";
    // The note-offs carry the keys the notes were started with. The envelope stays in its sustain
    // until the second of them, whichever voice it is rendered through.
    rig.NoteOff(first, 60);
    EXPECT_FLOAT_EQ(rig.Render(second, 64)[2], 0.5f) << "one note still holds it";
    rig.NoteOff(second, 64);
    EXPECT_LT(rig.Render(second, 64)[2], 0.5f) << "the last note-off releases it";
}

TEST(AnalogADSRTest, SustainChangesGlideOverOneMillisecond)
{
    SourceRig rig(Make(), kRate);
    rig.source->SetParameter(Ids().triggerMode, static_cast<std::int32_t>(AnalogADSR::kLegato));
    auto* voice = rig.Start();
    rig.RenderSteps(voice, 4800, 512);
    // The setter is invoked on the live state, so the change reaches the running envelope. The
    // phase is asserted first because the glide below is that of a sustaining envelope.
    auto& state = rig.StateOf<AnalogADSRState>(voice);
    ASSERT_EQ(state.phase, AnalogADSRState::kSustain);
    rig.source->GetFloatParameterInfo(Ids().sustainLevel)->InvokeSetter(&state, 0.5f);
    const std::vector<float> glide = rig.Render(voice, 96);
    EXPECT_FLOAT_EQ(glide[0], 1.0f);
    // One millisecond is 48 frames, so after 32 frames two thirds of the way from 1 to 0.5 is
    // done, giving 0.667. The glide ends between two steps, and the entry at 64 frames must
    // already be exactly at the target.
    EXPECT_NEAR(glide[1], 1.0f - 0.5f * 32.0f / 48.0f, 1e-5f);
    EXPECT_FLOAT_EQ(glide[2], 0.5f);
    EXPECT_FLOAT_EQ(glide[3], 0.5f);
}

TEST(AnalogADSRTest, AShortBlockWritesItsStepsAndTheSlopeCarriedOn)
{
    SourceRig rig(Make({{Ids().attackTime, 0.01f}}), kRate);
    auto* voice = rig.Start();
    // 40 frames are one full step and 8 frames more, which gives three entries: the start, the
    // full step and the short one.
    const std::vector<float> values = rig.Render(voice, 40);
    ASSERT_EQ(values.size(), 3u);
    const float c = AnalogADSR::StepCoefficient(0.01f, kRate);
    const float afterFull = 1.5f * c;
    // Raising what is left to the power 8/32 gives the share for a quarter of a step, so four such
    // quarters would cover just what one full step does.
    const float shortC = 1.0f - std::pow(1.0f - c, 8.0f / 32.0f);
    const float afterShort = afterFull + (1.5f - afterFull) * shortC;
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_NEAR(values[1], afterFull, 1e-6f);
    // The last entry is not the level after 8 frames but the slope of those frames continued to a
    // full 32, hence the factor 32 / 8 = 4. Here the level goes from 0.0400 to 0.0498, and the
    // entry reads about 0.079.
    EXPECT_NEAR(values[2], afterFull + (afterShort - afterFull) * 4.0f, 1e-5f);
}

TEST(AnalogADSRTest, ManualTriggerRestartsTheAttackOnlyWhileHeld)
{
    SourceRig rig(Make({{Ids().sustainLevel, 0.5f}}), kRate);
    rig.source->SetParameter(Ids().triggerMode, static_cast<std::int32_t>(AnalogADSR::kLegato));
    auto* voice = rig.Start();
    rig.RenderSteps(voice, 4800, 512);
    auto& state = rig.StateOf<AnalogADSRState>(voice);
    auto* trigger = rig.source->GetFloatParameterInfo(Ids().manualTrigger);
    // The setter changes the phase at once, before any render. From the sustain at 0.5 the first
    // attack step then covers 0.2369 of the distance to 1.5 and reaches about 0.737.
    trigger->InvokeSetter(&state, 1.0f);
    EXPECT_EQ(state.phase, AnalogADSRState::kAttack);
    EXPECT_GT(rig.Render(voice, 64)[1], 0.5f) << "the attack restarts from the sustain level";
    rig.RenderSteps(voice, 4800, 512);
    // The trigger returns to 0 first, so that the second 1 is a fresh press like the first. Only
    // the note-off in between differs, and the phase must stay in the release.
    trigger->InvokeSetter(&state, 0.0f);
    rig.NoteOff(voice);
    trigger->InvokeSetter(&state, 1.0f);
    EXPECT_EQ(state.phase, AnalogADSRState::kRelease) << "a releasing envelope ignores it";
}

TEST(AnalogADSRTest, TriggerModesShareAndRestartAsDocumented)
{
    struct Case
    {
        std::int32_t mode;
        bool perVoice;
        bool secondRestarts;
    };
    for (const Case& c : {Case{AnalogADSR::kRetrigger, true, true}, Case{AnalogADSR::kLegato, false, false}})
    {
        SCOPED_TRACE(c.mode);
        SourceRig rig(Make({{Ids().sustainLevel, 0.5f}}), kRate);
        rig.source->SetParameter(Ids().triggerMode, c.mode);
        EXPECT_EQ(rig.source->IsPerVoice(), c.perVoice);
        auto* first = rig.Start(60);
        rig.RenderSteps(first, 48000, 512);
        auto* second = rig.Start(64);
        const std::vector<float> overlap = rig.Render(second, 64);
        // A restart shows as a first value of 0 followed by a rise. A per-voice envelope gives
        // this because the second voice has a state of its own, while the shared one goes on at
        // its sustain level.
        EXPECT_EQ(overlap[0] == 0.0f && overlap[1] > 0.0f, c.secondRestarts) << "a note while another is held";
        if (!c.secondRestarts)
        {
            EXPECT_FLOAT_EQ(overlap[0], 0.5f);
        }
        rig.NoteOff(first, 60);
        rig.NoteOff(second, 64);
        // Both voices are rendered out, because with per-voice states each release advances only
        // through its own voice. One second is ample: a release of 10 ms needs about 0.27 s to
        // fall from 0.5 to 0.00001.
        rig.RenderSteps(first, 48000, 512);
        rig.RenderSteps(second, 48000, 512);
        auto* third = rig.Start(67);
        const std::vector<float> after = rig.Render(third, 64);
        // A shared envelope attacks from where its release ended, just below 0.00001.
        EXPECT_LT(after[0], 0.00001f);
        EXPECT_GT(after[1], 0.1f) << "a note after both ended starts the attack";
    }
}
