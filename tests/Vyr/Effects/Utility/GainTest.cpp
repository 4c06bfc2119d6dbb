// The gain utilities: bit-identical unity, a silent bus left silent, per-sample curves after a change,
// channel swaps and inversion, generic ids, and out-of-range values kept through a save and reload.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Utility/EffectDocuments.h"
#include "Vyr/Effects/Utility/Gain.h"
#include "Vyr/Effects/Utility/GainMatrix.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/Event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using vyr::Gain;
using vyr::GainMatrix;
using vyr::test::effects::EffectHarness;

/** A voice's own level: its note / 127, held for the voice. */
class NoteLevelState : public vyr::ControlSignalSourceState
{
  public:
    using ControlSignalSourceState::ControlSignalSourceState;
    // Passes itself with its full type, so that the copy is a NoteLevelState too; RenderControl
    // casts to that type without a check.
    vyr::ElementState* Clone(vyr::MemoryPool& pool) const override { return CloneIn(*this, pool); }
    // Runs once for the voice's note and keeps the level from then on: key 127 gives 1, key 32
    // gives 0.252. The base class starts first, so its own set-up is done before the level is
    // stored.
    void Start(const vyr::Event& event, int startArgument) override
    {
        ControlSignalSourceState::Start(event, startArgument);
        level = static_cast<float>(event.data1) / 127.0f;
    }
    float level = 0.0f;
};

class NoteLevelSource : public vyr::ControlSignalSource
{
  public:
    // The second name is the one the modulation path "../Note Level" looks for further down, so
    // the two must stay in step. Unipolar suits a level between 0 and 1.
    NoteLevelSource() : ControlSignalSource("NoteLevel", "Note Level", kUnipolar)
    {
        // Both have to be NoteLevelState objects, since RenderControl downcasts whatever state it
        // is handed.
        SetStates(new NoteLevelState(this), new NoteLevelState(this));
    }
    // Writes one value for the whole block, taken from the voice's state and not from the source,
    // which the voices share.
    void RenderControl(vyr::RenderContext&, vyr::ControlSignalSourceState& state, std::uint32_t,
                       bool) override
    {
        state.BeginOutput();
        state.SetOutput(static_cast<NoteLevelState&>(state).level);
    }
};

/** One block through the element on a bus marked silent whose samples are not zero. */
bool StaysSilent(const std::shared_ptr<vyr::Element>& element)
{
    // The cast is unchecked, so callers must pass a ProcessingElement. The block is driven by hand
    // here because the flag and the samples have to contradict each other.
    auto& effect = static_cast<vyr::ProcessingElement&>(*element);
    // 7 is a marker: any scaling or clearing of the buffers would change it. The bus works on
    // these vectors through raw pointers, so they have to outlive it.
    std::vector<float> left(64, 7.0f);
    std::vector<float> right(64, 7.0f);
    float* pointers[2] = {left.data(), right.data()};
    vyr::Bus bus(vyr::ChannelLayout::Stereo, 64, pointers);
    vyr::RenderContext context;
    context.SetSampleRate(48000.0f);
    effect.Prepare(64, 48000.0f);
    effect.SetOutputBus(0, &bus);
    bus.SetSilent(true);
    context.BeginBlock();
    effect.Process(context, 64);
    context.EndBlock(64);
    // The bus lives on this function's stack, so the element must let go of it before the function
    // returns.
    effect.SetOutputBus(0, nullptr);
    // The flag has to survive as well as the samples; an element that processed the block would
    // alter the 7s.
    return bus.IsSilent() && left[10] == 7.0f && right[63] == 7.0f;
}

