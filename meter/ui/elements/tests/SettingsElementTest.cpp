// The settings table as an element: panes drawn one below the other with their selection bar,
// disabled rows and page arrows, and the keys with their commands.
#include <gtest/gtest.h>

#include "meter/ui/Keys.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ScriptSettingsElement.h"
#include "meter/ui/elements/tests/ElementFixture.h"

namespace {

using elementtest::countPixels;
using elementtest::ElementFixture;
using elementtest::Repaint;
using elementtest::screenPixel;

// `ink` and `greyed` must match ForeColor and DisabledColor in showTable's script; `paper` is the
// background that also colours the selected row's name.
constexpr COLORREF ink = RGB(0, 0, 200);
constexpr COLORREF paper = RGB(255, 255, 255);
constexpr COLORREF greyed = RGB(150, 150, 150);

// A row that records its command and its selection.
std::string row(const std::string& name, const std::string& value, const std::string& extra = "") {
    // The row's name doubles as the view name in both commands, so a recorded call tells which row
    // ran it: "setView a" for the Command, "pushOverlayView a 1" for OnSelected. `extra` lands
    // inside the row's object and must begin with a comma.
    return R"({"Name": ")" + name + R"(", "Value": ")" + value +
           R"(", "Command": {"Function": "SetView", "ViewName": ")" + name +
           R"("}, "OnSelected": {"Function": "PushOverlayView", "ViewName": ")" + name + R"("})" +
           extra + "}";
}

