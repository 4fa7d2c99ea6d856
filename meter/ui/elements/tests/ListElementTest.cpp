// The list: items in columns, paging sideways with arrows, the inverted selection and the keys.
#include <gtest/gtest.h>

#include "meter/ui/Keys.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ScriptListElement.h"
#include "meter/ui/elements/tests/ElementFixture.h"

namespace {

using elementtest::countPixels;
using elementtest::ElementFixture;
using elementtest::Repaint;
using elementtest::screenPixel;

// Must equal the colours that showList writes into the script.
constexpr COLORREF ink = RGB(0, 0, 200);
constexpr COLORREF paper = RGB(255, 255, 224);

// Builds the JSON text of the "Items" array: items(2) gives ["Item 00", "Item 01"], and items(0)
// an empty array. Numbers below 10 get a leading zero so that the texts are equally long.
std::string items(int count) {
    std::string list = "[";
    for (int i = 0; i < count; ++i) {
        list += (i ? ", \"Item " : "\"Item ") + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                "\"";
    }
    return list + "]";
}

// Measures with the default font, which is the list's own as long as its script names none. The
// selection is declared after the font so that it ends first; GDI does not delete a font that is
// still selected.
int textWidth(const std::wstring& text) {
    const cegui::ScreenDc screen;
    cegui::Font font(Ui::ScriptTypes::defaultFont());
    const cegui::SelectedObject selection(screen, font.handleRef());
    return cegui::textExtent(screen, text).cx;
}

// A list in (10, 10, 150, 190): rows 18 high, 10 to a column, two columns of "Item nn" visible.
class ListTest : public ElementFixture {
protected:
    void showList(int count, const std::string& members = "") {
        // On a screen of 320 x 240 the margins give 320 - 170 = 150 for the right edge and 240 -
        // 50 = 190 for the bottom. The row height of 17.5 is rounded up to 18, so 180 pixels hold
        // 10 rows. As the members text is appended to the object, it must start with a comma.
        show(R"([{"Name": "L", "Type": "List", "ForeColor": {"R": 0, "G": 0, "B": 200},
                  "BackColor": {"R": 255, "G": 255, "B": 224}, "RowHeight": 17.5, "Items": )" +
             items(count) + R"(, "SelectedIndex": {"'Bind": "Selected"},
                  "OnOk": {"Function": "SetView", "ViewName": "Chosen"},
                  "Left": {"At": "Left", "Margin": 10}, "Right": {"At": "Right", "Margin": 170},
                  "Top": {"At": "Top", "Margin": 10}, "Bottom": {"At": "Bottom", "Margin": 50})" +
             members + "}]");
    }
    Ui::ScriptListElement& list() { return element<Ui::ScriptListElement>(L"L"); }
    // Reads the index back from the script context, under the name with the "$", so a test can
    // tell whether the list wrote its selection there and did not just keep it to itself.
    double selectedIndex() {
        return Ui::currentValue(
            Ui::ScriptContextPropertyKey<double>{L"$Selected", &m_context.properties()});
    }
    // The cell of the n-th shown row of the n-th shown column.
    RECT cell(int column, int row) {
        const int columnWidth = textWidth(L"Item 00") + 10;
        // The list starts at x 10, and its first 6 pixels are kept for the left arrow. Columns are
        // counted as shown: when the view has moved on by one, cell(1, 0) is the top of the list's
        // third column.
        const int left = 10 + 6 + column * columnWidth;
        return RECT{left, 10 + row * 18, left + columnWidth, 10 + (row + 1) * 18};
    }
};

