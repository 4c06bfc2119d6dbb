// The run of a multi-point envelope through a render: zero-length steps at the start, ramps that end between
// two output values, loops, holds, the release jump, Legato and No Retrigger, velocity, speed, smoothing,
// live re-timing, the fast-forward of release-triggered voices, a host without tempo and indices outside the
// points. Times are whole samples at kExactRate so that the expected values are exact.
#include "EnvelopeTestSupport.h"

#include "Vyr/Modulation/DAHDSR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::test::EnvelopeIds;
using vyr::EnvelopePoint;
using vyr::MultiPointEnvelope;
using vyr::test::EnvelopeRig;
using vyr::test::FreeEnvelope;
using vyr::test::Samples;
using Stage = vyr::ControlSignalSourceState::Stage;

// Points are given as time, level and curve. The result has no loop and no release step until a
// test sets them.
std::unique_ptr<FreeEnvelope> Free(std::initializer_list<EnvelopePoint> points)
{
    return std::make_unique<FreeEnvelope>(points);
}

// Value k belongs to sample 32 * k of the render, and a render of n steps gives n + 1 values: the
// last is where the next render begins. A wrong count ends this helper but not the calling test.
void ExpectValues(const std::vector<float>& actual, const std::vector<float>& expected,
                  float tolerance = 1e-6f)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "value " << k;
}
} // namespace

TEST(MultiPointEnvelopeRenderTest, ZeroLengthStepsAtTheStartArePassedOver)
{
    // Delay, attack and hold of 0: the first value is already the peak, and the decay starts from it.
    auto envelope = std::make_unique<vyr::DAHDSR>("Env");
    const auto& dahdsr = vyr::DAHDSR::GetParameterIds();
    // The decay falls from 1 to 0.5 over 128 samples, four steps of 0.125 each.
    envelope->SetParameter(dahdsr.decayTime, Samples(128));
    envelope->SetParameter(dahdsr.sustainLevel, 0.5f);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    ExpectValues(rig.Render(voice, 128), {1.0f, 0.875f, 0.75f, 0.625f, 0.5f});
    // Delay, attack and hold are steps 0 to 2, so the run stands in the decay, step 3.
    EXPECT_EQ(rig.StateOf(voice).step, 3u);
}

TEST(MultiPointEnvelopeRenderTest, AStepEndingBetweenTwoValuesCarriesItsOvershootIntoTheNext)
{
    // Step 0 rises over 10 samples, step 1 falls over 100: at sample 32 step 1 has run 22 samples.
    const std::vector<float> expected{0.0f, 0.78f, 0.46f, 0.14f, 0.0f};
    // The same course in blocks of one, two and four steps: where the host cuts the audio must not
    // change the values. At sample 64 the fall has run 54 of its 100 samples, giving 0.46; at 128
    // it is over and stays at 0.
    for (std::uint32_t block : {32u, 64u, 128u})
    {
        SCOPED_TRACE(block);
        EnvelopeRig rig(Free({{Samples(10), 1.0f, 0.0f}, {Samples(100), 0.0f, 0.0f}}));
        vyr::VoiceContext* voice = rig.Start();
        const std::vector<float> values = rig.RenderSteps(voice, 128, block);
        ExpectValues(values, expected, 1e-5f);
        ExpectValues(rig.Render(voice, 32), {0.0f, 0.0f});
        EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageEnd) << "the last step finished";
    }

    // Looks inside the state after two steps. A run that dropped the 22 samples of overshoot would
    // still have 68 of its 100 samples left here instead of 46, and each later step would start
    // late.
    EnvelopeRig rig(Free({{Samples(10), 1.0f, 0.0f}, {Samples(100), 0.0f, 0.0f}}));
    vyr::VoiceContext* voice = rig.Start();
    rig.Render(voice, 64);
    const vyr::MultiPointEnvelopeState& state = rig.StateOf(voice);
    EXPECT_EQ(state.step, 1u);
    EXPECT_DOUBLE_EQ(state.remaining, 100.0 - 22.0 - 32.0) << "the next step is 22 samples shorter";
    EXPECT_DOUBLE_EQ(state.elapsed, 22.0 + 32.0);
}

