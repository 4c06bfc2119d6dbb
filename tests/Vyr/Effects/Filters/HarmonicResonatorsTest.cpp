// The harmonic resonators element: all bands off, Mix 1 and 0, the pitch from the Note parameter in insert
// use and from the played key per voice, the Decay tail, a fixed seed rendering identically, the loop
// low-pass at rates below 40 kHz, wandering lines against what their exact reads rendered, and held delays in
// pieces and side by side against each channel alone and short blocks.
#include "support/EffectKit/EffectCatalog.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/HarmonicResonators.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace harmonic_resonators_test
{
using vyr::HarmonicResonators;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::Noise;

/** Band 1 alone at the Note, long decay. */
std::shared_ptr<HarmonicResonators> MakeResonators(std::int32_t note = 60)
{
    vyr::RegisterEffectElementTypes();
    auto e = std::make_shared<HarmonicResonators>();
    for (std::size_t b = 1; b < HarmonicResonators::kBands; ++b)
        e->SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Enable), false);
    e->SetParameter(HarmonicResonators::GetNoteId(), note);
    e->SetParameter(HarmonicResonators::GetDecayId(), 1000.0f);
    return e;
}

/** The lag between 40 and 400 samples at which the signal's autocorrelation peaks. */
std::size_t PeakLag(const std::vector<float>& x, std::size_t from)
{
    std::size_t best = 0;
    double bestValue = -1e300;
    for (std::size_t lag = 40; lag < 400; ++lag)
    {
        double sum = 0.0;
        for (std::size_t n = from; n + lag < x.size(); ++n)
            sum += static_cast<double>(x[n]) * x[n + lag];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

TEST(HarmonicResonatorsTest, ANewElementSoundsSixBandsAndADocumentWithoutBandSwitchesBandOne)
{
    // Two defaults, each where it applies: a new element's states enable every band, while the registered
    // defaults (band 1 alone) fill the switches a document leaves out.
    vyr::RegisterEffectElementTypes();
    auto made = std::make_shared<HarmonicResonators>();
    auto loaded = std::make_shared<HarmonicResonators>();
    tinyxml2::XMLDocument document;
    document.Parse("<HarmonicResonators Name=\"R\" Decay=\"500\"/>");
    loaded->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::current);
    for (std::size_t b = 0; b < HarmonicResonators::kBands; ++b)
    {
        const vyr::ParameterId enable = HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Enable);
        EXPECT_TRUE(made->GetParameter<bool>(enable)) << b;
        EXPECT_EQ(loaded->GetParameter<bool>(enable), b == 0) << b;
    }
    EXPECT_FLOAT_EQ(loaded->GetParameter<float>(HarmonicResonators::GetDecayId()), 500.0f);
}

TEST(HarmonicResonatorsTest, AllBandsOffLeaveTheDryShareAndMixZeroPasses)
{
    const auto input = Noise(2048, 3, 0.5f);
    auto off = MakeResonators();
    off->SetParameter(HarmonicResonators::GetBandParameterId(0, HarmonicResonators::Enable), false);
    off->SetParameter(HarmonicResonators::GetMixId(), 0.25f);
    EffectHarness harness(off, vyr::ChannelLayout::Stereo);
    const auto out = harness.Run({input});
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_FLOAT_EQ(out[1][n], 0.75f * input[n]) << n;
    const auto& band = harness.LiveState<HarmonicResonators::State>().networks[0].bands[0];
    EXPECT_EQ(band.walk, 0.0f);

    auto dry = MakeResonators();
    dry->SetParameter(HarmonicResonators::GetMixId(), 0.0f);
    EffectHarness dryHarness(dry, vyr::ChannelLayout::Mono);
    EXPECT_EQ(dryHarness.RunMono(input), input);
}

TEST(HarmonicResonatorsTest, MixOneRingsAtTheNoteInInsertUse)
{
    // Key tracking on but no voice: the Note parameter tunes (60: 261.63 Hz, 183.5 samples at 48 kHz).
    for (const auto& [note, period] : {std::pair{60, 183.47}, std::pair{72, 91.73}})
    {
        auto e = MakeResonators(note);
        e->SetParameter(HarmonicResonators::GetKeyTrackingId(), true);
        EffectHarness harness(e, vyr::ChannelLayout::Mono);
        std::vector<float> input = Noise(4800, 5, 0.5f);
        input.resize(24000, 0.0f);
        const auto out = harness.RunMono(input);
        EXPECT_NEAR(static_cast<double>(PeakLag(out, 6000)), period, 1.0) << note;
    }
}

