/*
 * Drives a per-bus level monitor through feeding, reading and reconfiguration, and checks the peak
 * and RMS values it reports. The fixture sizes two buses at 48 kHz, one stereo and one mono, whose
 * layouts come from a fake element that a test can change midway. A test acquires a bus, feeds it
 * blocks and then reads it, because blocks fed to a bus nobody has acquired are dropped. Two of
 * the tests use the layout question to catch the monitor while it holds its lock, once from
 * another thread and once from the same one.
 */
#include "support/AllocationCounter.h"

#include "Vyr/DSP/MonitoringHelper.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

namespace
{
using vyr::ChannelLayout;
using vyr::MonitoringHelper;

constexpr float kRate = 48000.0f;
// One second at kRate, the ring length expected from SetCapacity(kRate). The wrap and silence
// tests compute their write indices modulo this number.
constexpr std::uint32_t kCapacity = 48000;
constexpr std::uint32_t kWindow = 2400; // 50 ms at 48 kHz

/** The element whose outputs are watched; a test may hook the layout question, which the monitor asks
    while it holds its lock. */
class FakeElement : public vyr::OutputLayoutProvider
{
  public:
    ChannelLayout GetOutputLayout(std::uint32_t busIndex) const noexcept override
    {
        // The hook runs before the lookup, so a hook that blocks keeps its caller inside the
        // question. A bus beyond the table answers None.
        if (onLayoutQuery)
            onLayoutQuery();
        return busIndex < layouts.size() ? layouts[busIndex] : ChannelLayout::None;
    }

    std::vector<ChannelLayout> layouts{ChannelLayout::Stereo, ChannelLayout::Mono};
    std::function<void()> onLayoutQuery;
};

/** Per-channel blocks for Feed. */
class Block
{
  public:
    Block(int channels, std::uint32_t frames)
        : data(static_cast<std::size_t>(channels), std::vector<float>(frames))
    {
        // The pointers are taken once the samples have their final size and stay good because
        // nothing resizes them later. Samples start at zero, so an unfilled block is digital
        // silence that is not flagged as such.
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    // f gets the channel and the frame within this block, not within the stream; a signal that
    // runs on over several blocks has to add its own offset.
    template <class F> Block& Fill(F f)
    {
        for (std::size_t k = 0; k < data.size(); ++k)
            for (std::size_t i = 0; i < data[k].size(); ++i)
                data[k][i] = f(static_cast<int>(k), i);
        return *this;
    }
    const float* const* Channels() const { return pointers.data(); }

  private:
    std::vector<std::vector<float>> data;
    std::vector<const float*> pointers;
};

struct Levels
{
    // One element more than a stereo bus has channels, so that a write past the last channel lands
    // in an element the tests can check.
    std::array<float, 3> peak;
    std::array<float, 3> energy;
};

/** Unread elements stay at -1, so a reader that writes too many shows. */
Levels Read(const MonitoringHelper& monitor, std::uint32_t bus)
{
    Levels levels;
    levels.peak.fill(-1.0f);
    levels.energy.fill(-1.0f);
    monitor.ReadPeak(levels.peak, bus);
    monitor.ReadEnergy(levels.energy, bus);
    return levels;
}

class MonitoringHelperTest : public testing::Test
{
  protected:
    MonitoringHelperTest()
    {
        monitor.SetNumBuses(2);
        monitor.SetCapacity(kRate);
    }

    /** Feeds `seconds` of a sine of the given amplitudes (left, right) in blocks of 32. */
    void FeedSine(std::uint32_t bus, float seconds, float left, float right)
    {
        const auto total = static_cast<std::uint32_t>(seconds * kRate);
        Block block(2, 32);
        // Rounds up to whole blocks of 32: 0.06 s is 2880 frames, or 90 blocks.
        for (std::uint32_t done = 0; done < total; done += 32)
        {
            block.Fill(
                [&](int k, std::size_t i)
                {
                    // Counting from done keeps the sine continuous across blocks. At 1 kHz a cycle
                    // is 48 samples, so sample 12 falls exactly on the crest, and the 2400-frame
                    // window holds 50 whole cycles, which makes the RMS the amplitude divided by
                    // the square root of 2.
                    const double phase = 2.0 * M_PI * 1000.0 * static_cast<double>(done + i) / kRate;
                    return static_cast<float>(std::sin(phase)) * (k == 0 ? left : right);
                });
            monitor.Feed(bus, 32, block.Channels(), false);
        }
    }

