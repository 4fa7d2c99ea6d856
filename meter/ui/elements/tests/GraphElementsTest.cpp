// The line graph and pulse chart as elements: their readings from "Value" and "TimeStamp", their
// axes, grid lines, resets and repaints.
#include <gtest/gtest.h>

#include <cstdint>

#include "meter/core/CTimeStamp.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/elements/ScriptLineGraphElement.h"
#include "meter/ui/elements/ScriptPulseChartElement.h"
#include "meter/ui/elements/tests/ElementFixture.h"

namespace {

using elementtest::countPixels;
using elementtest::ElementFixture;
using elementtest::Repaint;
using elementtest::screenPixel;

// Must equal the ForeColor and BackColor that showGraph writes into the script, because the pixel
// checks compare exact colours.
constexpr COLORREF ink = RGB(0, 0, 200);
constexpr COLORREF paper = RGB(255, 255, 224);

// Time stamps count microseconds, so seconds(3) is 3000000; the cast cuts off any fraction of a
// microsecond.
CTimeStamp seconds(double s) {
    return CTimeStamp(static_cast<std::int64_t>(s * 1000000));
}

// A graph element of 301 x 100 at (10, 20): a plot of 300 x 99 from (11, 20).
class GraphTest : public ElementFixture {
protected:
    // A line graph needs its "HGridLines", as every element needs the lists it reads.
    void showGraph(const std::string& type, const std::string& members = R"(, "HGridLines": [])") {
        // The margins are taken from a screen of 320 x 240: 320 - 10 - 9 leaves 301 across and 240
        // - 20 - 120 leaves 100 down. The members text goes in before the closing brace, so it
        // must start with a comma. A caller's text replaces the default, so a line graph with
        // members of its own has to name "HGridLines" again.
        show(R"([{"Name": "G", "Type": ")" + type + R"(", "ForeColor": {"R": 0, "G": 0, "B": 200},
                  "BackColor": {"R": 255, "G": 255, "B": 224}, "ScaleMax": {"'Bind": "Max"},
                  "Value": {"'Bind": "Value"}, "TimeStamp": {"'Bind": "Time"}, "ResetDisplay": {"'Bind": "Reset"},
                  "Left": {"At": "Left", "Margin": 10}, "Top": {"At": "Top", "Margin": 20},
                  "Right": {"At": "Right", "Margin": 9}, "Bottom": {"At": "Bottom", "Margin": 120})" +
             members + "}]");
    }
    // A reading as a screen sends it: value and time stamp in one update.
    void reading(double value, CTimeStamp time) {
        {
            // The inner block ends the guard before pump() runs. Both properties are set by then,
            // so a new time stamp is not paired with the value of the reading before.
            Ui::ScriptContext::FreezeGuard freeze(m_context);
            m_context.setProperty(L"Value", value);
            m_context.setProperty(L"Time", time);
        }
        elementtest::pump();
    }
    // The plot's pixel at plot coordinates.
    COLORREF plotPixel(int x, int y) { return screenPixel(11 + x, 20 + y); }
};

TEST_F(GraphTest, TakesTheOfferAndDrawsItsAxes) {
    m_context.setProperty(L"Max", 100.0);
    showGraph("LineGraph");
    const RECT r = rectOf(L"G");
    EXPECT_EQ(r.right - r.left, 301);
    EXPECT_EQ(r.bottom - r.top, 100);
    EXPECT_EQ(element<Ui::ScriptLineGraphElement>(L"G").plot().width(), 300);
    // RECT leaves out its right and bottom edges, so this is the single column x 10 over all 100
    // rows. The corner pixel at (10, 119) belongs to both axes and counts in both checks.
    EXPECT_EQ(countPixels(RECT{10, 20, 11, 120}, ink), 100) << "the value axis";
    EXPECT_EQ(countPixels(RECT{10, 119, 311, 120}, ink), 301) << "the time axis";
    EXPECT_EQ(plotPixel(150, 50), paper);
}

TEST_F(GraphTest, ReadingsCountOnlyWithANewTimeStampOfAtLeastAMillisecond) {
    m_context.setProperty(L"Max", 100.0);
    showGraph("LineGraph");
    const auto& trace = element<Ui::ScriptLineGraphElement>(L"G").trace();
    reading(50, seconds(1));
    // Only half a millisecond after the first reading, and still a second point: the millisecond
    // in the test's name is a minimum for the stamp itself, not for the distance between two
    // stamps.
    reading(60, seconds(1.0005));
    EXPECT_EQ(trace.pointCount(), 2u);
    reading(70, seconds(1.0005));
    EXPECT_EQ(trace.pointCount(), 2u) << "the same time stamp again";
    // 999 microseconds differ from the stamp before, so it is not the rule about repeated stamps
    // that refuses this reading.
    reading(70, CTimeStamp(999));
    EXPECT_EQ(trace.pointCount(), 2u) << "0 milliseconds";
    reading(std::numeric_limits<double>::quiet_NaN(), seconds(3));
    EXPECT_EQ(trace.pointCount(), 2u) << "not a number";
    // The same 3 s as the refused reading before it. It counts, so a value that is no number does
    // not use up its time stamp.
    reading(70, seconds(3));
    EXPECT_EQ(trace.pointCount(), 3u);
    set(L"Time", seconds(4));
    EXPECT_EQ(trace.pointCount(), 4u) << "a new time stamp alone adds the value again";
}