TEST(HarmonicResonatorsTest, APlayedKeyTunesTheVoice)
{
    using vyr::test::effects::EffectRig;
    using vyr::test::effects::Placement;
    for (const auto& [key, period] : {std::pair{60, 183.47}, std::pair{72, 91.73}})
    {
        EffectRig rig(Placement::PerVoice);
        auto e = MakeResonators(36);
        e->SetParameter(HarmonicResonators::GetKeyTrackingId(), true);
        rig.Insert(e);
        std::vector<float> signal = Noise(4800, 7, 0.5f);
        signal.resize(24000, 0.0f);
        rig.SetSignal(key, signal);
        const auto out = rig.Render(24000, 128, {vyr::test::effects::NoteOnAt(0, key)});
        EXPECT_NEAR(static_cast<double>(PeakLag(out[0], 6000)), period, 1.0) << key;
        for (const float x : out[0])
            ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(HarmonicResonatorsTest, TheTailIsTwiceTheDecay)
{
    auto e = MakeResonators();
    EffectHarness harness(e, vyr::ChannelLayout::Mono);
    e->SetParameter(HarmonicResonators::GetDecayId(), 2000.0f);
    harness.RunMono(std::vector<float>(32, 0.0f));
    EXPECT_EQ(e->GetTailLength(harness.Context()), 192000);
    // Short decays still cover the DC blockers' settling.
    e->SetParameter(HarmonicResonators::GetDecayId(), 100.0f);
    harness.RunMono(std::vector<float>(32, 0.0f));
    EXPECT_EQ(e->GetTailLength(harness.Context()), 70361);
    e->SetParameter(HarmonicResonators::GetDecayId(), 500.0f);
    // The ring has died by then: 60 dB per decay, so at least 100 dB down after the tail.
    std::vector<float> input = Noise(2400, 2, 0.5f);
    input.resize(2400 + 72000 + 4800, 0.0f);
    const auto out = harness.RunMono(input);
    float late = 0.0f;
    for (std::size_t n = 2400 + 72000; n < out.size(); ++n)
        late = std::max(late, std::abs(out[n]));
    EXPECT_LT(late, 1e-4f);
}

TEST(HarmonicResonatorsTest, AFixedSeedRendersIdenticallyAndTheWanderMoves)
{
    const auto render = [](float depth, std::int32_t coupling)
    {
        auto e = MakeResonators();
        for (std::size_t b = 0; b < HarmonicResonators::kBands; ++b)
        {
            e->SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Enable), true);
            e->SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Coarse),
                            static_cast<std::int32_t>(b * 5));
            e->SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Coupling), 0.3f);
        }
        e->SetParameter(HarmonicResonators::GetModDepthId(), depth);
        e->SetParameter(HarmonicResonators::GetCouplingModeId(), coupling);
        EffectHarness harness(e, vyr::ChannelLayout::Stereo);
        return harness.Run({Noise(9600, 9, 0.5f)});
    };
    for (const std::int32_t coupling : {0, 1, 2})
    {
        const auto first = render(20.0f, coupling);
        EXPECT_EQ(first, render(20.0f, coupling)) << coupling;
        EXPECT_NE(first, render(0.0f, coupling)) << coupling;
    }
    EXPECT_EQ(std::string(HarmonicResonators::CouplingModeToText(nullptr, 2).CStr()), "RotCirc");
    EXPECT_EQ(std::string(HarmonicResonators::CouplingModeToText(nullptr, 3).CStr()), "");
}

TEST(HarmonicResonatorsTest, ToneOneStaysStableBelowFortyKilohertz)
{
    auto e = MakeResonators(84);
    e->SetParameter(HarmonicResonators::GetDecayId(), 20000.0f);
    EffectHarness harness(e, vyr::ChannelLayout::Mono, 32000.0f);
    const auto out = harness.RunMono(Noise(32000, 4, 0.5f), 256);
    for (const float x : out)
        ASSERT_TRUE(std::isfinite(x) && std::abs(x) < 20.0f);
}

