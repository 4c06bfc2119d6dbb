// The cabinet kernel: the built-in table and its lookup, the responses at the running rate, the mix, and the
// stereo stage's separation and spread, stereo and mono.
#include "Vyr/DSP/Convolution/CabinetImpulses.h"
#include "Vyr/DSP/Convolution/CabinetModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using vyr::dsp::CabinetModel;
using vyr::dsp::CabinetResponses;
using vyr::dsp::CabinetSettings;
using vyr::dsp::kCabinetImpulses;

constexpr std::uint32_t kCabinetTestLengths[15][3] = {
    {880, 1321, 1320},  {676, 1117, 1116},  {600, 1041, 1040},  {880, 1321, 1320},  {1114, 1555, 1554},
    {688, 1129, 1128},  {814, 1255, 1254},  {1294, 1735, 1734}, {852, 1293, 1292},  {111, 552, 552},
    {1094, 1535, 1534}, {600, 1041, 1040},  {882, 1323, 1322},  {1513, 1954, 1954}, {882, 1323, 1322}};

TEST(CabinetModel, TheTableHoldsEveryNameOnceSortedWithItsLength)
{
    for (std::size_t i = 0; i + 1 < vyr::dsp::kCabinetImpulseCount; ++i)
        EXPECT_LT(std::strcmp(kCabinetImpulses[i].name, kCabinetImpulses[i + 1].name), 0) << i;
    EXPECT_EQ(kCabinetImpulses[45].name, nullptr);
    EXPECT_EQ(kCabinetImpulses[45].byteSize, 0u);
    for (std::int32_t m = 0; m < 15; ++m)
        for (std::int32_t t = 0; t < 3; ++t)
        {
            const std::size_t entry = vyr::dsp::FindCabinetImpulse(m, t);
            const std::string name = "Model" + std::to_string(m) + ".dat" + std::to_string(t);
            EXPECT_EQ(kCabinetImpulses[entry].name, name);
            EXPECT_EQ(kCabinetImpulses[entry].byteSize, 2 * kCabinetTestLengths[m][t]) << name;
        }
    EXPECT_STREQ(kCabinetImpulses[vyr::dsp::FindCabinetImpulse(15, 0)].name, "Model0.dat0");
    EXPECT_STREQ(kCabinetImpulses[vyr::dsp::FindCabinetImpulse(3, 3)].name, "Model0.dat0");
}

TEST(CabinetModel, ResponsesKeepTheirDurationAndGainAtTheRunningRate)
{
    const CabinetResponses at44(44100.0f);
    const CabinetResponses at48(48000.0f);
    const CabinetResponses at96(96000.0f);
    EXPECT_EQ(at44.GetLength(3, 2), 1320u);
    EXPECT_EQ(at44.GetLength(9, 0), 111u);
    EXPECT_EQ(at48.GetLength(13, 1), 2127u);
    EXPECT_EQ(at96.GetLength(13, 1), 4254u);
    EXPECT_EQ(at48.GetLength(15, 0), at48.GetLength(0, 0)) << "an unknown model falls back";
    EXPECT_EQ(at48.GetLength(2, -1), at48.GetLength(0, 0)) << "an unknown microphone falls back";
    EXPECT_EQ(at48.GetLongestLength(), 2127u);
    // At 44.1 kHz the stored samples themselves.
    const auto& stored = kCabinetImpulses[vyr::dsp::FindCabinetImpulse(0, 0)];
    const std::vector<float>& response = at44.GetResponse(at44.EntryOf(0, 0));
    for (std::size_t i = 0; i < response.size(); ++i)
        ASSERT_FLOAT_EQ(response[i], static_cast<float>(stored.samples[i]) / 32768.0f) << i;
    // The gain follows the rate: the sum of a response over its duration stays about the same.
    double sum44 = 0.0;
    double sum96 = 0.0;
    for (float v : at44.GetResponse(at44.EntryOf(7, 1)))
        sum44 += v;
    for (float v : at96.GetResponse(at96.EntryOf(7, 1)))
        sum96 += v;
    EXPECT_NEAR(sum96, sum44, 0.02 * std::abs(sum44) + 1e-3);
}

