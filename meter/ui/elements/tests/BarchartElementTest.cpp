// The bar chart: its scale (texts, baseline, ticks of three heights) and its bar.
#include <gtest/gtest.h>

#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ScriptBarchartElement.h"
#include "meter/ui/elements/tests/ElementFixture.h"

namespace {

using elementtest::countPixels;
using elementtest::ElementFixture;
using elementtest::picture;

// Builds a bar chart from a JSON layout, feeds it through bound properties and checks the pixels
// that reach the screen. The helpers look up the element's rectangle at each call and measure from
// it: ticks upward from the baseline, the bar along one row below it. Parts are told apart by
// colour alone, so the colours here have to agree with those written into the layout. The usual
// width of 114 leaves a track of 100 pixels, one for each unit on a scale of 0 to 100.
constexpr COLORREF ink = RGB(0, 0, 200);
constexpr COLORREF paper = RGB(255, 255, 255);
// Same colours and order as "LevelColors" in showChart; reading level 1 takes the first.
const COLORREF levels[] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(200, 100, 0)};

class BarchartTest : public ElementFixture {
protected:
    // A bar chart `width` pixels wide at (20, 40).
    void showChart(int width, const std::string& members = "") {
        // The limits, value, level and font are bound, so a test can set them before or after the
        // chart is shown. The right margin fixes the width: 114 gives 320 - 20 - 114 = 186.
        // `members` is pasted behind the last member and must begin with a comma.
        show(R"([{"Name": "B", "Type": "Barchart", "ForeColor": {"R": 0, "G": 0, "B": 200},
                  "ScaleMin": {"'Bind": "Min"}, "ScaleMax": {"'Bind": "Max"}, "Value": {"'Bind": "Value"},
                  "ScaleMinText": {"'Bind": "MinText"}, "ScaleMaxText": "max",
                  "ReadingLevel": {"'Bind": "Level"}, "Font": {"'Bind": "Font"},
                  "LevelColors": [{"R": 200, "G": 0, "B": 0}, {"R": 0, "G": 150, "B": 0}, {"R": 200, "G": 100, "B": 0}],
                  "Left": {"At": "Left", "Margin": 20}, "Top": {"At": "Top", "Margin": 40},
                  "Right": {"At": "Right", "Margin": )" +
             std::to_string(320 - 20 - width) + R"(}, "HAlign": "Fill")" + members + "}]");
    }
    RECT box() { return rectOf(L"B"); }
    // The height of the tick standing on the baseline at column x (its lowest pixel is on the
    // baseline's row); 0 where there is none.
    int tickAt(int x) {
        const RECT r = box();
        const int baseline = r.bottom - 8;
        int h = 0;
        // The scan starts one row above the baseline and stops at the first pixel of another
        // colour. The baseline's own row is added at the end, so ten ink pixels above it make a
        // tick of 11, while a column with nothing but the baseline gives 0.
        while (elementtest::screenPixel(x, baseline - 1 - h) == ink)
            ++h;
        return h == 0 ? 0 : h + 1;
    }
    // The bar's width along the baseline's row below it.
    int barWidth(COLORREF colour) {
        const RECT r = box();
        // The bar fills the rows from bottom - 8 to bottom - 1. This samples a single row inside
        // it, away from the baseline's row, whose ink would be counted as well.
        return countPixels(RECT{r.left, r.bottom - 4, r.right, r.bottom - 3}, colour);
    }
};

TEST_F(BarchartTest, PreferredHeightIsTheOwnFontsTextHeightPlus19) {
    LOGFONTW big = Ui::ScriptTypes::defaultFont();
    big.lfHeight = -24;
    m_context.setProperty(L"Font", big);
    showChart(114);
    const cegui::ScreenDc screen;
    cegui::Font font(big);
    // Declared after the font and the device context, so it is destroyed before either of them.
    const cegui::SelectedObject selection(screen, font.handleRef());
    const RECT r = box();
    EXPECT_EQ(r.bottom - r.top, cegui::textMetrics(screen).tmHeight + 19);
    EXPECT_EQ(r.right - r.left, 114) << "the offered width";
}

