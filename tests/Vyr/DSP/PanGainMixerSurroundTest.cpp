/*
 * Checks surround panning at two levels: the speaker gains that GetSurroundPanGains gives for a
 * direction, and what PanGainMixer writes when a source is mixed with such gains or through a
 * downmix matrix. The gain tests compare whole arrays with hand-worked ones, check that the
 * squares sum to 1, and check that other layouts leave the array alone. The mixer tests start from
 * silent buffers full of stale values, so a channel that is skipped by mistake is noticed.
 * Expected factors come from the same helper that lists the gain tests' non-zero channels.
 */
#include "MixTestBus.h"

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/SurroundPanGains.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
using vyr::ChannelLayout;
using vyr::PanGainMixer;
using vyr::test::MixTestBus;

// The square root of one half: two speakers at this gain have squares that sum to 1.
constexpr float kH = 0.70710677f;
// Not a multiple of 4 or 8, so a loop that works in groups of either size has frames left over.
constexpr int kSurroundFrames = 70;

const ChannelLayout kSurroundLayouts[] = {ChannelLayout::Quad,       ChannelLayout::Surround50,
                                          ChannelLayout::Surround51, ChannelLayout::Surround61,
                                          ChannelLayout::Surround71, ChannelLayout::Surround12,
                                          ChannelLayout::LrcCs};

// The array starts at zero, so a channel the call does not write compares as silent. Direction is
// a fraction of a half turn: 0 is ahead, -0.25 the left front speaker, 0.5 hard right, and both 1
// and -1 are behind.
std::array<float, vyr::kMaxSurroundSpeakers> Gains(ChannelLayout layout, float direction)
{
    std::array<float, vyr::kMaxSurroundSpeakers> gains{};
    vyr::GetSurroundPanGains(layout, gains.data(), direction);
    return gains;
}

/** Gains with only the listed channels non-zero. */
std::array<float, vyr::kMaxSurroundSpeakers> Only(std::initializer_list<std::pair<int, float>> channels)
{
    // A channel listed twice keeps its last gain. Indices have to stay below kMaxSurroundSpeakers,
    // since the subscript is not checked.
    std::array<float, vyr::kMaxSurroundSpeakers> gains{};
    for (const auto& [channel, gain] : channels)
        gains[static_cast<std::size_t>(channel)] = gain;
    return gains;
}

// Goes over the whole array, not just the layout's own channels, so a gain written beyond them
// fails as well.
void ExpectGains(const std::array<float, vyr::kMaxSurroundSpeakers>& actual,
                 const std::array<float, vyr::kMaxSurroundSpeakers>& expected)
{
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "channel " << i;
}

TEST(SurroundPanGains, WorkedDirections)
{
    struct Case
    {
        ChannelLayout layout;
        float direction;
        std::array<float, vyr::kMaxSurroundSpeakers> expected;
    };
    // A channel index means different speakers in different layouts: 3 is the right surround on
    // quad but the rear centre on L R C Cs, and 6 is the rear centre on 6.1. Straight ahead on
    // quad is midway between the front pair, hence kH for each. Half of the rear share is half the
    // power, so that gain is kH too and not 0.5.
    const Case cases[] = {
        // Straight ahead: the centre alone, or the front pair on quad.
        {ChannelLayout::Quad, 0.0f, Only({{0, kH}, {1, kH}})},
        {ChannelLayout::Surround50, 0.0f, Only({{2, 1.0f}})},
        {ChannelLayout::Surround51, 0.0f, Only({{2, 1.0f}})},
        {ChannelLayout::Surround61, 0.0f, Only({{2, 1.0f}})},
        {ChannelLayout::Surround71, 0.0f, Only({{2, 1.0f}})},
        {ChannelLayout::Surround12, 0.0f, Only({{2, 1.0f}})},
        {ChannelLayout::LrcCs, 0.0f, Only({{2, 1.0f}})},
        // The left front speaker's own direction.
        {ChannelLayout::Quad, -0.25f, Only({{0, 1.0f}})},
        {ChannelLayout::Surround51, -0.25f, Only({{0, 1.0f}})},
        {ChannelLayout::Surround71, -0.25f, Only({{0, 1.0f}})},
        {ChannelLayout::Surround12, -0.25f, Only({{0, 1.0f}})},
        // Hard right on quad: between the right front and the right surround.
        {ChannelLayout::Quad, 0.5f, Only({{1, kH}, {3, kH}})},
        // Behind: the rear centre; on L R C Cs it takes half of the rear share.
        {ChannelLayout::Surround61, 1.0f, Only({{6, 1.0f}})},
        {ChannelLayout::Surround61, -1.0f, Only({{6, 1.0f}})},
        {ChannelLayout::LrcCs, 1.0f, Only({{3, kH}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.layout)) + " at " + std::to_string(c.direction));
        ExpectGains(Gains(c.layout, c.direction), c.expected);
    }
}

