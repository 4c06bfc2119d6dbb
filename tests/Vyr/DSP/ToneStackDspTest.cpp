// The tone-stack kernel: the worked coefficients of the first circuit, no DC path in any of the 26 circuits,
// a design that keeps the history, and the slowest pole against the measured decay of the response.
#include "Vyr/DSP/ToneStackDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using vyr::GetToneStackModels;
using vyr::ToneStackDsp;

ToneStackDsp Designed(std::size_t model, float bass, float mid, float treble, float rate)
{
    ToneStackDsp filter;
    filter.SetModel(GetToneStackModels()[model]);
    filter.bass = bass;
    filter.mid = mid;
    filter.treble = treble;
    filter.sampleRate = rate;
    filter.UpdateCoefficients();
    return filter;
}

TEST(ToneStackDspTest, TheFirstCircuitsWorkedCoefficients)
{
    const ToneStackDsp filter = Designed(0, 0.5f, 0.5f, 0.5f, 44100.0f);
    EXPECT_NEAR(filter.b0, 0.549177, 2e-6);
    EXPECT_NEAR(filter.b1, -1.530764, 2e-6);
    EXPECT_NEAR(filter.b2, 1.422873, 2e-6);
    EXPECT_NEAR(filter.b3, -0.441285, 2e-6);
    EXPECT_NEAR(filter.a1, -2.610332, 2e-6);
    EXPECT_NEAR(filter.a2, 2.247365, 2e-6);
    EXPECT_NEAR(filter.a3, -0.636858, 2e-6);

    // A new record holds the first circuit with the knobs centred, and passes nothing until designed.
    const ToneStackDsp fresh;
    EXPECT_EQ(fresh.r2, GetToneStackModels()[0].r2);
    EXPECT_EQ(fresh.c1, GetToneStackModels()[0].c1);
    EXPECT_EQ(fresh.bass, 0.5f);
    EXPECT_EQ(fresh.b0, 0.0);
}

TEST(ToneStackDspTest, TheTableHoldsTwentySixCircuits)
{
    const auto& models = GetToneStackModels();
    ASSERT_EQ(models.size(), 26u);
    EXPECT_EQ(std::string(models[0].name), "Bass");
    EXPECT_EQ(std::string(models[9].name), "AC-30");
    EXPECT_EQ(std::string(models[25].name), "gs12");
    EXPECT_EQ(models[3].r3, 4800.0f);
    EXPECT_EQ(models[25].c1, 25e-12f);
    EXPECT_EQ(models[15].c3, 82e-9f);
}

TEST(ToneStackDspTest, NoCircuitPassesDirectCurrent)
{
    // The network has no DC path: the numerator's coefficients sum to 0 up to their rounding, and a held
    // level dies away.
    for (std::size_t m = 0; m < GetToneStackModels().size(); ++m)
        for (const float knob : {0.0f, 0.5f, 1.0f})
        {
            ToneStackDsp filter = Designed(m, knob, 1.0f - knob, knob, 48000.0f);
            const double sum = filter.b0 + filter.b1 + filter.b2 + filter.b3;
            const double scale =
                std::abs(filter.b0) + std::abs(filter.b1) + std::abs(filter.b2) + std::abs(filter.b3);
            EXPECT_LT(std::abs(sum), 1e-12 * scale) << GetToneStackModels()[m].name << " at " << knob;
            std::vector<float> held(96000, 1.0f);
            filter.Process(held.data(), held.size(), 1.0f);
            EXPECT_LT(std::abs(held.back()), 1e-4f) << GetToneStackModels()[m].name << " at " << knob;
        }
}

TEST(ToneStackDspTest, ADesignKeepsTheHistoryAndGainScalesOnlyTheOutput)
{
    ToneStackDsp filter = Designed(4, 0.5f, 0.5f, 0.5f, 48000.0f);
    std::vector<float> block(64);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::sin(0.05f * static_cast<float>(i));
    ToneStackDsp twice = filter;
    std::vector<float> scaled = block;
    filter.Process(block.data(), block.size(), 1.0f);
    twice.Process(scaled.data(), scaled.size(), 2.0f);
    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(scaled[i], 2.0f * block[i]);
    EXPECT_EQ(twice.y1, filter.y1) << "the history holds the unscaled output";

    const double x1 = filter.x1, y1 = filter.y1, y3 = filter.y3;
    filter.treble = 0.9f;
    filter.UpdateCoefficients();
    EXPECT_EQ(filter.x1, x1);
    EXPECT_EQ(filter.y1, y1);
    EXPECT_EQ(filter.y3, y3);
    filter.ClearHistory();
    EXPECT_EQ(filter.x1, 0.0);
    EXPECT_EQ(filter.y2, 0.0);
    EXPECT_EQ(filter.a1, Designed(4, 0.5f, 0.5f, 0.9f, 48000.0f).a1) << "coefficients stay";
}

TEST(ToneStackDspTest, TheSlowestPoleIsTheResponsesDecay)
{
    struct Case
    {
        std::size_t model;
        float bass;
    };
    const Case cases[] = {{0, 0.5f}, {0, 1.0f}, {10, 0.0f}, {25, 1.0f}};
    for (const Case& c : cases)
    {
        ToneStackDsp filter = Designed(c.model, c.bass, 0.5f, 0.5f, 48000.0f);
        const double decay = filter.SlowestPoleDecay();
        ASSERT_GT(decay, 0.0);
        // Far enough in for the faster poles to have died, early enough to stay well above rounding.
        const auto from = static_cast<std::size_t>(8.0 / decay);
        const auto span = static_cast<std::size_t>(2.0 / decay);
        std::vector<float> impulse(from + span + 1, 0.0f);
        impulse[0] = 1.0f;
        filter.Process(impulse.data(), impulse.size(), 1.0f);
        const double measured =
            std::log(std::abs(impulse[from] / impulse[from + span])) / static_cast<double>(span);
        EXPECT_NEAR(measured, decay, 0.01 * decay)
            << GetToneStackModels()[c.model].name << " bass " << c.bass;
    }
    EXPECT_EQ(ToneStackDsp{}.SlowestPoleDecay(), 0.0) << "no rate";
}
} // namespace