TEST_F(BarchartTest, TicksEveryFivePixelsOnAHundredPixelTrack) {
    m_context.setProperty(L"Max", 100.0);
    showChart(114);
    const int x0 = box().left + 7;
    // Major ticks at the multiples of 10, middle ticks at 5, 15, ... 95.
    EXPECT_EQ(tickAt(x0), 11);
    EXPECT_EQ(tickAt(x0 + 5), 7);
    EXPECT_EQ(tickAt(x0 + 10), 11);
    EXPECT_EQ(tickAt(x0 + 95), 7);
    EXPECT_EQ(tickAt(x0 + 100), 11);
    EXPECT_EQ(tickAt(x0 + 3), 0);
}

TEST_F(BarchartTest, TicksEveryFourPixelsOnATwoHundredPixelTrack) {
    m_context.setProperty(L"Max", 100.0);
    showChart(214);
    // 200 pixels for 100 units are 2 pixels a unit: x0 + 20 is 10 units, x0 + 4 is 2 units, and x0
    // + 10 is 5 units, where the narrower track has a middle tick and this one has none.
    const int x0 = box().left + 7;
    EXPECT_EQ(tickAt(x0 + 20), 11) << "10 units";
    EXPECT_EQ(tickAt(x0 + 4), 4) << "minor ticks every 2 units, no middle ticks";
    EXPECT_EQ(tickAt(x0 + 12), 4);
    EXPECT_EQ(tickAt(x0 + 10), 0);
}

TEST_F(BarchartTest, ScaleTextsAtTheTopCorners) {
    m_context.setProperty<Ui::UiString>(L"MinText", L"0 W");
    showChart(200);
    const RECT r = box();
    EXPECT_GT(countPixels(RECT{r.left, r.top, r.left + 30, r.top + 12}, ink), 0);
    EXPECT_GT(countPixels(RECT{r.right - 30, r.top, r.right, r.top + 12}, ink), 0);
    // The strip stays clear of the ticks: with a height of tmHeight + 19 and the baseline 8 above
    // the bottom, the tallest tick begins tmHeight + 1 below the top.
    EXPECT_EQ(countPixels(RECT{r.left + 60, r.top, r.right - 60, r.top + 12}, ink), 0);
}

