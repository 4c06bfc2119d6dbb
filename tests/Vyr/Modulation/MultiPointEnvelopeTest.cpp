// The multi-point envelope element: point, loop and release editing, tempo sync and polarity conversions,
// trigger modes, the parameter descriptions and the position reports sent to editors.
#include "EnvelopeTestSupport.h"

#include "Vyr/Modulation/DAHDSR.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
using vyr::test::EnvelopeIds;
using vyr::EnvelopePoint;
using vyr::MultiPointEnvelope;
using vyr::ParameterRegistry;
using vyr::test::EnvelopeRig;
using vyr::test::FreeEnvelope;
using vyr::test::Samples;

// Counts the emissions of one signal. The tests compare exact counts, so an edit that emits twice,
// or a refused edit that still emits, shows up as a wrong number.
struct SignalCounter : vyr::Trackable
{
    void Count() { ++count; }
    int count = 0;
};

/** JUCE's shutdown at the end of the test program: the position channel goes before the process exits. */
class JuceShutdown : public ::testing::Environment
{
  public:
    // The order matters: objects registered for deletion at shutdown go first, while the message
    // manager still exists, because their destructors may use it.
    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

// The variable is there for its initialiser, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the pointer, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const juceShutdown =
    ::testing::AddGlobalTestEnvironment(new JuceShutdown);
} // namespace