/** The cabinet at 48 kHz on `channels`, its engine built and taken in. */
struct CabinetFixture
{
    explicit CabinetFixture(std::uint32_t channels, std::int32_t model = 0)
        : responses(48000.0f), cabinet(channels)
    {
        settings.SetModel(model);
        cabinet.Prepare(64, channels, 48000.0f);
        EXPECT_TRUE(cabinet.BuildEngine(responses, settings));
    }
    std::vector<std::vector<float>> Run(std::vector<std::vector<float>> io)
    {
        std::vector<float*> p(io.size());
        for (std::size_t off = 0; off < io[0].size(); off += 64)
        {
            for (std::size_t c = 0; c < io.size(); ++c)
                p[c] = io[c].data() + off;
            cabinet.Process(p.data(), 64, settings);
        }
        return io;
    }
    CabinetResponses responses;
    CabinetSettings settings;
    CabinetModel cabinet;
};

std::vector<float> CabinetImpulse(std::size_t at = 0)
{
    std::vector<float> x(4096, 0.0f);
    x[at] = 1.0f;
    return x;
}

TEST(CabinetModel, MixZeroPassesTheInputAndMixOneOnlyTheConvolution)
{
    CabinetFixture wet(1, 4);
    const std::vector<float>& h = wet.responses.GetResponse(wet.responses.EntryOf(4, 0));
    const auto out = wet.Run({CabinetImpulse()});
    for (std::size_t i = 0; i < 4096; ++i)
        ASSERT_NEAR(out[0][i], i < h.size() ? h[i] : 0.0f, 1e-6f) << i;
    CabinetFixture dry(1, 4);
    dry.settings.SetMix(0.0f);
    const std::vector<float> x = CabinetImpulse(5);
    EXPECT_EQ(dry.Run({x})[0], x);
    EXPECT_FLOAT_EQ((dry.settings.SetMix(7.0f), dry.settings.mix.Load()), 1.0f) << "clamped";
}

TEST(CabinetModel, SeparationDelaysOneSideAndSpreadNarrowsOnlyOnStereo)
{
    struct SeparationCase
    {
        float separation;
        std::size_t leftAt;
        std::size_t rightAt;
    };
    for (const SeparationCase& c : {SeparationCase{10.0f, 480, 0}, SeparationCase{-10.0f, 0, 480},
                                    SeparationCase{30.0f, 1440, 0}, SeparationCase{-45.0f, 0, 1440}})
    {
        CabinetFixture stereo(2);
        stereo.settings.SetMix(0.0f);
        stereo.settings.SetSeparation(c.separation);
        const auto out = stereo.Run({CabinetImpulse(), CabinetImpulse()});
        EXPECT_FLOAT_EQ(out[0][c.leftAt], 1.0f) << c.separation;
        EXPECT_FLOAT_EQ(out[1][c.rightAt], 1.0f) << c.separation;
    }
    CabinetFixture narrowed(2);
    narrowed.settings.SetMix(0.0f);
    narrowed.settings.SetSpread(0.0f);
    std::vector<float> left(4096, 0.8f);
    std::vector<float> right(4096, -0.2f);
    const auto mono = narrowed.Run({left, right});
    EXPECT_FLOAT_EQ(mono[0][100], 0.3f);
    EXPECT_FLOAT_EQ(mono[1][100], 0.3f);

    CabinetFixture single(1);
    single.settings.SetMix(0.0f);
    single.settings.SetSeparation(10.0f);
    single.settings.SetSpread(0.0f);
    const std::vector<float> x = CabinetImpulse(3);
    EXPECT_EQ(single.Run({x})[0], x) << "a mono cabinet ignores separation and spread";
}
} // namespace
