// The line graph's sweeping trace and the pulse chart's bins, drawn into the graphs' off-screen
// plot and probed pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/elements/GraphSurface.h"
#include "meter/ui/elements/LineGraphTrace.h"
#include "meter/ui/elements/PulseChartBins.h"

namespace {

using Ui::GraphSurface;
using Ui::LineGraphTrace;
using Ui::PulseChartBins;

// The colours are handed to each drawing call, so the probes compare against exactly what was
// drawn.
constexpr COLORREF fore = RGB(0, 0, 128);
constexpr COLORREF back = RGB(255, 255, 224);
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const GraphSurface::Scale percent{0, 100};

// Microseconds, the unit in which the trace takes its times; 21.5 becomes 21500000.
constexpr std::int64_t seconds(double s) {
    return static_cast<std::int64_t>(s * 1000000);
}

// A plot for an element of 301 x 100 pixels: 300 x 99.
class GraphPlot : public testing::Test {
protected:
    // Takes the element's size, not the plot's, and leaves the plot filled with the background
    // colour, which the tests rely on as their blank start.
    GraphPlot() { plot.resize(cegui::ScreenDc(), 301, 100, back); }

    // GetPixel gives CLR_INVALID outside the bitmap, which is neither colour. A probe that misses
    // the plot therefore fails isFore and isBack alike.
    COLORREF at(int x, int y) const { return GetPixel(plot.dc(), x, y); }
    bool isFore(int x, int y) const { return at(x, y) == fore; }
    bool isBack(int x, int y) const { return at(x, y) == back; }

