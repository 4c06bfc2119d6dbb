// The feedback machine: the loop delay's 64-sample floor and its line limit, the sub-block offsets the chains
// see (restored after), the mix laws, no chains, echoes through a chain, a fresh state's jump, the DelayTime
// glide, chains saved and loaded, and values carried out of range.
#include "Vyr/Effects/Delays/FeedbackMachine.h"

#include "DelayTestSignals.h"
#include "Vyr/Effects/Drive.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using vyr::FeedbackMachine;
using vyr::FeedbackMachineState;
using vyr::test::delays::Impulse;
using vyr::test::effects::EffectHarness;

/** A stand-in inside a chain: records the render context's sub-block offset at each of its renders and passes
    its input. */
class OffsetProbe : public vyr::BasicProcessingElement
{
  public:
    // Room for 64 offsets is taken up front, so recording them during the first 64 renders does
    // not reallocate that vector.
    OffsetProbe() : BasicProcessingElement("OffsetProbe", "Probe") { offsets.reserve(64); }
    std::int32_t GetTailLength(vyr::RenderContext&) override { return -1; }
    void Process(vyr::RenderContext& context, vyr::ProcessingElementState&, std::uint32_t frames,
                 float* const*, bool&) override
    {
        // The two vectors grow together, so the same index in both describes one render. The audio
        // buffers are not touched, which is what passes the input on.
        offsets.push_back(context.GetSubBlockOffset());
        lengths.push_back(frames);
    }
    using BasicProcessingElement::Process;
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint32_t> lengths;
};

std::shared_ptr<FeedbackMachine> MakeMachine(float seconds, float feedback, float mix)
{
    vyr::RegisterEffectElementTypes();
    // The machine comes from the factory, so the types must be registered first, and the cast is
    // unchecked, so the name must stand for a FeedbackMachine. It arrives with a chain already in
    // place: the tests use GetChain(0) without adding one.
    auto machine = std::static_pointer_cast<FeedbackMachine>(
        vyr::ElementFactory::Instance().Create(vyr::String("FeedbackMachine")));
    machine->SetParameter(FeedbackMachine::GetDelayTimeId(), seconds);
    machine->SetParameter(FeedbackMachine::GetFeedbackId(), feedback);
    machine->SetParameter(FeedbackMachine::GetMixId(), mix);
    return machine;
}

// A Drive at amount 0, to put a real effect in the loop that hardly changes the signal. It does
// not register the element types itself, so MakeMachine has to run before it.
std::shared_ptr<vyr::ProcessingElement> PassingDrive()
{
    auto drive = std::static_pointer_cast<vyr::ProcessingElement>(
        vyr::ElementFactory::Instance().Create(vyr::String("Drive")));
    drive->SetParameter(vyr::Drive::GetDriveAmountId(), 0.0f);
    return drive;
}

TEST(FeedbackMachineTest, TheLoopDelayHasAFloorOfOneLoopBlockAndTheLineAsCeiling)
{
    // 0.002 * 22050 = 44.1 samples is shorter than the 64-sample block the loop is rendered in, so
    // a block would need feedback it has not produced yet. The limit of 1 << 20 is far above both
    // delays here and leaves the floor as the one bound at work.
    EffectHarness slow(MakeMachine(0.002f, 0.5f, 0.5f), vyr::ChannelLayout::Stereo, 22050.0f);
    auto& slowMachine = static_cast<FeedbackMachine&>(slow.Effect());
    EXPECT_EQ(slowMachine.LoopDelay(0.002f, 1u << 20), 64.0) << "44.1 samples raised to 64";
    EffectHarness fast(MakeMachine(0.005f, 0.5f, 0.5f), vyr::ChannelLayout::Stereo, 44100.0f);
    auto& fastMachine = static_cast<FeedbackMachine&>(fast.Effect());
    // 0.005 * 44100 = 220.5: above the floor the fraction of a sample is kept.
    EXPECT_NEAR(fastMachine.LoopDelay(0.005f, 1u << 20), 220.5, 1e-3);
    // The ceiling is read from the prepared line. Ten seconds at 44100 would be 441000 samples,
    // about twice what a 5 s line holds.
    const std::uint64_t line = fast.LiveState<FeedbackMachineState>().lines[0].GetMaxDelay();
    EXPECT_EQ(fastMachine.LoopDelay(10.0f, line), static_cast<double>(line)) << "carried past the 5 s line";
    EXPECT_EQ(fastMachine.LoopDelay(std::numeric_limits<float>::quiet_NaN(), line), 64.0);
}

