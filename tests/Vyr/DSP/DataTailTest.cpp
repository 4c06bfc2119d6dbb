// History buffers: sizes, rewinds, the history kept across a resize, and ring writes that wrap.
#include "Vyr/DSP/DataTail.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using vyr::DataTail;
using vyr::DataTail1D;

std::vector<float> DataTailChannel(const DataTail& tail, int channel)
{
    return {tail.GetChannel(channel), tail.GetChannel(channel) + tail.GetCapacity()};
}

TEST(DataTailTest, EmptyRequestsStillHoldOneZeroedFramePerChannel)
{
    DataTail tail;
    tail.Prepare(2, 7, 0, 0, true);
    EXPECT_EQ(tail.GetBlockSize(), 1);
    EXPECT_EQ(tail.GetCapacity(), 1);
    EXPECT_EQ(tail.GetSetting(), 7);
    EXPECT_EQ(DataTailChannel(tail, 1), std::vector<float>{0.0f});
    tail.Resize(0);
    EXPECT_EQ(tail.GetCapacity(), 1);

    for (const int length : {0, 1})
    {
        DataTail1D work(length);
        EXPECT_EQ(work.GetCapacity(), 1) << length;
        EXPECT_EQ(work.GetData()[0], 0.0f);
    }
}

TEST(DataTailTest, ClearRewindsToTheHistoryAndResizeKeepsIt)
{
    DataTail tail;
    tail.Prepare(2, 0, 4, 3, true);
    const std::array<float, 7> left{1, 2, 3, 4, 5, 6, 7};
    const std::array<float, 7> right{-1, -2, -3, -4, -5, -6, -7};
    const float* source[] = {left.data(), right.data()};
    tail.SetPosition(0);
    tail.Write(source, 7, 0);
    EXPECT_EQ(tail.GetPosition(), 7);
    tail.Clear();
    EXPECT_EQ(tail.GetPosition(), 3);
    EXPECT_EQ(DataTailChannel(tail, 0), std::vector<float>(7, 0.0f));

    DataTail kept;
    kept.Prepare(2, 0, 2, 4, true);
    kept.SetPosition(0);
    kept.Write(source, 6, 1);
    kept.Resize(5);
    EXPECT_EQ(kept.GetCapacity(), 9);
    EXPECT_EQ(kept.GetPosition(), 4);
    EXPECT_EQ(DataTailChannel(kept, 0), (std::vector<float>{2, 3, 4, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(DataTailChannel(kept, 1), (std::vector<float>{-2, -3, -4, -5, 0, 0, 0, 0, 0}));

    DataTail1D work(3);
    work.Fill(0.5f);
    work.Resize(6);
    EXPECT_EQ(work.GetCapacity(), 6);
    EXPECT_EQ(work.GetData()[5], 0.0f) << "without history nothing is kept";
}

TEST(DataTailTest, RingWritesWrapAtTheCapacity)
{
    DataTail ring;
    ring.Prepare(1, 0, 10);
    const std::array<float, 5> values{1, 2, 3, 4, 5};
    const float* source[] = {values.data()};
    ring.SetPosition(8);
    ring.WriteWrapped(source, 5, 0);
    EXPECT_EQ(ring.GetPosition(), 3);
    EXPECT_EQ(DataTailChannel(ring, 0), (std::vector<float>{3, 4, 5, 0, 0, 0, 0, 0, 1, 2}));

    ring.SetPosition(8);
    ring.WriteWrapped(source, 2, 3);
    EXPECT_EQ(ring.GetPosition(), 10) << "a write may end exactly at the capacity";
    ring.WriteWrapped(source, 1, 0);
    EXPECT_EQ(ring.GetPosition(), 1);
    EXPECT_EQ(ring.GetChannel(0)[0], 1.0f) << "and the next one starts at index 0";

    ring.EnsureCapacity(0, 10);
    EXPECT_EQ(ring.GetPosition(), 1) << "a request the buffer already meets changes nothing";
    ring.EnsureCapacity(0, 12);
    EXPECT_EQ(ring.GetCapacity(), 12);
}
} // namespace
