// The Rez filter: measured responses against the state-variable transfer functions, the constant-input
// levels per mode, the damping at resonance 1, the stop of the frequency coefficient, the cutoff following
// the played note, the default resonance against a loaded element, "RezMode" in older documents only, bad
// values, unknown modes, every channel of a bus against the same channel alone, channels beyond the prepared
// ones, the tail, and long moving runs against the filter's steps as written.
#include "FilterTestSignals.h"

#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/Retro.h"
#include "Vyr/Effects/Filters/Rez.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using vyr::FilterParameters;
using vyr::Rez;
using vyr::RezState;
using vyr::test::effects::EffectHarness;
using vyr::test::filters::kRate;

std::shared_ptr<Rez> MakeRez(std::int32_t mode, float freq, float q, float tracking = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<Rez>();
    filter->SetParameter(Rez::GetModeId(), mode);
    filter->SetParameter(FilterParameters::FreqId(), freq);
    filter->SetParameter(FilterParameters::QId(), q);
    filter->SetParameter(FilterParameters::KeyTrackingId(), tracking);
    return filter;
}

/** low += f band; h = q (x - band) - low; band += f h; each output over q. With D = 1 - z^-1 the
    denominator is D² + q f z^-1 D + f² z^-1: low-pass f² z^-1, high-pass D², band-pass f D. */
double StateVariableDb(std::int32_t mode, double fc, double resonance, double hertz)
{
    const double f = std::min(2.0 * std::sin(std::numbers::pi * std::min(fc / kRate, 0.5)), 1.55);
    const double q = 0.49 - 0.41 * resonance;
    const std::complex<double> z1 = vyr::test::filters::UnitDelay(hertz);
    const std::complex<double> d = 1.0 - z1;
    const std::complex<double> den = d * d + q * f * z1 * d + f * f * z1;
    const std::complex<double> num = mode == 0 ? f * f * z1 : mode == 1 ? d * d : f * d;
    return vyr::test::filters::Db(num / den);
}

TEST(RezTest, MeasuredResponsesFollowTheStateVariableFilter)
{
    struct Case
    {
        std::int32_t mode;
        float freq;
        float q;
        float probe;
        vyr::ChannelLayout layout;
    };
    using L = vyr::ChannelLayout;
    const Case cases[] = {{0, 1000.0f, 0.0f, 1000.0f, L::Stereo}, {0, 1000.0f, 0.2f, 2000.0f, L::Mono},
                          {0, 2000.0f, 0.8f, 2000.0f, L::Stereo}, {1, 1000.0f, 0.3f, 1000.0f, L::Surround51},
                          {1, 1000.0f, 0.3f, 500.0f, L::Mono},    {2, 1500.0f, 0.5f, 1500.0f, L::Stereo},
                          {2, 1500.0f, 0.5f, 3000.0f, L::Stereo}};
    for (const Case& c : cases)
        EXPECT_NEAR(vyr::test::filters::MeasureDb(MakeRez(c.mode, c.freq, c.q), c.probe, c.layout),
                    StateVariableDb(c.mode, c.freq, c.q, c.probe), 0.1)
            << "mode " << c.mode << ", " << c.freq << " Hz, q " << c.q << ", probe " << c.probe;
}

TEST(RezTest, AConstantInputPassesTheLowPassOnlyAndResonanceOneDampsLeast)
{
    for (std::int32_t mode = 0; mode < 3; ++mode)
    {
        EffectHarness harness(MakeRez(mode, 1000.0f, 0.5f), vyr::ChannelLayout::Stereo, kRate);
        const std::vector<float> out = harness.Run({std::vector<float>(9600, 0.5f)})[0];
        EXPECT_NEAR(out.back(), mode == 0 ? 0.5f : 0.0f, 1e-5f) << "mode " << mode;
        if (mode == 0)
        {
            EXPECT_NEAR(harness.LiveState<RezState>().memory[0].low,
                        harness.LiveState<RezState>().damping * 0.5, 1e-6);
        }
    }
    auto filter = MakeRez(0, 1000.0f, 1.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
    EXPECT_NEAR(harness.LiveState<RezState>().damping, 0.08, 1e-6);
    EXPECT_NEAR(harness.LiveState<RezState>().invDamping, 12.5, 1e-3);
}

TEST(RezTest, TheFrequencyCoefficientStopsAndFollowsTheNote)
{
    auto designed = [](float freq, float tracking, int note)
    {
        auto filter = MakeRez(0, freq, 0.2f, tracking);
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
        if (note != 60)
            filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, note).event);
        harness.Run({std::vector<float>(8, 0.0f)});
        return harness.LiveState<RezState>().f;
    };
    EXPECT_DOUBLE_EQ(designed(14000.0f, 0.0f, 60), 1.55) << "above about 0.282 of the rate";
    EXPECT_DOUBLE_EQ(designed(20000.0f, 1.0f, 96), 1.55);
    EXPECT_NEAR(designed(13000.0f, 0.0f, 60), 2.0 * std::sin(std::numbers::pi * 13000.0 / kRate), 1e-6);
    EXPECT_DOUBLE_EQ(designed(1000.0f, 1.0f, 72), designed(2000.0f, 0.0f, 60));
    EXPECT_DOUBLE_EQ(designed(1000.0f, 1.0f, 48), designed(500.0f, 0.0f, 60));
}