    // Declared before the monitor, which is constructed with it: members are built in this order
    // and destroyed in reverse, so the element outlives the monitor.
    FakeElement element;
    MonitoringHelper monitor{element};
};

TEST_F(MonitoringHelperTest, SineGivesPeakAndRmsOfTheLastFiftyMilliseconds)
{
    monitor.AcquireBus(0);
    FeedSine(0, 0.5f, 1.0f, 0.5f);
    Levels levels = Read(monitor, 0);
    EXPECT_NEAR(levels.peak[0], 1.0f, 1e-4f);
    EXPECT_NEAR(levels.peak[1], 0.5f, 1e-4f);
    EXPECT_NEAR(levels.energy[0], 0.70710677f, 1e-3f);
    EXPECT_NEAR(levels.energy[1], 0.35355338f, 1e-3f);
    EXPECT_EQ(levels.peak[2], -1.0f);
    EXPECT_EQ(levels.energy[2], -1.0f);

    // 60 ms of a quieter sine hides the loud one entirely.
    FeedSine(0, 0.06f, 0.25f, 0.25f);
    // 2880 frames have followed the loud sine, more than the 2400 of the window. The expected RMS
    // is 0.25 / 1.41421 = 0.17678.
    levels = Read(monitor, 0);
    EXPECT_NEAR(levels.peak[0], 0.25f, 1e-4f);
    EXPECT_NEAR(levels.energy[0], 0.1767767f, 1e-3f);
}

TEST_F(MonitoringHelperTest, UnwatchedBusTakesNothingAndReadsZero)
{
    EXPECT_FALSE(monitor.IsBusActive(1));
    Block block(1, 64);
    block.Fill([](int, std::size_t) { return 0.9f; });
    monitor.Feed(1, 64, block.Channels(), false);
    EXPECT_EQ(monitor.GetWriteIndex(1), 0u);
    EXPECT_TRUE(monitor.IsBusSilent(1));

    // Acquiring the bus afterwards must not bring back the block fed before, so the one mono
    // channel reads 0.
    monitor.AcquireBus(1);
    const Levels levels = Read(monitor, 1);
    EXPECT_EQ(levels.peak[0], 0.0f);
    EXPECT_EQ(levels.peak[1], -1.0f);
}

TEST_F(MonitoringHelperTest, SilenceAfterAudioBecomesAllSilentAfterOneRing)
{
    monitor.AcquireBus(1);
    Block audio(1, 100);
    audio.Fill([](int, std::size_t) { return 0.5f; });
    monitor.Feed(1, 100, audio.Channels(), false);
    EXPECT_FALSE(monitor.IsBusSilent(1));

    // The audio took indices 0 to 99. These 47999 silent frames fill 100 to 47999 and then 0 to
    // 98, which leaves one audio sample at index 99; the next silent frame overwrites it and the
    // whole ring is zero. No channel pointers are needed when the silent flag is set.
    monitor.Feed(1, kCapacity - 1, nullptr, true);
    EXPECT_FALSE(monitor.IsBusSilent(1));
    EXPECT_EQ(monitor.GetWriteIndex(1), 99u);
    monitor.Feed(1, 1, nullptr, true);
    EXPECT_TRUE(monitor.IsBusSilent(1));
    EXPECT_EQ(monitor.GetWriteIndex(1), 100u);

    // From now on silence costs nothing: the ring is not written and the readers do not look.
    monitor.Feed(1, 500, nullptr, true);
    EXPECT_EQ(monitor.GetWriteIndex(1), 100u);
    EXPECT_EQ(Read(monitor, 1).peak[0], 0.0f);

    monitor.Feed(1, 100, audio.Channels(), false);
    EXPECT_FALSE(monitor.IsBusSilent(1));
    EXPECT_EQ(Read(monitor, 1).peak[0], 0.5f);
}

TEST_F(MonitoringHelperTest, BlockLongerThanTheRingKeepsItsLastRing)
{
    monitor.AcquireBus(1);
    // Moves the write index off zero, so that the long block starts in the middle of a ring. The
    // temporary block lives until the end of this statement, long enough for Feed to read it.
    monitor.Feed(1, 10, Block(1, 10).Channels(), false);
    const std::uint32_t length = 3 * kCapacity;
    Block ramp(1, length);
    ramp.Fill([](int, std::size_t i) { return static_cast<float>(i) / 1e6f; });
    monitor.Feed(1, length, ramp.Channels(), false);
    // Three whole rings bring the index back to where it was: (10 + 144000) mod 48000 = 10. As the
    // ramp rises, the peak is its very last sample, 0.143999.
    EXPECT_EQ(monitor.GetWriteIndex(1), 10u);
    EXPECT_FLOAT_EQ(Read(monitor, 1).peak[0], static_cast<float>(length - 1) / 1e6f);
}

TEST_F(MonitoringHelperTest, AcquireAndReleaseAreCounted)
{
    monitor.AcquireBus(1);
    monitor.AcquireBus(1);
    // One of two acquires is still outstanding, so the bus goes on taking blocks. The samples of
    // -0.75 also show that the peak is a magnitude.
    monitor.ReleaseBus(1);
    EXPECT_TRUE(monitor.IsBusActive(1));
    Block audio(1, 64);
    audio.Fill([](int, std::size_t) { return -0.75f; });
    monitor.Feed(1, 64, audio.Channels(), false);
    EXPECT_EQ(Read(monitor, 1).peak[0], 0.75f);

    monitor.ReleaseBus(1);
    EXPECT_FALSE(monitor.IsBusActive(1));
    monitor.Feed(1, 64, audio.Channels(), false);
    EXPECT_EQ(Read(monitor, 1).peak[0], 0.0f);
}

TEST_F(MonitoringHelperTest, ReplacedOutputIsReacquiredInItsNewLayout)
{
    monitor.AcquireBus(0);
    FeedSine(0, 0.1f, 1.0f, 1.0f);
    EXPECT_EQ(monitor.GetNumChannels(0), 2);

    // The element turns output 0 mono: the bus stops taking blocks at once.
    element.layouts[0] = ChannelLayout::Mono;
    monitor.DisableBus(0);
    EXPECT_FALSE(monitor.IsBusActive(0));
    Block mono(1, 64);
    mono.Fill([](int, std::size_t) { return 0.125f; });
    // This block carries a single channel pointer, so a bus still laid out as stereo must not take
    // it: there is no second channel to read.
    monitor.Feed(0, 64, mono.Channels(), false);

    // The meter lets go of the old bus (a release that finds nothing to count down) and takes the new one.
    monitor.ReleaseBus(0);
    monitor.AcquireBus(0);
    EXPECT_TRUE(monitor.IsBusActive(0));
    EXPECT_EQ(monitor.GetNumChannels(0), 1);
    monitor.Feed(0, 64, mono.Channels(), false);
    const Levels levels = Read(monitor, 0);
    EXPECT_EQ(levels.peak[0], 0.125f);
    EXPECT_EQ(levels.peak[1], -1.0f);
}

TEST_F(MonitoringHelperTest, NewCapacityRebuildsWatchedBuses)
{
    monitor.AcquireBus(0);
    FeedSine(0, 0.1f, 1.0f, 1.0f);
    monitor.SetCapacity(44100.0f);
    EXPECT_EQ(monitor.GetCapacity(), 44100u);
    // The bus stays acquired through the change, but its ring starts again empty and the loud sine
    // is gone.
    EXPECT_TRUE(monitor.IsBusSilent(0));
    EXPECT_EQ(Read(monitor, 0).peak[0], 0.0f);
    FeedSine(0, 0.1f, 0.5f, 0.5f);
    EXPECT_NEAR(Read(monitor, 0).peak[0], 0.5f, 1e-4f);

    // Rates that size no ring, or one beyond reason.
    for (const float rate : {0.0f, -48000.0f, 0.5f, NAN})
    {
        monitor.SetCapacity(rate);
        EXPECT_EQ(monitor.GetCapacity(), 0u) << rate;
    }
    // 1e12 does not fit in 32 bits; the capacity is expected to stop at kMaxCapacity.
    monitor.SetCapacity(1e12f);
    EXPECT_EQ(monitor.GetCapacity(), MonitoringHelper::kMaxCapacity);
}

TEST(MonitoringHelper, FeedBeforeSizingSkipsTheBlock)
{
    // A meter may bind to an element before the element was first prepared: no ring yet.
    FakeElement element;
    MonitoringHelper monitor(element);
    monitor.SetNumBuses(1);
    monitor.AcquireBus(0);
    Block audio(2, 32);
    audio.Fill([](int, std::size_t) { return 1.0f; });
    monitor.Feed(0, 32, audio.Channels(), false);
    monitor.Feed(0, 32, nullptr, true);
    EXPECT_EQ(monitor.GetWriteIndex(0), 0u);
    Levels levels = Read(monitor, 0);
    EXPECT_EQ(levels.peak[0], 0.0f);
    EXPECT_EQ(levels.energy[1], 0.0f);

    // Once the element is prepared, the watched bus gets its ring.
    monitor.SetCapacity(kRate);
    monitor.Feed(0, 32, audio.Channels(), false);
    levels = Read(monitor, 0);
    EXPECT_EQ(levels.peak[0], 1.0f);
    // 32 frames of 1.0 in a window otherwise zero give the root of 32 / 2400, about 0.1155: the
    // mean is taken over the whole window, not over the frames fed so far.
    EXPECT_NEAR(levels.energy[0], std::sqrt(32.0f / static_cast<float>(kWindow)), 1e-6f);
}

TEST_F(MonitoringHelperTest, FeedNeverWaitsForTheLock)
{
    monitor.AcquireBus(0);
    Block audio(2, 32);
    audio.Fill([](int, std::size_t) { return 0.5f; });

    // Another thread acquires bus 1 and is held inside the monitor's lock while it asks for the layout.
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    bool release = false;
    // The wait gives up m, which lets the test thread see inside and later set release. Its limit
    // of 10 s keeps a failed test from hanging for good.
    element.onLayoutQuery = [&]
    {
        std::unique_lock lock(m);
        inside = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    };
    // The async policy forces a real thread; a deferred call would not start before get() and the
    // wait below would time out.
    auto meter = std::async(std::launch::async, [&] { monitor.AcquireBus(1); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside; }));
    }

