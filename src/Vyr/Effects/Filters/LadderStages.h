#pragma once

namespace vyr
{
/*  The four one-pole stages both ladders share (LowPass 24 and the analog filter), from u, the input after
    the feedback. Stage i gives (s(i-1) + s(i-1)') g - s(i) p; written out from u, with the parts from the last
    sample's states apart, only two multiply-adds lie between one sample's last stage and the next one's,
    instead of five. Moves u into s0 and the first three stages into s1 to s3, and returns the last stage's
    new output, which the caller stores into s4 as its ladder ends (as it is, or clipped). C holds g and its
    powers g2 to g4, and p, in T. */
// Inlined always, so a wide T's return convention never reaches a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class T, class C>
[[gnu::always_inline]] inline T LadderStages(T u, T& s0, T& s1, T& s2, T& s3, T s4, const C& c) noexcept
{
    const T a1 = c.g * s0 - c.p * s1;
    const T a2 = c.g * s1 - c.p * s2;
    const T a3 = c.g * s2 - c.p * s3;
    const T a4 = c.g * s3 - c.p * s4;
    s0 = u;
    s1 = c.g * u + a1;
    s2 = c.g2 * u + (c.g * a1 + a2);
    s3 = c.g3 * u + ((c.g2 * a1 + c.g * a2) + a3);
    return c.g4 * u + ((c.g3 * a1 + c.g2 * a2) + (c.g * a3 + a4));
}
#pragma GCC diagnostic pop
} // namespace vyr
