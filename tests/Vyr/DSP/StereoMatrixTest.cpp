// The stereo matrix: rotation, the order of products, width, and the row operations.
#include "Vyr/DSP/StereoMatrix.h"

#include <gtest/gtest.h>

namespace
{
using vyr::StereoMatrix;

void ExpectNear(const StereoMatrix& m, const StereoMatrix& e, const char* what)
{
    EXPECT_NEAR(m.m00, e.m00, 1e-6f) << what;
    EXPECT_NEAR(m.m01, e.m01, 1e-6f) << what;
    EXPECT_NEAR(m.m10, e.m10, 1e-6f) << what;
    EXPECT_NEAR(m.m11, e.m11, 1e-6f) << what;
}

TEST(StereoMatrixTest, RotationProductsAndWidth)
{
    // A quarter turn maps (L, R) to (-R, L).
    ExpectNear(StereoMatrix::Rotation(1.57079637f), {0.0f, -1.0f, 1.0f, 0.0f}, "rotation pi/2");
    const StereoMatrix a{1.0f, 2.0f, 3.0f, 4.0f};
    const StereoMatrix identity;
    ExpectNear(StereoMatrix::Multiply(a, identity), a, "A then I");
    ExpectNear(StereoMatrix::Multiply(identity, a), a, "I then A");
    // The second argument acts after the first: a swap after a scale of the left.
    const StereoMatrix swap{0.0f, 1.0f, 1.0f, 0.0f};
    ExpectNear(StereoMatrix::Multiply(StereoMatrix::ScaleRows(identity, 2.0f, 1.0f), swap), {0.0f, 1.0f, 2.0f, 0.0f},
               "scale then swap");
    ExpectNear(StereoMatrix::Width(0.0f), {0.5f, 0.5f, 0.5f, 0.5f}, "width 0");
    ExpectNear(StereoMatrix::Width(1.0f), identity, "width 1");
    ExpectNear(StereoMatrix::Multiply(StereoMatrix::MidSideEncode(), StereoMatrix::MidSideDecode()), identity,
               "decode undoes encode");
    const StereoMatrix encode = StereoMatrix::MidSideEncode();
    EXPECT_NEAR(encode.m00, 0.70710677f, 1e-6f);
    EXPECT_NEAR(encode.m10, -0.70710677f, 1e-6f);
    ExpectNear(StereoMatrix::Rotate(identity, 1.57079637f), StereoMatrix::Rotation(1.57079637f), "rotate I");
    ExpectNear(StereoMatrix::ScaleRows(a, 2.0f, -1.0f), {2.0f, 4.0f, -3.0f, -4.0f}, "scale rows");
    ExpectNear(StereoMatrix::SwapRows(a, false), {3.0f, 4.0f, 1.0f, 2.0f}, "swap");
    ExpectNear(StereoMatrix::SwapRows(a, true), {-3.0f, -4.0f, -1.0f, -2.0f}, "swap inverted");
}
} // namespace