TEST(GainTest, UnityAndNotANumberLeaveTheSamples)
{
    auto gain = vyr::test::effects::MakeByType("Gain");
    EffectHarness harness(gain);
    const std::vector<float> noise = vyr::test::effects::Noise(700, 3);
    EXPECT_EQ(harness.Run({noise})[0], noise);
    // Stored through Element's own setter. Not a number counts as unity, so the input must come
    // back exactly.
    gain->Element::SetParameter(Gain::GetVolumeId(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(harness.Run({noise})[1], noise);
    EXPECT_EQ(static_cast<vyr::ProcessingElement&>(*gain).GetTailLength(harness.Context()), 0);
}

TEST(GainTest, ASilentBusStaysSilent)
{
    auto gain = vyr::test::effects::MakeByType("Gain");
    // A gain of 2 would turn the 7s into 14s if the silent block were processed.
    gain->SetParameter(Gain::GetVolumeId(), 2.0f);
    EXPECT_TRUE(StaysSilent(gain));
    auto matrix = vyr::test::effects::MakeByType("GainMatrix");
    // This cell adds the right input to the left output on top of the default diagonal, so
    // processing would give 7 + 7 = 14 on the left.
    matrix->SetParameter(GainMatrix::GetGainId(1, 0), 1.0f);
    EXPECT_TRUE(StaysSilent(matrix));
}

TEST(GainTest, ZeroAndAboveTheRange)
{
    auto gain = vyr::test::effects::MakeByType("Gain");
    // Set before the first block, so there is no earlier gain to glide from and the zeros start at
    // the first sample.
    gain->SetParameter(Gain::GetVolumeId(), 0.0f);
    EffectHarness harness(gain);
    const auto silent = harness.Run({std::vector<float>(64, 0.5f)});
    EXPECT_EQ(silent[0], std::vector<float>(64, 0.0f)) << "zeros, though the bus is not marked silent";
    // A value typed past +12 dB is heard as it is, and a reload keeps it.
    gain->Element::SetParameter(Gain::GetVolumeId(), 5.0f);
    // This block takes up the glide from 0 to 5. The next one runs at the settled gain, 0.5 * 5 =
    // 2.5.
    harness.Run({std::vector<float>(512, 0.5f)}, 512);
    EXPECT_FLOAT_EQ(harness.Run({std::vector<float>(64, 0.5f)})[0][63], 2.5f);
    auto reloaded = vyr::test::effects::SaveAndReload(*gain, "Gain");
    EXPECT_FLOAT_EQ(reloaded->GetParameter<float>(Gain::GetVolumeId()), 5.0f);
}

TEST(GainTest, AChangeArrivesAsACurve)
{
    auto gain = vyr::test::effects::MakeByType("Gain");
    EffectHarness harness(gain);
    // A first block at unity gives the change something to start from; set before any block, the
    // new gain would apply at once.
    harness.Run({std::vector<float>(512, 1.0f)}, 512);
    gain->SetParameter(Gain::GetVolumeId(), 0.5f);
    const std::vector<float> out = harness.Run({std::vector<float>(512, 1.0f)}, 512)[0];
    EXPECT_LT(out.front(), 1.0f);
    EXPECT_GT(out.front(), 0.5f) << "no step at the block's start";
    // With a constant input of 1 the output is the gain curve itself, so it may fall or hold but
    // not rise.
    for (std::size_t n = 1; n < out.size(); ++n)
        EXPECT_LE(out[n], out[n - 1]) << n;
    EXPECT_NEAR(harness.Run({std::vector<float>(512, 1.0f)}, 512)[0].back(), 0.5f, 1e-6f);

    auto matrix = vyr::test::effects::MakeByType("GainMatrix");
    EffectHarness mixing(matrix);
    mixing.Run({std::vector<float>(512, 1.0f)}, 512);
    matrix->SetParameter(GainMatrix::GetGainId(0, 0), 0.5f);
    const std::vector<float> cell = mixing.Run({std::vector<float>(512, 1.0f)}, 512)[0];
    EXPECT_GT(cell.front(), 0.5f);
    // The matrix reaches its target by the end of the block in which the change arrives, whereas
    // the gain above is given a second block to settle.
    EXPECT_FLOAT_EQ(cell.back(), 0.5f);
}

TEST(GainTest, EachVoiceThroughItsOwnState)
{
    // In a keygroup every voice renders with its own state: two notes together are the sum of each alone.
    auto play = [](const std::vector<int>& keys)
    {
        vyr::test::effects::EffectRig rig(vyr::test::effects::Placement::PerVoice);
        auto gain = vyr::test::effects::MakeByType("Gain");
        gain->SetParameter(Gain::GetVolumeId(), 0.25f);
        rig.Insert(gain);
        std::vector<vyr::test::effects::TimedEvent> events;
        for (const int key : keys)
        {
            rig.SetSignal(key, vyr::test::effects::Noise(2048, static_cast<std::uint32_t>(key)));
            events.push_back(vyr::test::effects::NoteOnAt(0, key));
        }
        return rig.Render(2048, 128, events);
    };
    const auto a = play({60});
    const auto b = play({64});
    const auto both = play({60, 64});
    for (std::size_t n = 0; n < both[0].size(); ++n)
        ASSERT_NEAR(both[0][n], a[0][n] + b[0][n], 1e-5f) << n;
}

TEST(GainTest, EachVoiceScaledByItsOwnModulatedVolume)
{
    // The keygroup's per-voice source scales each voice's Volume by its own note: played alone and together,
    // each voice comes out at its own level.
    auto play = [](const std::vector<int>& keys, bool modulated)
    {
        vyr::test::effects::EffectRig rig(vyr::test::effects::Placement::PerVoice);
        if (modulated)
        {
            auto* source = new NoteLevelSource();
            // The source is added to the keygroup before the connection below refers to it by its
            // path.
            rig.GetKeygroup().AddControlSignalSource(source);
            auto gain = vyr::test::effects::MakeByType("Gain");
            rig.Insert(gain);
            vyr::ModulationRequest request;
            // The request ties Volume to the source one level up from the gain. Volume keeps its
            // default of 1, so the note's level becomes the voice's gain.
            request.parameterId = Gain::GetVolumeId();
            request.source = "../Note Level";
            gain->AddConnection(request, true);
        }
        std::vector<vyr::test::effects::TimedEvent> events;
        for (const int key : keys)
        {
            rig.SetSignal(key, std::vector<float>(2048, 0.25f));
            events.push_back(vyr::test::effects::NoteOnAt(0, key));
        }
        return rig.Render(2048, 128, events);
    };
    const auto high = play({127}, true);
    const auto low = play({32}, true);
    const auto plainHigh = play({127}, false);
    const auto plainLow = play({32}, false);
    const auto both = play({127, 32}, true);
    // Far enough into the render for the starting glides to be over. Dividing by the unmodulated
    // render at the same sample cancels the voice's own level and leaves the modulation alone.
    const std::size_t at = 1500;
    // Keeps the division below from running on silence.
    ASSERT_GT(std::abs(plainHigh[0][at]), 1e-3f);
    EXPECT_NEAR(high[0][at] / plainHigh[0][at], 1.0f, 1e-3f) << "note 127: the level of 1";
    EXPECT_NEAR(low[0][at] / plainLow[0][at], 32.0f / 127.0f, 1e-3f) << "note 32: its own level";
    // If the voices shared one level, both would take the same scale and the sum would differ from
    // the two solo renders.
    EXPECT_NEAR(both[0][at], high[0][at] + low[0][at], 1e-5f);
}

TEST(GainMatrixTest, DefaultSwapInversionAndZeros)
{
    const std::vector<float> left = vyr::test::effects::Noise(300, 1);
    const std::vector<float> right = vyr::test::effects::Noise(300, 2);
    auto matrix = vyr::test::effects::MakeByType("GainMatrix");
    EffectHarness harness(matrix);
    const auto same = harness.Run({left, right});
    EXPECT_EQ(same[0], left);
    EXPECT_EQ(same[1], right);

    // The first index is the input and the second the output, so (0, 1) sends left to right and
    // (1, 0) right to left.
    matrix->SetParameter(GainMatrix::GetGainId(0, 0), 0.0f);
    matrix->SetParameter(GainMatrix::GetGainId(0, 1), 1.0f);
    matrix->SetParameter(GainMatrix::GetGainId(1, 0), 1.0f);
    matrix->SetParameter(GainMatrix::GetGainId(1, 1), 0.0f);
    // All four cells glide to their new values during this block. Its output is dropped, so the
    // next run can be compared exactly.
    harness.Run({left, right}, 300);
    const auto swapped = harness.Run({left, right});
    EXPECT_EQ(swapped[0], right);
    EXPECT_EQ(swapped[1], left);

    auto inverting = vyr::test::effects::MakeByType("GainMatrix");
    // Nothing has run yet, so the inversion holds from the first sample, and negating a float is
    // exact.
    inverting->SetParameter(GainMatrix::GetGainId(0, 0), -1.0f);
    EffectHarness second(inverting);
    const auto inverted = second.Run({left, right});
    for (std::size_t n = 0; n < left.size(); ++n)
        EXPECT_EQ(inverted[0][n], -left[n]);
    EXPECT_EQ(inverted[1], right);

    auto zero = vyr::test::effects::MakeByType("GainMatrix");
    zero->SetParameter(GainMatrix::GetGainId(0, 0), 0.0f);
    zero->SetParameter(GainMatrix::GetGainId(1, 1), 0.0f);
    EffectHarness third(zero);
    const auto zeros = third.Run({left, right});
    EXPECT_EQ(zeros[0], std::vector<float>(300, 0.0f));
    EXPECT_EQ(zeros[1], std::vector<float>(300, 0.0f));
}

TEST(GainMatrixTest, AMonoBusUsesTheFirstCell)
{
    auto matrix = vyr::test::effects::MakeByType("GainMatrix");
    // A mono bus has no second input, so this cell must add nothing: 0.8 * 0.5 = 0.4.
    matrix->SetParameter(GainMatrix::GetGainId(1, 0), 1.0f);
    matrix->SetParameter(GainMatrix::GetGainId(0, 0), 0.5f);
    EffectHarness harness(matrix, vyr::ChannelLayout::Mono);
    EXPECT_FLOAT_EQ(harness.RunMono({0.8f})[0], 0.4f);
    matrix->Element::SetParameter(GainMatrix::GetGainId(0, 0), std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(harness.RunMono({0.8f})[0], 0.8f) << "a gain that is not a number passes unscaled";
}

TEST(GainMatrixTest, GenericIdsAndNames)
{
    auto matrix = vyr::test::effects::MakeByType("GainMatrix");
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // Generic numbers run through the cells row by row, 12 to a row: 13 = 1 * 12 + 1 is cell (1,
    // 1), and 127 = 10 * 12 + 7 is cell (10, 7).
    EXPECT_EQ(matrix->ResolveParameterId(generic.GetId(13)), GainMatrix::GetGainId(1, 1));
    EXPECT_EQ(matrix->ResolveParameterId(generic.GetId(127)), GainMatrix::GetGainId(10, 7));
    const auto* last = vyr::ParameterRegistry::Instance().Find<float>(GainMatrix::GetGainId(11, 11));
    ASSERT_NE(last, nullptr);
    // Names count from 1 while the indices count from 0. The 12 by 12 ids are contiguous, so the
    // last lies 143 past the first.
    EXPECT_STREQ(last->name.CStr(), "Gain_12_12");
    EXPECT_EQ(GainMatrix::GetGainId(11, 11) - GainMatrix::GetGainId(0, 0), 143u);
}

TEST(GainMatrixTest, ValuesPastTheRangeSurviveAReload)
{
    auto matrix = vyr::test::effects::MakeByType("GainMatrix");
    matrix->Element::SetParameter(GainMatrix::GetGainId(0, 1), 3.0f);
    auto reloaded = vyr::test::effects::SaveAndReload(*matrix, "GainMatrix");
    EXPECT_FLOAT_EQ(reloaded->GetParameter<float>(GainMatrix::GetGainId(0, 1)), 3.0f);
    EffectHarness harness(reloaded);
    // The right input is 0, so the right output comes from the reloaded cell alone: 0.5 * 3 = 1.5.
    const auto out = harness.Run({{0.5f}, {0.0f}});
    EXPECT_FLOAT_EQ(out[1][0], 1.5f);
}
} // namespace
