// The reader kernels: level and frame choice, the identity amounts, Formant's window, SymForm, the position
// rules, silence above the table, phase modulation and clamped positions.
#include "Vyr/Oscillators/Wavetable/WaveTableReader.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::MipMap;
using vyr::PhaseDistortionMode;
using vyr::WaveTableReader;

// Renders WaveTableReader over tables built here and compares the output with values worked out by
// hand. Constant frames make an output sample name the frame it came from, while a single sine
// cycle serves where the level, the phase or a plain read matters. Most tests render through the
// fixture, which works on a copy of the reader; those that need per-sample amounts or positions,
// or the phase after a render, call the reader directly.
constexpr std::uint32_t kCount = 256;

/** Frames whose cycles are constants 0, 1, 2, ... (each frame's level holds its index). */
std::shared_ptr<const MipMap> ConstantFrames(int frames)
{
    auto table = std::make_shared<MipMap>();
    for (int f = 0; f < frames; ++f)
    {
        const std::vector<float> cycle(2048, static_cast<float>(f));
        table->AddFrame(cycle.data(), 2048, f > 0);
    }
    // Guard samples go on once, after the last AddFrame, the order both table builders keep.
    table->AddGuardSamples();
    return table;
}

/** One sine cycle of 2048 samples. */
std::shared_ptr<const MipMap> SineTable()
{
    auto table = std::make_shared<MipMap>();
    std::vector<float> cycle(2048);
    for (std::size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = static_cast<float>(std::sin(2.0 * M_PI * static_cast<double>(i) / 2048.0));
    table->AddFrame(cycle.data(), 2048, false);
    table->AddGuardSamples();
    return table;
}

class WaveTableReaderTest : public ::testing::Test
{
  protected:
    // The reader is taken by value, so the phase advances only in the copy. A test can render the
    // same reader again, or pass it to another kernel, and start from the same phase.
    std::vector<float> Render(WaveTableReader reader, const float* modulation = nullptr)
    {
        std::vector<float> out(kCount);
        reader.Render(out.data(), kCount, modulation, pool);
        return out;
    }

    vyr::MemoryPool pool{1 << 16};
};

// The amount that leaves the phase alone differs by mode: 0 for BendPlus and ResoForm, 0.5 for
// Pwm, Pwm2 and BendPlusMinus.
TEST_F(WaveTableReaderTest, IdentityAmountsReadTheTablePlainly)
{
    WaveTableReader plain;
    plain.SetMipMap(SineTable());
    // 256 samples at 1/200 cover 1.28 cycles, so the comparison also crosses a wrap of the phase.
    plain.SetIncrement(1.0f / 200.0f);
    plain.SetDistortionMode(static_cast<std::int32_t>(PhaseDistortionMode::BendPlus));
    plain.SetDistortionAmount(0.0f);
    const std::vector<float> reference = Render(plain);
    struct Case
    {
        PhaseDistortionMode mode;
        float amount;
    };
    for (const Case c :
         {Case{PhaseDistortionMode::Pwm, 0.5f}, Case{PhaseDistortionMode::ResoForm, 0.0f},
          Case{PhaseDistortionMode::BendPlusMinus, 0.5f}, Case{PhaseDistortionMode::Pwm2, 0.5f}})
    {
        WaveTableReader reader = plain;
        reader.SetDistortionMode(static_cast<std::int32_t>(c.mode));
        reader.SetDistortionAmount(c.amount);
        // Exact equality, not a tolerance: a fixed identity amount has to give the very samples of
        // the reference.
        EXPECT_EQ(Render(reader), reference) << static_cast<int>(c.mode);
        // The per-sample kernel applies the formula, which is the identity there too.
        std::vector<float> amounts(kCount, c.amount);
        std::vector<float> out(kCount);
        // Render above advanced only its own copy, so this call starts at the phase the reference
        // started from.
        reader.RenderWithAmounts(out.data(), kCount, amounts.data(), nullptr, pool);
        for (std::uint32_t i = 0; i < kCount; ++i)
            ASSERT_NEAR(out[i], reference[i], 1e-5f) << static_cast<int>(c.mode);
    }
}

TEST_F(WaveTableReaderTest, FormantWindowsEveryCycleAndSymFormMirrors)
{
    WaveTableReader reader;
    reader.SetMipMap(ConstantFrames(2));
    // Position 1 selects the last of the two frames, whose constant is 1, so the output is the
    // window itself.
    reader.SetWavePosition(1.0f);
    // 64 samples make one cycle, so the block holds four and the expected window repeats with i %
    // 64: 0 at sample 0, 1 at sample 32.
    reader.SetIncrement(1.0f / 64.0f);
    reader.SetDistortionMode(static_cast<std::int32_t>(PhaseDistortionMode::Formant));
    reader.SetDistortionAmount(0.0f);
    const std::vector<float> windowed = Render(reader);
    // The constant frame 1 under 0.5 - 0.5 cos(2 pi x).
    for (std::uint32_t i = 0; i < kCount; ++i)
        ASSERT_NEAR(windowed[i], 0.5 - 0.5 * std::cos(2.0 * M_PI * (i % 64) / 64.0), 1e-4) << i;

    // Phases 0.25 and 0.75 both land on 0.5, so the second half of the cycle runs back over what
    // the first half read.
    EXPECT_FLOAT_EQ(vyr::DistortPhase(static_cast<std::int32_t>(PhaseDistortionMode::SymForm), 0.25f, 0.0f),
                    0.5f);
    EXPECT_FLOAT_EQ(vyr::DistortPhase(static_cast<std::int32_t>(PhaseDistortionMode::SymForm), 0.75f, 0.0f),
                    0.5f);
    EXPECT_FLOAT_EQ(vyr::DistortPhase(static_cast<std::int32_t>(PhaseDistortionMode::SymForm), 0.0f, 0.0f),
                    0.0f);
}

TEST_F(WaveTableReaderTest, EveryMappingStaysInsideTheCycleForAnyAmount)
{
    for (std::int32_t mode = 0; mode < vyr::kNumPhaseDistortionModes; ++mode)
        for (const float amount : {-3.0f, 0.0f, 0.001f, 0.25f, 0.5f, 0.999f, 1.0f, 7.0f, NAN})
            for (float x = 0.0f; x < 1.0f; x += 1.0f / 512.0f)
            {
                const float y = vyr::DistortPhase(mode, x, amount);
                // A NaN result fails as well, since both comparisons are false for it. The upper
                // end 1 itself is allowed.
                ASSERT_TRUE(y >= 0.0f && y <= 1.0f) << mode << " " << amount << " " << x << " -> " << y;
            }
}

// With four frames, fading scales the position by 3, so 0.5 reads 1.5, halfway between frames 1
// and 2. Without fading the range is cut into four equal parts: 0.24 * 4 = 0.96 stays in frame 0,
// 0.5 * 4 gives frame 2, and 1.0 is held at frame 3. Rounding 0.24 * 3 = 0.72 would wrongly give
// frame 1.
TEST_F(WaveTableReaderTest, PositionRulesPickTheFrames)
{
    struct Case
    {
        bool fade;
        float position;
        float expected;
    };
    for (const Case c :
         {Case{true, 1.0f, 3.0f}, Case{true, 0.5f, 1.5f}, Case{false, 1.0f, 3.0f}, Case{false, 0.5f, 2.0f},
          Case{false, 0.24f, 0.0f}, Case{true, -2.0f, 0.0f}, Case{true, 5.0f, 3.0f}})
    {
        WaveTableReader reader;
        reader.SetMipMap(ConstantFrames(4));
        reader.fadeFrames = c.fade;
        reader.SetIncrement(0.01f);
        reader.SetWavePosition(c.position);
        // Any index would do, because each frame is constant over its cycle.
        EXPECT_NEAR(Render(reader)[10], c.expected, 1e-4f) << c.fade << " " << c.position;
        // Per-sample positions, a negative one included, never read before the table.
        std::vector<float> positions(kCount, c.position);
        std::vector<float> out(kCount);
        reader.RenderWithPositions(out.data(), kCount, positions.data(), nullptr, pool, 0.0f);
        EXPECT_NEAR(out[10], c.expected, 1e-4f) << c.fade << " " << c.position;
    }
}

// The increment times 2048 is the number of table samples per step, and its base-2 logarithm,
// rounded up, is the level: 1 gives 0, 3 gives 2. Each change of tolerance or fading is followed
// by SetIncrement before the level is read.
TEST_F(WaveTableReaderTest, LevelsFollowTheIncrementAndGoSilentAboveTheTable)
{
    WaveTableReader reader;
    reader.SetMipMap(SineTable());
    reader.SetIncrement(1.0f / 2048.0f);
    EXPECT_EQ(reader.GetLevel(), 0);
    reader.SetIncrement(3.0f / 2048.0f);
    EXPECT_EQ(reader.GetLevel(), 2);
    reader.SetAliasingTolerance(1.0f);
    reader.SetIncrement(3.0f / 2048.0f);
    EXPECT_EQ(reader.GetLevel(), 2);
    reader.SetIncrement(4.0f / 2048.0f);
    EXPECT_EQ(reader.GetLevel(), 2);
    reader.SetAliasingTolerance(0.0f);
    reader.fadeLevels = true;
    // A quarter of a sample per step would be level -2; it is held at level 0 with no fraction
    // left to fade by.
    reader.SetIncrement(0.25f / 2048.0f);
    EXPECT_EQ(reader.GetLevel(), 0);
    EXPECT_EQ(reader.GetLevelFraction(), 0.0f);

    reader.fadeLevels = false;
    // One whole cycle per step is 2048 samples, level 11, which lies past the last level of this
    // table.
    reader.SetIncrement(1.0f);
    EXPECT_GE(reader.GetLevel(), 11);
    for (const float v : Render(reader))
        ASSERT_EQ(v, 0.0f);
}

TEST_F(WaveTableReaderTest, PhaseModulationIsNotStoredAndCountZeroWrapsThePhase)
{
    WaveTableReader reader;
    reader.SetMipMap(SineTable());
    reader.SetIncrement(0.01f);
    std::vector<float> modulation(kCount, -2.75f);
    std::vector<float> out(kCount);
    reader.Render(out.data(), kCount, modulation.data(), pool);
    // 256 * 0.01 = 2.56 leaves a phase of 0.56. Had the offset of -2.75 been kept, the phase would
    // wrap to 0.81 instead.
    EXPECT_NEAR(reader.GetPhase(), std::fmod(kCount * 0.01f, 1.0f), 1e-4f);
    for (const float v : out)
        ASSERT_TRUE(std::isfinite(v));
    reader.Render(out.data(), 0, nullptr, pool);
    EXPECT_GE(reader.GetPhase(), 0.0f);
    EXPECT_LT(reader.GetPhase(), 1.0f);

    // Without a table the reader is silent and its phase still moves.
    WaveTableReader empty;
    empty.SetIncrement(0.01f);
    // The buffer still holds sine samples from the first render, so the zeros below show that the
    // reader clears its output instead of leaving it alone.
    empty.Render(out.data(), kCount, nullptr, pool);
    EXPECT_NEAR(empty.GetPhase(), std::fmod(kCount * 0.01f, 1.0f), 1e-4f);
    for (const float v : out)
        ASSERT_EQ(v, 0.0f);
}
} // namespace