    // The audio thread's block is dropped rather than waited for.
    const auto start = std::chrono::steady_clock::now();
    monitor.Feed(0, 32, audio.Channels(), false);
    // The limit of 5 s lies under the hook's 10 s, so a Feed that waited for the lock would come
    // back too late and fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(monitor.GetWriteIndex(0), 0u);
    EXPECT_TRUE(monitor.IsBusSilent(0));

    {
        const std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The other thread must be finished before the hook is cleared, since it is still running that
    // very function object.
    meter.get();
    element.onLayoutQuery = nullptr;
    monitor.Feed(0, 32, audio.Channels(), false);
    EXPECT_EQ(monitor.GetWriteIndex(0), 32u);
}

TEST_F(MonitoringHelperTest, NestedFeedOnTheLockingThreadWrites)
{
    monitor.AcquireBus(0);
    Block audio(2, 32);
    audio.Fill([](int, std::size_t) { return 0.5f; });
    // The thread that holds the lock (here inside AcquireBus) may feed: the lock is re-entrant.
    element.onLayoutQuery = [&] { monitor.Feed(0, 32, audio.Channels(), false); };
    monitor.AcquireBus(1);
    EXPECT_EQ(monitor.GetWriteIndex(0), 32u);
    EXPECT_EQ(Read(monitor, 0).peak[1], 0.5f);
}

TEST_F(MonitoringHelperTest, FeedingAndReadingAllocateNothing)
{
    monitor.AcquireBus(0);
    monitor.AcquireBus(1);
    Block audio(2, 512);
    audio.Fill([](int k, std::size_t i)
               { return static_cast<float>(k + 1) * static_cast<float>(i) / 512.0f; });
    Levels levels{};
    // The block and the levels exist before the check begins, so their own allocations are not
    // counted. Bus 0 then takes 102400 frames, more than two rings, which brings the wrap under
    // the check too.
    vyr::test::ScopedAllocationCheck check;
    for (int i = 0; i < 200; ++i)
    {
        monitor.Feed(0, 512, audio.Channels(), false);
        monitor.Feed(1, 512, audio.Channels(), false);
        monitor.Feed(1, 512, nullptr, true);
    }
    monitor.ReadPeak(levels.peak, 0);
    monitor.ReadEnergy(levels.energy, 1);
    EXPECT_GT(levels.peak[1], 1.9f);
}
} // namespace
