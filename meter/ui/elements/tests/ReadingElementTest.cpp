// The reading: its fonts fitted to the box, the number and units on one baseline, the level
// colours.
#include <gtest/gtest.h>

#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ScriptReadingElement.h"
#include "meter/ui/elements/tests/ElementFixture.h"

namespace {

using elementtest::countPixels;
using elementtest::ElementFixture;

constexpr COLORREF ink = RGB(0, 0, 200);
// In the same order as LevelColors in showReading's script: level 1 takes the first entry.
const COLORREF levels[] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(200, 100, 0)};

class ReadingTest : public ElementFixture {
protected:
    // The margins leave a box of 300 x 100 at (10, 10) on the 320 x 240 screen, and Fill makes the
    // element take all of it. `members` follows the last property, so it must begin with a comma
    // unless it is empty.
    void showReading(const std::string& members) {
        show(R"([{"Name": "R", "Type": "Reading", "ForeColor": {"R": 0, "G": 0, "B": 200},
                  "Text": {"'Bind": "Value"}, "ReadingLevel": {"'Bind": "Level"},
                  "LevelColors": [{"R": 200, "G": 0, "B": 0}, {"R": 0, "G": 150, "B": 0}, {"R": 200, "G": 100, "B": 0}],
                  "Left": {"At": "Left", "Margin": 10}, "Right": {"At": "Right", "Margin": 10},
                  "Top": {"At": "Top", "Margin": 10}, "Bottom": {"At": "Bottom", "Margin": 130}, "HAlign": "Fill",
                  "VAlign": "Fill")" +
             members + "}]");
    }
    Ui::ScriptReadingElement& reading() { return element<Ui::ScriptReadingElement>(L"R"); }
    RECT box() { return rectOf(L"R"); }
    // The left and right columns that show `colour`, or -1.
    std::pair<int, int> columns(COLORREF colour) {
        // The pixels lie row after row, 320 to a row. Going column by column makes the first match
        // the leftmost and the last match the rightmost. Only exact matches count, so blended
        // pixels at the edges of letters are passed over.
        const auto pixels = platform::user::Screen::instance().pixels();
        int left = -1;
        int right = -1;
        for (int x = 0; x < 320; ++x)
            for (int y = 0; y < 240; ++y)
                if (pixels[std::size_t(y * 320 + x)] == colour) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
        return {left, right};
    }
    // The lowest row that shows `colour`.
    int lowestRow(COLORREF colour) {
        // Searches upwards, so the first match is the lowest row; -1 means that the colour is
        // nowhere on the screen.
        const auto pixels = platform::user::Screen::instance().pixels();
        for (int y = 239; y >= 0; --y)
            for (int x = 0; x < 320; ++x)
                if (pixels[std::size_t(y * 320 + x)] == colour)
                    return y;
        return -1;
    }
};

TEST_F(ReadingTest, NumberAndUnitsShareTheBaselineAndEndAtTheRightEdge) {
    // Neither the digits nor "mW" reach below the baseline, so the lowest inked row marks it.
    m_context.setProperty<Ui::UiString>(L"Value", L"12.34");
    showReading(R"(, "Units": "mW", "UnitsFontProportion": 0.5)");
    const RECT r = box();
    const auto [left, right] = columns(ink);
    // Without any ink both columns would be -1 and the upper bound below would pass for nothing.
    ASSERT_GE(left, 0);
    EXPECT_LE(right, r.right - 1);
    // A few pixels of slack, because a letter's ink need not fill its whole advance width.
    EXPECT_GE(right, r.right - 8) << "the units sample ends at the right edge";
    EXPECT_GE(left, r.left);
    // Baseline: the digits stand on the box's bottom less the units font's descent.
    EXPECT_NEAR(lowestRow(ink), r.bottom - reading().fonts().baselineOffset(), 1);
    // With an offset of 0 the check above would also accept digits standing on the box's bottom
    // edge.
    EXPECT_GT(reading().fonts().baselineOffset(), 0);
    LOGFONTW number{};
    LOGFONTW units{};
    GetObjectW(reading().fonts().numberFont(), sizeof number, &number);
    GetObjectW(reading().fonts().unitsFont(), sizeof units, &units);
    // Both heights are negative, and the proportion 0.5 halves them with the fraction dropped: -81
    // would give -40.
    EXPECT_EQ(units.lfHeight, number.lfHeight / 2);
}

TEST_F(ReadingTest, WithoutUnitsTheNumberIsCentred) {
    m_context.setProperty<Ui::UiString>(L"Value", L"8");
    showReading("");
    const RECT r = box();
    const auto [left, right] = columns(ink);
    // `right` is the last inked column itself, hence the + 1 when the middle of the ink is
    // compared with the middle of the box.
    const int middle = (r.left + r.right) / 2;
    EXPECT_NEAR((left + right + 1) / 2, middle, 2);
}