TEST(MultiPointEnvelopeTest, InsertingBeforeTheSustainPointShiftsLoopAndRelease)
{
    vyr::DAHDSR envelope("Env");
    SignalCounter points;
    SignalCounter loop;
    envelope.PointsChanged.Connect(&points, &SignalCounter::Count);
    envelope.LoopChanged.Connect(&loop, &SignalCounter::Count);

    // The default shape has five points, with the loop starting and ending on point 3 and the
    // release on point 4. Index 2 lies before all of these, so each index must grow by one to stay
    // on the same point: 3 becomes 4 and 4 becomes 5.
    ASSERT_TRUE(envelope.InsertPoint(2, 0.5f, 0.3f, 0.0f));
    EXPECT_EQ(envelope.GetNumPoints(), 6);
    EXPECT_EQ(envelope.GetPoints()[2], (EnvelopePoint{0.5f, 0.3f, 0.0f}));
    EXPECT_EQ(envelope.GetLoopStart(), std::optional<std::int32_t>(4));
    EXPECT_EQ(envelope.GetLoopEnd(), std::optional<std::int32_t>(4));
    EXPECT_EQ(envelope.GetReleaseStep(), std::optional<std::int32_t>(5))
        << "the release follows the loop end";
    EXPECT_EQ(points.count, 1);
    // One insertion announces the points once but the loop twice, so a listener on LoopChanged has
    // to cope with two calls for a single edit.
    EXPECT_EQ(loop.count, 2);

    // Taking the same point out again is the exact reverse: the indices after it drop by one, back
    // to 3, 3 and 4.
    envelope.RemovePoint(2);
    EXPECT_EQ(envelope.GetNumPoints(), 5);
    EXPECT_EQ(envelope.GetLoopStart(), std::optional<std::int32_t>(3));
    EXPECT_EQ(envelope.GetLoopEnd(), std::optional<std::int32_t>(3));
    EXPECT_EQ(envelope.GetReleaseStep(), std::optional<std::int32_t>(4));
    EXPECT_EQ(points.count, 2);

    // With five points the valid indices are 0 to 4. The unchanged signal count below shows that a
    // refused removal is silent too, so editors don't redraw for nothing.
    envelope.RemovePoint(17);
    envelope.RemovePoint(-1);
    EXPECT_EQ(envelope.GetNumPoints(), 5) << "indices outside the list leave it intact";
    EXPECT_EQ(points.count, 2);

    // Without a loop the release step moves on its own.
    envelope.ClearLoopAndRelease();
    // Release step 3 is chosen so that an insertion at 0 has to move it to 4. With the loop
    // cleared, no loop end can carry it along.
    envelope.SetReleaseStep(3, true);
    envelope.InsertPoint(0, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(envelope.HasLoop());
    EXPECT_EQ(envelope.GetReleaseStep(), std::optional<std::int32_t>(4));
    // The list holds five points plus the one just inserted, so index 99 is far past the end and
    // the new point becomes the seventh.
    envelope.InsertPoint(99, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(envelope.GetNumPoints(), 7) << "an index past the end appends";
}

TEST(MultiPointEnvelopeTest, TheHundredAndTwentyNinthPointIsRefused)
{
    FreeEnvelope envelope({});
    SignalCounter points;
    envelope.PointsChanged.Connect(&points, &SignalCounter::Count);
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(envelope.AddPoint(0.01f, 0.5f, 0.0f));
    // Both ways of adding a point must enforce the limit, since each step needs its own time,
    // level and curve parameter and the last of those has index 127. The signal count stays at
    // 128, so neither refusal emits.
    EXPECT_FALSE(envelope.AddPoint(0.01f, 0.5f, 0.0f));
    EXPECT_FALSE(envelope.InsertPoint(3, 0.01f, 0.5f, 0.0f));
    EXPECT_EQ(envelope.GetNumPoints(), 128);
    EXPECT_EQ(points.count, 128);
    // The number of points is also readable as a parameter, and the two views must agree after
    // each kind of edit.
    EXPECT_EQ(envelope.GetParameter<std::int32_t>(EnvelopeIds().numSteps), 128);
    envelope.ClearPoints();
    EXPECT_EQ(envelope.GetNumPoints(), 0);
}

TEST(MultiPointEnvelopeTest, EditingAppliesPendingValuesFirst)
{
    FreeEnvelope envelope({{0.1f, 1.0f, 0.0f}});
    // The deferred value is addressed by step index, not by point. If the insertion at 0 ran
    // before it was applied, 0.7 would land on the new point, and the old point, now at index 1,
    // would keep its 0.1.
    envelope.SetParameterDeferred(EnvelopeIds().stepTime[0], 0.7f, true);
    envelope.InsertPoint(0, 0.2f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[1].time, 0.7f)
        << "the waiting value went to the point it was meant for";
}

TEST(MultiPointEnvelopeTest, BipolarMapsTheLevelsBothWays)
{
    FreeEnvelope envelope({{0.1f, 0.5f, 0.0f}, {0.1f, 1.0f, 0.0f}, {0.1f, 0.0f, 0.0f}});
    // Turning bipolar on maps a level v to 2v - 1: 0.5 becomes 0, 1 stays 1 and 0 becomes -1.
    envelope.SetParameter(EnvelopeIds().bipolar, true);
    EXPECT_TRUE(envelope.IsBipolarEnvelope());
    EXPECT_FLOAT_EQ(envelope.GetPoints()[0].level, 0.0f);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[1].level, 1.0f);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[2].level, -1.0f);
    // Setting the value it already has must not convert again, or the level -1 would be mapped to
    // 2 * -1 - 1 = -3.
    envelope.SetParameter(EnvelopeIds().bipolar, true);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[2].level, -1.0f) << "no change, no conversion";
    // The way back is (v + 1) / 2, which restores 0 to 0.5 and -1 to 0.
    envelope.SetParameter(EnvelopeIds().bipolar, false);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[0].level, 0.5f);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[2].level, 0.0f);
}

TEST(MultiPointEnvelopeTest, ABipolarRunReachesBelowZero)
{
    auto envelope =
        std::make_unique<FreeEnvelope>(std::initializer_list<EnvelopePoint>{{Samples(64), 0.0f, 0.0f}});
    // The switch comes before the rig takes the envelope, so the voice starts with the converted
    // level of -1. The run then falls from 0 to -1 in 64 frames and passes -0.5 at frame 32, which
    // is slot 1.
    envelope->SetParameter(EnvelopeIds().bipolar, true);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    const std::vector<float> values = rig.Render(voice, 64);
    EXPECT_FLOAT_EQ(values[1], -0.5f);
    EXPECT_FLOAT_EQ(values[2], -1.0f);
}