TEST(MultiPointEnvelopeRenderTest, AShortLastBlockIsExtendedToItsStepForTheFinalValue)
{
    EnvelopeRig rig(Free({{Samples(64), 1.0f, 0.0f}, {Samples(64), 0.0f, 0.0f}}));
    vyr::VoiceContext* voice = rig.Start();
    // 20 samples: one step begun, and the value a full step (32 samples) after it began.
    ExpectValues(rig.Render(voice, 20), {0.0f, 0.5f});
    // This render starts from the true position, sample 20, and not from the look-ahead value of
    // 0.5 returned above. It ends at sample 64 together with step 0, so its last value is that
    // step's target of 1 and nothing of the fall yet.
    ExpectValues(rig.Render(voice, 44), {20.0f / 64.0f, 52.0f / 64.0f, 1.0f});
}

// The decay ends at the sustain point, where the run waits for any length of time. The stage stays
// at its start value during the hold, and the first value after note-off is still 0.5, with the
// fall of 0.125 per step beginning right there.
TEST(MultiPointEnvelopeRenderTest, SustainPointHoldsUntilNoteOffThenTheReleaseStartsAtOnce)
{
    auto envelope = std::make_unique<vyr::DAHDSR>("Env");
    const auto& dahdsr = vyr::DAHDSR::GetParameterIds();
    envelope->SetParameter(dahdsr.decayTime, Samples(64));
    envelope->SetParameter(dahdsr.sustainLevel, 0.5f);
    envelope->SetParameter(dahdsr.releaseTime, Samples(128));
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    // Twice the decay time, so the following blocks lie wholly inside the hold.
    rig.Render(voice, 128);
    for (int block = 0; block < 3; ++block)
    {
        ExpectValues(rig.Render(voice, 128), {0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
        EXPECT_TRUE(rig.lastConstant) << "a hold renders one constant";
        EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageStart);
    }
    rig.NoteOff(voice);
    ExpectValues(rig.Render(voice, 128), {0.5f, 0.375f, 0.25f, 0.125f, 0.0f});
    ExpectValues(rig.Render(voice, 64), {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageEnd) << "the release step was the last";
}

// The release takes its full 64 samples from wherever the run is: 0.25 after a quarter of the
// attack, then 0.125 and 0. It must not jump to the sustain level of 0.8 first.
TEST(MultiPointEnvelopeRenderTest, NoteOffDuringTheAttackReleasesFromTheLevelReached)
{
    auto envelope = std::make_unique<vyr::DAHDSR>("Env");
    const auto& dahdsr = vyr::DAHDSR::GetParameterIds();
    envelope->SetParameter(dahdsr.attackTime, Samples(256));
    envelope->SetParameter(dahdsr.sustainLevel, 0.8f);
    envelope->SetParameter(dahdsr.releaseTime, Samples(64));
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    ExpectValues(rig.Render(voice, 64), {0.0f, 0.125f, 0.25f});
    rig.NoteOff(voice);
    ExpectValues(rig.Render(voice, 64), {0.25f, 0.125f, 0.0f});
}

// With the release switched off, note-off changes the stage but not the value. The stage stays at
// release and does not reach the end, so the run does not count as finished.
TEST(MultiPointEnvelopeRenderTest, WithoutReleaseTheSustainHoldsThroughNoteOff)
{
    auto envelope = std::make_unique<vyr::DAHDSR>("Env");
    envelope->SetParameter(vyr::DAHDSR::GetParameterIds().sustainLevel, 0.6f);
    envelope->SetReleaseEnabled(false);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    rig.Render(voice, 64);
    rig.NoteOff(voice);
    for (int block = 0; block < 4; ++block)
        ExpectValues(rig.Render(voice, 64), {0.6f, 0.6f, 0.6f});
    EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageRelease);
}

// With this setting note-off does not cut the course short. The attack still reaches 1 and the
// decay still reaches 0.5, but the sustain point no longer holds, because the note is already
// released when the run gets there.
TEST(MultiPointEnvelopeRenderTest, NoteOffRetriggerFinishesTheCourseBeforeTheRelease)
{
    auto envelope = std::make_unique<vyr::DAHDSR>("Env");
    const auto& dahdsr = vyr::DAHDSR::GetParameterIds();
    envelope->SetParameter(dahdsr.attackTime, Samples(64));
    envelope->SetParameter(dahdsr.decayTime, Samples(64));
    envelope->SetParameter(dahdsr.sustainLevel, 0.5f);
    envelope->SetParameter(dahdsr.releaseTime, Samples(64));
    envelope->SetParameter(EnvelopeIds().noteOffRetrigger, true);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    ExpectValues(rig.Render(voice, 32), {0.0f, 0.5f});
    rig.NoteOff(voice);
    // Attack, decay to the sustain point, then (released) on into the release.
    ExpectValues(rig.Render(voice, 192), {0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}, 1e-6f);
    EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageEnd);
}

