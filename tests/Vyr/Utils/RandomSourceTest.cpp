// The per-object random source follows the drand48 generator of the C library exactly.
#include "Vyr/Utils/RandomSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
using vyr::RandomSource;

/** The 48-bit state as the C library's *rand48 functions hold it: three 16-bit words, low word first. */
void ToWords(std::uint64_t seed, unsigned short words[3])
{
    // Seed 0x1234ABCD5678 becomes 0x5678, 0xABCD, 0x1234; bits above the 48th are dropped.
    words[0] = static_cast<unsigned short>(seed & 0xFFFF);
    words[1] = static_cast<unsigned short>((seed >> 16) & 0xFFFF);
    words[2] = static_cast<unsigned short>((seed >> 32) & 0xFFFF);
}

TEST(RandomSource, FollowsTheDrand48Sequence)
{
    for (const std::uint64_t seed : {0ull, 1ull, 0x1234ABCD5678ull, 0xFFFFFFFFFFFFull})
    {
        // Ints and floats each get their own source and words from the same seed, because a draw
        // advances the state and the two sequences are both followed from the start.
        RandomSource ints(seed);
        RandomSource floats(seed);
        unsigned short intWords[3];
        unsigned short floatWords[3];
        ToWords(seed, intWords);
        ToWords(seed, floatWords);
        for (int draw = 0; draw < 1000; ++draw)
        {
            // nrand48: the top 31 bits; jrand48: the top 32 bits as a signed number.
            ASSERT_EQ(ints.NextInt(), static_cast<std::int32_t>(nrand48(intWords)));
            // jrand48 returns the 32 bits as a signed number; the cast turns negative ones into
            // values from 2^31 up, so the float cannot be negative.
            const auto top = static_cast<std::uint32_t>(jrand48(floatWords));
            // The factor is about 2^-32. Near the top the conversion to float rounds up,
            // 0xFFFFFFFF to 2^32, and the product would reach 1; the minimum keeps the result
            // below it.
            const float expected = std::min(static_cast<float>(top) * 2.3283064e-10f, 0.99999988f);
            ASSERT_EQ(floats.NextFloat(), expected);
        }
    }
}

TEST(RandomSource, NextFloatsAreNextFloatCallsAndLeaveTheSameState)
{
    // Lengths on each side of the vector runs' turns (8, 32 and 64 draws) and their tails, from seeds whose
    // states reach the top of the 48 bits.
    for (const std::uint64_t seed : {0x9A3B5C7D1E2Full, 0xFFFFFFFFFFFFull, 1ull})
        for (const std::size_t n : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 23u, 24u, 25u, 31u, 32u, 33u, 47u, 48u, 49u, 63u,
                                    64u, 65u, 95u, 96u, 100u, 127u, 128u, 129u, 1023u})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << n << " draws");
            // One source draws singly and is the reference, the other draws in bulk from the same
            // seed. The floats are compared exactly, so a bulk run may not round differently.
            RandomSource one(seed);
            RandomSource many(seed);
            std::vector<float> expected(n);
            for (float& v : expected)
                v = one.NextFloat();
            std::vector<float> drawn(n);
            many.NextFloats(drawn.data(), n);
            EXPECT_EQ(drawn, expected);
            // One more draw from both shows whether the bulk call moved the state by exactly n
            // steps; a draw too many or too few would pass the comparison above. With n = 0 the
            // state must not have moved.
            EXPECT_EQ(many.NextInt(), one.NextInt());
        }
}

TEST(RandomSource, NextIntsAreNextIntCallsAndLeaveTheSameState)
{
    // Lengths on each side of the vector runs' turns (16 draws, then 8 at a time) and their tails.
    for (const std::uint64_t seed : {0x9A3B5C7D1E2Full, 0xFFFFFFFFFFFFull, 1ull})
        for (const std::size_t n : {0u, 1u, 6u, 15u, 16u, 17u, 23u, 24u, 25u, 36u, 96u, 97u, 1023u})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << n << " draws");
            RandomSource one(seed);
            RandomSource many(seed);
            std::vector<std::int32_t> expected(n);
            for (std::int32_t& v : expected)
                v = one.NextInt();
            std::vector<std::int32_t> drawn(n);
            many.NextInts(drawn.data(), n);
            EXPECT_EQ(drawn, expected);
            EXPECT_EQ(many.NextFloat(), one.NextFloat());
        }
}

TEST(RandomSource, NextFloatPairsSplitTheNextFloatCallsAndLeaveTheSameState)
{
    for (const std::uint64_t seed : {0x9A3B5C7D1E2Full, 0xFFFFFFFFFFFFull})
        for (const std::size_t pairs : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 40u, 47u, 48u, 63u,
                                        64u, 65u, 100u, 128u, 256u, 257u})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << pairs << " pairs");
            RandomSource one(seed);
            RandomSource many(seed);
            std::vector<float> first(pairs);
            std::vector<float> second(pairs);
            for (std::size_t i = 0; i < pairs; ++i)
            {
                // A pair takes two consecutive draws, first then second: draws 0, 1, 2, 3 go to
                // first[0], second[0], first[1], second[1]. So 8 pairs use 16 draws.
                first[i] = one.NextFloat();
                second[i] = one.NextFloat();
            }
            std::vector<float> drawnFirst(pairs);
            std::vector<float> drawnSecond(pairs);
            many.NextFloatPairs(drawnFirst.data(), drawnSecond.data(), pairs);
            EXPECT_EQ(drawnFirst, first);
            EXPECT_EQ(drawnSecond, second);
            EXPECT_EQ(many.NextInt(), one.NextInt());
        }
}

TEST(RandomSource, StaysInRangeAndSourcesMadeInARowDiffer)
{
    RandomSource source(42);
    for (int draw = 0; draw < 100000; ++draw)
    {
        // Both kinds of draw alternate on one state. An int may reach kMaxInt, while a float has
        // to stay below 1.
        const std::int32_t value = source.NextInt();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RandomSource::kMaxInt);
        const float unit = source.NextFloat();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LT(unit, 1.0f);
    }

    // Made without a seed, so they must differ by themselves; otherwise objects created together
    // would draw the same sequence.
    RandomSource first;
    RandomSource second;
    EXPECT_NE(first.NextSeed(), second.NextSeed());
}
} // namespace