// Up and Down go through the whole list, Left and Right across the columns, with wrap-around.
TEST_F(ListTest, KeysMoveThroughTheListAndAcrossColumnsWithWrapAround) {
    showList(25);
    ASSERT_EQ(list().rowsPerColumn(), 10);
    struct Case {
        int from;
        int key;
        int to;
    };
    // 25 items make columns 0-9, 10-19 and 20-24. Sideways moves keep the row, so 23 goes right to
    // 3; where the short last column lacks the row, as for 17 or 7, its last item 24 is taken. An
    // index out of range is first brought back to the nearest item: 40 counts as 24 and goes up to
    // 23, -3 counts as 0 and goes down to 1.
    const Case cases[] = {
        {3, Ui::keyRight, 13}, {13, Ui::keyRight, 23}, {23, Ui::keyRight, 3}, {3, Ui::keyLeft, 23},
        {13, Ui::keyLeft, 3},  {17, Ui::keyRight, 24}, {7, Ui::keyLeft, 24},  {9, Ui::keyDown, 10},
        {24, Ui::keyDown, 0},  {20, Ui::keyUp, 19},    {0, Ui::keyUp, 24},    {5, Ui::keyDown, 6},
        {5, Ui::keyUp, 4},     {40, Ui::keyUp, 23},    {-3, Ui::keyDown, 1},  {10, Ui::keyUp, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        set(L"Selected", double(c.from));
        press(c.key);
        // Checked in the element and in the context, since a key has to change both.
        EXPECT_EQ(list().selected(), c.to);
        EXPECT_EQ(selectedIndex(), c.to) << "written back";
    }
}

TEST_F(ListTest, EnterRunsOnOk) {
    showList(25);
    press(Ui::keyEnter);
    EXPECT_EQ(m_services.calls(), (std::vector<std::string>{"setView Chosen"}));
}

TEST_F(ListTest, SelectionIsInvertedAndOtherCellsFilled) {
    // An index from the script may have a fraction, which is cut off: 3.9 selects item 3.
    m_context.setProperty(L"Selected", 3.9);
    showList(25);
    EXPECT_EQ(list().selected(), 3);
    const RECT selected = cell(0, 3);
    EXPECT_GT(countPixels(selected, paper), 0) << "text in the background colour";
    // Text covers less than half of its cell, so the more frequent colour is the fill. The other
    // cell below must come out the other way round.
    EXPECT_GT(countPixels(selected, ink), countPixels(selected, paper))
        << "on the foreground colour";
    const RECT other = cell(0, 4);
    EXPECT_GT(countPixels(other, paper), countPixels(other, ink));
    // One pixel in from the corner lies clear of the text and shows the fill alone.
    EXPECT_EQ(screenPixel(other.left + 1, other.top + 1), paper);
}

TEST_F(ListTest, ViewPagesToTheSelectedColumnWithArrows) {
    showList(25);
    EXPECT_EQ(list().firstColumn(), 0);
    // The outer 6 pixels at either side hold nothing but an arrow, so any ink in such a strip
    // means that one is shown.
    EXPECT_EQ(countPixels(RECT{10, 10, 16, 190}, ink), 0) << "no left arrow on the first column";
    EXPECT_GT(countPixels(RECT{144, 10, 150, 190}, ink), 0)
        << "a right arrow: a third column lies beyond";
    set(L"Selected", 21.0);
    // Item 21 is in column 2. The view moves just far enough to show it as the second of the two
    // visible columns, so it starts at column 1, and item 21, in row 1, is found at cell(1, 1).
    EXPECT_EQ(list().firstColumn(), 1);
    EXPECT_GT(countPixels(RECT{10, 10, 16, 190}, ink), 0);
    EXPECT_EQ(countPixels(RECT{144, 10, 150, 190}, ink), 0);
    EXPECT_GT(countPixels(cell(1, 1), ink), countPixels(cell(1, 1), paper))
        << "item 21 selected in the second shown column";
    set(L"Selected", 12.0);
    EXPECT_EQ(list().firstColumn(), 1) << "column 1 is still shown";
    set(L"Selected", 2.0);
    EXPECT_EQ(list().firstColumn(), 0);
}

TEST_F(ListTest, PreferredSizeIsTheColumnsWithinTheOffer) {
    // There is no "Right", so the width is the list's own choice. The bottom lies 180 below the
    // top, which makes 10 rows and thus 3 columns for 25 items.
    show(
        R"([{"Name": "L", "Type": "List", "RowHeight": 18, "Items": )" + items(25) +
        R"(, "Left": {"At": "Left"}, "Top": {"At": "Top"}, "Bottom": {"At": "Top", "Margin": -180}}])");
    const RECT r = rectOf(L"L");
    // 12 is the room for both arrows, 6 each, and the screen's 320 is the limit for all of it.
    EXPECT_EQ(r.right - r.left, std::min(320, 12 + 3 * (textWidth(L"Item 00") + 10)));
    EXPECT_EQ(r.bottom - r.top, 180);
    show(R"([{"Name": "L", "Type": "List", "Items": )" + items(3) +
         R"(, "Left": {"At": "Left"}, "Top": {"At": "Top"}}])");
    const cegui::ScreenDc screen;
    cegui::Font font(Ui::ScriptTypes::defaultFont());
    const cegui::SelectedObject selection(screen, font.handleRef());
    // The list starts at the top of the screen, so its bottom equals its height: three rows in one
    // column, as no "Bottom" limits it.
    EXPECT_EQ(rectOf(L"L").bottom, 3 * cegui::textMetrics(screen).tmHeight)
        << "rows as high as the font";
}

TEST_F(ListTest, WithoutItemsItMeasuresOneRowDrawsNothingAndIgnoresTheArrows) {
    show(
        R"([{"Name": "L", "Type": "List", "RowHeight": 18, "Items": [], "ForeColor": {"R": 0, "G": 0, "B": 200},
              "OnOk": {"Function": "SetView", "ViewName": "Chosen"}, "Left": {"At": "Left"}, "Top": {"At": "Top"}}])");
    const RECT r = rectOf(L"L");
    EXPECT_EQ(r.bottom - r.top, 18);
    EXPECT_EQ(r.right - r.left, 12) << "room for the arrows only";
    // With no items there is no index to wrap round to, so the selection has to stay at 0 for each
    // of the four keys, while Enter still runs the action.
    for (int key : {Ui::keyUp, Ui::keyDown, Ui::keyLeft, Ui::keyRight})
        press(key);
    EXPECT_EQ(element<Ui::ScriptListElement>(L"L").selected(), 0);
    press(Ui::keyEnter);
    EXPECT_EQ(m_services.calls(), (std::vector<std::string>{"setView Chosen"}));
    // The whole screen is searched, so neither a selected row nor an arrow may show.
    EXPECT_EQ(countPixels(RECT{0, 0, 320, 240}, ink), 0);
}

