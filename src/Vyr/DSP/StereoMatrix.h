#pragma once

// A 2x2 mix of a left/right pair (rotation, width, mid/side, swap). Values only: any thread, allocation-free.

#include <cmath>
#include <cstdint>

namespace vyr
{
/** L' = m00 L + m01 R, R' = m10 L + m11 R. */
struct StereoMatrix
{
    float m00 = 1.0f;
    float m01 = 0.0f;
    float m10 = 0.0f;
    float m11 = 1.0f;

    /** pi / 4 in single precision. */
    static constexpr float kQuarterPi = 0.785398185f;

    /** (cos a, -sin a; sin a, cos a). */
    static StereoMatrix Rotation(float angle) noexcept
    {
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        return {c, -s, s, c};
    }
    /** Rotation(angle) applied after m. */
    static StereoMatrix Rotate(StereoMatrix m, float angle) noexcept { return Multiply(m, Rotation(angle)); }
    /** m applied after a: m a. */
    static StereoMatrix Multiply(StereoMatrix a, StereoMatrix m) noexcept
    {
        return {m.m00 * a.m00 + m.m01 * a.m10, m.m00 * a.m01 + m.m01 * a.m11, m.m10 * a.m00 + m.m11 * a.m10,
                m.m10 * a.m01 + m.m11 * a.m11};
    }
    /** The left output scaled by a, the right by b. */
    static StereoMatrix ScaleRows(StereoMatrix m, float a, float b) noexcept
    {
        return {a * m.m00, a * m.m01, b * m.m10, b * m.m11};
    }
    /** The outputs exchanged and, with invert, negated. */
    static StereoMatrix SwapRows(StereoMatrix m, bool invert) noexcept
    {
        const float k = invert ? -1.0f : 1.0f;
        return {k * m.m10, k * m.m11, k * m.m00, k * m.m01};
    }
    /** (L, R) to mid (L + R)/sqrt 2 and side (R - L)/sqrt 2. */
    static StereoMatrix MidSideEncode() noexcept { return Rotation(-kQuarterPi); }
    static StereoMatrix MidSideDecode() noexcept { return Rotation(kQuarterPi); }
    /** Mid kept, side scaled by w: 1 the identity, 0 the mono sum on both channels. */
    static StereoMatrix Width(float w) noexcept
    {
        return Multiply(ScaleRows(MidSideEncode(), 1.0f, w), MidSideDecode());
    }
};

/** A pair's width in place, its sum kept and its difference scaled by width: (L + R +- (L - R) width) / 2. */
inline void ApplyStereoWidth(float* left, float* right, std::uint32_t n, float width) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float sum = left[i] + right[i];
        const float side = (left[i] - right[i]) * width;
        left[i] = (sum + side) * 0.5f;
        right[i] = (sum - side) * 0.5f;
    }
}
} // namespace vyr
