// The position and stability plots as elements: the square beside its labels, the marker, the
// spot, the centre's chords and the persistence image.
#include <gtest/gtest.h>

#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ScriptPositionElement.h"
#include "meter/ui/elements/ScriptStabilityElement.h"
#include "meter/ui/elements/tests/ElementFixture.h"

namespace {

using elementtest::countPixels;
using elementtest::ElementFixture;
using elementtest::Repaint;
using elementtest::screenPixel;

// The colours differ from one another and from black and white, so a test can tell the parts apart
// by exact pixel colour. The first three must match the RGB values in showPlot's script.
constexpr COLORREF circle = RGB(255, 255, 200);
constexpr COLORREF crosshair = RGB(0, 0, 200);
constexpr COLORREF spot = RGB(200, 0, 0);
// showPlot doesn't set this one. It is what the stability tests expect for old markers where no
// PersistColor is given.
constexpr COLORREF trail = RGB(200, 200, 200);

// Measures with the default font on a real screen context, so the expected geometry follows the
// font in use instead of fixed numbers. The selection is declared last and so destroyed first,
// while the font and the context it refers to still exist.
SIZE labelExtent(const std::wstring& text) {
    const cegui::ScreenDc screen;
    cegui::Font font(Ui::ScriptTypes::defaultFont());
    const cegui::SelectedObject selection(screen, font.handleRef());
    return cegui::textExtent(screen, text);
}

// A plot offered 320 x 200 at the screen's corner, with scales -1 to 1.
class PlotTest : public ElementFixture {
protected:
    // Min and Max get their values before loading, and one pair drives both axes, so a test that
    // changes Max changes X and Y alike. X and Y stay unset until reading() is called. The
    // 240-pixel screen less the bottom margin of 40 gives the offered height of 200. `members`
    // goes in just before the closing brace, so text passed there must begin with a comma.
    void showPlot(const std::string& type, const std::string& members = "") {
        m_context.setProperty(L"Min", -1.0);
        m_context.setProperty(L"Max", 1.0);
        show(R"([{"Name": "P", "Type": ")" + type +
             R"(", "EllipseColor": {"R": 255, "G": 255, "B": 200},
                  "CrosshairColor": {"R": 0, "G": 0, "B": 200}, "XSpotColor": {"R": 200, "G": 0, "B": 0},
                  "ScaleXMin": {"'Bind": "Min"}, "ScaleXMax": {"'Bind": "Max"}, "ScaleYMin": {"'Bind": "Min"},
                  "ScaleYMax": {"'Bind": "Max"}, "ReadingX": {"'Bind": "X"}, "ReadingY": {"'Bind": "Y"},
                  "Left": {"At": "Left"}, "Top": {"At": "Top"}, "Bottom": {"At": "Bottom", "Margin": 40},
                  "VAlign": "Top")" +
             members + "}]");
    }
    // Extra members follow the four labels, so they need a leading comma here too.
    void showLabelled(const std::string& type, const std::string& members = "") {
        showPlot(type,
                 R"(, "ScaleXMinLabel": "-1 mm", "ScaleXMaxLabel": "1 mm", "ScaleYMinLabel": "-1",
                          "ScaleYMaxLabel": "1")" +
                     members);
    }
    const Ui::PositionPlot& plot() {
        // Serves both element types: when the cast to the position element yields null, the
        // stability element is looked up instead.
        const auto* position =
            dynamic_cast<Ui::ScriptPositionElement*>(m_layout->findElement(L"P"));
        if (position)
            return position->plot();
        return element<Ui::ScriptStabilityElement>(L"P").plot();
    }
    void reading(double x, double y) {
        {
            // The freeze makes X and Y arrive as one change. The inner block ends it before the
            // messages are pumped, so no point made of a new X and an old Y is plotted.
            Ui::ScriptContext::FreezeGuard freeze(m_context);
            m_context.setProperty(L"X", x);
            m_context.setProperty(L"Y", y);
        }
        elementtest::pump();
    }
    // The plot square's point for fractions of its side.
    POINT at(double fx, double fy) {
        // `fy` counts down from the top while the Y scale grows upwards. With scales -1 to 1, fx =
        // (x + 1) / 2 and fy = (1 - y) / 2, so the reading (-0.5, 0.5) belongs at (0.25, 0.25).
        const RECT r = plot().rect();
        return POINT{r.left + static_cast<LONG>((r.right - r.left) * fx),
                     r.top + static_cast<LONG>((r.bottom - r.top) * fy)};
    }
    // The marker's middle pixel and its arms.
    bool markerAt(POINT p, COLORREF colour) {
        // Looks at the middle and at one diagonal, three pixels up-left and three down-right, with
        // exact colours.
        return screenPixel(p.x, p.y) == colour && screenPixel(p.x - 3, p.y - 3) == colour &&
               screenPixel(p.x + 3, p.y + 3) == colour;
    }
};