TEST_F(GraphTest, PointsLandByTimeAndValue) {
    m_context.setProperty(L"Max", 100.0);
    showGraph("LineGraph");
    reading(100, seconds(1));
    // The first reading starts the sweep at x 0, so this one lands at (11 - 1) / 20 * 300 = 150.
    reading(100, seconds(11));  // 10 s of the 20 s sweep: x 150
    EXPECT_EQ(plotPixel(100, 0), ink) << "the line along the top row";
    EXPECT_EQ(plotPixel(155, 1), ink) << "the marker beside the newest point";
    // 14 s into the sweep is x 210, so the line from x 150 crosses the probe at x 200. It stays on
    // row 0 because 250 is drawn as 100.
    reading(250, seconds(15));  // held at the maximum
    EXPECT_EQ(plotPixel(200, 0), ink);
}

// A screen without a reading (the head fell silent) sends a value that is no number: the trace
// leaves a gap there, also when it is drawn again on a new scale, and goes on from the next point.
TEST_F(GraphTest, ASilenceLeavesAGapInTheTrace) {
    m_context.setProperty(L"Max", 100.0);
    showGraph("LineGraph");
    // Plot columns 60 to 109, inside the gap between the points at x 30 (3 s) and x 120 (9 s),
    // where a bridging line would have to pass. The bottom edge of 119 keeps out the time axis,
    // which is ink over the whole width.
    const RECT between{11 + 60, 20, 11 + 110, 119};
    reading(50, seconds(1));
    reading(50, seconds(3));
    reading(std::numeric_limits<double>::quiet_NaN(), seconds(4));
    reading(50, seconds(9));  // x 120
    EXPECT_EQ(countPixels(between, ink), 0) << "the silence was bridged";
    reading(50, seconds(11));
    // One plot column, x 140, between the points at x 120 and x 150. The whole height is searched
    // because the line moves to another row when the scale changes to 200 below.
    const RECT after{11 + 140, 20, 11 + 141, 119};
    EXPECT_GT(countPixels(after, ink), 0) << "the trace does not go on after the gap";
    set(L"Max", 200.0);
    EXPECT_EQ(countPixels(between, ink), 0) << "the redrawn trace bridged the silence";
    EXPECT_GT(countPixels(after, ink), 0);
}

