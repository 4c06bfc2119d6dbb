// The driven and the crossed delay lines: the drive's curve and its bypass, the crossed feedback's routings
// (both directions, the channels that feed themselves, the counts that feed nothing), and the shared length.
#include "Vyr/DSP/DelayLines.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::DrivenFilteredDelayLine;
using vyr::PingPongDelayLine;

TEST(CrossedDelayLinesTest, TheDriveShapesTheInputUnlessBypassed)
{
    struct Case
    {
        float drive;
        bool bypass;
        float in;
        float written;
    };
    const Case cases[] = {{0.0f, false, 0.5f, 0.5f},    {1.0f, false, 0.5f, 2.0f / 3.0f},
                          {38.0f, false, 0.5f, 0.975f}, {38.0f, false, 1.0f, 1.0f},
                          {38.0f, true, 0.5f, 0.5f},    {1.0f, false, -0.5f, -2.0f / 3.0f}};
    for (const Case& c : cases)
    {
        std::vector<float> memory(8);
        DrivenFilteredDelayLine line;
        line.Attach(memory.data(), memory.size());
        line.SetLength(4);
        line.drive = c.drive;
        line.bypassDrive = c.bypass;
        line.Process(c.in, 0.0f, 4.0);
        for (int k = 0; k < 3; ++k)
            line.Process(0.0f, 0.0f, 4.0);
        EXPECT_NEAR(line.Process(0.0f, 0.0f, 4.0), c.written, 1e-6f) << c.drive << ", " << c.in;
    }
}

/** Runs an impulse into line channel `start` and returns, for each whole length after it, the channel whose
    oldest sample carries it (-1: none). */
std::vector<int> Path(int channels, float spread, int start, int steps)
{
    constexpr std::uint64_t kLength = 5;
    std::vector<float> memory(PingPongDelayLine::FloatsFor(16, channels));
    PingPongDelayLine line;
    line.Attach(memory.data(), 16, channels);
    line.SetLength(kLength);
    line.spread = spread;
    std::vector<float> in(static_cast<std::size_t>(channels), 0.0f);
    std::vector<float> out(static_cast<std::size_t>(channels), 0.0f);
    std::vector<int> path;
    for (int n = 0; n <= steps * static_cast<int>(kLength); ++n)
    {
        in.assign(in.size(), 0.0f);
        if (n == 0)
            in[static_cast<std::size_t>(start)] = 1.0f;
        line.ReadOldest(out.data());
        if (n > 0 && n % static_cast<int>(kLength) == 0)
        {
            int carrier = -1;
            for (int c = 0; c < channels; ++c)
                if (out[static_cast<std::size_t>(c)] == 1.0f)
                    carrier = c;
            path.push_back(carrier);
        }
        line.Write(in.data(), out.data(), 1.0f);
    }
    return path;
}

TEST(CrossedDelayLinesTest, EchoesTravelTheRoutingCycles)
{
    struct Case
    {
        int channels;
        float spread;
        int start;
        std::vector<int> path;
    };
    const Case cases[] = {
        {2, -1.0f, 0, {0, 1, 0, 1}},
        {2, 1.0f, 0, {0, 1, 0, 1}}, // two channels cross whatever the spread
        {4, -0.5f, 0, {0, 2, 3, 1, 0}},
        {4, 0.5f, 0, {0, 1, 3, 2, 0}},
        {6, 0.5f, 0, {0, 2, 1, 5, 4, 0}},
        {6, 0.5f, 3, {3, 3, 3}},  // channel 3 feeds itself
        {7, -0.5f, 6, {6, 6, 6}}, // seven route as six, channel 6 feeding itself
        {8, 0.5f, 0, {0, 2, 1, 7, 5, 4, 6, 0}},
        {12, 0.5f, 9, {-1, -1}}, // twelve route as eight; channels 8 to 11 are written by none
        {3, 0.5f, 0, {-1}},      // no routing: nothing is written
    };
    for (const Case& c : cases)
        EXPECT_EQ(Path(c.channels, c.spread, c.start, static_cast<int>(c.path.size())), c.path)
            << c.channels << " channels, spread " << c.spread << ", from " << c.start;
}

TEST(CrossedDelayLinesTest, ANewLengthRestartsEveryRing)
{
    std::vector<float> memory(PingPongDelayLine::FloatsFor(8, 2));
    PingPongDelayLine line;
    line.Attach(memory.data(), 8, 2);
    line.SetLength(4);
    const float in[2] = {1.0f, 2.0f};
    const float none[2] = {0.0f, 0.0f};
    line.Write(in, none, 0.0f);
    line.SetLength(4);
    EXPECT_EQ(line.GetWriteIndex(), 1u) << "the same length keeps the rings";
    line.SetLength(6);
    EXPECT_EQ(line.GetWriteIndex(), 0u);
    EXPECT_EQ(line.GetChannel(1)[0], 0.0f) << "another length zeroes them";
    line.SetLength(100);
    EXPECT_EQ(line.GetLength(), 8u) << "held within the capacity";
}
} // namespace
