// The stretch analysis: window, hop and lag sizes at 44.1 kHz, the window lengths chosen by material, the
// FFT autocorrelation against a direct sum, the periods of a tone, onset strengths and their end marker,
// transients found in a range, and rates too low to analyse.
#include "StretchTestSupport.h"

#include "Vyr/DSP/Fft/RealFft.h"
#include "Vyr/Oscillators/Stretch/OmegaEngineImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using vyr::dIZadez::EngineParameters;
using vyr::dIZadez::OmegaEngineImpl;
using vyr::dIZadez::SampleInfo;
using vyr::test::stretch::StretchMonoDescription;
using vyr::test::stretch::StretchPeriodicFrames;

// Describes the frames at the engine's own rate and returns the analysis as owned, or null when
// none was made. Some callers pass a temporary vector, so afterwards they read only the computed
// results and not the samples.
std::unique_ptr<SampleInfo> StretchAnalysed(OmegaEngineImpl& engine, const std::vector<float>& frames,
                                            bool solo, float window = 37.1f, float sensitivity = 1.0f)
{
    EngineParameters parameters;
    parameters.solo = solo;
    parameters.window = window;
    parameters.sensitivity = sensitivity;
    SampleInfo* made = nullptr;
    engine.Analyse(&made, StretchMonoDescription(frames, engine.GetSampleRate()), parameters);
    return std::unique_ptr<SampleInfo>(made);
}

TEST(StretchAnalysis, SizesAt44kFollowTheMaterial)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    const std::vector<float> frames = StretchPeriodicFrames(44100, 800);
    auto full = StretchAnalysed(engine, frames, false);
    ASSERT_NE(full, nullptr);
    // 55 ms at 44.1 kHz are 2425.5 frames, rounded to 2426. The hop is a sixth of that, cut down
    // to 404, which leaves 41674 / 404 = 103 analysis frames.
    EXPECT_EQ(full->windowLength, 2426u);
    EXPECT_EQ(full->hop, 404u);
    EXPECT_EQ(full->frameCount, (44100u - 2426u) / 404u);
    EXPECT_EQ(full->onsetHop, 128u);
    EXPECT_TRUE(full->transientsOn);
    for (std::uint32_t i = 0; i < full->frameCount; ++i)
    {
        // The bounds are 2426 / 4 and 2426 / 2 - 1. The tone's period of 800 lies between them.
        ASSERT_GE(full->periods[i], 606u) << i;
        ASSERT_LE(full->periods[i], 1212u) << i;
    }
    auto solo = StretchAnalysed(engine, frames, true);
    ASSERT_NE(solo, nullptr);
    // 25 ms are 1102.5 frames, rounded to 1103, and a sixth of that is cut down to 183.
    EXPECT_EQ(solo->windowLength, 1103u);
    EXPECT_EQ(solo->hop, 183u);
    EXPECT_FALSE(solo->transientsOn);
    for (std::uint32_t i = 0; i < solo->frameCount; ++i)
    {
        // 1103 / 20 and 1103 / 2 - 1. The tone's period of 800 is longer than the largest lag
        // here, so only the range can be checked, not the period.
        ASSERT_GE(solo->periods[i], 55u) << i;
        ASSERT_LE(solo->periods[i], 550u) << i;
    }
}

TEST(StretchAnalysis, WindowMillisecondsByMaterial)
{
    struct Case
    {
        float window;
        bool solo;
        std::uint32_t ms;
    };
    // At 37.1 the solo flag decides between 25 and 55 ms; at 37.2 it no longer matters. The other
    // rows show a window well below and one well above that point.
    const Case cases[] = {{37.1f, true, 25},  {37.1f, false, 55}, {37.2f, true, 55},
                          {37.2f, false, 55}, {10.0f, false, 15}, {100.0f, true, 150}};
    for (const Case& c : cases)
    {
        EngineParameters parameters;
        parameters.window = c.window;
        parameters.solo = c.solo;
        EXPECT_EQ(vyr::dIZadez::AnalysisWindowMilliseconds(parameters), c.ms) << c.window << " " << c.solo;
    }
}

TEST(StretchAnalysis, AutocorrelationMatchesADirectSum)
{
    // The fixed seed repeats the same noise on each run, so a lag that fails can be looked at
    // again.
    std::mt19937 generator(5489);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const std::uint32_t n = 300;
    std::vector<float> frame(n);
    for (float& value : frame)
        value = noise(generator);
    // Order 9 means 512 points, hence 514 floats for 257 complex bins. Padding 300 samples to 512
    // leaves lags above 212 mixed with wrapped products, but the lags compared end at 75.
    std::unique_ptr<vyr::FftWorkBuffers> fft = vyr::MakeRealFft(9);
    std::vector<float> padded(512), spectrum(514), r(512);
    vyr::dIZadez::Autocorrelate(*fft, frame.data(), n, padded.data(), spectrum.data(), r.data());
    for (std::uint32_t lag = 0; lag <= n / 4; ++lag)
    {
        double direct = 0.0;
        for (std::uint32_t k = 0; k + lag < n; ++k)
            direct += static_cast<double>(frame[k]) * frame[k + lag];
        // The tolerance grows with the sum and has a floor of 0.001, because noise sums at nonzero
        // lags can come close to 0.
        EXPECT_NEAR(r[lag], direct, 1e-3 * (1.0 + std::abs(direct))) << lag;
    }
}