TEST_F(PlotTest, SquareBesideTheXLabelsAndOneLabelHeightAboveAndBelow) {
    showLabelled("Position");
    const SIZE a = labelExtent(L"-1 mm");
    const SIZE b = labelExtent(L"1 mm");
    // The square takes the smaller of what both X labels leave of the width and what a label
    // height above and below leaves of the height. Labels 30 and 40 wide and 14 high would give
    // min(250, 172) = 172.
    const int side = std::min(320 - (a.cx + b.cx), 200 - 2 * a.cy);
    const RECT r = plot().rect();
    EXPECT_EQ(r.left, a.cx);
    EXPECT_EQ(r.top, a.cy);
    EXPECT_EQ(r.right, a.cx + side);
    EXPECT_EQ(r.bottom, a.cy + side);
    const RECT box = rectOf(L"P");
    EXPECT_EQ(box.right - box.left, side + a.cx + b.cx);
    EXPECT_EQ(box.bottom - box.top, side + 2 * a.cy);
    // The labels stand beside the crosshair's ends and above and below it.
    EXPECT_GT(countPixels(RECT{0, r.top, r.left, r.bottom}, RGB(0, 0, 0)), 0);
    // None of the plot's own colours is black, so a black pixel can only come from a label.
    EXPECT_GT(countPixels(RECT{r.right, r.top, 320, r.bottom}, RGB(0, 0, 0)), 0);
    EXPECT_GT(countPixels(RECT{r.left, 0, r.right, r.top}, RGB(0, 0, 0)), 0);
}

TEST_F(PlotTest, PositionWithoutBothXLabelsTakesNoRoomForThem) {
    showPlot("Position", R"(, "ScaleXMinLabel": "", "ScaleXMaxLabel": "1 mm")");
    const RECT r = plot().rect();
    // One X label is not enough to reserve room. The square starts in the corner and takes
    // min(320, 200) = 200, the whole offered height.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 200);
}

TEST_F(PlotTest, StabilityMeasuresEvenAnEmptyLabel) {
    showPlot("Stability");
    const RECT r = plot().rect();
    EXPECT_EQ(r.left, 0);
    // No label is given here, yet the expected top is the measured height of an empty text and not
    // a fixed 0.
    EXPECT_EQ(r.top, labelExtent(L"").cy);
}

TEST_F(PlotTest, CircleCrosshairAndPositionLabelsOnlyWithBothYLabels) {
    showPlot("Position",
             R"(, "ScaleXMinLabel": "-1 mm", "ScaleXMaxLabel": "1 mm", "ScaleYMaxLabel": "1")");
    const RECT r = plot().rect();
    const POINT middle = at(0.5, 0.5);
    // A point 20 pixels left of and below the middle lies inside the circle but on neither
    // crosshair line.
    EXPECT_EQ(screenPixel(middle.x - 20, middle.y + 20), circle);
    EXPECT_EQ(screenPixel(middle.x, middle.y + 20), crosshair);
    EXPECT_EQ(screenPixel(middle.x + 20, middle.y), crosshair);
    // The circle touches the square's sides but stays away from its corners: with a radius of 86
    // it crosses the diagonal about 25 pixels in from each side.
    EXPECT_EQ(screenPixel(r.left + 2, r.top + 2), RGB(255, 255, 255))
        << "the corner outside the circle";
    // ScaleYMinLabel is the one label left out, and that alone suppresses the other three.
    EXPECT_EQ(countPixels(RECT{0, 0, 320, 240}, RGB(0, 0, 0)), 0)
        << "no labels without the Y minimum's";
}

