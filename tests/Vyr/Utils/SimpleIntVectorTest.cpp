/*
 * Checks that Reserve grows the vector to exactly the requested capacity, ignores requests that
 * are not larger, and keeps the elements and the separate owner value.
 */
#include "Vyr/Utils/SimpleIntVector.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SimpleIntVector, ReserveSetsExactCapacityOnlyWhenGrowing)
{
    vyr::SimpleIntVector values;
    EXPECT_EQ(values.Capacity(), 0u);
    EXPECT_EQ(values.begin(), nullptr);

    values.Reserve(256);
    EXPECT_EQ(values.Capacity(), 256u);
    EXPECT_EQ(values.Size(), 0u);

    const int32_t* block = values.begin();
    // Neither 100 nor 256 exceeds the capacity of 256, so the block must not move and pointers
    // into it stay valid.
    values.Reserve(100);
    values.Reserve(256);
    EXPECT_EQ(values.Capacity(), 256u);
    EXPECT_EQ(values.begin(), block);
}

TEST(SimpleIntVector, ReserveKeepsValuesInOrder)
{
    vyr::SimpleIntVector values;
    values.SetOwnerValue(-7);
    // Includes both ends of the int32_t range.
    const std::vector<int32_t> expected = {5, -1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u), 3};
    for (int32_t v : expected)
        values.PushBack(v);

    values.Reserve(1000);
    EXPECT_EQ(values.Capacity(), 1000u);
    EXPECT_EQ(std::vector<int32_t>(values.begin(), values.end()), expected);
    EXPECT_EQ(values.GetOwnerValue(), -7);
}