    // The trace or bins of a test draw into this surface, and at() reads the result back from it.
    GraphSurface plot;
};

TEST_F(GraphPlot, SurfaceIsOneSmallerThanTheElementAndNeverNegative) {
    EXPECT_EQ(plot.width(), 300);
    EXPECT_EQ(plot.height(), 99);
    EXPECT_TRUE(isBack(299, 98));
    GraphSurface empty;
    // One less than 0 would be -1, so the size is held at 0.
    empty.resize(cegui::ScreenDc(), 0, 0, back);
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
}

TEST_F(GraphPlot, RowsOfValues) {
    EXPECT_EQ(plot.rowOf(100, percent), 0);  // the top row, not the one above the plot
    EXPECT_EQ(plot.rowOf(0, percent), 98);   // the bottom row
    EXPECT_EQ(plot.rowOf(50, percent), 49);
    // rowOf does not limit the value. Keeping data inside the scale is the work of clamp, which is
    // why the two are checked apart.
    EXPECT_EQ(plot.rowOf(150, percent), -50);  // grid lines beyond the scale lie outside
    // Equal limits, or limits that are not numbers: every value at the minimum.
    EXPECT_EQ(plot.rowOf(5, {5, 5}), 98);
    EXPECT_EQ(plot.rowOf(7, {5, 5}), 98);
    // A minimum that is no number must not leak into the row; the result is the bottom row, as
    // with equal limits.
    EXPECT_EQ(plot.rowOf(7, {nan, 5}), 98);
    EXPECT_EQ(GraphSurface::clamp(150, percent), 100);
    EXPECT_EQ(GraphSurface::clamp(-1, percent), 0);
    EXPECT_EQ(GraphSurface::clamp(5, {10, 0}), 10);  // a minimum above the maximum wins
}

TEST_F(GraphPlot, TraceSweepsAcrossTheDuration) {
    LineGraphTrace trace(plot);
    // The first point lies at x 0, row 49, with its marker to the right of it.
    trace.add(seconds(1), 50, percent, {fore, back});
    EXPECT_TRUE(isFore(5, 48)) << "marker right of the first point";
    EXPECT_TRUE(isBack(5, 46));

    trace.add(seconds(11), 100, percent, {fore, back});  // 10 s of 20: x 150, the top row
    // The new line runs from (0, 49) to (150, 0) and is at about row 46 when it passes x 8, so ink
    // at row 49 could only be left over from the old marker.
    EXPECT_TRUE(isBack(8, 49)) << "the erasing band took the old marker";
    EXPECT_TRUE(isFore(0, 49)) << "the line starts at the first point";
    EXPECT_TRUE(isFore(155, 1)) << "marker at the top row";
    EXPECT_TRUE(isBack(155, 3));

    // Only a point later than the full duration starts a new sweep. At exactly 20 s it maps to x
    // 300, one past the last column, 299.
    trace.add(seconds(21), 0, percent, {fore, back});  // exactly 20 s: the right edge, same sweep
    EXPECT_EQ(trace.map(seconds(21), 0, percent).x, 300);
    EXPECT_TRUE(isBack(155, 1)) << "the band ran over the second marker";
    EXPECT_TRUE(isFore(150, 0));

    trace.add(seconds(21.5), 50, percent, {fore, back});  // later than 20 s: a new sweep at x 0
    // The points at 11 s, 21 s and 21.5 s stay; the one at 1 s is 20.5 s old, more than the 20 s
    // of a sweep.
    EXPECT_EQ(trace.pointCount(), 3u) << "the point of more than a sweep ago is dropped";
    EXPECT_TRUE(isBack(0, 49)) << "the first column is cleared";
    EXPECT_TRUE(isFore(5, 48)) << "the new marker";
    EXPECT_TRUE(isFore(150, 0)) << "the old trace stays until the pen reaches it";
}

TEST_F(GraphPlot, PauseLongerThanTheDurationClearsThePlot) {
    LineGraphTrace trace(plot);
    trace.add(seconds(1), 100, percent, {fore, back});
    // 29 s after the first point, so nothing of the old sweep is still within the duration. The
    // whole plot is cleared, not just the band ahead of the pen, and the point starts again at x
    // 0.
    trace.add(seconds(30), 0, percent, {fore, back});
    EXPECT_EQ(trace.pointCount(), 1u);
    EXPECT_TRUE(isBack(5, 0)) << "old marker gone";
    EXPECT_TRUE(isFore(5, 97)) << "new marker at the start";
}

TEST_F(GraphPlot, ScaleChangeRedrawsTheKeptPoints) {
    LineGraphTrace trace(plot);
    // Without points there is nothing to draw again, and the false result says so to the caller.
    EXPECT_FALSE(trace.redraw(percent, {fore, back}));
    trace.add(seconds(1), 50, percent, {fore, back});
    trace.add(seconds(11), 100, percent, {fore, back});
    ASSERT_TRUE(trace.redraw({0, 200}, {fore, back}));
    EXPECT_TRUE(isFore(150, 49)) << "100 of 200";
    // 50 of 200 is row 74, and the line has hardly begun to climb towards row 49 at x 150.
    EXPECT_TRUE(isFore(1, 74)) << "towards 50 of 200";
    EXPECT_TRUE(isFore(155, 48)) << "marker at the newest point";
    EXPECT_TRUE(isBack(155, 0)) << "the old marker is gone";
    // Zoomed in below the kept values: they are held at the new maximum.
    ASSERT_TRUE(trace.redraw({0, 10}, {fore, back}));
    // 50 and 100 are both drawn as 10, so the line is flat along the top row; x 75 is its middle.
    EXPECT_TRUE(isFore(75, 0));
}

TEST_F(GraphPlot, RedrawLeavesOutTheSegmentAcrossTheSweepStart) {
    LineGraphTrace trace(plot);
    trace.add(seconds(5), 0, percent, {fore, back});
    trace.add(seconds(12), 0, percent, {fore, back});
    trace.add(seconds(19), 0, percent, {fore, back});
    // 21 s after the sweep began, so this point opens a new one. Seen from 26 s, the points at 12
    // s and 19 s lie at x -210 and -105, and 300 more gives 90 and 195.
    trace.add(seconds(26), 100, percent, {fore, back});  // a new sweep at x 0; 5 s is dropped
    ASSERT_TRUE(trace.redraw(percent, {fore, back}));
    // The old sweep's points lie before the new sweep start: they are drawn a plot width further
    // right, at 90 and 195.
    EXPECT_TRUE(isFore(150, 98));
    // Left of x 90 only the segment from the dropped point at 5 s could have left ink.
    EXPECT_TRUE(isBack(80, 98));
    // A line from the newest point at (0, 0) to the one at (195, 98) would cross x 100 at about
    // row 50, so both neighbouring rows are probed.
    EXPECT_TRUE(isBack(100, 49)) << "no line from the newest point back to the old sweep";
    EXPECT_TRUE(isBack(100, 50));
}

TEST_F(GraphPlot, DurationBelowOneSecondCountsAsOne) {
    LineGraphTrace trace(plot);
    EXPECT_EQ(trace.durationSeconds(), 20);
    // A value that is no number fails every comparison, so it is tried along with the small and
    // negative ones.
    for (double d : {0.5, 0.0, -3.0, nan}) {
        trace.setDuration(d, back);
        EXPECT_EQ(trace.durationSeconds(), 1) << d;
    }
    // Fractions are cut off: 60.9 gives 60.
    trace.setDuration(60.9, back);
    EXPECT_EQ(trace.durationSeconds(), 60);
    trace.setDuration(0, back);
    // The point gives map() the start of a sweep to count from. With the duration held at 1 s,
    // half a second later is half the plot, x 150.
    trace.add(seconds(1), 50, percent, {fore, back});
    EXPECT_EQ(trace.map(seconds(1.5), 0, percent).x, 150);
}

TEST_F(GraphPlot, ResetForgetsPointsAndClears) {
    LineGraphTrace trace(plot);
    trace.add(seconds(1), 50, percent, {fore, back});
    trace.reset(back);
    EXPECT_EQ(trace.pointCount(), 0u);
    EXPECT_TRUE(isBack(5, 48));
    // 99 s after the cleared point. It maps to x 0 because the reset also forgot where the old
    // sweep began.
    trace.add(seconds(100), 50, percent, {fore, back});
    EXPECT_EQ(trace.map(seconds(100), 0, percent).x, 0) << "the next point starts a sweep";
}

TEST_F(GraphPlot, EqualScaleLimitsDrawAtTheMinimum) {
    LineGraphTrace trace(plot);
    // The value equals both limits and goes to the bottom row, 98; the marker shows on the row
    // above it.
    trace.add(seconds(1), 5, {5, 5}, {fore, back});
    EXPECT_TRUE(isFore(5, 97));
}

// Bins, with the plot 300 x 99 and 50 bins: columns 6 pixels wide.
TEST_F(GraphPlot, BinsAreColumnsWithAGap) {
    PulseChartBins bins(plot);
    // 300 / 50 gives 6 columns to a bin, 5 for the bar and 1 for the gap. The right and bottom
    // edges are exclusive, so the last painted pixel is (4, 98).
    const RECT r0 = bins.binRect(0, 50, percent);
    EXPECT_EQ(r0.left, 0);
    EXPECT_EQ(r0.right, 5);
    EXPECT_EQ(r0.top, 49);
    EXPECT_EQ(r0.bottom, 99);
    EXPECT_EQ(bins.binRect(1, 50, percent).left, 6);
    // A pulse at the minimum still leaves a mark, so it can be told from an empty bin.
    EXPECT_EQ(bins.binRect(0, 0, percent).top, 98) << "the minimum is one pixel high";
    EXPECT_EQ(bins.binRect(0, 100, percent).top, 0);

    bins.add(50, percent, fore, back);
    EXPECT_TRUE(isFore(0, 49));
    EXPECT_TRUE(isFore(4, 98));
    EXPECT_TRUE(isBack(5, 98)) << "the gap before the next bin";
    EXPECT_TRUE(isBack(0, 48));
}

TEST_F(GraphPlot, BinCountTruncatesAndNeverFallsBelowOne) {
    PulseChartBins bins(plot);
    EXPECT_EQ(bins.binCount(), 50);
    const std::pair<double, int> cases[] = {{20.7, 20}, {1, 1},  {0.5, 1},
                                            {0, 1},     {-5, 1}, {nan, 1}};
    for (auto [count, expected] : cases) {
        bins.setBinCount(count, back);
        EXPECT_EQ(bins.binCount(), expected) << count;
    }
    // With a single bin the second pulse replaces the first, so the count of pulses stays at 1 and
    // the full height comes from the 100.
    bins.add(50, percent, fore, back);
    bins.add(100, percent, fore, back);
    EXPECT_EQ(bins.pulseCount(), 1u);
    EXPECT_TRUE(isFore(150, 0)) << "one bin spans the plot";
}

// The plot as the foreground pass shows it, copied onto a screen-sized surface.
class ShownChart {
public:
    explicit ShownChart(const PulseChartBins& bins) : m_shown(cegui::ScreenDc(), 300, 99) {
        // A colour that is neither fore nor back, so a probed pixel that copyTo left out cannot
        // pass for part of the chart.
        cegui::fillRect(m_shown, RECT{0, 0, 300, 99}, RGB(1, 2, 3));
        bins.copyTo(m_shown, POINT{0, 0});
    }
    // Checks the exact top of a bar: ink at the row and background just above it. At row 0 there
    // is no pixel above to look at.
    bool barAt(int x, int top) const {
        return GetPixel(m_shown, x, top) == fore &&
               (top == 0 || GetPixel(m_shown, x, top - 1) == back);
    }

private:
    cegui::MemoryDc m_shown;
};

TEST_F(GraphPlot, FullChartIsShownRotatedOldestFirst) {
    PulseChartBins bins(plot);
    for (int i = 0; i < 50; ++i)
        bins.add(i == 1 ? 100 : 50, percent, fore, back);
    EXPECT_TRUE(ShownChart(bins).barAt(6, 0)) << "full but not yet wrapped: unrotated";
    // The plot itself keeps each bin in its place, so the new pulse is found at x 0 there. Only
    // copyTo turns the order round, which is why the copy below has bin 1 at x 0 and bin 0 in the
    // last column, x 294.
    bins.add(0, percent, fore, back);  // the 51st pulse replaces bin 0
    EXPECT_TRUE(isFore(0, 98));
    EXPECT_TRUE(isBack(0, 49));
    const ShownChart shown(bins);
    EXPECT_TRUE(shown.barAt(0, 0)) << "bin 1, now the oldest, first";
    EXPECT_TRUE(shown.barAt(294, 98)) << "the newest at the right";
}

TEST_F(GraphPlot, ScaleChangeRedrawsTheKeptPulsesFromTheOldest) {
    PulseChartBins bins(plot);
    EXPECT_FALSE(bins.redraw(percent, fore, back));
    for (int i = 0; i < 10; ++i)
        bins.add(50, percent, fore, back);
    ASSERT_TRUE(bins.redraw({0, 200}, fore, back));
    // Ten pulses fill bins 0 to 9, and bin 9 starts at x 54. 50 on a scale up to 200 has its top
    // at row 74.
    EXPECT_TRUE(isFore(54, 74));
    EXPECT_TRUE(isBack(54, 73));
    EXPECT_TRUE(isBack(60, 98)) << "bin 10 is still empty";

    // Starts the filling at bin 0 again, which the bin numbers below count on.
    bins.reset(back);
    for (int i = 0; i < 58; ++i)
        bins.add(i == 8 ? 100 : 50, percent, fore, back);  // newest in bin 7
    ASSERT_TRUE(bins.redraw(percent, fore, back));
    // Pulses 0 to 49 fill the bins and 50 to 57 overwrite bins 0 to 7, so pulse 8 is the oldest
    // one kept. Bin 8 starts at 8 * 6 = 48 and bin 7 at 42.
    EXPECT_TRUE(isFore(48, 0)) << "the oldest, bin 8, holds its full-height pulse";
    EXPECT_TRUE(isFore(42, 49));
}

}  // namespace
