#include "Vyr/Utils/BusHostBufferAdapter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(HostBufferAdapter, KeepsTheHostPointersOfABlock)
{
    std::vector<float> left(8), right(8);
    float* host[] = {left.data(), right.data()};

    vyr::HostBufferAdapter record;
    record.Reset();
    EXPECT_EQ(record.GetNumFrames(), 0);
    EXPECT_EQ(record.GetNumChannels(), 0);

    EXPECT_TRUE(record.SetBuffer(2, 8, host));
    EXPECT_EQ(record.GetNumFrames(), 8);
    ASSERT_EQ(record.GetNumChannels(), 2);
    EXPECT_EQ(record.GetChannels()[0], left.data());
    EXPECT_EQ(record.GetChannels()[1], right.data());

    // A smaller bus in the next block leaves no stale pointer behind.
    EXPECT_TRUE(record.SetBuffer(1, 4, host + 1));
    EXPECT_EQ(record.GetChannels()[0], right.data());
    EXPECT_EQ(record.GetChannels()[1], nullptr);

    record.SetSilent(true);
    EXPECT_TRUE(record.IsSilent());
    record.Reset();
    EXPECT_FALSE(record.IsSilent());
    EXPECT_EQ(record.GetChannels()[0], nullptr);
}

TEST(HostBufferAdapter, OutOfRangeHostBuffersAreCut)
{
    struct Case
    {
        int channels;
        bool withPointers;
        int keptChannels;
        bool complete;
    };
    std::vector<float> data(4);
    std::vector<float*> pointers(40, data.data());
    const Case cases[] = {
        {static_cast<int>(vyr::HostBufferAdapter::kMaxChannels), true, 32, true},
        {40, true, 32, false},
        {-5, true, 0, true},
        {2, false, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channels);
        vyr::HostBufferAdapter record;
        EXPECT_EQ(record.SetBuffer(c.channels, -1, c.withPointers ? pointers.data() : nullptr), c.complete);
        EXPECT_EQ(record.GetNumChannels(), c.keptChannels);
        EXPECT_EQ(record.GetNumFrames(), 0);
    }
}

TEST(HostBufferAdapter, FurtherBusListsLeaveOutTheMainBus)
{
    vyr::HostBufferAdapter main;
    main.SetNumHostBuses(1, 17);
    EXPECT_EQ(main.GetNumFurtherInputs(), 0u);
    EXPECT_EQ(main.GetNumFurtherOutputs(), 16u);
    ASSERT_NE(main.GetFurtherOutput(15), nullptr);
    EXPECT_EQ(main.GetFurtherOutput(16), nullptr);
    EXPECT_EQ(main.GetFurtherInput(0), nullptr);

    main.SetNumHostBuses(0, 0);
    EXPECT_EQ(main.GetNumFurtherOutputs(), 0u);
    main.SetNumHostBuses(3, 2);
    main.Reset();
    EXPECT_EQ(main.GetNumFurtherInputs(), 0u);
    EXPECT_EQ(main.GetNumFurtherOutputs(), 0u);
}
} // namespace
