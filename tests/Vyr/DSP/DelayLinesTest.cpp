// Ring reads and writes, the length rule, and the filtered feedback step.
#include "Vyr/DSP/DelayLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::FilteredDelayLine;
using vyr::SimpleDelayLine;

TEST(DelayLinesTest, ReadsAtWholeDelaysReturnWhatWasWritten)
{
    std::vector<float> memory(8);
    SimpleDelayLine line;
    line.Attach(memory.data(), memory.size());
    line.SetLength(5);
    EXPECT_EQ(line.ReadCubic(3.0), 0.0f) << "a new line reads silence";
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        line.Write(x);
    EXPECT_FLOAT_EQ(line.ReadCubic(5.0), 2.0f) << "the oldest";
    EXPECT_FLOAT_EQ(line.ReadCubic(2.0), 5.0f);
    EXPECT_FLOAT_EQ(line.ReadLinear(2.0), 5.0f);
    EXPECT_FLOAT_EQ(line.ReadLinear(2.5), 4.5f) << "halfway: the mean";
}

TEST(DelayLinesTest, ANewLengthRestartsFromSilenceTheSameKeepsTheRing)
{
    std::vector<float> memory(16);
    SimpleDelayLine line;
    line.Attach(memory.data(), memory.size());
    line.SetLength(6);
    for (float x : {1.0f, 2.0f, 3.0f})
        line.Write(x);
    line.SetLength(6);
    EXPECT_FLOAT_EQ(line.ReadCubic(2.0), 2.0f);
    line.SetLength(7);
    EXPECT_EQ(line.GetWriteIndex(), 0u);
    EXPECT_EQ(line.ReadCubic(2.0), 0.0f);
    line.SetLength(1000);
    EXPECT_EQ(line.GetLength(), 16u) << "never beyond the capacity";
}

TEST(DelayLinesTest, FilteredLineWithoutFeedbackDelaysItsInput)
{
    std::vector<float> memory(64);
    FilteredDelayLine line;
    line.Attach(memory.data(), memory.size());
    line.GetFilter().SetSampleRate(48000.0f);
    line.SetLength(12);
    std::vector<float> out;
    for (int n = 0; n < 30; ++n)
        out.push_back(line.Process(n == 0 ? 1.0f : 0.0f, 0.0f, 10.0));
    for (int n = 0; n < 30; ++n)
        EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(n)], n == 10 ? 1.0f : 0.0f) << n;
}

TEST(DelayLinesTest, FullFeedbackAtTheCentreRepeatsWithoutDecay)
{
    std::vector<float> memory(64);
    FilteredDelayLine line;
    line.Attach(memory.data(), memory.size());
    line.GetFilter().SetSampleRate(48000.0f);
    line.SetLength(10);
    float last = 0.0f;
    for (int n = 0; n <= 40; ++n)
        last = line.Process(n == 0 ? 1.0f : 0.0f, 1.0f, 8.0);
    EXPECT_FLOAT_EQ(last, 1.0f) << "the fifth repeat";
}

TEST(DelayLinesTest, OutOfContractDelaysStayInsideTheRing)
{
    std::vector<float> memory(8, 0.0f);
    SimpleDelayLine line;
    line.Attach(memory.data(), memory.size());
    line.SetLength(4);
    for (const double delay : {-5.0, 100.0, std::nan("")})
        EXPECT_EQ(line.ReadCubic(delay), 0.0f);
    line.SetLength(1);
    line.Write(3.0f);
    EXPECT_FLOAT_EQ(line.ReadCubic(1.0), 3.0f) << "a ring of one";
}
} // namespace