// After step 2 the run goes back to the point of step 0 and continues with step 1, so step 0 is
// played once and a turn is 64 + 64 = 128 samples. Points 0 and 2 share the level 0, which makes
// the turn seamless. With no release step, note-off moves the stage on but leaves the loop
// running.
TEST(MultiPointEnvelopeRenderTest, ALoopRepeatsWhileHeldAndAfterNoteOffWithoutReleaseStep)
{
    auto envelope = Free({{Samples(64), 0.0f, 0.0f}, {Samples(64), 1.0f, 0.0f}, {Samples(64), 0.0f, 0.0f}});
    envelope->SetLoopStart(0);
    envelope->SetLoopEnd(2);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    ExpectValues(rig.Render(voice, 64), {0.0f, 0.0f, 0.0f});
    const std::vector<float> turn{0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
    ExpectValues(rig.Render(voice, 128), turn);
    ExpectValues(rig.Render(voice, 128), turn);
    rig.NoteOff(voice);
    ExpectValues(rig.Render(voice, 128), turn);
    EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageRelease);
}

// Steps 1 and 2 make a loop of length 0. Going round it would use up no samples, so the render
// could not advance; the run must instead stop at the loop end and give its level, 0.7, as a
// constant.
TEST(MultiPointEnvelopeRenderTest, ALoopShorterThanOneSampleHoldsAtItsEnd)
{
    auto envelope = Free({{Samples(32), 0.2f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.7f, 0.0f}});
    envelope->SetLoopStart(0);
    envelope->SetLoopEnd(2);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    rig.Render(voice, 64);
    ExpectValues(rig.Render(voice, 64), {0.7f, 0.7f, 0.7f});
    EXPECT_TRUE(rig.lastConstant);
}

// In Legato mode the voices share one run, which is rendered without a voice. It starts with the
// first note, ignores notes added while one is held, and is released when the last one goes.
TEST(MultiPointEnvelopeRenderTest, LegatoSharesOneRunReleasedByTheLastHeldNote)
{
    auto envelope = Free({{Samples(64), 1.0f, 0.0f}, {Samples(64), 1.0f, 0.0f}, {Samples(64), 0.0f, 0.0f}});
    envelope->SetLoopStart(1);
    // A loop that starts and ends at the same point is a sustain: the run holds at point 1 while a
    // note is held.
    envelope->SetLoopEnd(1);
    envelope->SetReleaseStep(2, true);
    envelope->SetParameter(EnvelopeIds().retrigger, static_cast<std::int32_t>(MultiPointEnvelope::kLegato));
    EnvelopeRig rig(std::move(envelope));
    ASSERT_FALSE(rig.envelope->IsPerVoice());

    vyr::VoiceContext* first = rig.Start();
    ExpectValues(rig.Render(nullptr, 32), {0.0f, 0.5f});
    vyr::VoiceContext* second = rig.Start();
    {
        SCOPED_TRACE("the second note neither restarts nor releases");
        ExpectValues(rig.Render(nullptr, 32), {0.5f, 1.0f});
    }
    rig.NoteOff(first);
    {
        SCOPED_TRACE("one note still holds it");
        ExpectValues(rig.Render(nullptr, 64), {1.0f, 1.0f, 1.0f});
    }
    rig.NoteOff(second);
    {
        SCOPED_TRACE("the last held note releases it");
        ExpectValues(rig.Render(nullptr, 32), {1.0f, 0.5f});
    }

    // The release has fallen halfway, to 0.5. Step 0 now climbs from there to 1 over its 64
    // samples, which gives 0.75 after 32; a start from 0 would be heard as a jump.
    rig.Start();
    {
        SCOPED_TRACE("a new note restarts from where the run stands");
        ExpectValues(rig.Render(nullptr, 32), {0.5f, 0.75f});
    }
}

