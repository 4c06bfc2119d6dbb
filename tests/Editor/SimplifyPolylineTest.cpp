// The point reduction behind the drawn poly-line and the audio extraction: the ends always stay, the
// tolerance is strict, ties go to the earlier point, and a budget is spent breadth-first.
#include "Vyr/UI/EnvelopeEditor/SimplifyPolyline.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::PolylinePoint;
using Points = std::vector<PolylinePoint>;

TEST(SimplifyPolylineTest, KeepsTheEndsAndSplitsOnlyBeyondTheTolerance)
{
    struct Case
    {
        const char* name;
        Points points;
        int maxPoints;
        float tolerance;
        Points kept;
    };
    const Points collinear{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    const Points peak{{0, 0}, {1, 0.5f}, {2, 0}};
    const Points twins{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    // The first split is at 3; a budget of 4 then goes to the span before it, which comes first.
    const Points breadth{{0, 0}, {1, 0.3f}, {2, 0}, {3, 5}, {4, 0}, {5, 2}, {6, 0}};
    const Case cases[] = {
        {"empty", {}, -1, 0.01f, {}},
        {"single", {{2, 3}}, -1, 0.01f, {{2, 3}}},
        {"collinear", collinear, -1, 0.0f, {{0, 0}, {3, 3}}},
        {"budget 2", peak, 2, 0.0f, {{0, 0}, {2, 0}}},
        {"budget 1", peak, 1, 0.0f, {{0, 0}, {2, 0}}},
        {"budget 0", peak, 0, 0.0f, {{0, 0}, {2, 0}}},
        {"distance equal to the tolerance", peak, -1, 0.5f, {{0, 0}, {2, 0}}},
        {"distance above the tolerance", peak, -1, 0.49f, peak},
        {"ties go to the earlier point", twins, 3, 0.1f, {{0, 0}, {1, 1}, {3, 0}}},
        {"breadth first", breadth, 4, 0.1f, {{0, 0}, {2, 0}, {3, 5}, {6, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyr::SimplifyPolyline(c.points, c.maxPoints, c.tolerance), c.kept) << c.name;

    const Points values = vyr::SimplifyValueCurve({0.0f, 0.0f, 1.0f, 0.0f}, -1, 0.01f);
    EXPECT_EQ(values, (Points{{0, 0}, {1, 0}, {2, 1}, {3, 0}}));
}
} // namespace
