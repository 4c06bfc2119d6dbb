#pragma once

#include <cstdint>

namespace vyr
{
/*  The grain engines' generator: Park and Miller's minimal standard (16807, 2^31 - 1) in its division-free
    form, drawn as bipolar values in (-1, 1]. Each engine holds its own, seeded by its owner, so that two
    renders of one program repeat and no two engines share a sequence (or race on one).

    Threads: the owner's. */
class GrainRandom
{
  public:
    static constexpr std::uint32_t kModulus = 0x7FFFFFFFu;

    /** A seed of 0 or of the modulus and above would stick or leave the range: it becomes a valid one. */
    void Seed(std::uint32_t seed) noexcept
    {
        seed %= kModulus;
        state = seed == 0 ? 1u : seed;
    }

    std::uint32_t Next() noexcept
    {
        const std::uint32_t lo = 16807u * (state & 0xFFFFu);
        const std::uint32_t hi = 16807u * (state >> 16);
        std::uint32_t x = lo + ((hi & 0x7FFFu) << 16);
        if (x >= 0x80000000u)
            x -= kModulus;
        x += hi >> 15;
        if (x >= 0x80000000u)
            x -= kModulus;
        state = x;
        return x;
    }

    double NextBipolar() noexcept { return static_cast<double>(Next()) * (2.0 / static_cast<double>(kModulus)) - 1.0; }

    std::uint32_t GetState() const noexcept { return state; }

  private:
    std::uint32_t state = 1;
};
} // namespace vyr