TEST(MultiPointEnvelopeRenderTest, ALegatoRestartTakesEffectAtTheNotesPlaceInTheBlock)
{
    // The shared run has already rendered part of the block when a note restarts it; a reader further on in
    // the block sees the run restarted from the note's slot, and the values before it unchanged.
    struct Case
    {
        const char* what;
        // Samples of the block rendered before the note arrives.
        std::uint32_t renderedFirst;
        // The note's position in samples from the start of the block.
        std::int64_t noteTime;
        // Where the later reader begins in the same block.
        std::uint32_t readerOffset;
        std::vector<float> expected;
    };
    // The second block starts at 1 and falls by 0.125 per step. In the first case all 128 samples
    // are rendered and the run stands at 0.5, so the restart climbs from 0.5, by 0.125 per step,
    // beginning at slot 2, the note's place. In the second the run stands at 0.75 at sample 64 and
    // climbs by 0.25 / 4 = 0.0625 per step from there, although the note lies at 96.
    const Case cases[] = {
        {"a note inside the rendered range", 128, 64, 64, {1.0f, 0.875f, 0.5f, 0.625f, 0.75f}},
        // Nothing past 64 was rendered: the restart takes effect from there, and the values before it stay.
        {"a note past the rendered range", 64, 96, 64, {1.0f, 0.875f, 0.75f, 0.8125f, 0.875f}},
    };
    constexpr std::uint32_t kBlock = 128;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto envelope = Free({{Samples(128), 1.0f, 0.0f}, {Samples(256), 0.0f, 0.0f}});
        envelope->SetParameter(EnvelopeIds().retrigger, static_cast<std::int32_t>(MultiPointEnvelope::kLegato));
        EnvelopeRig rig(std::move(envelope));
        vyr::RenderContext& context = rig.context;
        vyr::VoiceContext* first = rig.Start();
        ExpectValues(rig.Render(nullptr, kBlock), {0.0f, 0.25f, 0.5f, 0.75f, 1.0f});
        // No note may be held when the next one comes, or Legato would not restart the run. There
        // is no release step, so the fall simply goes on.
        rig.NoteOff(first);

        // The block is driven by hand from here, because the note has to arrive between two
        // renders of the same block.
        context.BeginBlock();
        auto& live = static_cast<vyr::MultiPointEnvelopeState&>(*rig.envelope->GetLiveState());
        rig.envelope->EnsureOutput(context, c.renderedFirst, &live);
        rig.Start(127, 0, c.noteTime);
        // Moves the reader on inside the block, so that the second request covers the remaining
        // samples and has to take up the restart.
        context.AdvanceSubBlock(c.readerOffset);
        rig.envelope->EnsureOutput(context, kBlock - c.readerOffset, &live);
        ASSERT_FALSE(live.IsOutputConstant());
        // Read from the start of the block and not from the reader's offset, so that the slots
        // before the note are checked as well.
        const std::vector<float> values(live.GetControlValues(), live.GetControlValues() + c.expected.size());
        ExpectValues(values, c.expected);
        context.ResetSubBlock();
        context.EndBlock(kBlock);
    }
}

