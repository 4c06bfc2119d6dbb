// The time-stretch engine's interface: block sizes, grain windows and capacity, pitch and region rules,
// sub-blocks, null handles, refused rates, and the resampler's polyphase table.
#include "StretchTestSupport.h"

#include "Vyr/Oscillators/Stretch/OmegaEngine.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysisBlock.h"
#include "Vyr/Oscillators/Stretch/StretchResampler.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
using vyr::dIZadez::OmegaEngine;
using vyr::dIZadez::OmegaEngineImpl;
using vyr::dIZadez::Region;
using vyr::dIZadez::Resampler;
using vyr::test::stretch::StretchDriver;
using vyr::test::stretch::StretchFlatAnalysis;
using vyr::test::stretch::StretchMonoDescription;
using vyr::test::stretch::StretchPeriodicFrames;

TEST(StretchEngine, BlockSizesAreClampedAndWindowsFollowTheRate)
{
    // The requested size is clamped to 32 to 65536, and both windows and capacity follow from the
    // result and the rate.
    struct Case
    {
        std::uint32_t requested;
        float rate;
        std::uint32_t block;
        // 100 ms: 4800 frames at 48 kHz, and just under 4410 at 44.1 kHz.
        std::uint32_t wmax;
        // Four grains for each shortest window of 44 frames that fits into the block, plus 24. The
        // division drops the rest: 32 / 44 gives 0 and so 24, 256 / 44 gives 5 and so 44.
        std::uint32_t capacity;
    };
    const Case cases[] = {{16, 44100.0f, 32, 4408, 4 * (32 / 44) + 24},
                          {100000, 44100.0f, 65536, 4408, 4 * (65536 / 44) + 24},
                          {256, 44100.0f, 256, 4408, 44},
                          {256, 48000.0f, 256, 4800, 44}};
    for (const Case& c : cases)
    {
        OmegaEngineImpl engine(c.requested, c.rate, 0.0f);
        EXPECT_EQ(engine.GetBlockSize(), c.block) << c.requested;
        // The size asked for is kept beside the clamped one, so 16 still reads back as 16.
        EXPECT_EQ(engine.GetRequestedBlockSize(), c.requested);
        EXPECT_EQ(engine.GetLargestWindow(), c.wmax) << c.rate;
        EXPECT_EQ(engine.GetGrainCapacity(), c.capacity) << c.requested;
    }
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    const auto& bank = engine.GetWindowBank();
    // The 32 lengths grow by a constant factor. From 1 ms to 100 ms in 31 steps that is about
    // 1.16, giving 44.1, 51.2, 59.4 and 68.9, each cut down to whole frames.
    EXPECT_EQ(bank.GetLength(0), 44u);
    EXPECT_EQ(bank.GetLength(1), 51u);
    EXPECT_EQ(bank.GetLength(2), 59u);
    EXPECT_EQ(bank.GetLength(3), 68u);
    EXPECT_NEAR(static_cast<double>(bank.GetLength(31)), 4408.0, 2.0);
    // Lengths outside the bank take the nearest end, so the index stays usable; an exact length
    // selects its own window.
    EXPECT_EQ(bank.ChooseIndex(10), 0u);
    EXPECT_EQ(bank.ChooseIndex(51), 1u);
    EXPECT_EQ(bank.ChooseIndex(1000000), 31u);
    // Shape 0 is the flattest power, the plain set Hann itself.
    EXPECT_GT(bank.GetWindow(0, 5)[3], bank.GetWindow(4, 5)[3]);
}

TEST(StretchEngine, RatesTooLowForGrainWindowsMakeNoEngine)
{
    // NaN and infinity are listed because a plain lower limit doesn't catch them both: infinity
    // passes it, and NaN compares false with everything.
    for (const float rate : {0.0f, 3.0f, 500.0f, -44100.0f, NAN, INFINITY})
    {
        OmegaEngine* engine = reinterpret_cast<OmegaEngine*>(1);
        vyr::dIZadez::CreateEngine(&engine, 256, rate, 0.0f);
        EXPECT_EQ(engine, nullptr) << rate;
    }
    OmegaEngine* engine = nullptr;
    vyr::dIZadez::CreateEngine(&engine, 256, 8000.0f, 0.0f);
    ASSERT_NE(engine, nullptr);
    vyr::dIZadez::DeleteEngine(engine);
    // A null place for the result must be left alone. There is nothing to check afterwards;
    // returning at all is the test.
    vyr::dIZadez::CreateEngine(nullptr, 256, 44100.0f, 0.0f);
}