// Two panes: the first with two pages (two columns, then one), the second with one column.
const std::string twoPanes = R"("Panes": [
    {"Pages": [{"Columns": [{"Settings": [)" +
                             row("a", "1") + ", " + row("b", "2", R"(, "IsEnabled": false)") +
                             R"(]}, {"Settings": [)" + row("c", "3") + R"(]}]},
               {"Settings": [)" +
                             row("d", "4") + R"(]}]},
    {"Settings": [)" + row("e", "5") +
                             ", " + row("f", "6") + "]}]";

class SettingsTest : public ElementFixture {
protected:
    // `model` holds the panes, columns or settings and stands between commas already, while
    // `members` needs its own leading comma. A test that wants another selection sets Selected
    // before this call. The row height of 17.5 comes out as 18 pixels, the number behind the
    // coordinates in these tests.
    void showTable(const std::string& model, const std::string& members = "") {
        show(R"([{"Name": "S", "Type": "Settings", "ForeColor": {"R": 0, "G": 0, "B": 200},
                  "DisabledColor": {"R": 150, "G": 150, "B": 150}, "RowHeight": 17.5,
                  "SelectedIndex": {"'Bind": "Selected"}, )" +
             model + R"(, "Top": {"At": "Top", "Margin": 10})" + members + "}]");
        // Drops the calls recorded so far, so that a test sees only what its own keys and changes
        // cause.
        m_services.clear();
    }
    Ui::ScriptSettingsElement& table() { return element<Ui::ScriptSettingsElement>(L"S"); }
    // Reads the bound property in the context, not the table's own selection, to show what has
    // been written back.
    double selectedIndex() {
        return Ui::currentValue(
            Ui::ScriptContextPropertyKey<double>{L"$Selected", &m_context.properties()});
    }
    // A row of the screen from the table's top: 18 pixels per row.
    RECT rowBand(int rowIndex, LONG left = 0, LONG right = 320) {
        // The index counts rows down the whole table, across panes. Row 3, the second of the lower
        // pane, spans y = 64 to 82, the end not included.
        return RECT{left, 10 + 18 * rowIndex, right, 10 + 18 * (rowIndex + 1)};
    }
};

TEST_F(SettingsTest, PanesStackAndReserveTheirTallestPage) {
    showTable(twoPanes);
    const RECT r = rectOf(L"S");
    EXPECT_EQ(r.right - r.left, 320);
    // Page 0 has two rows in its taller column and page 1 has one, so the first pane keeps two
    // whichever page is shown. With the second pane's two that makes 4 * 18 = 72 pixels.
    EXPECT_EQ(r.bottom - r.top, 18 * (2 + 2)) << "the first pane reserves two rows, the second two";
    // The first pane shows page 0: a and b in the left column, c in the right; e and f follow right
    // below.
    EXPECT_GT(countPixels(rowBand(2, 0, 160), ink), 0) << "the second pane starts at the third row";
    EXPECT_GT(countPixels(rowBand(3, 0, 160), ink), 0);
    // Stops at 314 to leave out the last six columns, where a right arrow may stand.
    EXPECT_GT(countPixels(rowBand(0, 160, 314), ink), 0) << "c in the second column";
    // The second column has a single row, so nothing may appear beside b.
    EXPECT_EQ(countPixels(rowBand(1, 160, 314), ink), 0);
}

TEST_F(SettingsTest, SelectionBarDisabledRowsAndRowHeight) {
    showTable(twoPanes);
    // Row a is selected: a bar in ForeColor behind its name only, not its value.
    const RECT bar = rowBand(0, 0, 40);
    // Row a covers y = 10 to 27, so 28 is the first line of row b.
    EXPECT_EQ(screenPixel(0, 10), ink) << "the bar starts at the column's left edge";
    EXPECT_EQ(screenPixel(0, 27), ink) << "and is a whole row high";
    EXPECT_EQ(screenPixel(0, 28), paper);
    EXPECT_GT(countPixels(bar, paper), 0) << "the name in BackColor";
    EXPECT_GT(countPixels(rowBand(1, 0, 300), greyed), 0) << "row b is not enabled";
    EXPECT_EQ(countPixels(rowBand(1, 0, 300), ink), 0);
}

TEST_F(SettingsTest, DisabledRowKeepsItsColourInTheBar) {
    // Index 1 is the second row of the first pane, the disabled b.
    m_context.setProperty(L"Selected", 1.0);
    showTable(twoPanes);
    EXPECT_EQ(screenPixel(0, 28), ink) << "the bar on row b";
    int barRight = 0;
    // Follows the bar's top line to find where the bar ends, as its width depends on the name's
    // text.
    while (screenPixel(barRight, 28) == ink)
        ++barRight;
    EXPECT_GT(countPixels(rowBand(1, 0, barRight), greyed), 0) << "the name in DisabledColor";
    // An enabled row's name would be drawn in the background colour here.
    EXPECT_EQ(countPixels(rowBand(1, 0, barRight), paper), 0);
}

TEST_F(SettingsTest, PageArrowsBesideAPaneWithMorePages) {
    showTable(twoPanes);
    const RECT firstPane{0, 10, 320, 10 + 36};
    // The bar is in the same colour and fills the same six columns on row a. Subtracting that
    // row's pixels leaves only row b's, where nothing but an arrow could show.
    EXPECT_EQ(countPixels(RECT{0, 10, 6, 46}, ink) - countPixels(RECT{0, 10, 6, 28}, ink), 0)
        << "no left arrow on the first page (the bar is on row a)";
    EXPECT_GT(countPixels(RECT{314, firstPane.top, 320, firstPane.bottom}, ink), 0)
        << "a right arrow";
    EXPECT_EQ(countPixels(RECT{314, 46, 320, 82}, ink), 0) << "none beside the one-page pane";
    // The first press moves to the second column of page 0 and the second press turns the page.
    press(Ui::keyRight);
    press(Ui::keyRight);  // page 1
    EXPECT_EQ(table().selection().page, 1u);
    // Page 1 has only row d, so the bar is on the first row and the line below it shows the arrow
    // alone.
    EXPECT_GT(countPixels(RECT{0, 28, 6, 46}, ink), 0) << "a left arrow";
    EXPECT_EQ(countPixels(RECT{314, firstPane.top, 320, firstPane.bottom}, ink), 0);
}

// Ten rows where even closed up only a few fit: the rows scroll inside the element, keeping the
// selected one in view, and never reach below it; a fade marks the edge where rows are hidden.
TEST_F(SettingsTest, RowsThatOverflowEvenClosedUpScrollInsideTheElement) {
    std::string rows;
    for (char name = 'a'; name < 'a' + 10; ++name) {
        rows += (rows.empty() ? "" : ", ") + row(std::string(1, name), "1");
    }
    const struct {
        const char* name;
        double selected;
        bool hiddenAbove;
        bool hiddenBelow;
    } cases[] = {
        {"the first row", 0, false, true},
        {"a middle row", 5, true, true},
        {"the last row", 9, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the table is loaded again, so each case starts scrolled to its own row.
        m_context.setProperty(L"Selected", c.selected);
        // A Bottom at the screen's top with margin -70 puts the edge at y = 70. That leaves 60
        // pixels for ten rows, which would take 180 at full height.
        showTable(R"("Settings": [)" + rows + "]", R"(, "Bottom": {"At": "Top", "Margin": -70})");
        const RECT r = rectOf(L"S");
        EXPECT_EQ(r.top, 10);
        EXPECT_EQ(r.bottom, 70) << "the element keeps to the room it is given";
        EXPECT_EQ(countPixels(RECT{0, 70, 320, 240}, ink), 0) << "a row drawn below the element";
        // The selection bar starts at the column's left edge, on the rows shown.
        int bar = 0;
        for (LONG y = r.top; y < r.bottom; ++y) bar += screenPixel(0, y) == ink;
        // Rows may be closed up to less than 18 pixels, so only a bar of more than 8 is asked for.
        EXPECT_GT(bar, 8) << "the selected row is out of view";
        // The fades lie along the edges, right of the names' bar.
        EXPECT_EQ(countPixels(RECT{200, 10, 320, 13}, ink) > 0, c.hiddenAbove);
        EXPECT_EQ(countPixels(RECT{200, 67, 320, 70}, ink) > 0, c.hiddenBelow);
    }
}

// Selections are single numbers: a pane counts 1000000, a page 10000 and a row 1. So 10000 is row
// d on the first pane's second page, and 1000001 is row f, the second of the second pane. Two
// expected calls mark the case where Enter places a pop-up.
struct KeyCase {
    const char* name;
    double start;
    std::vector<int> keys;
    double selection;
    std::vector<std::string> calls;
};

TEST_F(SettingsTest, Keys) {
    const KeyCase cases[] = {
        {"down runs the new row's OnSelected", 0, {Ui::keyDown}, 1, {"pushOverlayView b 1"}},
        {"down into the next pane", 1, {Ui::keyDown}, 1000000, {"pushOverlayView e 1"}},
        {"right on the last page changes nothing but still runs OnSelected",
         10000,
         {Ui::keyRight},
         10000,
         {"pushOverlayView d 1"}},
        {"enter writes the selection, places the pop-up and runs the command",
         1000001,
         {Ui::keyEnter},
         1000001,
         {"setMenuLocation 0 0 3", "setView f"}},
        {"enter on a disabled row only writes the selection", 1, {Ui::keyEnter}, 1, {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_context.setProperty(L"Selected", c.start);
        showTable(twoPanes);
        for (int key : c.keys)
            press(key);
        EXPECT_EQ(table().selection().encode(), c.selection);
        // The property is compared only after Enter, the key that writes the selection back.
        if (c.keys.back() == Ui::keyEnter) {
            EXPECT_EQ(selectedIndex(), c.selection);
        }
        if (c.calls.size() == 2) {
            // The anchor is where the row's value text begins, on the screen.
            const auto& first = m_services.calls().at(0);
            // The x position depends on the font, so the first call is checked by its beginning
            // and its end instead of as a whole.
            EXPECT_EQ(first.substr(0, 16), "setMenuLocation ");
            EXPECT_EQ(first.substr(first.size() - 2), " 3");
            EXPECT_EQ(m_services.calls().at(1), c.calls[1]);
            // Row f is the fourth row on the screen, so its top is 10 + 54 = 64.
            EXPECT_EQ(m_services.menuLocation().y, 10 + 18 * 3);
            EXPECT_GT(m_services.menuLocation().x, 3);
        } else {
            EXPECT_EQ(m_services.calls(), c.calls);
        }
    }
}

TEST_F(SettingsTest, ReadOnlyTurnsPagesAndShowsNoSelection) {
    showTable(twoPanes, R"(, "IsReadOnly": true)");
    EXPECT_EQ(table().keyMask(), 496u);
    EXPECT_EQ(screenPixel(0, 10), paper) << "no selection bar";
    // Neither key has a row to act on, as a read-only table selects none.
    press(Ui::keyDown);
    press(Ui::keyEnter);
    EXPECT_TRUE(m_services.calls().empty());
    // The first press already turns the page, without stepping through the columns first. The two
    // more would show a wrap to page 0 if there were one.
    press(Ui::keyRight);
    press(Ui::keyRight);
    press(Ui::keyRight);
    EXPECT_EQ(table().selection().page, 1u) << "up to the last page, without wrapping";
    press(Ui::keyLeft);
    press(Ui::keyLeft);
    EXPECT_EQ(table().selection().page, 0u);
    // Turning pages must not run OnSelected either, although row d has one.
    EXPECT_TRUE(m_services.calls().empty());
}

TEST_F(SettingsTest, ReadOnlyWithOnePageTakesNoKeys) {
    showTable(R"("Settings": [)" + row("a", "1") + "]", R"(, "IsReadOnly": true)");
    // There is no page to turn and no row to select, so the element asks for no key at all.
    EXPECT_EQ(table().keyMask(), 0u);
}

TEST_F(SettingsTest, ValueOnlyRowsAreCentredAndIndentsPushTheName) {
    showTable(
        R"("Settings": [{"Value": "middle"}, {"Name": "n", "Indent": 2, "Value": "v"},
                            {"Name": "m", "Indent": -3}])",
        R"(, "Left": {"At": "Left", "Margin": 100}, "Right": {"At": "Right", "Margin": 100})");
    const RECT r = rectOf(L"S");
    // "middle" is selected: its bar is centred on the column.
    int left = -1;
    int right = -1;
    for (int x = r.left; x < r.right; ++x) {
        // y = 12 lies just inside the first row. The scan keeps the first and the last inked
        // column, which are the bar's ends.
        if (screenPixel(x, 12) == ink) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    EXPECT_NEAR((left + right + 1) / 2, (r.left + r.right) / 2, 1);
    // Six spaces before "n"; none before "m", whose indent is negative.
    int nameStart = -1;
    for (int x = r.left; x < r.right && nameStart < 0; ++x) {
        // Looks at one pixel column at a time over the whole height of the second row. The name
        // stands left of the value, so the first ink found is the name's.
        if (countPixels(RECT{x, 28, x + 1, 46}, ink) > 0)
            nameStart = x;
    }
    int otherStart = -1;
    for (int x = r.left; x < r.right && otherStart < 0; ++x) {
        if (countPixels(RECT{x, 46, x + 1, 64}, ink) > 0)
            otherStart = x;
    }
    EXPECT_GT(nameStart - otherStart, 10);
    // A negative indent counts as none: the name starts at the column's edge and is not pushed out
    // of it.
    EXPECT_LT(otherStart, r.left + 6);
}

TEST_F(SettingsTest, NarrowColumnsFitTheirFont) {
    // The margins leave 200 pixels for two equal columns. IsReadOnly keeps the selection bar away,
    // which would otherwise fill the rows with ink.
    showTable(
        R"("Columns": [{"Settings": [{"Name": "A long setting name", "Value": "a long value"}]},
                             {"Settings": [{"Name": "x", "Value": "y"}]}])",
        R"(, "IsReadOnly": true, "Left": {"At": "Left"}, "Right": {"At": "Right", "Margin": 120})");
    // The first column is 100 wide: its texts shrink until they fit, the second keeps the font.
    EXPECT_EQ(countPixels(RECT{96, 10, 103, 28}, ink), 0)
        << "nothing of the first column reaches the second";
    // Counts the pixel rows that hold any ink, a measure of the letters' height that needs no font
    // data.
    const auto inkRows = [](LONG left, LONG right) {
        int rows = 0;
        for (LONG y = 10; y < 28; ++y)
            rows += countPixels(RECT{left, y, right, y + 1}, ink) > 0;
        return rows;
    };
    // The long texts have tall letters and a descender while "x" and "y" have no tall ones, so the
    // first column can only come out lower if its font is smaller.
    EXPECT_LT(inkRows(0, 96), inkRows(103, 200)) << "smaller letters in the first column";
}

TEST_F(SettingsTest, RepaintsRebuildsAndTheirCommands) {
    m_context.setProperty(L"Selected", 1.0);
    showTable(R"("Settings": [{"Name": "a", "Value": {"'Bind": "V"}, "Command": {"'Bind": "C"}},
                            {"Name": "b", "IsVisible": {"'Bind": "ShowB"},
                             "OnSelected": {"Function": "SetView", "ViewName": "Rebuilt"}}])");
    const struct {
        const char* name;
        std::function<void()> change;
        Repaint repaint;
    } cases[] = {
        {"Value", [&] { m_context.setProperty<Ui::UiString>(L"V", L"x"); }, {true, true}},
        {"Command", [&] { m_context.setProperty(L"C", Ui::ScriptCommand()); }, {false, false}},
        {"IsVisible", [&] { m_context.setProperty(L"ShowB", true); }, {true, true}},
    };
    // The calls are not cleared between the cases, so the single call expected at the end shows
    // that the changes to Value and Command ran nothing. It comes from the rebuild by ShowB, when
    // index 1 is row b.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repaintOf(c.change), c.repaint);
    }
    EXPECT_EQ(m_services.calls(), (std::vector<std::string>{"setView Rebuilt"}))
        << "a rebuild runs the OnSelected of the row then selected";
}

TEST_F(SettingsTest, HidingEverythingEmptiesTheTableAndShowingItRebuildsIt) {
    showTable(R"("IsVisible": {"'Bind": "Shown"}, "Settings": [)" + row("a", "1") + "]");
    // Shown has no value yet, so this also shows that rows count as visible until told otherwise.
    // It has to hold for the emptiness checked next to mean anything.
    ASSERT_FALSE(table().table().empty());
    set(L"Shown", false);
    EXPECT_TRUE(table().table().empty());
    // Enter must cope with a selection that has no row behind it.
    press(Ui::keyEnter);
    EXPECT_TRUE(m_services.calls().empty()) << "no command without rows";
    set(L"Shown", true);
    EXPECT_FALSE(table().table().empty());
}

TEST_F(SettingsTest, EnterLooksTheRowUpAgainAfterTheSelectionsListenersRan) {
    // Writing the selection hides the whole table: Enter then stops instead of running a row
    // that is gone.
    showTable(R"("IsVisible": {"'[]": [true, false], "Index": {"'Bind": "Selected"}},
                 "Settings": [)" +
              row("a", "1") + ", " + row("b", "2") + "]");
    press(Ui::keyDown);
    // Moving to row b has run its OnSelected, and that call must not be mistaken for one made by
    // Enter.
    m_services.clear();
    // Enter writes 1 to Selected, the bound Index then picks `false` from the list, and the rows
    // are gone before the command would run.
    press(Ui::keyEnter);
    EXPECT_TRUE(table().table().empty());
    EXPECT_TRUE(m_services.calls().empty());
}

TEST_F(SettingsTest, PaneIndexBeyondThePanesIsTheLastPane) {
    // Pane 5 of a table with two: the selection is held at the second pane, whose first row is e.
    m_context.setProperty(L"Selected", 5000000.0);
    showTable(twoPanes);
    EXPECT_EQ(screenPixel(0, 10 + 36), ink) << "the bar on row e of the last pane";
    press(Ui::keyEnter);
    // Only the last call is compared, because Enter places the pop-up before it runs the command.
    EXPECT_EQ(m_services.calls().back(), "setView e");
}

}  // namespace