TEST_F(ListTest, SelectionBeyondTheItemsCountsAsTheLastForPaging) {
    m_context.setProperty(L"Selected", 40.0);
    showList(25);
    // 40 is taken as 24, which lies in column 2, so the view starts at column 1.
    EXPECT_EQ(list().firstColumn(), 1) << "the last item's column is shown";
    // Item 24 is at cell(1, 4), so this is the first cell without an item. It is white and not in
    // the list's background colour: cells without an item are not filled.
    EXPECT_EQ(screenPixel(cell(1, 5).left + 1, cell(1, 5).top + 1), RGB(255, 255, 255))
        << "nothing past item 24";
}

TEST_F(ListTest, ItemsAndSelectionRepaint) {
    show(
        R"([{"Name": "L", "Type": "List", "Items": {"'Bind": "Items"}, "SelectedIndex": {"'Bind": "Selected"},
              "Font": {"'Bind": "Font"}}])");
    // Selection and items ask for both passes, unlike the line graph's data, while a new font by
    // itself asks for neither.
    const struct {
        const char* name;
        std::function<void()> change;
        Repaint repaint;
    } cases[] = {
        {"SelectedIndex", [&] { m_context.setProperty(L"Selected", 1.0); }, {true, true}},
        {"Items",
         [&] { m_context.setProperty(L"Items", boost::container::vector<Ui::UiString>{L"a"}); },
         {true, true}},
        {"Font", [&] { m_context.setProperty(L"Font", LOGFONTW{}); }, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repaintOf(c.change), c.repaint);
    }
}

}  // namespace