TEST(MultiPointEnvelopeTest, TempoSyncConvertsTimesWithTheLastHostTempo)
{
    struct Case
    {
        float tempo;
        float beats;
    };
    // One second lasts tempo / 60 beats: 2 at 120 beats per minute and 1 at 60.
    for (const Case c : {Case{120.0f, 2.0f}, Case{60.0f, 1.0f}})
    {
        SCOPED_TRACE(c.tempo);
        EnvelopeRig rig(
            std::make_unique<FreeEnvelope>(std::initializer_list<EnvelopePoint>{{1.0f, 1.0f, 0.0f}}));
        vyr::VoiceContext* voice = rig.Start();
        rig.context.tempo = c.tempo;
        // The conversion happens later, inside SetParameter and outside any block, so a block has
        // to be rendered first for the element to have met this host tempo.
        rig.Render(voice, 32);
        rig.envelope->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
        EXPECT_FLOAT_EQ(rig.envelope->GetPoints()[0].time, c.beats);
        EXPECT_FLOAT_EQ(rig.envelope->GetParameter<float>(EnvelopeIds().stepTime[0]), c.beats);
        EXPECT_EQ(rig.StateOf(voice).points[0].time, 1.0f) << "running voices keep their times";
        // Switching sync off multiplies by 60 / tempo, so 2 beats at 120 give 2 * 0.5 = 1 second
        // again. The tolerance allows for rounding on the way there and back.
        rig.envelope->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
        EXPECT_NEAR(rig.envelope->GetPoints()[0].time, 1.0f, 1e-6f);
    }
}

TEST(MultiPointEnvelopeTest, TriggerModeDecidesWhetherVoicesShareTheRun)
{
    FreeEnvelope envelope({{0.1f, 1.0f, 0.0f}});
    vyr::RenderContext context;
    EXPECT_TRUE(envelope.IsPerVoice());
    EXPECT_TRUE(envelope.StartsWithVoice(context));

    envelope.SetParameter(EnvelopeIds().retrigger, static_cast<std::int32_t>(MultiPointEnvelope::kLegato));
    EXPECT_FALSE(envelope.IsPerVoice());
    EXPECT_TRUE(envelope.StartsWithVoice(context)) << "Legato counts the voices that hold it";
    EXPECT_TRUE(envelope.ReleasesWithVoice(context));
    // The mode change also prepares the state of the shared run. In Legato a voice will start it,
    // so no restart waits. In No Retrigger voice starts don't count, so the restart has to be left
    // pending there.
    EXPECT_FALSE(static_cast<vyr::MultiPointEnvelopeState*>(envelope.GetLiveState())->restartPending);

    envelope.SetParameter(EnvelopeIds().retrigger, static_cast<std::int32_t>(MultiPointEnvelope::kNoRetrigger));
    EXPECT_FALSE(envelope.IsPerVoice());
    EXPECT_FALSE(envelope.StartsWithVoice(context));
    EXPECT_TRUE(static_cast<vyr::MultiPointEnvelopeState*>(envelope.GetLiveState())->restartPending);

    envelope.SetTriggerMode(7);
    EXPECT_EQ(envelope.GetTriggerMode(), MultiPointEnvelope::kLegato) << "clamped to the known modes";
}