TEST(HarmonicResonatorsTest, TheWanderingLinesStayWithinRoundingOfTheirExactReads)
{
    // The catalog's six coupled bands, their delays moving every block with the wander. The values were
    // rendered while the lines read at double-precision positions; single-precision fractions may move only
    // the last bits.
    vyr::test::effects::KitOptions options;
    for (const vyr::test::effects::EffectCase& effect : vyr::test::effects::EffectCatalog())
        if (effect.label == "HarmonicResonatorsRotCirc")
            options = effect.options;
    ASSERT_TRUE(options.configure);
    options.configure = [coupled = options.configure](vyr::Element& e)
    {
        coupled(e);
        e.SetParameter(HarmonicResonators::GetModDepthId(), 15.0f);
    };
    vyr::test::effects::CheckGolden("RotCirc with wander", "HarmonicResonators", options, 4000,
                                    {-1.5778718f, 0.344379097f, -0.349160254f, -0.308351398f, 0.751520753f,
                                     -0.854385495f, 1.8770107f, 1.69135737f, 0.20265463f, 0.370886296f,
                                     -1.63073373f, -0.0428464264f, 0.774627447f, -1.89646757f, 0.185085982f,
                                     -1.06430984f});
}
TEST(HarmonicResonatorsTest, HeldDelaysInPiecesRenderAsEachChannelAloneAndInAnyBlock)
{
    // Six bands at held delays, a glide to a new Note (the delays moving), then held again at the new one.
    // Stereo runs its two networks side by side and a long block in pieces: each channel renders bit for bit
    // as it does alone, and the held stretch before the glide as it does in blocks of 1 and 37.
    constexpr std::size_t kHeld = 4096;
    constexpr std::size_t kLength = kHeld + 12000;
    const std::vector<std::vector<float>> input = {Noise(kLength, 21, 0.5f), Noise(kLength, 22, 0.5f)};
    for (const std::int32_t coupling : {0, 1, 2})
    {
        const auto render = [&](const std::vector<std::vector<float>>& channels, std::uint32_t block)
        {
            auto e = MakeResonators(48);
            for (std::size_t b = 0; b < HarmonicResonators::kBands; ++b)
            {
                e->SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Enable), true);
                e->SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Coarse),
                                static_cast<std::int32_t>(b * 7 % 24));
                e->SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Coupling),
                                0.1f + 0.12f * static_cast<float>(b));
            }
            e->SetParameter(HarmonicResonators::GetCouplingModeId(), coupling);
            EffectHarness harness(e, channels.size() == 2 ? vyr::ChannelLayout::Stereo
                                                          : vyr::ChannelLayout::Mono);
            std::vector<std::vector<float>> before(channels.size());
            std::vector<std::vector<float>> after(channels.size());
            for (std::size_t c = 0; c < channels.size(); ++c)
            {
                before[c].assign(channels[c].begin(), channels[c].begin() + kHeld);
                after[c].assign(channels[c].begin() + kHeld, channels[c].end());
            }
            auto out = harness.Run(before, block);
            e->SetParameter(HarmonicResonators::GetNoteId(), 55);
            const auto rest = harness.Run(after, block);
            for (std::size_t c = 0; c < out.size(); ++c)
                out[c].insert(out[c].end(), rest[c].begin(), rest[c].end());
            return out;
        };
        SCOPED_TRACE(coupling);
        const auto stereo = render(input, 512);
        ASSERT_EQ(stereo.size(), 2u);
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_EQ(stereo[c], render({input[c]}, 512)[0]) << "channel " << c;
        for (const std::uint32_t block : {1u, 37u})
        {
            const auto shorter = render(input, block);
            for (std::size_t c = 0; c < 2; ++c)
                EXPECT_TRUE(std::equal(stereo[c].begin(), stereo[c].begin() + kHeld, shorter[c].begin()))
                    << "block " << block << ", channel " << c;
        }
    }
}
} // namespace harmonic_resonators_test