TEST(SurroundPanGains, PowerIsKeptAllRound)
{
    for (const ChannelLayout layout : kSurroundLayouts)
    {
        if (layout == ChannelLayout::LrcCs)
            continue; // its rear speaker takes half the rear share by design
        // The step is a power of two, so the sum stays exact: the loop meets 0 and the speaker
        // directions precisely and ends on 1.0, after 33 directions.
        for (float direction = -1.0f; direction <= 1.0f; direction += 0.0625f)
        {
            const auto gains = Gains(layout, direction);
            float power = 0.0f;
            for (const float g : gains)
                power += g * g;
            EXPECT_NEAR(power, 1.0f, 1e-5f) << static_cast<int>(layout) << " at " << direction;
        }
    }
}

TEST(SurroundPanGains, OtherLayoutsWriteNothing)
{
    for (const int code : {0, 1, 2, 3, 9, 11, 14, 99})
    {
        // Filled with a value no gain can have instead of going through Gains, whose zeros would
        // hide a call that wrote zeros.
        std::array<float, vyr::kMaxSurroundSpeakers> gains;
        gains.fill(-5.0f);
        vyr::GetSurroundPanGains(static_cast<ChannelLayout>(code), gains.data(), 0.25f);
        for (const float g : gains)
            EXPECT_EQ(g, -5.0f) << code;
    }
}

// Channel 0 stays positive and every other channel negative over the 70 frames (the latter end at
// -0.06), so swapped or leaking channels cannot pass for each other.
float Source(int channel, int frame)
{
    return (channel == 0 ? 0.25f : -0.75f) + 0.01f * static_cast<float>(frame);
}

TEST(PanGainMixerSurround, SourcesLandOnTheirSpeakers)
{
    struct Case
    {
        const char* name;
        ChannelLayout source;
        ChannelLayout destination;
        float pan;
        // Factor from source channel j to destination channel i: [j][i].
        std::array<std::array<float, vyr::kMaxSurroundSpeakers>, 2> factors;
    };
    // Pan is used here as a direction round the listener: 0.5 on quad lands between right front
    // and right surround, and 1.0 on 6.1 lands behind. A centred stereo source keeps its sides on
    // channels 0 and 1 at full level and puts nothing in the centre speaker. Mono rows give one
    // factor array; the second is zero and is not read.
    const Case cases[] = {
        {"MonoCentreInto51", ChannelLayout::Mono, ChannelLayout::Surround51, 0.0f, {Only({{2, 1.0f}})}},
        {"MonoCentreIntoQuad", ChannelLayout::Mono, ChannelLayout::Quad, 0.0f, {Only({{0, kH}, {1, kH}})}},
        {"MonoHalfRightIntoQuad", ChannelLayout::Mono, ChannelLayout::Quad, 0.5f, {Only({{1, kH}, {3, kH}})}},
        {"MonoHardRightInto61", ChannelLayout::Mono, ChannelLayout::Surround61, 1.0f, {Only({{6, 1.0f}})}},
        {"StereoCentreInto71",
         ChannelLayout::Stereo,
         ChannelLayout::Surround71,
         0.0f,
         {Only({{0, 1.0f}}), Only({{1, 1.0f}})}},
        {"StereoCentreInto12",
         ChannelLayout::Stereo,
         ChannelLayout::Surround12,
         0.0f,
         {Only({{0, 1.0f}}), Only({{1, 1.0f}})}},
    };
    // The held gain and each point of the curve are equal, as are the held pan and its curve, so
    // one expected value serves all four combinations.
    constexpr float kGain = 0.5f;
    std::vector<float> gainCurve(kSurroundFrames, kGain);
    vyr::MemoryPool pool(256);
    for (const Case& c : cases)
    {
        for (const bool panCurve : {false, true})
        {
            for (const bool curveGain : {false, true})
            {
                SCOPED_TRACE(std::string(c.name) + (panCurve ? " pan curve" : "") +
                             (curveGain ? " gain curve" : ""));
                MixTestBus source(c.source, kSurroundFrames);
                source.Fill(Source);
                MixTestBus destination(c.destination, kSurroundFrames);
                // Nobody clears these buffers before the mix, so speakers with a factor of 0 have
                // to be written with zeros, or their stale values would fail the check below.
                destination.MakeSilentOverGarbage(false);
                const std::vector<float> pans(kSurroundFrames, c.pan);
                PanGainMixer mixer;
                mixer.constantPan = !panCurve;
                mixer.pan = c.pan;
                mixer.panCurve = pans.data();
                mixer.constantGain = !curveGain;
                mixer.gain = kGain;
                mixer.gainCurve = gainCurve.data();

                // Scratch memory the mix takes from the pool has to be given back before it
                // returns. Block and pointer together identify the position, so both are compared.
                const vyr::MemoryPool::Position before = pool.GetPosition();
                mixer.MixInto(*source, *destination, kSurroundFrames, pool);
                EXPECT_EQ(pool.GetPosition().block, before.block);
                EXPECT_EQ(pool.GetPosition().pointer, before.pointer);

                const int sourceChannels = c.source == ChannelLayout::Mono ? 1 : 2;
                for (int i = 0; i < vyr::GetNumChannels(c.destination); ++i)
                {
                    for (int t = 0; t < kSurroundFrames; ++t)
                    {
                        // For mono at half right into quad, frame 0 of channel 1 is 0.25 x 0.7071
                        // x 0.5, about 0.0884, while channels 0 and 2 expect 0.
                        float expected = 0.0f;
                        for (int j = 0; j < sourceChannels; ++j)
                            expected += Source(j, t) *
                                        c.factors[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] *
                                        kGain;
                        ASSERT_NEAR(destination.At(i, t), expected, 2e-6f)
                            << "channel " << i << " frame " << t;
                    }
                }
            }
        }
    }
}