TEST(MultiPointEnvelopeTest, ParametersAreDescribedAsEditorsAndDocumentsNeedThem)
{
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    // Registration has to come before the lookups, which would otherwise find no description.
    // Taking the registry reference earlier does no harm, since it refers to the one shared
    // instance.
    vyr::RegisterModulationElementTypes();
    const auto* amount = registry.FindFloat(EnvelopeIds().velocityAmount);
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->displayName, "Velocity Amount");
    EXPECT_EQ(amount->ownerType, "MultiPointEnvelope");
    EXPECT_FALSE(amount->IsModulatable());
    // The decibel figure comes from what remains below the amount: -20 log10(1 - 0.83) = 15.4. At
    // an amount of 1 nothing remains and the logarithm has no finite value, hence the floor.
    EXPECT_EQ(amount->ValueToText(nullptr, 0.83f), "83.0% (15.4dB)");
    EXPECT_EQ(amount->ValueToText(nullptr, 1.0f), "100.0% (400.0dB)") << "the floor limits the second figure";

    const auto* retrigger = registry.FindInt(EnvelopeIds().retrigger);
    ASSERT_NE(retrigger, nullptr);
    EXPECT_EQ(retrigger->displayName, "Trigger Mode");
    EXPECT_EQ(retrigger->ValueToText(nullptr, 0), "No Retrigger");
    EXPECT_EQ(retrigger->ValueToText(nullptr, 2), "Legato");
    EXPECT_TRUE(retrigger->IsElementHeld()) << "a change reaches voices started later";

    // Steps 5 and 6 lie on either side of the limit for modulation, while 0 and 127 are the first
    // and last step.
    for (std::uint32_t step : {0u, 5u, 6u, 127u})
    {
        SCOPED_TRACE(step);
        const auto* time = registry.FindFloat(EnvelopeIds().stepTime[step]);
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->name, vyr::String("StepTime%1").Arg(step));
        EXPECT_FALSE(time->IsSerialized());
        EXPECT_EQ(time->IsModulatable(), step < 6);
        EXPECT_EQ(time->unit, vyr::ParameterUnit::SyncSeconds);
        EXPECT_EQ(registry.FindFloat(EnvelopeIds().stepLevel[step])->name, vyr::String("StepLevel%1").Arg(step));
        EXPECT_EQ(registry.FindFloat(EnvelopeIds().stepCurve[step])->name, vyr::String("StepCurve%1").Arg(step));
    }
    const auto* speed = registry.FindFloat(EnvelopeIds().speed);
    ASSERT_NE(speed, nullptr);
    // MapToValue works in place: the variable goes in as a slider position from 0 to 1 and comes
    // out as the speed.
    float middle = 0.5f;
    speed->MapToValue(nullptr, middle);
    EXPECT_NEAR(middle, 1.0f, 1e-5f) << "Speed 1 sits at the middle of its slider";
    const auto* bipolar = registry.FindBool(EnvelopeIds().bipolar);
    ASSERT_NE(bipolar, nullptr);
    EXPECT_TRUE(bipolar->HasFlag(vyr::ParameterFlag::immediate));
}

TEST(MultiPointEnvelopeTest, ThePlayingPositionReachesTheMessageThread)
{
    juce::MessageManager::getInstance();
    EnvelopeRig rig(std::make_unique<FreeEnvelope>(
        std::initializer_list<EnvelopePoint>{{Samples(128), 1.0f, 0.0f}, {Samples(128), 0.0f, 0.0f}}));
    ASSERT_TRUE(MultiPointEnvelope::PositionSignal::Channel::IsOpen());
    // The channel is static and so shared by all envelopes. Reports left waiting by earlier tests
    // are drained before the receiver connects.
    MultiPointEnvelope::PositionSignal::Channel::DeliverPending();

    struct Receiver : vyr::Trackable
    {
        void OnPosition(const MultiPointEnvelope*, vyr::CheckedValue<double> position)
        {
            seen.push_back(position);
        }
        std::vector<vyr::CheckedValue<double>> seen;
    } receiver;
    rig.envelope->PositionChanged.Connect(&receiver, &Receiver::OnPosition);

    vyr::VoiceContext* voice = rig.Start();
    rig.Render(voice, 64);
    rig.Render(voice, 64);
    rig.Render(voice, 64);
    rig.Render(voice, 64);
    rig.Render(voice, 64);
    MultiPointEnvelope::PositionSignal::Channel::DeliverPending();
    // Each block covers 64 of a segment's 128 frames, so the position, counted in points, advances
    // by 0.5. The fourth block reaches the end at 2.0. The fifth repeats that position with its
    // valid flag off, which tells an editor that the run is over.
    const std::vector<vyr::CheckedValue<double>> expected{
        {0.5, true}, {1.0, true}, {1.5, true}, {2.0, true}, {2.0, false}};
    EXPECT_EQ(receiver.seen, expected);
    EXPECT_FALSE(rig.envelope->IsPositionValid());

    // The receiver was declared after the rig and is destroyed before it, so the connection is cut
    // while both still exist.
    rig.envelope->PositionChanged.Disconnect(&receiver, &Receiver::OnPosition);
}
