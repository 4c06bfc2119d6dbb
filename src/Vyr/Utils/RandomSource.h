#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr
{
/*  A random generator owned by one object, for the audio thread: the 48-bit linear congruential generator of
    drand48 (seed = seed x 25214903917 + 11 mod 2^48). It stands in for the C library's shared `rand`, which
    would couple every instance of the plug-in to one sequence and lock on some platforms.

    A copy continues the same sequence as its original, so objects that are cloned per voice draw a fresh seed
    from their owner's source instead of keeping the copied one. Tests seed it to get repeatable output.

    Threads: one thread at a time per object; never locks or allocates. */
class RandomSource
{
  public:
    /** The largest value NextInt gives: that of the C library's `rand`. */
    static constexpr std::int32_t kMaxInt = 0x7FFFFFFF;

    /** Seeded from the process's entropy: two sources made in a row get different sequences.
        Threads: any. */
    RandomSource() noexcept;
    explicit RandomSource(std::uint64_t seed) noexcept { SetSeed(seed); }

    void SetSeed(std::uint64_t seed) noexcept { state = seed & kMask; }

    /** 0 to kMaxInt. */
    std::int32_t NextInt() noexcept
    {
        Step();
        return static_cast<std::int32_t>(state >> 17);
    }

    /** Uniform in [0, 1): the top 32 bits scaled by 2^-32, at most 0.99999988. */
    float NextFloat() noexcept
    {
        Step();
        return ToFloat(state);
    }

    /** n NextInt values into out, bit for bit and leaving the same state: with AVX2, eight interleaved runs of
        the sequence in vector lanes. */
    void NextInts(std::int32_t* out, std::size_t n) noexcept;

    /** n NextFloat values into out, bit for bit and leaving the same state: interleaved runs of the sequence
        in vector lanes (32 or 64 with AVX-512, else 8), each as many steps at a time, where one run would wait on
        each multiply. */
    void NextFloats(float* out, std::size_t n) noexcept;

    /** The NextFloats values of 2 x pairs draws, split: the first of each pair into first[i], the second
        into second[i] (the left and right of stereo noise, with no pass to take them apart). */
    void NextFloatPairs(float* first, float* second, std::size_t pairs) noexcept;

    /** A seed for another source, drawn from this one. */
    std::uint64_t NextSeed() noexcept
    {
        Step();
        const std::uint64_t high = state;
        Step();
        return (high << 16) ^ state;
    }

  private:
    static constexpr std::uint64_t kMask = (std::uint64_t{1} << 48) - 1;
    static constexpr std::uint64_t kMultiplier = 25214903917ULL;
    static constexpr float kTwoToMinus32 = 2.3283064e-10f;
    static constexpr float kLargestBelowOne = 0.99999988f;

    void Step() noexcept { state = (state * kMultiplier + 11) & kMask; }
    static float ToFloat(std::uint64_t value) noexcept
    {
        const float scaled = static_cast<float>(static_cast<std::uint32_t>(value >> 16)) * kTwoToMinus32;
        // The conversion to float can round the largest values up to 1.
        return scaled < kLargestBelowOne ? scaled : kLargestBelowOne;
    }

    std::uint64_t state = 0;
};
} // namespace vyr
