// The engine root's two hand-offs between the message thread and the audio thread: the "Playing" flag
// (the transport bar stops at once while the audio thread follows the host) and MIDI learn's controller
// tap (armed by a panel, caught by the audio thread's intake, collected on the message thread).
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Runtime/Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using vyr::Engine;
using vyr::Event;
using vyr::RenderContext;

Event EngineLearnController(std::int64_t time, int controller, int value)
{
    return Event(time, 176, 0, 0, controller, value);
}

class EngineTransportAndLearnTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        vyr::test::RegisterEngineTestParameters();
        engine = std::make_shared<Engine>();
        engine->Prepare(256, 48000.0f);
    }

    void RunBlock(const std::vector<Event>& events)
    {
        context.BeginBlock();
        engine->ReceiveEvents(context, events.data(), events.size(), 64);
        engine->RenderBlock(context, 64);
        context.EndBlock(64);
    }

    RenderContext context;
    std::shared_ptr<Engine> engine;
};

TEST_F(EngineTransportAndLearnTest, OnlyTheFirstControllerWhileArmedIsCaught)
{
    vyr::ControllerLearnTap& tap = engine->GetControllerLearnTap();
    RunBlock({EngineLearnController(0, 5, 10)});
    EXPECT_EQ(tap.TakeLearnt(), -1) << "not armed: nothing kept";

    tap.Arm();
    EXPECT_TRUE(tap.IsArmed());
    RunBlock({EngineLearnController(0, 20, 1), EngineLearnController(3, 21, 2)});
    EXPECT_FALSE(tap.IsArmed());
    EXPECT_EQ(tap.TakeLearnt(), 20) << "the first of the block";
    EXPECT_EQ(tap.TakeLearnt(), -1) << "collected once, then disarmed";
    RunBlock({EngineLearnController(0, 22, 1)});
    EXPECT_EQ(tap.TakeLearnt(), -1);

    tap.Arm();
    tap.Disarm();
    RunBlock({EngineLearnController(0, 23, 1)});
    EXPECT_EQ(tap.TakeLearnt(), -1) << "disarmed before it came";
}

TEST_F(EngineTransportAndLearnTest, PlayingIsSafeAcrossThreads)
{
    // The audio thread follows the host's transport (synced) while the message thread stops and starts;
    // ThreadSanitizer checks the hand-off, the test that both writers land.
    engine->SetHostSync(true);
    vyr::ControllerLearnTap& tap = engine->GetControllerLearnTap();
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int block = 0; block < 400; ++block)
            {
                context.transportState = block % 2;
                RunBlock({EngineLearnController(0, block % 128, 1)});
            }
            done = true;
        });
    int collected = 0;
    while (!done)
    {
        engine->SetParameterDeferred(Engine::GetPlayingId(), false, false);
        (void)engine->GetParameter<bool>(Engine::GetPlayingId());
        tap.Arm();
        if (tap.TakeLearnt() >= 0)
            ++collected;
        std::this_thread::yield();
    }
    audio.join();
    context.transportState = 1;
    RunBlock({});
    EXPECT_TRUE(engine->IsPlaying()) << "the audio thread's write";
    engine->SetParameterDeferred(Engine::GetPlayingId(), false, false);
    EXPECT_FALSE(engine->GetParameter<bool>(Engine::GetPlayingId())) << "the message thread's write";
    EXPECT_GE(collected, 0);
}
} // namespace