TEST(PanGainMixerSurround, MatrixDownmixAndMissingMatrices)
{
    vyr::MemoryPool pool(256);
    PanGainMixer mixer;
    mixer.gain = 0.5f;
    {
        SCOPED_TRACE("5.1 into stereo");
        MixTestBus source(ChannelLayout::Surround51, kSurroundFrames);
        source.Fill([](int k, int t)
                    { return 0.1f * static_cast<float>(k + 1) + 0.001f * static_cast<float>(t); });
        MixTestBus destination(ChannelLayout::Stereo, kSurroundFrames);
        destination.MakeSilentOverGarbage(false);
        mixer.MixInto(*source, *destination, kSurroundFrames, pool);
        for (int t = 0; t < kSurroundFrames; ++t)
        {
            // Repeats the formula the source was filled with, so the two have to change together.
            const auto s = [&](int k)
            { return 0.1f * static_cast<float>(k + 1) + 0.001f * static_cast<float>(t); };
            // Channels 2 and 3 go to both sides at kH, 4 only to the left and 5 only to the right.
            // The squared weights 1, 0.5, 0.5 and 1 sum to 3, and 0.57735026 is 1 over the square
            // root of 3, which brings the row's power back to 1. At frame 0 the left side is (0.1
            // + 0.495 + 0.5) x 0.57735 x 0.5, about 0.316.
            const float shared = s(2) * kH + s(3) * kH;
            EXPECT_NEAR(destination.At(0, t), (s(0) + shared + s(4)) * 0.57735026f * 0.5f, 2e-6f);
            EXPECT_NEAR(destination.At(1, t), (s(1) + shared + s(5)) * 0.57735026f * 0.5f, 2e-6f);
        }
    }
    // Pairs without a matrix leave the destination as it was, silent mark included.
    const std::pair<ChannelLayout, ChannelLayout> unmixed[] = {
        {ChannelLayout::LrcCs, ChannelLayout::Stereo},
        {ChannelLayout::LrcCs, ChannelLayout::LrcCs},
        {ChannelLayout::Stereo, ChannelLayout::Ambisonic},
        {ChannelLayout::Surround51, ChannelLayout::LrcCs},
        {ChannelLayout::Surround12, ChannelLayout::Ambisonic},
    };
    for (const auto& [from, to] : unmixed)
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(from)) + " into " +
                     std::to_string(static_cast<int>(to)));
        MixTestBus source(from, kSurroundFrames);
        source.Fill(Source);
        MixTestBus destination(to, kSurroundFrames);
        // With clear-on-first-write set, even a mix that asked for the buffers and then wrote
        // nothing could disturb them, so the unmatched pair has to be turned away before that.
        destination.MakeSilentOverGarbage(true);
        // Taken after the stale values are in place and before the mix, to be compared exactly
        // afterwards.
        const auto before = destination.Snapshot();
        mixer.MixInto(*source, *destination, kSurroundFrames, pool);
        EXPECT_EQ(destination.Snapshot(), before);
        EXPECT_TRUE(destination->IsSilent());
    }
}
} // namespace
