/*
 * Checks the whole-number measures a needle gauge gets from the height it is offered. forHeight
 * picks one of three shared geometries, 120, 90 or 60 high, and the other tests ask such a
 * geometry for points. Points are relative to the pivot, with negative y upwards, and a scale
 * fraction runs from 0 at the left end to 1 at the right.
 */
#include <gtest/gtest.h>

#include "meter/ui/elements/NeedleGeometry.h"

namespace {

using Ui::NeedleGeometry;

// The first member is the input; the others are the measures expected of the chosen geometry.
struct GeometryCase {
    int offeredHeight;
    int height;
    int radius;
    int halfChord;
    RECT trace;
};

TEST(NeedleGeometry, TallestGaugeThatFitsWithItsDerivedMeasures) {
    // A gauge needs one pixel more than its height: 121 gives 120, but 120 gives 90. The smallest
    // is also the fallback, even for -5. The trace spans 160 plus and minus the half chord: 160 -
    // 129 = 31 and 160 + 129 = 289.
    const GeometryCase cases[] = {
        {200, 120, 185, 129, {31, 25, 289, 118}}, {121, 120, 185, 129, {31, 25, 289, 118}},
        {120, 90, 220, 128, {32, 25, 288, 88}},   {100, 90, 220, 128, {32, 25, 288, 88}},
        {91, 90, 220, 128, {32, 25, 288, 88}},    {90, 60, 300, 114, {46, 25, 274, 58}},
        {40, 60, 300, 114, {46, 25, 274, 58}},    {-5, 60, 300, 114, {46, 25, 274, 58}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.offeredHeight);
        const NeedleGeometry& g = NeedleGeometry::forHeight(c.offeredHeight);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.radius, c.radius);
        EXPECT_EQ(g.halfChord, c.halfChord);
        EXPECT_EQ(g.pivotX, 160);
        EXPECT_EQ(g.pivotY, c.radius + 23);
        EXPECT_EQ(g.labelRadius, c.radius + 14);
        const RECT t = g.traceRect();
        EXPECT_EQ(t.left, c.trace.left);
        EXPECT_EQ(t.top, c.trace.top);
        EXPECT_EQ(t.right, c.trace.right);
        EXPECT_EQ(t.bottom, c.trace.bottom);
    }
}

TEST(NeedleGeometry, InstancesAreShared) {
    // Both heights choose the 90 gauge, so the same object must come back, not an equal copy.
    EXPECT_EQ(&NeedleGeometry::forHeight(100), &NeedleGeometry::forHeight(91));
}

TEST(NeedleGeometry, PointsOnTheArcFromLeftEndOverTheTopToRightEnd) {
    const NeedleGeometry& g = NeedleGeometry::forHeight(100);  // sweep 1.2568, radius 220
    const POINT left = g.pointAt(0, g.needleLength);
    const POINT top = g.pointAt(0.5, g.needleLength);
    const POINT right = g.pointAt(1, g.needleLength);
    // The needle's extreme tips are the half chord left and right of the pivot.
    EXPECT_EQ(left.x, -g.halfChord);
    EXPECT_EQ(right.x, g.halfChord);
    EXPECT_EQ(left.y, right.y);
    EXPECT_EQ(left.y, -176);  // -floor(218 cos(0.6284) + 0.5)
    EXPECT_EQ(top.x, 0);
    EXPECT_EQ(top.y, -g.needleLength);
    EXPECT_EQ(g.pointAt(0.25, 100).x, -31);  // -floor(100 sin(0.3142) + 0.5)
}

TEST(NeedleGeometry, BottomCrossingOfTheEndRays) {
    const NeedleGeometry& g =
        NeedleGeometry::forHeight(60);         // sweep 0.7855, pivot 323 below the top
    // Row 59 is the gauge's last; seen from the pivot it is 59 - 323.
    const int bottomRow = 60 - g.pivotY - 1;   // -264
    EXPECT_EQ(g.bottomX(0, bottomRow), -109);  // floor(-264 tan(0.39275) + 0.5)
    EXPECT_EQ(g.bottomX(1, bottomRow), 109);
    EXPECT_EQ(g.bottomX(0.5, bottomRow), 0);
}

}  // namespace