// The run belongs to no voice: nothing in this test starts a note, and the envelope still plays
// through once and then stays at its last level.
TEST(MultiPointEnvelopeRenderTest, NoRetriggerRunsOnceOnItsOwnAfterTheModeIsSet)
{
    auto envelope = Free({{Samples(64), 1.0f, 0.0f}, {Samples(64), 0.0f, 0.0f}});
    envelope->SetParameter(EnvelopeIds().retrigger, static_cast<std::int32_t>(MultiPointEnvelope::kNoRetrigger));
    EnvelopeRig rig(std::move(envelope));
    vyr::RenderContext& context = rig.context;
    EXPECT_FALSE(rig.envelope->StartsWithVoice(context));
    EXPECT_FALSE(rig.envelope->ReleasesWithVoice(context));
    ExpectValues(rig.Render(nullptr, 64), {0.0f, 0.5f, 1.0f});
    ExpectValues(rig.Render(nullptr, 64), {1.0f, 0.5f, 0.0f});
    ExpectValues(rig.Render(nullptr, 64), {0.0f, 0.0f, 0.0f});
}

// The gain is amount * (velocity / 127)^exponent + (1 - amount). Sensitivity -1, 0 and 0.75 give
// the exponents 0, 1 and 3. In the last case 64 / 127 cubed is about 0.128, and times 0.83 plus
// 0.17 that gives about 0.276.
TEST(MultiPointEnvelopeRenderTest, VelocityScalesEveryLevel)
{
    struct Case
    {
        float amount;
        float sensitivity;
        int velocity;
        float gain;
    };
    const Case cases[] = {
        {0.0f, 0.75f, 10, 1.0f},                                            // no velocity response
        {1.0f, 0.0f, 64, 64.0f / 127.0f},                                   // linear
        {1.0f, -1.0f, 1, 1.0f},                                             // exponent 0
        {0.5f, 0.75f, 127, 1.0f},                                           // the loudest note is full level
        {0.83f, 0.75f, 64, std::pow(64.0f / 127.0f, 3.0f) * 0.83f + 0.17f}, // cubic
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.velocity);
        // A step of length 0 puts the level at 1 at once, so the first value is the gain itself.
        // The fall to 0.5 then shows that later levels are scaled by the same factor.
        auto envelope = Free({{0.0f, 1.0f, 0.0f}, {Samples(64), 0.5f, 0.0f}});
        envelope->SetParameter(EnvelopeIds().velocityAmount, c.amount);
        envelope->SetParameter(EnvelopeIds().velocitySensitivity, c.sensitivity);
        EnvelopeRig rig(std::move(envelope));
        vyr::VoiceContext* voice = rig.Start(c.velocity);
        ExpectValues(rig.Render(voice, 64), {c.gain, 0.75f * c.gain, 0.5f * c.gain}, 1e-5f);
    }
}

TEST(MultiPointEnvelopeRenderTest, SpeedScalesTheStepLengths)
{
    auto envelope = Free({{Samples(128), 1.0f, 0.0f}});
    envelope->SetParameter(EnvelopeIds().speed, 2.0f);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    ExpectValues(rig.Render(voice, 64), {0.0f, 0.5f, 1.0f});
}

// Smooth is the time after which a third of a jump is still to go. Here 0.1 s at 48 kHz is 4,800
// samples or 150 steps, so value 149, the 150th smoothed one, must be 2/3.
TEST(MultiPointEnvelopeRenderTest, SmoothingLeavesAThirdOfAJumpAfterSmoothSeconds)
{
    constexpr float rate = 48000.0f;
    const auto make = []
    {
        // The target jumps from 0 to 1 at once, and the loop on point 0 holds it there, so the
        // rise that is measured comes from the filter alone.
        auto envelope = Free({{0.0f, 1.0f, 0.0f}});
        envelope->SetLoopStart(0);
        envelope->SetLoopEnd(0);
        envelope->SetParameter(EnvelopeIds().smooth, 0.1f);
        return envelope;
    };
    EnvelopeRig whole(make(), rate);
    vyr::VoiceContext* voice = whole.Start();
    const std::vector<float> once = whole.Render(voice, 4800);
    // Value k has been smoothed over k + 1 steps of 32 samples.
    EXPECT_NEAR(once[149], 1.0f - 1.0f / 3.0f, 1e-4f) << "4,800 samples at 48 kHz";
    EXPECT_GT(once[1], once[0]);

    // The filter carries its state from render to render: smaller blocks give the same values.
    EnvelopeRig pieces(make(), rate);
    vyr::VoiceContext* other = pieces.Start();
    std::vector<float> stepped;
    for (int block = 0; block < 150; ++block)
    {
        std::vector<float> part = pieces.Render(other, 32);
        // Each render's last value is the next one's first. Dropping it before appending leaves 1
        // + 150 values, the same count as the single long render.
        if (!stepped.empty())
            stepped.pop_back();
        stepped.insert(stepped.end(), part.begin(), part.end());
    }
    ExpectValues(stepped, once, 1e-5f);
}

