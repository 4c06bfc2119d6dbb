#pragma once

// The Butterworth designs of the band splitters: a second-order low-pass or high-pass, or the fourth-order
// band-pass of the same prototype, each normalised for being run twice (Linkwitz-Riley bands that sum flat).

#include <cstdint>

namespace vyr
{
/** H(z) = N(z) / D(z), N(z) = sum of numerator[k] z^k for k = 0 to zeroCount, D(z) = z^poleCount - sum of
    feedback[k] z^k for k below poleCount. As biquad coefficients (second order): b0 = numerator[2],
    b1 = numerator[1], b2 = numerator[0], a1 = -feedback[1], a2 = -feedback[0]. */
struct CrossoverDesign
{
    double numerator[16] = {};
    double feedback[16] = {};
    /** 1 / |H(z0)|^2 at the reference point (z0 = 1, -1, or the band's mean frequency): the input factor
        that brings the filter run twice to unity there. */
    double gain = 1.0;
    std::int32_t poleCount = 0;
    std::int32_t zeroCount = 0;
};

/** Lowest and highest normalised design frequency: at half the rate the pre-warp is infinite and the
    low-pass unstable. */
inline constexpr double kCrossoverMinFrequency = 1.0e-5;
inline constexpr double kCrossoverMaxFrequency = 0.499;

/** A frequency in Hz as a design frequency: held within the bounds above (a value that is not a number
    gives the lowest). */
double CrossoverDesignFrequency(double hertz, double sampleRate) noexcept;

/** kind 0: low-pass at f1; 1: band-pass from f1 to f2; 2: high-pass at f1 (frequencies in cycles per
    sample, held within the bounds above; f2 is read for the band-pass only, which needs f1 < f2). Other
    kinds leave the result as it is. Allocates nothing: cheap enough for the audio thread. Threads: any. */
void DesignCrossoverSections(CrossoverDesign& result, int kind, double f1, double f2) noexcept;
} // namespace vyr
