#pragma once

// The sound paths of a rotary cabinet: for one rotor and one microphone, the direct path and the wall
// reflections (image sources) turned into taps of the rotor's delay line, with the rotor's directivity, the
// bend at the cabinet's front face, the wall losses and the spreading. Threads: any (the audio thread).

#include <array>
#include <cstdint>

namespace vyr
{
struct RotaryVector
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/** One path: delay in samples and gain. */
struct RotaryTap
{
    float delay = 0.0f;
    float gain = 0.0f;
};

/** A rotor's radiation pattern: "Horn" (0, and any value outside 1..8) is a Chebyshev series whose six
    coefficients follow the microphone distance; the others are fixed curves of the facing cosine. */
struct RotaryDirectivity
{
    /** Coefficients for 1 m. */
    RotaryDirectivity() noexcept;
    /** Stores the pattern; for "Horn" also the coefficients at `distance` (geometric between the rows at
        0.1, 0.5, 1 and 2 m, the end rows outside). */
    void Update(std::int32_t newPattern, double distance) noexcept;
    double Gain(double facing) const noexcept;

    std::int32_t pattern = 0;
    std::array<double, 6> a{};
};

inline constexpr std::int32_t kRotaryMaxOrder = 3;
/** Paths per microphone of each order: the lists are prefixes of one list sorted by reflection count. */
inline constexpr std::array<std::int32_t, kRotaryMaxOrder + 1> kRotaryPathCounts = {1, 5, 19, 44};
inline constexpr std::int32_t kRotaryMaxPaths = 44;

/** Image index triples (a, b, c), c >= 0, ordered by |a| + |b| + |c| (then by c); built once per process.
    Threads: any; the first call builds it. */
const std::array<std::int32_t, 3>* RotaryImageList() noexcept;

struct RotaryPathSettings
{
    double sampleRate = 44100.0;
    /** Samples taken off every delay (never below 0). */
    double delayCompensation = 0.0;
    double hornLengthMod = 1.0;
    double sphericalDamp = 1.0;
    double reflection = 0.9;
    /** 0..3 (clamped). */
    std::int32_t order = 2;
    const RotaryDirectivity* directivity = nullptr;
    bool isDrum = false;
};

/** Taps 0..count-1 for the source S and rotation centre C (normalised to the box: (u, v, w) is
    (u X/2, v Y/2, w Z/2)), the microphone M (metres) and the box (X, Y, Z); returns the count. */
std::int32_t ComputeReflectionTaps(const RotaryVector& source, const RotaryVector& microphone,
                                   const RotaryVector& centre, const RotaryVector& box, RotaryTap* taps,
                                   const RotaryPathSettings& settings) noexcept;
} // namespace vyr
