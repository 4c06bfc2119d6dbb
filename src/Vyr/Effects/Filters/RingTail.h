#pragma once

#include <cstdint>

namespace vyr
{
/*  How long a filter's ring lasts, from the poles of its design: the tails of the resonant filters. A decay
    is in nepers per sample (the ring's envelope falls by e^-decay each sample); 120 dB is 13.8 of them. */

/** Time constants for a 120 dB fall of a pole pair, with room for a critically damped double pole. */
inline constexpr double kTwoPoleRingTimeConstants = 16.0;
/** Time constants for a 120 dB fall of four coinciding poles. */
inline constexpr double kFourfoldPoleTimeConstants = 24.0;

/** A ring's decay per sample and the time constants it needs to fall 120 dB. */
struct RingDecay
{
    double decay = 0.0;
    double timeConstants = kTwoPoleRingTimeConstants;
};

/** Frames for a ring decaying by `decayPerSample` to last `timeConstants` time constants, never fewer than
    `shortestFrames`; -1 (endless) when it does not decay, or so slowly (under a millionth of a neper per
    sample) that the filter is as good as self-oscillating. */
std::int32_t RingTailFrames(double decayPerSample, double timeConstants, std::int32_t shortestFrames) noexcept;

/** The decay of a pole of this radius; 0 on or beyond the unit circle. */
double PoleDecay(double radius) noexcept;

/** The decay of the slower pole of a two-state recursion whose transition matrix has this trace and
    determinant. */
double TwoPoleDecay(double trace, double determinant) noexcept;

/** The slowest ring of a four-stage ladder: stages g (1 + z^-1) / (1 + p z^-1) with p = 2 g - 1, the
    last stage's previous output fed back to the input with gain k. Its time constants grow from those of a
    pair toward those of four coinciding poles as other poles crowd the slowest (little feedback). Poles
    within 0.01 of z = -1 are left out: the stages' zeros there cancel their ring, which only a cutoff near
    half the rate brings. */
RingDecay LadderRing(double g, double k) noexcept;

/** RingTailFrames of that ladder's ring; `shortestFrames` for g 0 (a design before Prepare). */
std::int32_t LadderTailFrames(double g, double k, std::int32_t shortestFrames) noexcept;
} // namespace vyr