// A step half done when its time changes goes on from its present level. After 64 samples the new
// length of 320 leaves 256 for the second half of the rise, so 32 samples add 0.5 * 32 / 256 =
// 0.0625. Working the level out afresh as 64 / 320 would drop it to 0.2.
TEST(MultiPointEnvelopeRenderTest, ChangingTheRunningStepsTimeRetimesIt)
{
    auto envelope = Free({{Samples(128), 1.0f, 0.0f}});
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    ExpectValues(rig.Render(voice, 64), {0.0f, 0.25f, 0.5f});
    // The voice's own copy gets the new time, as modulation writes it.
    rig.envelope->GetParameterInfo<float>(EnvelopeIds().stepTime[0])->InvokeSetter(&rig.StateOf(voice), Samples(320));
    const vyr::MultiPointEnvelopeState& state = rig.StateOf(voice);
    EXPECT_DOUBLE_EQ(state.remaining, 320.0 - 64.0);
    ExpectValues(rig.Render(voice, 64), {0.5f, 0.5f + 0.5f * 32.0f / 256.0f, 0.5f + 0.5f * 64.0f / 256.0f});
}

TEST(MultiPointEnvelopeRenderTest, CurvesFollowTheirShape)
{
    // Curve -0.97: 98.5 % of the way at half time; 0.5: a quarter of the way.
    struct Case
    {
        float curve;
        float half;
    };
    for (const Case c : {Case{-0.97f, 0.985f}, Case{0.5f, 0.25f}, Case{0.0f, 0.5f}})
    {
        SCOPED_TRACE(c.curve);
        EnvelopeRig rig(Free({{Samples(256), 1.0f, c.curve}}));
        vyr::VoiceContext* voice = rig.Start();
        const std::vector<float> values = rig.Render(voice, 256);
        // Value 4 is sample 128, half of the step's 256, and value 8 is its end, where every curve
        // must arrive at the full level.
        EXPECT_NEAR(values[4], c.half, 1e-4f);
        EXPECT_NEAR(values[8], 1.0f, 1e-5f);
    }
}

// The second argument of Start is how long the note was held, in samples. The run begins as if
// that time had already been played: 96 samples are step 0 and half of step 1, so the first value
// is 0.5. Once the held time is past the steps before the last, 130 against 128, the run is
// finished from the start.
TEST(MultiPointEnvelopeRenderTest, AReleaseTriggeredVoiceIsFastForwardedByTheHeldTime)
{
    const auto make = [](bool compatible)
    {
        auto envelope =
            Free({{Samples(64), 1.0f, 0.0f}, {Samples(64), 0.0f, 0.0f}, {Samples(64), 0.5f, 0.0f}});
        envelope->SetReleaseTriggerCompatibility(compatible);
        return envelope;
    };
    {
        EnvelopeRig rig(make(false));
        vyr::VoiceContext* voice = rig.Start(127, 96);
        EXPECT_EQ(rig.StateOf(voice).step, 1u);
        ExpectValues(rig.Render(voice, 32), {0.5f, 0.0f});
    }
    {
        // Held past all but the last step: the last is never played.
        EnvelopeRig rig(make(false));
        vyr::VoiceContext* voice = rig.Start(127, 130);
        EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageEnd);
    }
    {
        // The partner sampler's programs counted the held time twice.
        EnvelopeRig rig(make(true));
        // 65 counted twice is 130, past the 128 samples of the first two steps. Below, 48 becomes
        // 96 and lands on the same spot as the plain case above.
        vyr::VoiceContext* voice = rig.Start(127, 65);
        EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageEnd);
        EnvelopeRig shorter(make(true));
        vyr::VoiceContext* held = shorter.Start(127, 48);
        EXPECT_EQ(shorter.StateOf(held).step, 1u);
        ExpectValues(shorter.Render(held, 32), {0.5f, 0.0f});
    }
}