TEST(StretchEngine, PitchRatiosAreClampedButTheSemitonesKept)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    const std::vector<float> frames = StretchPeriodicFrames(44100, 800);
    auto analysis = StretchFlatAnalysis(StretchMonoDescription(frames, 44100.0f), 800);
    StretchDriver driver(engine, *analysis, 44100.0f);
    // 24 semitones are 2^(24 / 12) = 4, the upper limit. 30 would be about 5.66 and is held at 4,
    // while GetPitch still returns 30.
    for (const float semitones : {24.0f, 30.0f})
    {
        engine.SetPitch(driver.player, semitones);
        EXPECT_FLOAT_EQ(driver.player->GetPitchRatio(), 4.0f);
        EXPECT_EQ(engine.GetPitch(driver.player), semitones);
    }
    // 2^(-40 / 12) is about 0.1, below the lower limit of 0.25.
    engine.SetPitch(driver.player, -40.0f);
    EXPECT_FLOAT_EQ(driver.player->GetPitchRatio(), 0.25f);
    // Unlike the pitch, the stretch reads back clamped. NaN becomes the neutral 1, not one of the
    // limits.
    engine.SetStretch(driver.player, 9.0f);
    EXPECT_FLOAT_EQ(engine.GetStretch(driver.player), 4.0f);
    engine.SetStretch(driver.player, NAN);
    EXPECT_FLOAT_EQ(engine.GetStretch(driver.player), 1.0f);
}

TEST(StretchEngine, RegionsBeyondTheSampleSelectTheWholeSampleLooped)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    const std::vector<float> frames = StretchPeriodicFrames(10000, 800);
    auto analysis = StretchFlatAnalysis(StretchMonoDescription(frames, 44100.0f), 800);
    StretchDriver driver(engine, *analysis, 44100.0f);
    struct Case
    {
        Region given;
        Region expected;
    };
    // An end past the sample, a start at the sample's length and a start after the end each give
    // up the whole region. A loop start past the end is only pulled back to the end, 9000 to 5000,
    // and the start is kept. A region that fits is left unchanged.
    const Case cases[] = {{{0, 0, 20000}, {0, 0, 10000}},
                          {{10000, 0, 10000}, {0, 0, 10000}},
                          {{500, 0, 400}, {0, 0, 10000}},
                          {{100, 9000, 5000}, {100, 5000, 5000}},
                          {{100, 200, 5000}, {100, 200, 5000}}};
    for (const Case& c : cases)
    {
        engine.SetRegion(driver.player, c.given);
        Region region;
        engine.GetRegion(driver.player, region);
        EXPECT_EQ(region.start, c.expected.start);
        EXPECT_EQ(region.loopStart, c.expected.loopStart);
        EXPECT_EQ(region.end, c.expected.end);
    }
}

TEST(StretchEngine, ProcessRendersInSubBlocksOfTheBlockSize)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    const std::vector<float> frames = StretchPeriodicFrames(44100, 800);
    auto analysis = StretchFlatAnalysis(StretchMonoDescription(frames, 44100.0f), 800);
    // The two players share the engine and the analysis, so equal output also requires that
    // nothing of one player stays behind in the engine's working memory.
    StretchDriver whole(engine, *analysis, 48000.0f);
    StretchDriver split(engine, *analysis, 48000.0f);
    for (StretchDriver* driver : {&whole, &split})
    {
        engine.SetStretch(driver->player, 1.5f);
        // With 44.1 to 48 kHz this reads about 1.38 source frames for each output frame, so the
        // fractional position has to be carried over the block borders.
        engine.SetPitch(driver->player, 7.0f);
    }
    std::vector<float> rendered(600, 0.0f);
    float* channels[1] = {rendered.data()};
    engine.Process(whole.player, analysis.get(), 600, channels, 1, 0);
    // 600 frames split as Process must split them: 256 + 256 + 88.
    for (const std::uint32_t m : {256u, 256u, 88u})
        split.Step(m);
    ASSERT_EQ(split.out.size(), rendered.size());
    // Exact equality is meant: with the same sub-blocks both players run the same arithmetic in
    // the same order.
    for (std::size_t n = 0; n < rendered.size(); ++n)
        ASSERT_EQ(rendered[n], split.out[n]) << n;
    // Two silent outputs would match as well. Three neighbours are summed because a single sample
    // could fall on a zero crossing.
    EXPECT_GT(std::abs(rendered[500]) + std::abs(rendered[501]) + std::abs(rendered[502]), 0.0f);
}

