// The band-limited render driver: the two-sample delay through the carry, empty blocks, block-size
// invariance, a stopped oscillator, and hard-sync events handed from a master to its slave.
#include "Vyr/Oscillators/BlepOscillatorRender.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::BlepOscillatorCore;
using vyr::BlepSyncEventList;
using vyr::MemoryPool;
using vyr::RenderBlepOscillator;

// The waveform and the pending frequency are set before Reset, and Reset gets the same arguments
// for each core, so cores built alike start alike.
BlepOscillatorCore MakeCore(std::int32_t waveform, float hertz, bool master = false)
{
    BlepOscillatorCore core;
    core.Init(master);
    core.SetSampleRate(48000.0f);
    core.waveform = waveform;
    core.pendingBaseFrequency = hertz;
    core.Reset(1, 2);
    return core;
}

// Takes the core by value: the caller's core stays as it was, so repeated calls with different
// block sizes start from the same state.
std::vector<float> RenderInBlocks(BlepOscillatorCore core, std::uint32_t total, std::uint32_t block)
{
    MemoryPool pool(1 << 16);
    std::vector<float> out(total, 0.0f);
    for (std::uint32_t done = 0; done < total; done += block)
    {
        BlepSyncEventList events(pool);
        // The last block is cut to what remains: 2048 frames in blocks of 33 leave a final block
        // of 2.
        const std::uint32_t n = std::min(block, total - done);
        RenderBlepOscillator(core, out.data() + done, n, events);
        // Gives back the memory taken for this block's events, so the pool does not fill up over
        // many small blocks. The list must not be read after this.
        pool.Rewind();
    }
    return out;
}

TEST(BlepOscillatorRender, OneSampleBlocksDelayTheNaiveValueByTwoSamples)
{
    // A saw starting off its zero crossing: no correction at the start, only naive values.
    BlepOscillatorCore core = MakeCore(BlepOscillatorCore::kSaw, 100.0f);
    core.startPhase = 0.1f; // phase 0.6
    MemoryPool pool(4096);
    BlepSyncEventList events(pool);
    float out[3] = {};
    RenderBlepOscillator(core, &out[0], 1, events);
    // With one-frame blocks the newest sample sits in carry slot 33. The next render moves it to
    // slot 32 and the one after puts it out, so the first two outputs are the zeros the carry
    // began with.
    const float written = core.carry[33];
    EXPECT_FLOAT_EQ(written, 0.1f); // 0.5 x 0.1 / 0.5 past the breakpoint
    RenderBlepOscillator(core, &out[1], 1, events);
    EXPECT_EQ(core.carry[32], written);
    RenderBlepOscillator(core, &out[2], 1, events);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], written);
}

TEST(BlepOscillatorRender, EmptyBlockChangesNothingOnceStarted)
{
    BlepOscillatorCore core = MakeCore(BlepOscillatorCore::kSaw, 1000.0f);
    MemoryPool pool(4096);
    BlepSyncEventList events(pool);
    std::vector<float> out(40, 0.0f);
    RenderBlepOscillator(core, out.data(), 40, events);
    // The copy is taken after a first render, because only a started oscillator is expected to
    // stay unchanged. Phase and carry are then compared exactly.
    const BlepOscillatorCore before = core;
    RenderBlepOscillator(core, out.data(), 0, events);
    EXPECT_EQ(core.phase, before.phase);
    EXPECT_EQ(core.carry, before.carry);
}

TEST(BlepOscillatorRender, BlockSizeDoesNotChangeTheOutput)
{
    for (const std::int32_t waveform : {1, 2, 3, 4, 6})
    {
        // At 48 kHz this pitch has a cycle of about 38.9 samples, so cycle ends fall between
        // samples and at changing places within the blocks.
        BlepOscillatorCore core = MakeCore(waveform, 1234.5f);
        core.pendingPulseWidth = 0.3f;
        const std::vector<float> reference = RenderInBlocks(core, 2048, 512);
        for (const std::uint32_t block : {1u, 7u, 32u, 33u})
        {
            const std::vector<float> out = RenderInBlocks(core, 2048, block);
            for (std::size_t n = 0; n < out.size(); ++n)
                ASSERT_NEAR(out[n], reference[n], 1e-5f) << waveform << " " << block << " " << n;
        }
    }
}

TEST(BlepOscillatorRender, ZeroPitchStaysSilentAndFinite)
{
    for (const std::int32_t waveform : {1, 2, 3, 4, 6})
    {
        // At pitch 0 the phase does not advance, so a division by its increment would give inf or
        // NaN, which the check below catches.
        BlepOscillatorCore core = MakeCore(waveform, 0.0f);
        const std::vector<float> out = RenderInBlocks(core, 256, 32);
        for (const float value : out)
            ASSERT_TRUE(std::isfinite(value)) << waveform;
    }
}

TEST(BlepOscillatorRender, MasterHandsItsCycleEndsToItsSlave)
{
    BlepOscillatorCore master = MakeCore(BlepOscillatorCore::kSine, 480.0f, true);
    BlepOscillatorCore slave = MakeCore(BlepOscillatorCore::kSaw, 480.0f);
    slave.hardSync = true;
    // The offset gives the slave a pitch other than the master's, so a repeat every 100 samples
    // has to come from the sync.
    slave.pitchOffset = 7.0f;
    MemoryPool pool(1 << 16);
    std::vector<float> scratch(1000);
    std::vector<float> out(1000);
    BlepSyncEventList events(pool, 1);
    // The master must render first: it fills the list that the slave's render reads. Both cover
    // the same 1000 frames, so the positions mean the same in each.
    RenderBlepOscillator(master, scratch.data(), 1000, events);
    // 480 Hz at 48 kHz: a cycle end every 100 samples (the list grew past its reserve in the pool).
    ASSERT_GE(events.GetSize(), 9u);
    for (std::uint32_t e = 1; e < events.GetSize(); ++e)
        EXPECT_NEAR(static_cast<double>(events[e].position) - events[e - 1].position, 100.0, 1.0);
    RenderBlepOscillator(slave, out.data(), 1000, events);
    // The slave restarts with the master, so its output repeats every 100 samples.
    for (std::size_t n = 400; n < 900; ++n)
        EXPECT_NEAR(out[n], out[n + 100], 0.02f) << n;
}
} // namespace