TEST(StretchAnalysis, PeriodsOfATone)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    // Both periods lie inside the 606 to 1212 lags of the 55 ms window, so either can be found
    // exactly.
    for (const std::uint32_t period : {700u, 1000u})
    {
        auto analysis = StretchAnalysed(engine, StretchPeriodicFrames(44100, period), false);
        ASSERT_NE(analysis, nullptr);
        // Past the frames that still see the sample's silent start. The autocorrelation sums fewer products
        // at longer lags, which pulls its peak a little below the period.
        for (std::uint32_t i = 10; i < analysis->frameCount; ++i)
        {
            ASSERT_LE(analysis->periods[i], period) << period << " frame " << i;
            // Allows 2 percent below: 686 for 700 and 980 for 1000.
            ASSERT_GE(analysis->periods[i], period - period / 50) << period << " frame " << i;
        }
        // 0.5 / sqrt(2), about 0.354, is the RMS of a sine with amplitude 0.5.
        EXPECT_NEAR(analysis->levels[20], 0.5f / std::sqrt(2.0f), 0.02f);
        EXPECT_EQ(analysis->classes[20], 3u);
    }
}

TEST(StretchAnalysis, OnsetStrengthsEndWithTheMarkerAndFindClicks)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    std::vector<float> frames = StretchPeriodicFrames(44100, 800);
    // The quiet tone lets the click at 0.9 stand out clearly from its surroundings.
    for (float& value : frames)
        value *= 0.1f;
    const std::uint32_t click = 22050;
    // Alternating signs put the click's energy at the top of the spectrum, far from the tone.
    for (std::uint32_t k = 0; k < 64; ++k)
        frames[click + k] += (k % 2 == 0 ? 0.9f : -0.9f);
    auto analysis = StretchAnalysed(engine, frames, false);
    ASSERT_NE(analysis, nullptr);
    ASSERT_EQ(analysis->onsetStrengths.size(), 44100u / 128u);
    EXPECT_EQ(analysis->onsetStrengths.back(), 100.0f);
    const std::int64_t found = vyr::dIZadez::FindTransient(*analysis, 20000, 4000);
    ASSERT_NE(found, -1);
    // 256 frames are two onset hops, as a transient is only located to the grid of 128.
    EXPECT_NEAR(static_cast<double>(found), click, 256.0);
    EXPECT_EQ(vyr::dIZadez::FindTransient(*analysis, 5000, 4000), -1);
    // The end marker is always a transient.
    const auto lastOnset = static_cast<std::int64_t>(analysis->onsetStrengths.size() - 1) * 128;
    // There are 344 strengths, so the last one stands at 343 x 128 = 43904, the start of the range
    // searched.
    EXPECT_NE(vyr::dIZadez::FindTransient(*analysis, lastOnset, 256), -1);
    // A short sample has four zero strengths.
    auto shortOne = StretchAnalysed(engine, StretchPeriodicFrames(300, 100), false);
    ASSERT_NE(shortOne, nullptr);
    EXPECT_EQ(shortOne->onsetStrengths, std::vector<float>(4, 0.0f));
    // The window of 2426 doesn't fit into 300 samples, and an unsigned subtraction would wrap. Two
    // frames are also the fewest the block reader accepts.
    EXPECT_EQ(shortOne->frameCount, 2u);
}

TEST(StretchAnalysis, InvalidParametersFallBackToTheDefaults)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    auto analysis = StretchAnalysed(engine, StretchPeriodicFrames(20000, 800), true, 5.0f, 1.0f);
    ASSERT_NE(analysis, nullptr);
    // Solo was passed as true and is valid in itself: one invalid value resets the whole set, not
    // just the window.
    EXPECT_FALSE(analysis->parameters.solo);
    EXPECT_FLOAT_EQ(analysis->parameters.window, 37.1f);
    // NaN compares false with both limits, so a check that only looks for values out of range
    // would let it through.
    auto notANumber = StretchAnalysed(engine, StretchPeriodicFrames(20000, 800), true, 50.0f, NAN);
    ASSERT_NE(notANumber, nullptr);
    EXPECT_FLOAT_EQ(notANumber->parameters.sensitivity, 1.0f);
}

TEST(StretchAnalysis, LowRatesGiveNoAnalysis)
{
    // A rate an engine accepts whose solo windows still have lags and hops.
    OmegaEngineImpl engine(256, 1100.0f, 0.0f);
    auto analysis = StretchAnalysed(engine, StretchPeriodicFrames(2000, 20), true);
    ASSERT_NE(analysis, nullptr);
    // 25 ms are only about 28 frames at this rate, so values divided down from the window come
    // close to 0. The block reader refuses a zero hop or period.
    EXPECT_GT(analysis->hop, 0u);
    for (const std::uint32_t period : analysis->periods)
        EXPECT_GT(period, 0u);
    const std::vector<float> tiny = StretchPeriodicFrames(10, 2);
    // Built directly, because CreateEngine makes no engine at rates like these and the analysis
    // has to refuse them on its own.
    SampleInfo direct(256, StretchMonoDescription(tiny, 0.0f), EngineParameters{});
    EXPECT_FALSE(direct.Analyse(0.0f));
    EXPECT_FALSE(direct.Analyse(10.0f)) << "a window of one sample has no hop";
}
} // namespace
