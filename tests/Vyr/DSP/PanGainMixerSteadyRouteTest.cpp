// A steady voice's route (PlanSteadyRoute once, MixSteadyRoute each block) mixes exactly as the mixer it was
// planned from mixes through MixIntoAt, and gives the same bits on both processor paths (its eight-lane
// kernels with AVX2, its four-lane ones on the baseline): mono at pans and laws that leave both sides sounding,
// stereo at the centre, a held gain (1 and not) and gain lines, into a destination that holds a mix already
// and into a silent one, at lengths on and off the lanes and the lines' slots, at offsets.
#include "MixTestBus.h"

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/SlotLines.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using vyr::ChannelLayout;
using vyr::Int16ConversionPath;
using vyr::PanGainMixer;
using vyr::test::MixTestBus;

constexpr int kRouteBlock = 160;

struct SteadyRouteCase
{
    const char* name;
    ChannelLayout source;
    std::uint32_t law;
    float pan;
    /** 0 for the gain lines. */
    float gain;
    /** Whether a route is planned: a mono gain of 1, a hard pan or a stereo source off the centre has none. */
    bool planned;
};

TEST(PanGainMixerSteadyRoute, PlannedRoutesMixAsTheirMixerOnBothPaths)
{
    if (!vyr::CpuSupportsAvx2())
        GTEST_SKIP() << "no AVX2 on this processor: one path only";
    const SteadyRouteCase cases[] = {
        {"mono, equal power off the centre, a held gain", ChannelLayout::Mono, PanGainMixer::kEqualPowerLaw, -0.45f,
         0.8f, true},
        {"mono, linear law, a held gain", ChannelLayout::Mono, PanGainMixer::kLinearLaw, 0.3f, 1.7f, true},
        {"mono, centred, gain lines", ChannelLayout::Mono, PanGainMixer::kEqualPowerLaw, 0.0f, 0.0f, true},
        {"mono, linear law off the centre, gain lines", ChannelLayout::Mono, PanGainMixer::kLinearLaw, -0.6f, 0.0f,
         true},
        {"mono, a gain of 1: no route", ChannelLayout::Mono, PanGainMixer::kEqualPowerLaw, -0.2f, 1.0f, false},
        {"mono, hard left: no route", ChannelLayout::Mono, PanGainMixer::kLinearLaw, -1.0f, 0.5f, false},
        {"stereo, a gain of 1", ChannelLayout::Stereo, PanGainMixer::kEqualPowerLaw, 0.0f, 1.0f, true},
        {"stereo, a held gain", ChannelLayout::Stereo, PanGainMixer::kEqualPowerLaw, 0.0f, 0.63f, true},
        {"stereo, gain lines", ChannelLayout::Stereo, PanGainMixer::kEqualPowerLaw, 0.0f, 0.0f, true},
        {"stereo off the centre: no route", ChannelLayout::Stereo, PanGainMixer::kEqualPowerLaw, 0.25f, 0.7f,
         false},
    };
    // Six slots' points of a factor moving up and down, with a ratio below 1.
    const std::vector<float> points = {0.1f, 0.95f, 0.4f, 0.72f, 0.05f, 1.0f};
    const vyr::detail::ScaledSlotPoints lines{points.data(), 0.8f, 0.6f, 0.4f};
    vyr::MemoryPool pool(8192);
    struct PathKept
    {
        ~PathKept() { vyr::SetInt16ConversionPath(usual); }
        Int16ConversionPath usual = vyr::GetInt16ConversionPath();
    } const kept;
    for (const SteadyRouteCase& c : cases)
        for (const std::uint32_t offset : {0u, 19u})
            for (const std::uint32_t n : {1u, 7u, 8u, 31u, 32u, 45u, 100u, 128u})
                for (const bool silentDestination : {true, false})
                {
                    SCOPED_TRACE(testing::Message() << c.name << ", offset " << offset << ", " << n << " frames"
                                                    << (silentDestination ? ", overwrite" : ", add"));
                    std::vector<std::vector<float>> routed[2];
                    for (const Int16ConversionPath path : {Int16ConversionPath::Baseline, Int16ConversionPath::Avx2})
                    {
                        ASSERT_TRUE(vyr::SetInt16ConversionPath(path));
                        MixTestBus voice(c.source, static_cast<int>(n));
                        voice.Fill([](int k, int i)
                                   { return 0.3f - 0.0113f * static_cast<float>(i) + 0.07f * static_cast<float>(k); });
                        MixTestBus viaRoute(ChannelLayout::Stereo, kRouteBlock);
                        MixTestBus viaMixer(ChannelLayout::Stereo, kRouteBlock);
                        for (MixTestBus* destination : {&viaRoute, &viaMixer})
                            if (silentDestination)
                                destination->MakeSilentOverGarbage(true);
                            else
                                destination->Fill([](int k, int i)
                                                  { return -0.2f + 0.1f * static_cast<float>(k) + 0.002f * static_cast<float>(i); });
                        PanGainMixer mixer;
                        mixer.law = c.law;
                        mixer.pan = c.pan;
                        mixer.gainFirst = true;
                        mixer.constantGain = c.gain != 0.0f;
                        mixer.gain = c.gain != 0.0f ? c.gain : 1.0f;
                        mixer.gainLines = c.gain != 0.0f ? nullptr : &lines;
                        PanGainMixer::SteadyRoute route;
                        ASSERT_EQ(mixer.PlanSteadyRoute(c.source, route), c.planned);
                        if (!c.planned)
                            break;
                        PanGainMixer::MixSteadyRoute(route, *voice, *viaRoute, offset, n);
                        mixer.MixIntoAt(*voice, *viaMixer, offset, n, pool);
                        EXPECT_EQ(viaRoute->IsSilent(), viaMixer->IsSilent());
                        const auto routeBits = viaRoute.Snapshot();
                        const auto mixerBits = viaMixer.Snapshot();
                        for (std::size_t channel = 0; channel < 2; ++channel)
                            EXPECT_EQ(std::memcmp(routeBits[channel].data(), mixerBits[channel].data(),
                                                  kRouteBlock * sizeof(float)),
                                      0)
                                << "channel " << channel << " against the mixer";
                        routed[path == Int16ConversionPath::Avx2 ? 1 : 0] = routeBits;
                    }
                    if (!c.planned)
                        continue;
                    for (std::size_t channel = 0; channel < 2; ++channel)
                        EXPECT_EQ(std::memcmp(routed[0][channel].data(), routed[1][channel].data(),
                                              kRouteBlock * sizeof(float)),
                                  0)
                            << "channel " << channel << ": the paths differ";
                }
}
} // namespace
