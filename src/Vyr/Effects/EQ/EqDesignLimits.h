#pragma once

// Limits the equalisers design within, and the size of their per-voice section storage.

#include <cstddef>

namespace vyr
{
/** The highest design frequency as a fraction of the rate, as EqSection holds it: a first-order shelf's
    tan(pi f) turns negative above half the rate ("FreqMidHigh" and "Freq" reach 20 kHz, above half of rates
    under 40 kHz) and its pole leaves the unit circle. */
inline constexpr float kHighestEqDesignFraction = 0.49f;
/** The lowest: a modulated frequency at or below 0 would put the pole on the unit circle. */
inline constexpr float kLowestEqDesignFraction = 1e-5f;

/** A normalised design frequency held within the limits; not a number gives the lowest. */
inline float HeldDesignFraction(float f) noexcept
{
    if (!(f > kLowestEqDesignFraction))
        return kLowestEqDesignFraction;
    return f < kHighestEqDesignFraction ? f : kHighestEqDesignFraction;
}

/** Voice-pool bytes for a vector of `count` sections: the pool rounds each allocation up to 16 bytes. */
template <class Section> constexpr std::size_t SectionVectorBytes(std::size_t count) noexcept
{
    return count * sizeof(Section) + 16;
}
} // namespace vyr