TEST(FeedbackMachineTest, ChainsRenderInLoopBlocksAtMovingOffsetsRestoredAfter)
{
    auto machine = MakeMachine(0.01f, 0.5f, 0.5f);
    auto probe = std::make_shared<OffsetProbe>();
    machine->GetChain(0)->AddInsertEffect(probe.get());
    EffectHarness harness(machine, vyr::ChannelLayout::Stereo);
    // One render of 100 frames splits into loop blocks of 64 and 36. The probe runs once for each
    // block and not once for each channel, hence two entries on a stereo bus.
    harness.Run({std::vector<float>(100, 0.1f)}, 100);
    ASSERT_EQ(probe->offsets.size(), 2u);
    EXPECT_EQ(probe->lengths, (std::vector<std::uint32_t>{64, 36}));
    EXPECT_EQ(probe->offsets[1], probe->offsets[0] + 64);
    // What renders after the machine in the same block reads this offset, so the steps made inside
    // the loop must not leak out.
    EXPECT_EQ(harness.Context().GetSubBlockOffset(), probe->offsets[0]) << "the entry offset is restored";
}

TEST(FeedbackMachineTest, MixLawsWithoutChains)
{
    const std::vector<float> input = vyr::test::effects::Noise(300, 5);
    // Pairs of Mix and the dry gain expected from it. The middle one is sqrt(0.5), so half the dry
    // power remains, where a linear law would give 0.5. The 300 input samples end before the
    // 480-sample delay could return anything, so just the dry path is measured.
    const std::pair<float, float> cases[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.5f, 0.70710677f}};
    for (const auto& [mix, gain] : cases)
    {
        auto machine = MakeMachine(0.01f, 0.5f, mix);
        machine->RemoveAllChains();
        EffectHarness harness(machine, vyr::ChannelLayout::Stereo);
        const auto out = harness.Run({input});
        for (std::size_t n = 0; n < input.size(); ++n)
            ASSERT_NEAR(out[0][n], input[n] * gain, 1e-6f) << "mix " << mix << ", sample " << n;
    }
}

TEST(FeedbackMachineTest, EachRepeatPassesTheChainAgain)
{
    auto machine = MakeMachine(0.01f, 0.5f, 1.0f);
    machine->GetChain(0)->AddInsertEffect(PassingDrive().get());
    EffectHarness harness(machine, vyr::ChannelLayout::Stereo);
    // 4 * 480 + 10 samples take in the returns at 480, 960 and 1440. Mix 1 keeps the dry impulse
    // out.
    const auto out = harness.Run({Impulse(4 * 480 + 10)});
    // Later returns are measured against this one, so the chain's own gain drops out and the
    // feedback of 0.5 shows as 0.5 and then 0.25.
    const float first = out[0][480];
    EXPECT_GT(first, 0.1f);
    EXPECT_NEAR(out[0][960] / first, 0.5f, 0.01f);
    EXPECT_NEAR(out[0][1440] / first, 0.25f, 0.01f);
    EXPECT_LT(std::abs(out[0][700]), 1e-4f) << "nothing between the returns";
}

