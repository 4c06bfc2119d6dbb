// The resonant filters' tails against their ring: at high resonance and a low cutoff the ring lasts far
// longer than the shortest tail, and a filter that went to sleep mid-ring would stop it with a click.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/ElementFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::FilterParameters;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::Peak;

constexpr float kTailTestRate = 48000.0f;
constexpr std::uint32_t kBlock = 512;

struct Setting
{
    const char* type;
    float freq;
    float q;
    /** The filter's own "Mode"; -1 for one without. */
    std::int32_t mode;
    /** The tail every setting keeps at least, in seconds. */
    double shortest;
};

std::shared_ptr<vyr::Element> MakeFilter(const Setting& s)
{
    vyr::RegisterEffectElementTypes();
    std::shared_ptr<vyr::Element> filter = vyr::ElementFactory::Instance().Create(vyr::String(s.type));
    filter->SetParameter(FilterParameters::FreqId(), s.freq);
    filter->SetParameter(FilterParameters::QId(), s.q);
    if (s.mode >= 0)
        filter->SetParameter(filter->GetParameterId("Mode"), s.mode);
    return filter;
}

std::string Describe(const Setting& s)
{
    return std::string(s.type) + " at " + std::to_string(s.freq) + " Hz, Q " + std::to_string(s.q) + ", mode " +
           std::to_string(s.mode);
}

TEST(ResonantFilterTailTest, TheRingFalls100DecibelsBeforeTheFilterSleeps)
{
    const Setting settings[] = {
        {"MoogFilter", 50.0f, 0.9f, -1, 0.1},   {"MoogFilter", 5000.0f, 0.9f, -1, 0.1},
        {"MoogFilter", 20.0f, 0.0f, -1, 0.1},   {"Retro", 50.0f, 0.9f, 0, 0.1},
        {"Retro", 50.0f, 1.0f, 2, 0.1},         {"Retro", 200.0f, 0.97f, 1, 0.1},
        {"Rez", 50.0f, 1.0f, 0, 0.1},           {"Rez", 50.0f, 1.0f, 2, 0.1},
        {"Rez", 100.0f, 0.9f, 1, 0.1},          {"IIRLFOFilter", 50.0f, 1.0f, -1, 0.01},
        {"IIRLFOFilter", 200.0f, 0.8f, -1, 0.01},
    };
    for (const Setting& s : settings)
    {
        SCOPED_TRACE(Describe(s));
        std::shared_ptr<vyr::Element> filter = MakeFilter(s);
        EffectHarness harness(filter, vyr::ChannelLayout::Mono, kTailTestRate);
        const std::int32_t tail = harness.Effect().GetTailLength(harness.Context());
        EXPECT_GT(tail, static_cast<std::int32_t>(s.shortest * kTailTestRate)) << "the ring outlasts the shortest tail";
        if (tail < static_cast<std::int32_t>(kBlock))
            continue;
        std::vector<float> impulse(kBlock, 0.0f);
        impulse[0] = 1.0f;
        std::vector<float> out = harness.Run({impulse}, kBlock)[0];
        // Silent-flagged input from here: the filter sleeps once the tail has passed.
        const std::vector<float> rest =
            harness.RunSilence(static_cast<std::uint32_t>(tail) + 8 * kBlock, kBlock)[0];
        out.insert(out.end(), rest.begin(), rest.end());
        const auto end = static_cast<std::size_t>(tail);
        const float peak = Peak(out, 0, end);
        EXPECT_GT(peak, 0.0f);
        EXPECT_LT(Peak(out, end - kBlock, end), 1e-5f * peak) << "still ringing at the tail of " << tail;
        EXPECT_EQ(Peak(out, end + 3 * kBlock, out.size()), 0.0f) << "asleep after the tail";
    }
}

TEST(ResonantFilterTailTest, DefaultsKeepTheirTailAndASelfOscillatingLoopIsEndless)
{
    vyr::RegisterEffectElementTypes();
    struct Default
    {
        const char* type;
        std::int32_t tail;
    };
    for (const Default d : {Default{"MoogFilter", 4410}, Default{"Retro", 4410}, Default{"Rez", 4410},
                            Default{"IIRLFOFilter", 441}})
    {
        std::shared_ptr<vyr::Element> filter = vyr::ElementFactory::Instance().Create(vyr::String(d.type));
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, 44100.0f);
        EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), d.tail) << d.type;
    }
    // The analog ladder's loop gain passes 1 here: the clipper holds the oscillation, which never ends.
    std::shared_ptr<vyr::Element> oscillating = MakeFilter({"Retro", 5000.0f, 1.0f, 0, 0.1});
    EffectHarness harness(oscillating, vyr::ChannelLayout::Stereo, kTailTestRate);
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), -1);
}

TEST(ResonantFilterTailTest, TheTailFollowsAChangeMadeWhileTheFilterRings)
{
    // The tail is asked again after a change: a resonance raised after the input stopped extends it.
    std::shared_ptr<vyr::Element> filter = MakeFilter({"Rez", 50.0f, 0.0f, 0, 0.1});
    EffectHarness harness(filter, vyr::ChannelLayout::Mono, kTailTestRate);
    const std::int32_t before = harness.Effect().GetTailLength(harness.Context());
    std::vector<float> impulse(kBlock, 0.0f);
    impulse[0] = 1.0f;
    harness.Run({impulse}, kBlock);
    harness.RunSilence(kBlock, kBlock);
    filter->SetParameter(FilterParameters::QId(), 1.0f);
    const std::int32_t after = harness.Effect().GetTailLength(harness.Context());
    ASSERT_GT(after, 4 * before);
    const std::vector<float> rest = harness.RunSilence(static_cast<std::uint32_t>(before) + 4 * kBlock, kBlock)[0];
    EXPECT_GT(Peak(rest, rest.size() - kBlock, rest.size()), 0.0f) << "still awake past the old tail";
}
} // namespace
