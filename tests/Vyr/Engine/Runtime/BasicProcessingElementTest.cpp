#include "Vyr/Engine/ModulationRouting/ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::test::ModulatedEffect;
using vyr::test::ModulatedIds;
using vyr::test::TableSource;

class BasicProcessingElementTest : public ::testing::Test
{
  protected:
    BasicProcessingElementTest()
    {
        source = host.AddSource(new TableSource("LFO"));
        source->SetActive(false);
        effect = host.AddEffect(new ModulatedEffect("Effect"));
        host.Prepare(512, 48000.0f);
        effect->SetOutputBus(0, &bus.Get());
    }
    ~BasicProcessingElementTest() override { effect->SetOutputBus(0, nullptr); }

    /** One block; answers whether Process ran in it. */
    bool Block(std::uint32_t frames, bool silent)
    {
        const std::size_t before = effect->CallCount();
        context.BeginBlock();
        bus.Begin(static_cast<int>(frames), silent);
        host.Process(context, frames);
        effect->Process(context, frames);
        context.EndBlock(frames);
        return effect->CallCount() != before;
    }

    void Modulate()
    {
        source->table = {0.0f, 0.5f, 1.0f, 0.25f};
        vyr::ModulationRequest request;
        request.parameterId = ModulatedIds::Get().gain;
        request.source = "../LFO";
        effect->AddConnection(request, false);
    }

    vyr::RenderContext context;
    vyr::test::ModulationHost host;
    vyr::test::TestBus bus;
    TableSource* source = nullptr;
    ModulatedEffect* effect = nullptr;
};
} // namespace

TEST_F(BasicProcessingElementTest, ConstantParametersGiveOneCallAndVaryingOnesSubBlocksFromTheBlockStart)
{
    Block(70, false);
    ASSERT_EQ(effect->Calls().size(), 1u);
    EXPECT_EQ(effect->Calls()[0].frames, 70u);

    Modulate();
    effect->ClearCalls();
    Block(70, false);
    const auto calls = effect->Calls();
    ASSERT_EQ(calls.size(), 3u);
    const std::uint32_t frames[] = {32, 32, 6};
    const float gains[] = {2.0f, 7.0f, 10.0f};
    for (std::size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(calls[k].frames, frames[k]);
        EXPECT_EQ(calls[k].offset, 32u * k);
        EXPECT_FLOAT_EQ(calls[k].gain, gains[k]) << "each sub-block takes its own value";
    }
    // Every sub-block wrote its own range of the bus.
    EXPECT_FLOAT_EQ(bus.Left(0), 1.5f);
    EXPECT_FLOAT_EQ(bus.Left(69), 1.5f);
}

TEST_F(BasicProcessingElementTest, ZeroFramesCallNothingWhileModulatedAndOnceOtherwise)
{
    Block(0, false);
    ASSERT_EQ(effect->Calls().size(), 1u);
    EXPECT_EQ(effect->Calls()[0].frames, 0u);
    Modulate();
    effect->ClearCalls();
    Block(0, false);
    EXPECT_TRUE(effect->Calls().empty());
}

TEST_F(BasicProcessingElementTest, SleepsOnceTheSilenceOutlastsTheTail)
{
    struct Case
    {
        const char* what;
        std::int32_t tail;
        std::vector<bool> silentBlocksProcessed;
    };
    const Case cases[] = {
        {"tail 0: the first silent block sleeps", 0, {false, false}},
        {"tail 100, blocks of 64: two silent blocks, then sleep", 100, {true, true, false, false}},
        {"tail 128, blocks of 64: two silent blocks, then sleep", 128, {true, true, false}},
        {"tail -1: never sleeps", -1, {true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        effect->tail = c.tail;
        effect->InvalidateTail();
        ASSERT_TRUE(Block(64, false));
        for (std::size_t k = 0; k < c.silentBlocksProcessed.size(); ++k)
        {
            EXPECT_EQ(Block(64, true), c.silentBlocksProcessed[k]) << "silent block " << k;
            if (!c.silentBlocksProcessed[k])
            {
                EXPECT_TRUE(effect->IsAsleep());
                EXPECT_TRUE(bus.Get().IsSilent()) << "a sleeping effect leaves its bus silent";
            }
        }
    }
}

TEST_F(BasicProcessingElementTest, ANewEffectSleepsOnSilenceAndSoundWakesItInTheSameBlock)
{
    effect->tail = 1000;
    EXPECT_FALSE(Block(64, true)) << "no tail is rendered for sound it never received";
    EXPECT_EQ(effect->IdleCalls().size(), 1u);
    EXPECT_TRUE(Block(64, false));
    EXPECT_FALSE(effect->IsAsleep());
    EXPECT_TRUE(Block(64, true)) << "the silent count restarts from 0";
}

TEST_F(BasicProcessingElementTest, AnAsleepEffectIdlesPerSubBlockWhileModulated)
{
    effect->tail = 0;
    Modulate();
    Block(70, true);
    const auto idle = effect->IdleCalls();
    ASSERT_EQ(idle.size(), 3u);
    EXPECT_EQ(idle[2].frames, 6u);
    EXPECT_EQ(idle[1].offset, 32u);
    EXPECT_TRUE(effect->Calls().empty());
}

TEST_F(BasicProcessingElementTest, ChannelCountFollowsTheLayout)
{
    EXPECT_EQ(effect->GetChannelCount(), 2u);
    vyr::Bus quad(static_cast<vyr::ChannelLayout>(13), 64, nullptr);
    effect->SetOutputBus(0, &quad);
    EXPECT_EQ(effect->GetChannelCount(), 4u);
    EXPECT_EQ(effect->GetLayoutNumber(), 13u);
    effect->SetOutputBus(0, nullptr);
    EXPECT_EQ(effect->GetChannelCount(), 0u);
    effect->SetOutputBus(0, &bus.Get());
}

// An effect processes exactly the channels its bus holds: a layout number the bus does not know (from a
// document or a state) has no channel pointers, so counting it as its own number would read past them.
TEST_F(BasicProcessingElementTest, ChannelCountIsTheBussOwnForEveryLayoutNumber)
{
    for (const std::int32_t code : {0, 1, 2, 8, 9, 10, 11, 12, 13, 14, 15, 40, -3})
    {
        vyr::Bus other(static_cast<vyr::ChannelLayout>(code), 64, nullptr);
        effect->SetOutputBus(0, &other);
        EXPECT_EQ(effect->GetChannelCount(), static_cast<std::uint32_t>(other.GetNumChannels())) << code;
        effect->SetOutputBus(0, nullptr); // the effect lets go of the bus before the bus dies
    }
    effect->SetOutputBus(0, &bus.Get());
}