// The held time can cover a huge number of turns, so whole turns must be taken off by arithmetic.
// What is left over here is 16 samples into step 1, halfway from 1 down to 0.
TEST(MultiPointEnvelopeRenderTest, FastForwardThroughALoopSkipsWholeTurns)
{
    auto envelope = Free({{Samples(32), 1.0f, 0.0f}, {Samples(32), 0.0f, 0.0f}, {Samples(32), 1.0f, 0.0f}});
    envelope->SetLoopStart(0);
    envelope->SetLoopEnd(2);
    EnvelopeRig rig(std::move(envelope));
    // 32 for step 0, then turns of 64: 10,000,032 samples end where 32 + 16 do.
    vyr::VoiceContext* voice = rig.Start(127, 32 + 64 * 156250 + 16);
    const vyr::MultiPointEnvelopeState& state = rig.StateOf(voice);
    EXPECT_EQ(state.step, 1u);
    EXPECT_NEAR(state.curve.current, 0.5, 1e-6);

    // Steps of 0.6 samples make a loop longer than a sample in which no step lasts one: it holds.
    auto fine = Free({{Samples(32), 1.0f, 0.0f}, {Samples(0.6f), 0.0f, 0.0f}, {Samples(0.6f), 0.3f, 0.0f}});
    fine->SetLoopStart(0);
    fine->SetLoopEnd(2);
    EnvelopeRig fineRig(std::move(fine));
    // A turn lasts 1.2 samples, so the check for loops shorter than one sample does not catch it.
    // The run must still settle at the loop end, step 2 with level 0.3.
    vyr::VoiceContext* held = fineRig.Start(127, 1000000);
    EXPECT_EQ(fineRig.StateOf(held).step, 2u);
    EXPECT_NEAR(fineRig.StateOf(held).curve.current, 0.3, 1e-6);
}

// A host may report no usable tempo. Synced steps then have no length in samples, so the run must
// freeze where it is, neither finishing the step nor giving values that are not finite.
TEST(MultiPointEnvelopeRenderTest, TempoOfZeroHoldsSyncedStepsStill)
{
    auto envelope = Free({{0.0f, 1.0f, 0.0f}});
    envelope->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // Set after sync is switched on, because switching it on converts the stored times; this 0.5
    // is therefore in beats.
    envelope->SetParameter(EnvelopeIds().stepTime[0], 0.5f);
    EnvelopeRig rig(std::move(envelope), 48000.0f);
    vyr::VoiceContext* voice = rig.Start();
    // Half a beat at 120 is 12,000 samples.
    const std::vector<float> running = rig.Render(voice, 128);
    EXPECT_NEAR(running[4], 128.0f / 12000.0f, 1e-5f);

    for (float tempo : {0.0f, -10.0f, std::nanf("")})
    {
        rig.context.tempo = tempo;
        const std::vector<float> held = rig.Render(voice, 128);
        for (float value : held)
            EXPECT_FLOAT_EQ(value, running[4]) << "tempo " << tempo;
    }
    EXPECT_FLOAT_EQ(rig.envelope->GetTempo(), 120.0f) << "the last real tempo stays";
    // The three blocks without a usable tempo used up none of the step: 128 of its 12,000 samples
    // have been played, those of the first block.
    EXPECT_NEAR(rig.StateOf(voice).remaining, 12000.0 - 128.0, 0.01);

    rig.context.tempo = 120.0f;
    // The run continues at sample 128 and reaches 256 at the end of this block, as if the frozen
    // blocks had not happened.
    EXPECT_NEAR(rig.Render(voice, 128)[4], 256.0f / 12000.0f, 1e-5f) << "and goes on when the tempo returns";
}