TEST_F(ReadingTest, FitSampleReservesRoomAndTheShorterTextStandsAgainstTheUnits) {
    m_context.setProperty<Ui::UiString>(L"Value", L"1");
    showReading(R"(, "Units": "W", "Fit": "-888.88")");
    const auto withSample = columns(ink);
    const int sampleWidth = box().right - box().left;
    const int unitsLeft = box().right - reading().fonts().unitsWidth();
    // The box is 300 wide, so the first ink must lie less than 100 pixels left of the units. A "1"
    // placed where the much longer sample begins would be further left.
    EXPECT_GT(withSample.first, unitsLeft - sampleWidth / 3)
        << "the number ends where the units begin";
    LOGFONTW fitted{};
    GetObjectW(reading().fonts().numberFont(), sizeof fitted, &fitted);
    // Heights are negative, so a greater value means smaller letters.
    EXPECT_GT(fitted.lfHeight, -1000) << "shrunk to the sample, not the shown text";
}

TEST_F(ReadingTest, LevelColours) {
    m_context.setProperty<Ui::UiString>(L"Value", L"5.0");
    showReading("");
    // Fractions are dropped, so 2.9 is still level 2. Levels past the end stay at the last colour,
    // even 1e300, which no integer type could hold. Zero, negative levels and NaN fall back to
    // ForeColor.
    const std::pair<double, COLORREF> cases[] = {
        {0, ink},       {-1, ink},          {1, levels[0]},
        {2, levels[1]}, {2.9, levels[1]},   {3, levels[2]},
        {7, levels[2]}, {1e300, levels[2]}, {std::numeric_limits<double>::quiet_NaN(), ink}};
    for (auto [level, colour] : cases) {
        SCOPED_TRACE(level);
        set(L"Level", level);
        EXPECT_GT(countPixels(box(), colour), 0);
    }
}

TEST_F(ReadingTest, DefaultLevelShowsForeColor) {
    m_context.setProperty<Ui::UiString>(L"Value", L"5.0");
    // ReadingLevel is left out of the script here, not merely bound to a property without a value.
    show(
        R"([{"Name": "R", "Type": "Reading", "ForeColor": {"R": 0, "G": 0, "B": 200}, "Text": {"'Bind": "Value"},
              "LevelColors": [{"R": 200, "G": 0, "B": 0}]}])");
    EXPECT_GT(countPixels(box(), ink), 0);
}

TEST_F(ReadingTest, EmptyLevelColoursAlwaysShowForeColor) {
    m_context.setProperty<Ui::UiString>(L"Value", L"5.0");
    // Level 2 would choose a colour if there were one. With an empty list there is no last entry
    // to hold to.
    m_context.setProperty(L"Level", 2.0);
    show(
        R"([{"Name": "R", "Type": "Reading", "ForeColor": {"R": 0, "G": 0, "B": 200}, "Text": {"'Bind": "Value"},
              "ReadingLevel": {"'Bind": "Level"}, "LevelColors": []}])");
    EXPECT_GT(countPixels(box(), ink), 0);
}

TEST_F(ReadingTest, LevelColoursAreRequired) {
    // The test above shows that an empty list loads. Here the member is missing altogether, and
    // loading fails instead of falling back to ForeColor.
    EXPECT_EQ(errorOf(R"([{"Name": "R", "Type": "Reading"}])"), "Not a binding");
}

TEST_F(ReadingTest, TextUnitsAndLevelRepaintTheForegroundOnly) {
    showReading(R"(, "Units": {"'Bind": "Units"}, "Font": {"'Bind": "Font"})");
    const struct {
        const char* name;
        std::function<void()> change;
        elementtest::Repaint repaint;
    } cases[] = {
        {"Text", [&] { m_context.setProperty<Ui::UiString>(L"Value", L"1"); }, {false, true}},
        {"Units", [&] { m_context.setProperty<Ui::UiString>(L"Units", L"W"); }, {false, true}},
        {"ReadingLevel", [&] { m_context.setProperty(L"Level", 1.0); }, {false, true}},
        {"Font", [&] { m_context.setProperty(L"Font", LOGFONTW{}); }, {false, false}},
    };
    // The changes pile up on one element. Unlike the other three, a new font asks for no repaint
    // at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repaintOf(c.change), c.repaint);
    }
}

TEST_F(ReadingTest, OneRepaintForAFreezeThatChangesAll) {
    showReading(R"(, "Units": {"'Bind": "Units"})");
    // The fixture's window goes first, so that the layout then reports to the counter alone.
    m_window.reset();
    elementtest::CountingWindow counter;
    m_layout->setWindow(&counter);
    {
        Ui::ScriptContext::FreezeGuard freeze(m_context);
        m_context.setProperty<Ui::UiString>(L"Value", L"1");
        m_context.setProperty<Ui::UiString>(L"Units", L"W");
        m_context.setProperty(L"Level", 1.0);
    }
    // Checked after the freeze has ended, when the three changes have been passed on as one.
    EXPECT_EQ(counter.updates, 1);
    // The counter is local to this test while the layout lives on in the fixture, so it must be
    // detached before it goes out of scope.
    m_layout->setWindow(nullptr);
}

}  // namespace