TEST_F(PlotTest, MarkerAtTheReadingAndNoneWithoutUsableScales) {
    showLabelled("Position");
    reading(0, 0);
    EXPECT_TRUE(markerAt(at(0.5, 0.5), spot));
    // This reading falls exactly on the corner, so only the part of the marker inside the square
    // may show. The strips beyond the right side and above the top must stay free of it.
    reading(1, 1);
    const RECT r = plot().rect();
    EXPECT_GT(countPixels(RECT{r.right - 5, r.top, r.right, r.top + 5}, spot), 0)
        << "at the top-right corner";
    EXPECT_EQ(countPixels(RECT{r.right, r.top - 5, r.right + 5, r.top + 5}, spot), 0)
        << "clipped to the square";
    EXPECT_EQ(countPixels(RECT{r.right - 5, r.top - 5, r.right, r.top}, spot), 0);
    reading(-0.5, 0.5);
    EXPECT_TRUE(markerAt(at(0.25, 0.25), spot));
    // Max now equals Min on both axes, which leaves no range to place a reading in.
    m_context.setProperty(L"Max", -1.0);
    reading(0, 0);
    EXPECT_EQ(countPixels(rectOf(L"P"), spot), 0) << "equal limits: no marker";
    set(L"Max", 1.0);
    // The limits are usable again at this point, so a missing marker is due to the reading that is
    // not a number.
    reading(std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_EQ(countPixels(rectOf(L"P"), spot), 0);
}

TEST_F(PlotTest, SpotOfTheReadingSizeUnderAMarkerInTheCirclesColour) {
    showLabelled("Position", R"(, "ReadingSize": {"'Bind": "Size"})");
    m_context.setProperty(L"Size", 0.5);
    reading(0, 0);
    const POINT middle = at(0.5, 0.5);
    const int sx = (plot().rect().right - plot().rect().left) / 2;
    // The size is in X scale units, and one unit is half the side. With a side of 172, sx is 86
    // and d = floor(43.5) = 43.
    const int d = static_cast<int>(std::floor(0.5 * sx + 0.5));
    // The counted strip is one pixel high and twice as wide as the spot. A d of 43 leaves 42
    // pixels, because the marker's middle is drawn in the circle's colour.
    EXPECT_EQ(countPixels(RECT{middle.x - d, middle.y, middle.x + d, middle.y + 1}, spot), d - 1)
        << "a spot d wide through the middle, less the marker's middle";
    EXPECT_TRUE(markerAt(middle, circle));
}

TEST_F(PlotTest, CentreTurnsTheCrosshairIntoChordsKeepsTheLabelsAndOffsetsReadings) {
    showLabelled("Position", R"(, "ShowCenter": {"'Bind": "Centred"}, "CenterX": {"'Bind": "CX"},
                               "CenterY": {"'Bind": "CY"})");
    reading(0, 0);
    {
        // The centre and its switch change together, so the plot isn't asked to show a half-set
        // centre.
        Ui::ScriptContext::FreezeGuard freeze(m_context);
        m_context.setProperty(L"CX", 0.5);
        m_context.setProperty(L"CY", 0.0);
        m_context.setProperty(L"Centred", true);
    }
    elementtest::pump();
    const RECT r = plot().rect();
    const POINT middle = at(0.5, 0.5);
    const int half = (r.right - r.left) / 2;
    // The centre 0.5 lies 1.5 units from the left limit -1. With half = 86 that is 129 pixels.
    const int chordX = r.left + static_cast<int>(std::floor(1.5 * half));
    // Half the chord's length by Pythagoras: the centre is half a radius from the middle, so for
    // 86 it is sqrt(86^2 - 43^2), cut to 74. The next two checks look just inside and just beyond
    // the chord's upper end.
    const int hx = static_cast<int>(std::sqrt(half * half - (half / 2.0) * (half / 2.0)));
    EXPECT_EQ(screenPixel(chordX, middle.y - hx + 1), crosshair)
        << "the vertical chord through the centre";
    EXPECT_NE(screenPixel(chordX, middle.y - hx - 2), crosshair);
    EXPECT_EQ(screenPixel(middle.x, middle.y - 20), circle) << "no crosshair through the middle";
    // The scale's labels stay beside the plot and above and below it.
    EXPECT_GT(countPixels(RECT{0, r.top, r.left, r.bottom}, RGB(0, 0, 0)), 0);
    EXPECT_GT(countPixels(RECT{r.right, r.top, 320, r.bottom}, RGB(0, 0, 0)), 0);
    EXPECT_GT(countPixels(RECT{r.left, 0, r.right, r.top}, RGB(0, 0, 0)), 0);
    // The reading is still (0, 0). Without the offset the marker would stand in the middle of the
    // plot.
    EXPECT_TRUE(markerAt(POINT{chordX, middle.y}, spot)) << "the reading is relative to the centre";
}

TEST_F(PlotTest, PositionRepaintsByProperty) {
    showLabelled("Position", R"(, "ShowCenter": {"'Bind": "Centred"})");
    const struct {
        const char* name;
        std::function<void()> change;
        Repaint repaint;
    } cases[] = {
        {"ReadingX", [&] { m_context.setProperty(L"X", 0.2); }, {false, true}},
        {"ShowCenter", [&] { m_context.setProperty(L"Centred", true); }, {true, true}},
        {"scale", [&] { m_context.setProperty(L"Max", 2.0); }, {false, false}},
    };
    // The cases run on the same element one after another, so each change adds to those before it.
    // A new scale asks for no repaint by itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repaintOf(c.change), c.repaint);
    }
}

TEST_F(PlotTest, StabilityLeavesAMarkerOfEveryReading) {
    showLabelled("Stability");
    const double xs[] = {-0.5, -0.3, -0.1, 0.1, 0.3, 0.5};
    for (double x : xs)
        reading(x, 0.5);
    // The sixth reading is the current one and wears the spot colour, so only the first five are
    // looked for in the trail colour. Steps of 0.2 are about 17 pixels at 86 per unit, enough to
    // keep neighbouring markers apart.
    for (int i = 0; i < 5; ++i) {
        const POINT p = at((xs[i] + 1) / 2, 0.25);
        EXPECT_TRUE(markerAt(p, trail)) << xs[i];
    }
    EXPECT_TRUE(markerAt(at(0.75, 0.25), spot)) << "the current marker";
    EXPECT_EQ(screenPixel(at(0.5, 0.5).x - 20, at(0.5, 0.5).y + 20), circle)
        << "the circle shows around them";
}

TEST_F(PlotTest, StabilityTrailColourIsFixedAtLoading) {
    // The colour must be set before loading, since that is when it is taken. The later change to
    // another colour must not reach the trail.
    m_context.setProperty(L"Trail", DWORD{RGB(0, 150, 0)});
    showLabelled("Stability", R"(, "PersistColor": {"'Bind": "Trail"})");
    set(L"Trail", DWORD{RGB(150, 0, 150)});
    reading(-0.5, 0);
    // A second reading is needed because the first turns into a trail marker only when it is no
    // longer the current one.
    reading(0.5, 0);
    EXPECT_TRUE(markerAt(at(0.25, 0.5), RGB(0, 150, 0)));
}

TEST_F(PlotTest, StabilityResetClearsTheImageButNotTheScreenUntilTheNextReading) {
    showLabelled("Stability", R"(, "ResetDisplay": {"'Bind": "Reset"})");
    reading(-0.5, 0);
    reading(0.5, 0);
    set(L"Reset", true);
    EXPECT_TRUE(markerAt(at(0.25, 0.5), trail)) << "the screen keeps the old markers";
    // This reading brings the cleared image to the screen: the old marker goes, and the new one
    // stands at ((0.1 + 1) / 2, (1 - 0.1) / 2) = (0.55, 0.45).
    reading(0.1, 0.1);
    EXPECT_FALSE(markerAt(at(0.25, 0.5), trail));
    EXPECT_TRUE(markerAt(at(0.55, 0.45), spot));
}

TEST_F(PlotTest, StabilityWithEqualLimitsDrawsNoMarker) {
    showLabelled("Stability");
    set(L"Max", -1.0);
    reading(0, 0);
    EXPECT_EQ(countPixels(rectOf(L"P"), spot), 0);
    // A reading that can't be placed must not enter the persistence image either.
    EXPECT_EQ(countPixels(rectOf(L"P"), trail), 0);
}

}  // namespace
