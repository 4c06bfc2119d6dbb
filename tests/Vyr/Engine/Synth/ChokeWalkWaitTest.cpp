// A layer that ends waits out the choke walks that may still try its lock (WaitForChokeWalks): it waits for
// a walk under way, and returns even while the walks of two audio threads overlap without a pause.
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Synth/HandleExclusiveGroupInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using vyr::HandleExclusiveGroupInterface;

/** A layer whose voice a walk tries to choke while another thread holds it: the try stands for as long as
    `busyWhile` says, then fails. */
class StalledChokeLayer : public vyr::VoiceChokeHandler
{
  public:
    explicit StalledChokeLayer(std::function<void()> busyWhile) : busy(std::move(busyWhile)) {}
    void LowerVoiceCount(vyr::VoiceContext&) override {}
    float GetVoiceSampleRate(const vyr::VoiceContext&) override { return 48000.0f; }
    bool TryLockVoices() noexcept override
    {
        busy();
        return false;
    }

  private:
    std::function<void()> busy;
};

/** The walking layer's own voices, choked without a lock. */
class WalkingChokeLayer : public vyr::VoiceChokeHandler
{
  public:
    void LowerVoiceCount(vyr::VoiceContext&) override {}
    float GetVoiceSampleRate(const vyr::VoiceContext&) override { return 48000.0f; }
};

/** One audio thread's table of group 1, listing the stalled layer's voice: every `Walk` starts a voice of
    the walking layer with a new trigger, whose choke walk meets that voice. */
class ChokeWalkTable
{
  public:
    explicit ChokeWalkTable(vyr::VoiceChokeHandler& stalled)
    {
        context.BeginBlock();
        table.RegisterVoice(1, context, *listed, stalled);
    }
    void Walk()
    {
        context.EndBlock(64);
        context.BeginBlock();
        table.RegisterVoice(1, context, *own[next++ % 2], walking);
    }

  private:
    vyr::RenderContext context;
    WalkingChokeLayer walking;
    std::unique_ptr<vyr::VoiceContext> listed = std::make_unique<vyr::VoiceContext>();
    std::unique_ptr<vyr::VoiceContext> own[2] = {std::make_unique<vyr::VoiceContext>(),
                                                 std::make_unique<vyr::VoiceContext>()};
    int next = 0;
    HandleExclusiveGroupInterface table;
};

/** Runs WaitForChokeWalks on a thread of its own; whether it returned within `patience`. */
class ChokeWalkWaiter
{
  public:
    ChokeWalkWaiter()
        : waiter(
              [this]
              {
                  HandleExclusiveGroupInterface::WaitForChokeWalks();
                  returned = true;
              })
    {
    }
    ~ChokeWalkWaiter() { waiter.join(); }
    bool ReturnsWithin(std::chrono::milliseconds patience) const
    {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!returned.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return returned.load();
    }

  private:
    std::atomic<bool> returned{false};
    std::thread waiter;
};

TEST(ChokeWalkWait, AWalkUnderWayIsWaitedFor)
{
    std::atomic<bool> open{false};
    std::atomic<bool> release{false};
    StalledChokeLayer stalled(
        [&]
        {
            open = true;
            while (!release.load())
                std::this_thread::yield();
        });
    std::thread audio(
        [&]
        {
            ChokeWalkTable table(stalled);
            table.Walk();
        });
    while (!open.load())
        std::this_thread::yield();
    {
        ChokeWalkWaiter waiter;
        EXPECT_FALSE(waiter.ReturnsWithin(std::chrono::milliseconds(50))) << "a walk still tries the lock";
        release = true;
        EXPECT_TRUE(waiter.ReturnsWithin(std::chrono::seconds(5)));
    }
    audio.join();
}

TEST(ChokeWalkWait, ReturnsWhileTheWalksOfTwoAudioThreadsOverlapWithoutAPause)
{
    // Each walk stays in its try until the next has begun on the other thread: at no moment is no walk
    // under way, yet each walk ends.
    std::atomic<int> begun{0};
    std::atomic<bool> stop{false};
    StalledChokeLayer relayed(
        [&]
        {
            const int mine = begun.fetch_add(1) + 1;
            while (begun.load() == mine && !stop.load())
                std::this_thread::yield();
        });
    auto walker = [&](int turn)
    {
        ChokeWalkTable table(relayed);
        while (!stop.load())
        {
            while (begun.load() % 2 != turn && !stop.load())
                std::this_thread::yield();
            if (!stop.load())
                table.Walk();
        }
    };
    std::thread first(walker, 0);
    std::thread second(walker, 1);
    while (begun.load() < 4)
        std::this_thread::yield();
    bool returned = false;
    {
        ChokeWalkWaiter waiter;
        returned = waiter.ReturnsWithin(std::chrono::seconds(5));
        const int walksWhileWaiting = begun.load();
        stop = true;
        first.join();
        second.join();
        EXPECT_GT(walksWhileWaiting, 4) << "the walks went on meanwhile";
    }
    EXPECT_TRUE(returned) << "the walks under way when it began ended";
}
} // namespace