TEST(FeedbackMachineTest, AFreshStateJumpsAndADelayChangeGlides)
{
    auto machine = MakeMachine(0.1f, 0.5f, 0.5f);
    EffectHarness harness(machine, vyr::ChannelLayout::Stereo);
    auto& state = harness.LiveState<FeedbackMachineState>();
    // A ramp standing at 0 is how a state that has not rendered yet looks. The first render must
    // go straight to 0.1 * 48000 = 4800, or the delay would sweep up from nothing.
    state.delayRamps[0].SetImmediate(0.0f);
    harness.Run({std::vector<float>(64, 0.0f)});
    EXPECT_FLOAT_EQ(state.delayRamps[0].GetValue(), 4800.0f) << "from 0 it jumps";
    EXPECT_FALSE(state.delayRamps[0].IsRamping());

    // The target becomes 9600, a distance of 4800 samples. One more sample in the ramp's length
    // keeps the slope at 4800 / 4801, just under one, so the read position does not run backwards
    // while the delay grows.
    state.delayTime = 0.2f;
    harness.Run({std::vector<float>(64, 0.0f)});
    EXPECT_EQ(state.delayRamps[0].GetLength(), 4801) << "|v - E| + 1 samples";
    const float after = state.delayRamps[0].GetValue();
    EXPECT_GT(after, 4800.0f);
    EXPECT_LE(after, 4800.0f + 65.0f) << "about one sample per sample, no step";
    harness.Run({std::vector<float>(64, 0.0f)});
    // After 64 samples the delay is near 4864, and the remaining distance would give a length of
    // about 4737. That is less than 0.1 * 48000 = 4800, and the 100 ms length applies.
    EXPECT_EQ(state.delayRamps[0].GetLength(), 4800) << "then the 100 ms ramp";
}

TEST(FeedbackMachineTest, ChainsAreSavedAndLoaded)
{
    auto machine = MakeMachine(0.3f, 0.25f, 0.75f);
    machine->GetChain(0)->AddInsertEffect(PassingDrive().get());
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext saving;
    machine->SaveState(&document, saving);
    const tinyxml2::XMLElement* node = document.FirstChildElement("FeedbackMachine");
    ASSERT_NE(node, nullptr);
    // Built with other values than the saved ones, so a match below can come only from the
    // document.
    auto loaded = MakeMachine(0.005f, 0.5f, 0.5f);
    ASSERT_TRUE(loaded->LoadState(node, vyr::ElementLoadContext{}, vyr::DocumentFormat::current));
    // The loaded machine had a chain of its own, so a count of 1 shows that loading replaces
    // chains and does not append them. The assertion also guards the GetChain(0) that follows.
    ASSERT_EQ(loaded->GetNumChains(), 1u);
    EXPECT_EQ(loaded->GetChain(0)->GetNumInsertEffects(), 1u);
    EXPECT_FLOAT_EQ(loaded->GetParameter<float>(FeedbackMachine::GetDelayTimeId()), 0.3f);
    EXPECT_FLOAT_EQ(loaded->GetParameter<float>(FeedbackMachine::GetMixId()), 0.75f);
    // Generic ids name parameters by position: 0 has to resolve to the delay time and 2 to the
    // mix.
    const auto generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(loaded->ResolveParameterId(generic.GetId(0)), FeedbackMachine::GetDelayTimeId());
    EXPECT_EQ(loaded->ResolveParameterId(generic.GetId(2)), FeedbackMachine::GetMixId());
}

TEST(FeedbackMachineTest, OutOfRangeValuesAndAWiderBusStayBounded)
{
    auto machine = MakeMachine(0.01f, 1.0f, 0.5f);
    machine->GetChain(0)->AddInsertEffect(PassingDrive().get());
    EffectHarness harness(machine, vyr::ChannelLayout::Stereo);
    auto& state = harness.LiveState<FeedbackMachineState>();
    // Set on the live state, past whatever SetParameter does, so the render has to bound them by
    // itself.
    state.mix = 3.0f;
    state.feedback = 50.0f;
    state.delayTime = 40.0f;
    const auto loud = harness.Run({vyr::test::effects::Noise(4000, 9)});
    for (float x : loud[0])
        ASSERT_TRUE(std::isfinite(x) && std::abs(x) <= 4.0f);

    // Mix is back at 0.5, which would scale a processed channel's dry signal to about 0.707. The
    // exact impulse on channel 1 shows that the mix is not applied there either.
    state.mix = 0.5f;
    state.lineCount = 1; // as if prepared for a mono bus
    const auto out = harness.Run({Impulse(200)});
    EXPECT_EQ(out[1], Impulse(200)) << "the channel without a line passes unchanged";
}
} // namespace