TEST_F(BarchartTest, BarFollowsTheValueWithinTheScale) {
    m_context.setProperty(L"Max", 100.0);
    showChart(114);
    // At one pixel a unit the expected width is the value itself, cut to the scale: -20 gives 0
    // and 250 gives 100. A value that is not a number draws no bar.
    const std::pair<double, int> cases[] = {{50, 50},
                                            {0, 0},
                                            {-20, 0},
                                            {100, 100},
                                            {250, 100},
                                            {33.3, 33},
                                            {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (auto [value, width] : cases) {
        SCOPED_TRACE(value);
        set(L"Value", value);
        EXPECT_EQ(barWidth(ink), width);
    }
    // 8 pixels high, its top on the baseline's row, from the track's left end.
    set(L"Value", 50.0);
    const RECT r = box();
    // The difference leaves the ink of the bottom 8 rows. The baseline covers 101 columns, both
    // ends included; the bar hides 50 of them, so 50 x 8 + 51 = 451 pixels remain.
    EXPECT_EQ(countPixels(RECT{r.left, r.top, r.right, r.bottom}, ink) -
                  countPixels(RECT{r.left, r.top, r.right, r.bottom - 8}, ink),
              50 * 8 + (100 - 50 + 1));
    EXPECT_EQ(elementtest::screenPixel(r.left + 7, r.bottom - 1), ink);
    EXPECT_EQ(elementtest::screenPixel(r.left + 6, r.bottom - 1), paper);
}

TEST_F(BarchartTest, LevelColours) {
    m_context.setProperty(L"Max", 100.0);
    m_context.setProperty(L"Value", 50.0);
    showChart(114);
    // Levels count from 1 and lose their fraction, so 1.9 takes the first colour and 2 the second.
    // One beyond the list, such as 7, takes the last; 0, negative levels and not-a-number keep
    // ForeColor.
    const std::pair<double, COLORREF> cases[] = {
        {0, ink},       {1.9, levels[0]}, {2, levels[1]},
        {7, levels[2]}, {-3, ink},        {std::numeric_limits<double>::quiet_NaN(), ink}};
    for (auto [level, colour] : cases) {
        SCOPED_TRACE(level);
        set(L"Level", level);
        EXPECT_EQ(barWidth(colour), 50);
    }
}

// With no span to divide by, the bar is full for a value above the common limit (6 over 5) and
// empty for one equal to it.
TEST_F(BarchartTest, EqualLimitsGiveNoTicksAndAFullOrEmptyBar) {
    m_context.setProperty(L"Min", 5.0);
    m_context.setProperty(L"Max", 5.0);
    m_context.setProperty(L"Value", 6.0);
    showChart(114);
    EXPECT_EQ(tickAt(box().left + 7), 0);
    EXPECT_EQ(barWidth(ink), 100);
    set(L"Value", 5.0);
    EXPECT_EQ(barWidth(ink), 0);
}

TEST_F(BarchartTest, RepaintsByProperty) {
    showChart(114);
    // A new value or level sets only the second flag, while a new limit or scale text sets both,
    // since the ticks or texts change too. A new font requests no repaint.
    const struct {
        const char* name;
        std::function<void()> change;
        elementtest::Repaint repaint;
    } cases[] = {
        {"Value", [&] { m_context.setProperty(L"Value", 3.0); }, {false, true}},
        {"ReadingLevel", [&] { m_context.setProperty(L"Level", 1.0); }, {false, true}},
        {"ScaleMin", [&] { m_context.setProperty(L"Min", 1.0); }, {true, true}},
        {"ScaleMax", [&] { m_context.setProperty(L"Max", 9.0); }, {true, true}},
        {"ScaleMinText",
         [&] { m_context.setProperty<Ui::UiString>(L"MinText", L"x"); },
         {true, true}},
        {"Font", [&] { m_context.setProperty(L"Font", LOGFONTW{}); }, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repaintOf(c.change), c.repaint);
    }
}

TEST_F(BarchartTest, LayerLimitsWhatIsPainted) {
    m_context.setProperty(L"Max", 100.0);
    m_context.setProperty(L"Value", 50.0);
    showChart(114, R"(, "Layer": "Background")");
    EXPECT_EQ(barWidth(ink), 0) << "the bar is not drawn";
    EXPECT_EQ(tickAt(box().left + 7), 11);
    showChart(114, R"(, "Layer": "Foreground")");
    EXPECT_EQ(barWidth(ink), 50);
    // The bar starts on the baseline's row, not above it, so tickAt does not take it for a tick.
    EXPECT_EQ(tickAt(box().left + 7), 0);
}

TEST_F(BarchartTest, LevelColoursAreCopiedOnce) {
    m_context.setProperty(L"Max", 100.0);
    m_context.setProperty(L"Value", 50.0);
    m_context.setProperty(L"Level", 1.0);
    show(
        R"([{"Name": "B", "Type": "Barchart", "ScaleMax": {"'Bind": "Max"}, "Value": {"'Bind": "Value"},
              "ReadingLevel": {"'Bind": "Level"}, "LevelColors": [{"'Bind": "First"}],
              "Left": {"At": "Left"}, "Right": {"At": "Right", "Margin": 206}, "HAlign": "Fill"}])");
    set(L"First", DWORD{RGB(0, 150, 0)});
    set(L"Value", 40.0);
    // "First" has no value when the chart is built. The later change of "Value" makes the bar
    // repaint, so its black comes from a fresh drawing and not from leftover pixels. Margin 206
    // again gives 114 pixels, hence 40 for a value of 40.
    EXPECT_EQ(barWidth(RGB(0, 0, 0)), 40) << "the bound colour's later value is not seen";
}

}  // namespace