TEST(RezTest, TheDefaultResonanceAndOlderDocuments)
{
    vyr::RegisterEffectElementTypes();
    EXPECT_FLOAT_EQ(Rez().GetParameter<float>(FilterParameters::QId()), 0.2f) << "a new element";
    using vyr::test::filters::LoadFilter;
    constexpr int legacy = vyr::DocumentFormat::legacy;
    constexpr int current = vyr::DocumentFormat::current;
    struct Case
    {
        const char* xml;
        int format;
        std::int32_t mode;
        float freq;
        float q;
    };
    const Case cases[] = {
        {"<Rez Name=\"a\" RezMode=\"1\" Freq=\"400\"/>", legacy, 1, 400.0f, 0.0f},
        {"<Rez Name=\"b\" RezMode=\"1\"/>", current, 0, 1000.0f, 0.0f},
        {"<Rez Name=\"c\" Mode=\"2\" Q=\"0.7\"/>", legacy, 2, 20.0f, 0.7f},
        {"<Rez Name=\"d\" Mode=\"2\" Q=\"0.7\"/>", current, 2, 1000.0f, 0.7f},
    };
    for (const Case& c : cases)
    {
        std::shared_ptr<vyr::Element> loaded = LoadFilter(c.xml, c.format);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetParameter<std::int32_t>(Rez::GetModeId()), c.mode) << c.xml;
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(FilterParameters::FreqId()), c.freq) << c.xml;
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(FilterParameters::QId()), c.q) << c.xml;
    }
}

TEST(RezTest, BadValuesUnknownModesAndChannelsBeyondThePreparedOnes)
{
    for (const float bad : vyr::test::filters::BadValues())
        for (const std::int32_t mode : {0, 1, 2})
        {
            EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeRez(mode, bad, 0.5f))) << "freq " << bad;
            EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeRez(mode, 1000.0f, bad))) << "q " << bad;
            EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeRez(mode, 1000.0f, 1.0f, bad))) << "tracking";
        }
    const std::vector<float> input = vyr::test::effects::Noise(512, 3, 0.5f);
    {
        EffectHarness harness(MakeRez(3, 1000.0f, 0.2f), vyr::ChannelLayout::Stereo, kRate);
        EXPECT_EQ(harness.Run({input})[0], input) << "a mode it does not know passes the sound";
    }
    EffectHarness harness(MakeRez(0, 500.0f, 0.2f), vyr::ChannelLayout::Stereo, kRate);
    harness.LiveState<RezState>().memory.resize(1); // as if prepared for a mono bus
    const auto out = harness.Run({input, input});
    EXPECT_NE(out[0], input);
    EXPECT_EQ(out[1], input);
}

TEST(RezTest, EveryChannelOfABusGivesItsOwnSamplesAlone)
{
    // Channel pairs run side by side and an odd channel alone: each channel of a stereo or six-channel bus
    // is, bit for bit, what the same input gives on a mono bus, in every mode and at a resonance that rings.
    const std::vector<float> first = vyr::test::effects::Noise(2000, 11, 0.7f);
    const std::vector<float> second = vyr::test::effects::Noise(2000, 12, 0.7f);
    for (const std::int32_t mode : {0, 1, 2})
    {
        const auto alone = [&](const std::vector<float>& input)
        {
            EffectHarness harness(MakeRez(mode, 900.0f, 0.95f), vyr::ChannelLayout::Mono, kRate);
            return harness.Run({input}, 96)[0];
        };
        const std::vector<float> firstAlone = alone(first), secondAlone = alone(second);
        EffectHarness stereo(MakeRez(mode, 900.0f, 0.95f), vyr::ChannelLayout::Stereo, kRate);
        const auto pair = stereo.Run({first, second}, 96);
        EXPECT_EQ(pair[0], firstAlone) << "mode " << mode;
        EXPECT_EQ(pair[1], secondAlone) << "mode " << mode;
        EffectHarness six(MakeRez(mode, 900.0f, 0.95f), vyr::ChannelLayout::Surround51, kRate);
        const auto all = six.Run({first, second, first, second, first, second}, 96);
        for (std::size_t ch = 0; ch < all.size(); ++ch)
            EXPECT_EQ(all[ch], ch % 2 == 0 ? firstAlone : secondAlone)
                << "mode " << mode << ", channel " << ch;
    }
}