TEST(StretchEngine, NullHandlesAndEmptyInputsDoNothing)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    EXPECT_EQ(engine.GetStretch(nullptr), 0.0f);
    EXPECT_EQ(engine.GetPosition(nullptr), 0u);
    EXPECT_EQ(engine.GetRemaining(nullptr), 0u);
    // A null player reports 0 frames remaining and yet is not finished, so callers can't derive
    // one from the other.
    EXPECT_FALSE(engine.IsFinished(nullptr));
    EXPECT_EQ(engine.GetSerializedSize(nullptr), 0u);
    EXPECT_EQ(engine.GetDescription(nullptr).frames, 0u);
    engine.SetPitch(nullptr, 3.0f);
    engine.Reset(nullptr, 0, true);
    engine.FreePlayer(nullptr);
    engine.FreeAnalysis(nullptr);
    vyr::dIZadez::EngineParameters parameters;
    // A value other than the default of 37.1, so that a refused read which reset the parameters
    // would be noticed.
    parameters.window = 55.0f;
    const std::uint8_t block[24] = {};
    EXPECT_FALSE(engine.ReadParameters(0, block, parameters));
    EXPECT_EQ(parameters.window, 55.0f);

    vyr::dIZadez::Player* player = reinterpret_cast<vyr::dIZadez::Player*>(1);
    engine.CreatePlayer(&player, nullptr, 48000.0f);
    EXPECT_EQ(player, nullptr);
    vyr::dIZadez::SampleInfo* analysis = reinterpret_cast<vyr::dIZadez::SampleInfo*>(1);
    const std::vector<float> frames = StretchPeriodicFrames(1000, 100);
    vyr::dIZadez::SampleDescription description = StretchMonoDescription(frames, 44100.0f);
    description.channels = 0;
    engine.Analyse(&analysis, description, {});
    EXPECT_EQ(analysis, nullptr);
    // Rebuilt to restore the channel count, so that the second data pointer is the only thing
    // wrong with the next description.
    description = StretchMonoDescription(frames, 44100.0f);
    const std::int16_t other[2] = {};
    description.interleaved16 = other;
    engine.Analyse(&analysis, description, {});
    EXPECT_EQ(analysis, nullptr) << "two data pointers";
}

TEST(StretchEngine, PlayersPlayOnlyTheirOwnAnalysis)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    const std::vector<float> frames = StretchPeriodicFrames(44100, 800);
    auto analysis = StretchFlatAnalysis(StretchMonoDescription(frames, 44100.0f), 800);
    // Same samples and same period as the first: the player has to tell them apart by the object,
    // not by its contents.
    auto other = StretchFlatAnalysis(StretchMonoDescription(frames, 44100.0f), 800);
    StretchDriver driver(engine, *analysis, 44100.0f);
    std::vector<float> rendered(256, 0.0f);
    float* channels[1] = {rendered.data()};
    // The wrong analysis must not advance the player, so the delivered count stays at 0 and the
    // right one then starts from there.
    engine.Process(driver.player, other.get(), 256, channels, 1, 0);
    EXPECT_EQ(driver.player->GetDelivered(), 0u);
    engine.Process(driver.player, analysis.get(), 256, channels, 1, 0);
    EXPECT_EQ(driver.player->GetDelivered(), 256u);
}

TEST(StretchEngine, PlayersFitThePoolSizedForThem)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    // A constant signal has the same expected output at each rate and position, so the level can
    // be checked without knowing which source frames were read.
    std::vector<float> stereo(2 * 20000, 0.25f);
    vyr::dIZadez::SampleDescription description;
    description.channels = 2;
    description.frames = 20000;
    description.interleavedFloat = stereo.data();
    auto analysis = StretchFlatAnalysis(description, 800);
    for (const float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f})
    {
        // The size depends on the output rate as well as the channels, because a lower rate reads
        // more source frames for each block.
        const std::size_t bytes = engine.GetPlayerBytes(2, rate);
        vyr::MemoryPool pool(bytes);
        vyr::dIZadez::Player* player = nullptr;
        engine.CreatePlayer(&player, analysis.get(), rate, &pool);
        ASSERT_NE(player, nullptr) << rate;
        // One block means the player and its buffers come from a single allocation, which is what
        // lets the pool be sized beforehand.
        EXPECT_EQ(pool.GetNumBlocks(), 1u) << rate;
        // The ring has to hold what one block of 256 reads at the largest pitch ratio, 4: 2048
        // frames at 22050 Hz, 470 at 96 kHz.
        EXPECT_GE(player->GetRingLength(), static_cast<std::uint32_t>(4.0f * 256.0f * 44100.0f / rate))
            << rate;
        std::vector<float> left(512), right(512);
        float* out[2] = {left.data(), right.data()};
        engine.Process(player, analysis.get(), 512, out, 2, 0);
        // Frame 400 lies in the second block of 256, past the start of the sound and the first
        // block border.
        EXPECT_NEAR(left[400], 0.25f, 0.01f) << rate;
        EXPECT_NEAR(right[400], 0.25f, 0.01f) << rate;
        // The player lives in the pool's memory, so it has to go before the pool does at the end
        // of this pass.
        engine.FreePlayer(player);
        // A pool with no room refuses the player rather than failing later.
        vyr::MemoryPool small(
            64, [](std::size_t) -> void* { return nullptr; }, [](void*) {});
        // player still holds the freed address here, so the null below shows that the refused call
        // stored it.
        engine.CreatePlayer(&player, analysis.get(), rate, &small);
        EXPECT_EQ(player, nullptr);
    }
}