// Indices that point outside the three steps must neither pick a step that does not exist nor
// bring in a stray level. The levels lie between 0 and 1 and the start value is 0, so a value
// outside that range would give such a read away.
TEST(MultiPointEnvelopeRenderTest, LoopAndReleaseIndicesOutsideThePointsNeverPlayAMissingStep)
{
    struct Case
    {
        const char* name;
        std::int32_t loopStart;
        std::int32_t loopEnd;
        std::int32_t release;
    };
    const Case cases[] = {
        {"loop end past the points", 0, 9, 1}, {"loop start past the points", 7, 9, 1},
        {"loop start far below", -5, 1, 1},    {"release past the points", 1, 1, 12},
        {"negative release", 1, 1, -3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto envelope =
            Free({{Samples(32), 1.0f, 0.0f}, {Samples(32), 0.5f, 0.0f}, {Samples(32), 0.0f, 0.0f}});
        envelope->SetLoopStart(c.loopStart);
        envelope->SetLoopEnd(c.loopEnd);
        envelope->SetReleaseStep(c.release, true);
        EnvelopeRig rig(std::move(envelope));
        vyr::VoiceContext* voice = rig.Start(127, 0);
        for (int block = 0; block < 4; ++block)
            for (float value : rig.Render(voice, 64))
                EXPECT_TRUE(std::isfinite(value) && value >= 0.0f && value <= 1.0f) << value;
        rig.NoteOff(voice);
        for (int block = 0; block < 4; ++block)
            for (float value : rig.Render(voice, 64))
                EXPECT_TRUE(std::isfinite(value) && value >= 0.0f && value <= 1.0f) << value;
        EXPECT_LT(rig.StateOf(voice).step, 3u);
        // Held for 500 samples, far longer than the 96 of all steps together, so the fast-forward
        // meets the same odd indices without rendering.
        vyr::VoiceContext* late = rig.Start(127, 500);
        EXPECT_LT(rig.StateOf(late).step, 3u);
    }

    // A release step past the points has nothing to play: note-off finishes the run where it stands.
    auto envelope = Free({{Samples(32), 1.0f, 0.0f}, {Samples(32), 0.5f, 0.0f}});
    envelope->SetLoopStart(1);
    envelope->SetLoopEnd(1);
    envelope->SetReleaseStep(5, true);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    rig.Render(voice, 128);
    rig.NoteOff(voice);
    // Checked before the next render: note-off itself ends the run. The render after it still
    // gives 0.5, the level of the sustain it was holding.
    EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageEnd);
    ExpectValues(rig.Render(voice, 32), {0.5f, 0.5f});
}

// With no step to play the run stays at the start value of 0. It must not count as ended either,
// since no last step was finished.
TEST(MultiPointEnvelopeRenderTest, AnEnvelopeWithoutPointsHoldsItsStartValue)
{
    EnvelopeRig rig(Free({}));
    vyr::VoiceContext* voice = rig.Start();
    ExpectValues(rig.Render(voice, 64), {0.0f, 0.0f, 0.0f});
    EXPECT_NE(rig.StateOf(voice).GetStage(), Stage::kStageEnd);
}

// A voice plays from its own copy of the points. A point added to the element reaches a running
// voice when it next renders, and the copy then has to grow from two entries to three while the
// voice is holding at point 1.
TEST(MultiPointEnvelopeRenderTest, RunningVoicesTakeAChangedPointListAtTheirNextRender)
{
    auto envelope = Free({{Samples(64), 1.0f, 0.0f}, {Samples(64), 1.0f, 0.0f}});
    envelope->SetLoopStart(1);
    envelope->SetLoopEnd(1);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    rig.Render(voice, 128);
    ASSERT_EQ(rig.StateOf(voice).points.Size(), 2u);
    rig.envelope->AddPoint(Samples(64), 0.0f, 0.0f);
    rig.Render(voice, 32);
    EXPECT_EQ(rig.StateOf(voice).points.Size(), 3u) << "the per-voice copy grew in the voice's arena";
    EXPECT_EQ(rig.StateOf(voice).points[2].time, Samples(64));
}