TEST(RezTest, OverLongMovingRunsTheOutputStaysOnTheStepsAsWritten)
{
    // Ten seconds of noise through a mono and a stereo bus in blocks of odd sizes, the cutoff sweeping 40 Hz
    // to 15 kHz (past the coefficient's stop) and the resonance 0 to 1 between blocks: in every mode each
    // output is within a ten-millionth of the loudest output of the steps as written (low += f band; h = (x -
    // band) d - low; band += f h), run in double precision from the design in force, and no further off in
    // the last two seconds than in the first two (the settings repeat every two).
    constexpr std::size_t kLength = 480000, kWindow = 96000;
    constexpr std::uint32_t kBlocks[] = {1, 7, 32, 97, 512, 13, 300, 64, 511, 3};
    const std::vector<float> inputs[2] = {vyr::test::effects::Noise(kLength, 21, 0.5f),
                                          vyr::test::effects::Noise(kLength, 22, 0.8f)};
    for (const vyr::ChannelLayout layout : {vyr::ChannelLayout::Mono, vyr::ChannelLayout::Stereo})
        for (const std::int32_t mode : {0, 1, 2})
        {
            auto filter = MakeRez(mode, 1000.0f, 0.0f);
            EffectHarness harness(filter, layout, kRate);
            const auto channels = static_cast<std::size_t>(harness.GetNumChannels());
            RezState::Memory steps[2];
            double error[2][5] = {}, level[2][5] = {};
            std::size_t block = 0;
            for (std::size_t at = 0; at < kLength; ++block)
            {
                const std::size_t n =
                    std::min<std::size_t>(kBlocks[block % std::size(kBlocks)], kLength - at);
                const double t = static_cast<double>(at) / kRate;
                filter->SetParameter(
                    FilterParameters::FreqId(),
                    static_cast<float>(40.0 * std::pow(375.0, 0.5 - 0.5 * std::cos(std::numbers::pi * t))));
                filter->SetParameter(
                    FilterParameters::QId(),
                    static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (t + 0.2))));
                const vyr::RezDesign design = harness.LiveState<RezState>().Design();
                std::vector<std::vector<float>> chunk;
                for (std::size_t ch = 0; ch < channels; ++ch)
                    chunk.emplace_back(inputs[ch].begin() + static_cast<std::ptrdiff_t>(at),
                                       inputs[ch].begin() + static_cast<std::ptrdiff_t>(at + n));
                const auto out = harness.Run(chunk, static_cast<std::uint32_t>(n));
                for (std::size_t ch = 0; ch < channels; ++ch)
                    for (std::size_t i = 0; i < n; ++i)
                    {
                        RezState::Memory& m = steps[ch];
                        const double x = chunk[ch][i];
                        m.low += design.f * m.band;
                        const double high = (x - m.band) * design.damping - m.low;
                        m.band += design.f * high;
                        const double y = (mode == 0 ? m.low : mode == 1 ? high : m.band) / design.damping;
                        const std::size_t w = (at + i) / kWindow;
                        error[ch][w] = std::max(error[ch][w], std::abs(static_cast<double>(out[ch][i]) - y));
                        level[ch][w] = std::max(level[ch][w], std::abs(y));
                    }
                at += n;
            }
            for (std::size_t ch = 0; ch < channels; ++ch)
            {
                const double loudest = *std::max_element(std::begin(level[ch]), std::end(level[ch]));
                const std::string where = "mode " + std::to_string(mode) + ", channel " + std::to_string(ch) +
                                          " of " + std::to_string(channels);
                for (int w = 0; w < 5; ++w)
                    EXPECT_LE(error[ch][w], 1e-7 * loudest) << where << ", window " << w;
                EXPECT_LE(error[ch][4], 2.0 * error[ch][0] + 1e-8 * loudest) << where << ": grows";
            }
        }
}

TEST(RezTest, LabelsTailAndNames)
{
    const char* const labels[] = {"LP", "HP", "BP"};
    for (std::int32_t mode = 0; mode < 3; ++mode)
        EXPECT_EQ(std::string(Rez::ModeToText(nullptr, mode).CStr()), labels[mode]);
    EXPECT_EQ(std::string(Rez::ModeToText(nullptr, -1).CStr()), "");
    auto filter = MakeRez(0, 1000.0f, 0.2f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, 44100.0f);
    EXPECT_EQ(filter->GetTailLength(harness.Context()), 4410);
    EXPECT_EQ(filter->GetParameterId("Mode"), Rez::GetModeId());
    EXPECT_NE(Rez::GetModeId(), vyr::Retro::GetModeId());
}
} // namespace