TEST(StretchResampler, PolyphaseTableOfWidthFour)
{
    Resampler resampler(1024);
    // The taps, counts and offsets read below come from this call, so it has to run first.
    resampler.Design(4.0f);
    // 4 input samples on either side at 1024 phases each, plus the centre: 2 x 4 x 1024 + 1.
    EXPECT_EQ(resampler.GetPrototypeLength(), 8193);
    // Taps lie 1024 prototype points apart. Phase 0 meets points 0, 1024 and so on to 8192, nine
    // in all; the phases between have only eight.
    EXPECT_EQ(resampler.GetMainTapCount(), 9);
    EXPECT_EQ(resampler.GetOffset(0), 4);
    EXPECT_EQ(resampler.GetTapCount(1024), 9);
    EXPECT_EQ(resampler.GetOffset(1024), 3);
    EXPECT_EQ(resampler.GetTapCount(1023), 9);
    // Phase 1023 is filled up to nine taps, and the added zero contributes nothing to the output.
    EXPECT_EQ(resampler.GetTaps(1023)[8], 0.0f);
    EXPECT_EQ(resampler.GetTapCount(512), 8);
    EXPECT_EQ(resampler.GetOffset(512), 3);
    // Sub-filter 1024 is sub-filter 0 one input sample later.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(resampler.GetTaps(1024)[k], resampler.GetTaps(0)[k]);
    EXPECT_EQ(resampler.GetOffset(0) - resampler.GetOffset(1024), 1);
    for (const int phase : {0, 300, 700})
    {
        const float* taps = resampler.GetTaps(phase);
        const float sum = std::accumulate(taps, taps + resampler.GetTapCount(phase), 0.0f);
        // The sum of the taps is the gain for a constant input. Near 1 at each phase, it keeps the
        // level from changing with the fractional position.
        EXPECT_NEAR(sum, 1.0f, 0.01f) << phase;
    }
}

TEST(StretchResampler, ReadsSamplesAtWholePositionsAndWrapsTheRing)
{
    Resampler resampler(1024);
    resampler.Design(4.0f);
    std::vector<float> ring(64);
    for (std::size_t i = 0; i < ring.size(); ++i)
        ring[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    const float* in[1] = {ring.data()};
    std::vector<float> out(8, 0.0f);
    float* outs[1] = {out.data()};
    // Starts at position 20 and moves 1 per output. Taps reach 4 samples to either side, so
    // samples 16 to 31 are read and the ring doesn't wrap yet. The return value is the position
    // for the next call, 20 + 8.
    const double end = resampler.Process(in, 1, 64, outs, 0, 20.0, 1.0, 8);
    EXPECT_DOUBLE_EQ(end, 28.0);
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR(out[static_cast<std::size_t>(j)], ring[static_cast<std::size_t>(20 + j)], 2e-3) << j;
    // Near position 0 the taps reach back to the ring's end.
    std::vector<float> impulse(64, 0.0f);
    // An impulse makes the output equal the one tap that meets it. From position 1 with offset 4,
    // tap 0 reads -3, which is 61 in the ring of 64, and tap 1 reads -2, which is 62.
    impulse[62] = 1.0f;
    const float* pulse[1] = {impulse.data()};
    resampler.Process(pulse, 1, 64, outs, 0, 1.0, 1.0, 1);
    EXPECT_NEAR(out[0], resampler.GetTaps(0)[1], 1e-6);
}
} // namespace
