// A gain given as its straight lines (what a lone factor's evaluation notes) mixes exactly as the same gain
// written out per frame: on every route, at any length and offset, on both kernels.
#include "MixTestBus.h"

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/SlotLines.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using vyr::ChannelLayout;
using vyr::PanGainMixer;
using vyr::test::MixTestBus;

// Longer than the furthest frame mixed, 19 + 128 = 147, so there are always frames beyond the
// mixed range to compare.
constexpr int kLinesBlock = 160;

// Differs by channel and by frame, so that swapped channels or a shift of one frame change the
// result.
float LinesSourceSample(int channel, int frame)
{
    return 0.3f - 0.011f * static_cast<float>(frame) + 0.07f * static_cast<float>(channel);
}

// What the destination holds before an adding mix; its slope differs from the source's, so the two
// cannot be mistaken for each other.
float LinesPriorSample(int channel, int frame)
{
    return -0.2f + 0.1f * static_cast<float>(channel) + 0.002f * static_cast<float>(frame);
}

struct LinesRoute
{
    const char* name;
    ChannelLayout source;
    ChannelLayout destination;
    std::uint32_t law;
    float pan;
    /** The pan as a curve, which takes the general route. */
    bool panCurve;
};

TEST(PanGainMixerGainLines, LinesMixAsTheirValuesWrittenOut)
{
    const LinesRoute routes[] = {
        {"mono into stereo, centred", ChannelLayout::Mono, ChannelLayout::Stereo, PanGainMixer::kLinearLaw,
         0.0f, false},
        {"mono into stereo, equal power off centre", ChannelLayout::Mono, ChannelLayout::Stereo,
         PanGainMixer::kEqualPowerLaw, -0.45f, false},
        {"mono into stereo, hard left", ChannelLayout::Mono, ChannelLayout::Stereo, PanGainMixer::kLinearLaw,
         -1.0f, false},
        {"mono into stereo along a pan curve", ChannelLayout::Mono, ChannelLayout::Stereo,
         PanGainMixer::kLinearLaw, 0.0f, true},
        {"mono into mono", ChannelLayout::Mono, ChannelLayout::Mono, PanGainMixer::kLinearLaw, 0.0f, false},
        {"stereo balance", ChannelLayout::Stereo, ChannelLayout::Stereo, PanGainMixer::kLinearLaw, 0.3f,
         false},
        {"stereo balance, centred: its own route", ChannelLayout::Stereo, ChannelLayout::Stereo,
         PanGainMixer::kLinearLaw, 0.0f, false},
    };
    // Six slots' points of a source moving up and down, scaled as a factor with a ratio below 1.
    const std::vector<float> source = {0.1f, 0.95f, 0.4f, 0.72f, 0.05f, 1.0f};
    // Holds a pointer into source, which therefore has to live as long as the points are used.
    const vyr::detail::ScaledSlotPoints points{source.data(), 0.8f, 0.6f, 0.4f};
    std::vector<float> curve(vyr::detail::SlotLineRoom(kLinesBlock));
    // The same gain in its second form: the lines written out, one value per frame.
    vyr::detail::WriteSlotLinesWith(points, curve.data(), kLinesBlock);
    std::vector<float> pans(kLinesBlock);
    // Runs from -0.7 to about 0.73, so the curve crosses the centre on its way.
    for (int i = 0; i < kLinesBlock; ++i)
        pans[static_cast<std::size_t>(i)] = -0.7f + 0.009f * static_cast<float>(i);

    vyr::MemoryPool pool(8192);
    struct PathKept
    {
        // The conversion path is a setting shared beyond this test. The usual one is read when
        // kept is built, before the first change, and put back here even if a failed ASSERT leaves
        // the test early.
        ~PathKept() { vyr::SetInt16ConversionPath(usual); }
        vyr::Int16ConversionPath usual = vyr::GetInt16ConversionPath();
    } const kept;
    for (const auto path : {vyr::Int16ConversionPath::Baseline, vyr::Int16ConversionPath::Avx2})
        for (const LinesRoute& route : routes)
            for (const std::uint32_t offset : {0u, 19u})
                for (const std::uint32_t n : {1u, 7u, 31u, 32u, 45u, 60u, 100u, 128u})
                    for (const bool silentDestination : {true, false})
                    {
                        // A path that cannot be set, such as AVX2 on a processor without it, is
                        // skipped rather than reported as a failure.
                        if (!vyr::SetInt16ConversionPath(path))
                            continue;
                        SCOPED_TRACE(std::string(route.name) + " offset " + std::to_string(offset) + " n " +
                                     std::to_string(n) + (silentDestination ? " overwrite" : " add") +
                                     (path == vyr::Int16ConversionPath::Avx2 ? " avx2" : " baseline"));
                        MixTestBus voice(route.source, static_cast<int>(n));
                        voice.Fill(LinesSourceSample);
                        MixTestBus drawn(route.destination, kLinesBlock);
                        MixTestBus written(route.destination, kLinesBlock);
                        // Both destinations start out alike. In the silent case garbage lies
                        // behind the silent flag, so a mix that added to it instead of overwriting
                        // would bring it into the output.
                        for (MixTestBus* destination : {&drawn, &written})
                            if (silentDestination)
                                destination->MakeSilentOverGarbage(true);
                            else
                                destination->Fill(LinesPriorSample);

                        PanGainMixer mixer;
                        mixer.law = route.law;
                        mixer.pan = route.pan;
                        mixer.constantPan = !route.panCurve;
                        mixer.panCurve = pans.data();
                        mixer.gainFirst = true;
                        mixer.constantGain = false;
                        mixer.gainCurve = curve.data();
                        mixer.MixIntoAt(*voice, *written, offset, n, pool);
                        // The same mixer runs again with only the form of the gain changed. The
                        // curve is cleared first, so that the second mix has nothing but the lines
                        // to take its gain from.
                        mixer.gainCurve = nullptr;
                        mixer.gainLines = &points;
                        mixer.MixIntoAt(*voice, *drawn, offset, n, pool);

                        EXPECT_EQ(drawn->IsSilent(), written->IsSilent());
                        const int channels = vyr::GetNumChannels(route.destination);
                        // Compares bits, which also tells -0 from +0, and covers all 160 frames,
                        // so a write before the offset or past the end on one side shows as well.
                        for (int channel = 0; channel < channels; ++channel)
                            ASSERT_EQ(
                                std::memcmp(drawn.Snapshot()[static_cast<std::size_t>(channel)].data(),
                                            written.Snapshot()[static_cast<std::size_t>(channel)].data(),
                                            kLinesBlock * sizeof(float)),
                                0)
                                << "channel " << channel;
                    }
}

TEST(PanGainMixerGainLines, SlotLineValueAtIsWhatTheWritersStore)
{
    const std::vector<float> source = {0.2f, 0.9f, 0.33f, 0.61f, 0.0f, 0.77f};
    const vyr::detail::ScaledSlotPoints points{source.data(), 1.3f, 0.45f, 0.55f};
    for (const std::uint32_t frames : {1u, 5u, 31u, 32u, 33u, 100u, 128u, 160u})
    {
        std::vector<float> written(vyr::detail::SlotLineRoom(frames));
        vyr::detail::WriteSlotLinesWith(points, written.data(), frames);
        for (std::uint32_t k = 0; k < frames; ++k)
        {
            // The value depends only on the points and on k, not on the length. Whatever the
            // number of frames written, the writer must therefore store the same bits for frame k,
            // also near the end of a run such as 31 or 33 frames.
            const float value = vyr::detail::SlotLineValueAt(points, k);
            ASSERT_EQ(std::memcmp(&value, &written[k], sizeof(float)), 0)
                << "frames " << frames << " at " << k;
        }
    }
}
} // namespace
