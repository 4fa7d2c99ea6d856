/*
 * Pins down the plot's arithmetic with fixed label sizes, so no font, window or screen takes part.
 * layout() has to come first: it sets the square that place(), chordsThrough() and
 * xPixelsPerUnit() then work with. Outside the layout cases the labels are 30 and 40 wide and 14
 * high in an offer of 320 x 200, which gives a square with a side of 172, or 86 pixels per unit on
 * scales from -1 to 1. Scales that can't be used give an empty result instead of a point or a
 * length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "meter/ui/elements/PositionPlot.h"

namespace {

using Ui::PositionPlot;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

void expectRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

// `plot` is the expected square alone, `size` the whole element with the labels around it.
struct LayoutCase {
    const char* name;
    SIZE minLabel, maxLabel;
    int width, height;
    RECT plot;
    SIZE size;
};

TEST(PositionPlot, LayoutLeavesRoomForTheLabels) {
    // In the first case the height leaves 200 - 28 = 172 and the width 250, so the side is 172 and
    // the size 172 + 70 by 172 + 28. In the second the width leaves only 150 - 70 = 80. A negative
    // remainder is held at 0, and the size then still covers the labels, even beyond the offer.
    const LayoutCase cases[] = {
        {"height decides", {30, 14}, {40, 14}, 320, 200, {30, 14, 202, 186}, {242, 200}},
        {"width decides", {30, 14}, {40, 14}, 150, 200, {30, 14, 110, 94}, {150, 108}},
        {"no labels", {0, 0}, {0, 0}, 320, 200, {0, 0, 200, 200}, {200, 200}},
        {"offer of nothing", {30, 14}, {40, 14}, 0, 0, {30, 14, 30, 14}, {70, 28}},
        {"labels wider than the offer", {30, 14}, {40, 14}, 50, 200, {30, 14, 30, 14}, {70, 28}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        PositionPlot plot;
        const SIZE size = plot.layout(c.minLabel, c.maxLabel, c.width, c.height);
        expectRect(plot.rect(), c.plot.left, c.plot.top, c.plot.right, c.plot.bottom);
        EXPECT_EQ(size.cx, c.size.cx);
        EXPECT_EQ(size.cy, c.size.cy);
    }
}

// `at` counts only when `placed` is true.
struct PlaceCase {
    const char* name;
    double x, y;
    PositionPlot::Scales scales;
    bool placed;
    POINT at;
};

TEST(PositionPlot, ReadingsLandByTheScales) {
    // The X limits come first, then the Y limits.
    const PositionPlot::Scales symmetric{-1, 1, -1, 1};
    // At 86 pixels per unit, -0.001 lies 85.914 pixels from the left and becomes 85. Readings
    // outside the scales are not clipped: 3 gives 4 * 86 = 344. Huge and infinite readings are
    // held at 32767 before the square's corner is added, while an infinite limit is refused.
    const PlaceCase cases[] = {
        {"middle", 0, 0, symmetric, true, {30 + 86, 14 + 86}},
        {"top right corner", 1, 1, symmetric, true, {30 + 172, 14}},
        {"bottom left corner", -1, -1, symmetric, true, {30, 14 + 172}},
        {"rounds toward minus infinity", -0.001, 0.001, symmetric, true, {30 + 85, 14 + 85}},
        {"outside the scales", 3, 0, symmetric, true, {30 + 344, 14 + 86}},
        {"far outside is held", 1e300, -inf, symmetric, true, {30 + 32767, 14 + 32767}},
        {"equal X limits", 0, 0, {1, 1, -1, 1}, false, {}},
        {"equal Y limits", 0, 0, {-1, 1, 0, 0}, false, {}},
        {"scales not yet read", 0, 0, {}, false, {}},
        {"infinite scale", 0, 0, {-inf, 1, -1, 1}, false, {}},
        {"X not a number", nan, 0, symmetric, false, {}},
        {"Y not a number", 0, nan, symmetric, false, {}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        PositionPlot plot;
        plot.layout({30, 14}, {40, 14}, 320, 200);
        const boost::optional<POINT> at = plot.place(c.x, c.y, c.scales);
        // A mismatch ends the test here, before an empty result could be dereferenced.
        ASSERT_EQ(at.has_value(), c.placed);
        if (!at)
            continue;
        EXPECT_EQ(at->x, c.at.x);
        EXPECT_EQ(at->y, c.at.y);
    }
}

TEST(PositionPlot, ChordsThroughACentre) {
    PositionPlot plot;
    plot.layout({30, 14}, {40, 14}, 320, 200);  // square (30, 14, 202, 186), middle (116, 100)
    const PositionPlot::Scales scales{-1, 1, -1, 1};

    const auto chords = plot.chordsThrough(0.5, 0, scales);
    ASSERT_TRUE(chords);
    // The vertical chord stands at the centre's x, its half length sqrt(86^2 - 43^2) = 74.
    EXPECT_EQ(chords->verticalFrom.x, 30 + 129);
    EXPECT_EQ(chords->verticalTo.x, 30 + 129);
    EXPECT_EQ(chords->verticalFrom.y, 100 - 74);
    EXPECT_EQ(chords->verticalTo.y, 100 + 74);
    // The horizontal chord through the middle spans the whole circle.
    EXPECT_EQ(chords->horizontalFrom.x, 116 - 86);
    EXPECT_EQ(chords->horizontalTo.x, 116 + 86);
    EXPECT_EQ(chords->horizontalFrom.y, 100);

    // Both centre coordinates lie outside the circle, so each chord shrinks to a point. The result
    // is still present, unlike with unusable scales.
    const auto outside = plot.chordsThrough(1.5, -2, scales);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->verticalFrom.y, outside->verticalTo.y);
    EXPECT_EQ(outside->horizontalFrom.x, outside->horizontalTo.x);

    // A scale ending at 0 makes the chord arithmetic divide by zero: length 0, no fault.
    const auto zeroMax = plot.chordsThrough(0, 0, PositionPlot::Scales{-1, 0, -1, 0});
    ASSERT_TRUE(zeroMax);
    EXPECT_EQ(zeroMax->verticalFrom.y, zeroMax->verticalTo.y);

    EXPECT_FALSE(plot.chordsThrough(0, 0, PositionPlot::Scales{}));
}

TEST(PositionPlot, XPixelsPerUnit) {
    PositionPlot plot;
    plot.layout({30, 14}, {40, 14}, 320, 200);
    // Only the X limits matter: the equal Y limits don't prevent a result, and 172 / 2 = 86.
    EXPECT_DOUBLE_EQ(*plot.xPixelsPerUnit({-1, 1, 0, 0}), 86.0);
    EXPECT_FALSE(plot.xPixelsPerUnit({2, 2, -1, 1}));
}

}  // namespace