TEST_F(GraphTest, DurationOfTheScriptActsOnlyWhenItChanges) {
    m_context.setProperty(L"Max", 100.0);
    m_context.setProperty(L"Duration", 60.0);
    showGraph("LineGraph", R"(, "HGridLines": [], "Duration": {"'Bind": "Duration"})");
    const auto& trace = element<Ui::ScriptLineGraphElement>(L"G").trace();
    // The bound property already holds 60 when the graph is loaded, yet the trace keeps its 20 s:
    // the value found at loading is not applied.
    EXPECT_EQ(trace.durationSeconds(), 20);
    reading(50, seconds(1));
    set(L"Duration", 60.0);
    // The property was 60 before and was set to 60 again, so writing it is what counts as the
    // change, not a different number.
    EXPECT_EQ(trace.durationSeconds(), 60);
    EXPECT_EQ(trace.pointCount(), 0u) << "a new duration clears the graph";
    EXPECT_EQ(plotPixel(5, 48), paper);
}

TEST_F(GraphTest, ResetDisplayClearsOnEveryChange) {
    m_context.setProperty(L"Max", 100.0);
    showGraph("LineGraph");
    for (bool value : {true, false}) {
        // Each round needs a stamp of its own, since a repeated one would add no point and leave
        // nothing to clear.
        reading(50, seconds(value ? 1 : 2));
        // Asserted so that the check after the reset cannot pass on a plot that was blank anyway.
        ASSERT_EQ(plotPixel(5, 48), ink);
        set(L"Reset", value);
        EXPECT_EQ(plotPixel(5, 48), paper);
    }
    // 2 s was the stamp of the last round. The reset cleared the points but not the memory of that
    // stamp, so this reading is taken for a repeat and draws no marker.
    reading(50, seconds(2));
    EXPECT_EQ(plotPixel(5, 48), paper) << "the last time stamp is kept over a reset";
}

TEST_F(GraphTest, DashedGridLinesAtPercentagesOfTheScale) {
    m_context.setProperty(L"Max", 100.0);
    showGraph("LineGraph", R"(, "HGridLines": [25, 50, 75])");
    // The rows of 25, 50 and 75 on a scale up to 100. Rows count downwards, so 25 lies lowest, at
    // 74.
    for (int y : {74, 49, 24}) {
        SCOPED_TRACE(y);
        const int dashes = countPixels(RECT{10, 20 + y, 311, 21 + y}, ink);
        const int gaps = countPixels(RECT{10, 20 + y, 311, 21 + y}, paper);
        // The limits are loose on purpose of the 301 pixels in the row: they tell a dashed line
        // from a solid or absent one without fixing the dash pattern.
        EXPECT_GT(dashes, 100);
        EXPECT_GT(gaps, 50) << "the gaps are in the background colour";
    }
    // Row 60 lies between the lines at 49 and 74 and must stay free of ink.
    EXPECT_EQ(countPixels(RECT{100, 20 + 60, 200, 21 + 60}, ink), 0);
}

TEST_F(GraphTest, LineGraphRepaintsOnlyItsForegroundForData) {
    m_context.setProperty(L"Max", 100.0);
    showGraph("LineGraph", R"(, "HGridLines": [], "Duration": {"'Bind": "Duration"})");
    // The cases run in this order on one graph and build on each other. "ScaleMax" repaints only
    // because "reading" has left a point to redraw, and "repeated reading" sends the same 1 s
    // again. The second flag of Repaint is the foreground.
    const struct {
        const char* name;
        std::function<void()> change;
        Repaint repaint;
    } cases[] = {
        {"ScaleMax without points", [&] { m_context.setProperty(L"Max", 50.0); }, {false, false}},
        {"reading", [&] { reading(10, seconds(1)); }, {false, true}},
        {"repeated reading", [&] { reading(20, seconds(1)); }, {false, false}},
        {"ScaleMax", [&] { m_context.setProperty(L"Max", 100.0); }, {false, true}},
        {"ResetDisplay", [&] { m_context.setProperty(L"Reset", true); }, {false, true}},
        {"Duration", [&] { m_context.setProperty(L"Duration", 60.0); }, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repaintOf(c.change), c.repaint);
    }
}

TEST_F(GraphTest, PulseChartTakesItsBinCountAtLoading) {
    // Unlike the line graph's Duration, the bound count acts as soon as the chart is loaded; 20.7
    // is cut to 20, not rounded to 21.
    m_context.setProperty(L"Bins", 20.7);
    showGraph("PulseChart", R"(, "BinCount": {"'Bind": "Bins"})");
    const auto& bins = element<Ui::ScriptPulseChartElement>(L"G").bins();
    EXPECT_EQ(bins.binCount(), 20);
    set(L"Bins", 0.0);
    EXPECT_EQ(bins.binCount(), 1);
}

TEST_F(GraphTest, PulseChartBarsAndRotatedView) {
    m_context.setProperty(L"Max", 100.0);
    m_context.setProperty(L"Bins", 10.0);
    showGraph("PulseChart", R"(, "BinCount": {"'Bind": "Bins"})");  // columns 30 wide
    // The first pulse fills bin 0 to the top row; the next, at half the scale, starts at row 49 in
    // bin 1, x 30. A bar paints 29 of its 30 columns.
    reading(100, seconds(1));
    reading(50, seconds(2));
    EXPECT_EQ(plotPixel(0, 0), ink);
    EXPECT_EQ(plotPixel(30, 49), ink);
    EXPECT_EQ(plotPixel(30, 48), paper);
    EXPECT_EQ(plotPixel(28, 98), ink);
    EXPECT_EQ(plotPixel(29, 98), paper) << "the gap after a bar";
    // Nine more pulses make eleven for ten bins, so the last one overwrites bin 0. The view then
    // starts with bin 1, whose 50 has its top at row 49, and ends at x 270 with the newest, a 0
    // that is one pixel high.
    for (int i = 3; i <= 11; ++i)
        reading(0, seconds(i));  // eleven pulses: the first is replaced
    EXPECT_EQ(plotPixel(0, 49), ink) << "bin 1, now the oldest, shown first";
    EXPECT_EQ(plotPixel(0, 48), paper);
    EXPECT_EQ(plotPixel(270, 98), ink) << "the newest at the right";
    EXPECT_EQ(plotPixel(270, 97), paper);
    set(L"Bins", 5.0);
    EXPECT_EQ(plotPixel(0, 0), paper) << "a new bin count clears the chart";
}

TEST_F(GraphTest, LineGraphRequiresItsGridLines) {
    // The pulse chart tests with a "BinCount" load without this list, so the demand belongs to the
    // line graph.
    EXPECT_EQ(errorOf(R"([{"Name": "G", "Type": "LineGraph"}])"), "Not a binding");
}

TEST_F(GraphTest, PulseChartRedrawsOnANewScale) {
    m_context.setProperty(L"Max", 100.0);
    showGraph("PulseChart");
    reading(50, seconds(1));
    set(L"Max", 200.0);
    // 50 of 200 is a quarter of the height, so the bar that began at row 49 now begins at row 74.
    EXPECT_EQ(plotPixel(0, 74), ink);
    EXPECT_EQ(plotPixel(0, 73), paper);
}

}  // namespace
