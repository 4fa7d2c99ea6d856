// The settings table's model read from a script definition, its stored selection and the moves
// of the arrow keys.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "meter/ui/ScriptContext.h"
#include "meter/ui/elements/SettingsTable.h"
#include "meter/ui/tests/ScriptTestSupport.h"
#include "platform/kernel/Debug.h"

namespace {

using Selection = Ui::SettingsTable::Selection;
using Ui::SettingsTable;

// Fixture that reads one named entry of a JSON definition into a settings table and counts what
// the script context reports back. Each test calls read() or table.read() first; later
// setProperty() calls then reach the repaint or rebuild counter through whichever connection the
// table attached to the changed property.
class SettingsTableTest : public testing::Test {
protected:
    // The default argument lets TEST_F construct the fixture without parameters. "Layered" mixes
    // panes that spell out pages and columns with panes that go straight to "Settings", and two of
    // its panes take their visibility from the properties SecondPane and H.
    explicit SettingsTableTest(const std::string& definitions = R"({
      "Single": {"Settings": [{"Name": "A"}, {"Name": "B", "IsVisible": false}, {"Name": "C"}]},
      "Layered": {"Panes": [
        {"LeftMargin": 4.9, "RightMargin": "wide", "Pages": [
          {"Columns": [{"Settings": [{"Name": "a"}, {"Name": "b"}]}, {"Settings": [{"Name": "c"}]}]},
          {"Columns": [{"Settings": [{"Name": "d"}, {"Name": "e"}, {"Name": "f"}]}]}]},
        {"IsVisible": {"'Bind": "SecondPane"}, "Settings": [{"Name": "g"}]},
        {"Settings": [{"Name": "h", "IsVisible": {"'Bind": "H"}}]},
        {"Pages": [{"Settings": [{"Name": "i"}]}, {"Settings": [{"Name": "j"}]}, {"Settings": [{"Name": "k"}]}]}]},
      "NotArray": {"Panes": 3},
      "NoSettings": {"Pages": [{"Name": "x"}]}
    })")
        : document(definitions) {}

    void read(const wchar_t* name) { table.read(document[name], context, repaint, rebuild); }
    // A row holds its name as a property key, not as text, so the text is looked up in the
    // property set the key points to.
    std::wstring nameOf(const Selection& s) const {
        const auto& key = table.currentRow(s).name;
        return key.propertySet->findProperty(key)->text();
    }

    // Declaration order matters from here on: the context is built from the services, and both
    // connections are made from the context, so each must follow what it uses.
    scripttest::TestDocument document;
    scripttest::RecordingUiServices services;
    Ui::ScriptContext context{&services};
    int repaints = 0;
    int rebuilds = 0;
    Ui::ScriptContextOnChangedConnection repaint = context.connect([this] { ++repaints; });
    Ui::ScriptContextOnChangedConnection rebuild = context.connect([this] { ++rebuilds; });
    SettingsTable table;
};

TEST_F(SettingsTableTest, DefinitionWithOnlySettingsIsOnePaneOfOnePageOfOneColumn) {
    read(L"Single");
    ASSERT_EQ(table.panes().size(), 1u);
    ASSERT_EQ(table.panes()[0].pages.size(), 1u);
    ASSERT_EQ(table.panes()[0].pages[0].columns.size(), 1u);
    EXPECT_EQ(table.panes()[0].pages[0].columns[0].rows.size(), 2u) << "the hidden row is left out";
    // C is third in the definition but has row index 1, because B gets no row.
    EXPECT_EQ(nameOf(Selection{0, 0, 0, 1}), L"C");
    EXPECT_EQ(table.maxPageCount(), 1u);
}

TEST_F(SettingsTableTest, LevelsAndMargins) {
    // Set before read(), since visibility is evaluated while the table is built; left unset, H
    // would count as visible and there would be four panes.
    context.setProperty<bool>(L"H", false);
    read(L"Layered");
    // The pane whose only row is hidden is dropped; the bound pane defaults to visible.
    ASSERT_EQ(table.panes().size(), 3u);
    // The fraction of 4.9 is cut off, not rounded.
    EXPECT_EQ(table.panes()[0].leftMargin, 4);
    EXPECT_EQ(table.panes()[0].rightMargin, 0) << "not a number";
    EXPECT_EQ(table.panes()[0].pages.size(), 2u);
    // The panes left have 2, 1 and 3 pages, and the largest count wins.
    EXPECT_EQ(table.maxPageCount(), 3u);
    // Taken over all pages of the pane: columns of 2 and 1 rows on the first page, 3 on the
    // second.
    EXPECT_EQ(SettingsTable::tallestColumn(table.panes()[0]), 3u);
    // Pane index 2 is the fourth pane of the definition, since the hidden one takes no index.
    EXPECT_EQ(nameOf(Selection{2, 1, 0, 0}), L"j");
}

TEST_F(SettingsTableTest, VisibilityChangesAskForARebuildAndRowTextsForARepaint) {
    read(L"Layered");
    context.setProperty<bool>(L"SecondPane", false);
    EXPECT_EQ(rebuilds, 1);
    // H had no value until now, so this first assignment counts as a change even though its pane
    // was already shown by default.
    context.setProperty<bool>(L"H", true);
    EXPECT_EQ(rebuilds, 2) << "hidden parts are watched too";
    EXPECT_EQ(repaints, 0);
}

TEST_F(SettingsTableTest, RowTextsAreWatchedForRepaint) {
    scripttest::TestDocument bound(
        R"({"T": {"Settings": [{"Name": {"'Bind": "N"}, "Value": {"'Bind": "V"},
      "Indent": {"'Bind": "I"}, "IsEnabled": {"'Bind": "E"}, "Command": {"'Bind": "C"}}]}})");
    table.read(bound[L"T"], context, repaint, rebuild);
    context.setProperty<Ui::UiString>(L"N", L"n");
    context.setProperty<Ui::UiString>(L"V", L"v");
    context.setProperty<double>(L"I", 1);
    context.setProperty<bool>(L"E", false);
    // One repaint for each of name, value, indent and enabled state.
    EXPECT_EQ(repaints, 4);
    context.setProperty<Ui::ScriptCommand>(L"C", Ui::ScriptCommand());
    EXPECT_EQ(repaints, 4) << "commands are not watched";
}

TEST_F(SettingsTableTest, ListsThatAreNotArraysAreScriptErrors) {
    // Must exist before the reads, because the path of the bad element goes to the debug output
    // while the exception carries only the short text.
    platform::kernel::DebugCapture debug;
    // A list of the wrong type and a page with no "Settings" at all end in the same error.
    for (const wchar_t* name : {L"NotArray", L"NoSettings"}) {
        try {
            read(name);
            ADD_FAILURE() << "no error for " << name;
        } catch (const Ui::ScriptError& e) {
            EXPECT_STREQ(e.what(), "Element not array");
        }
    }
    EXPECT_NE(debug.text().find(L"UiScript: Element ':NotArray:Panes' not array"),
              std::wstring::npos)
        << debug.text();
}

TEST(SettingsSelection, CodeRoundTripsAndSaturates) {
    // Two decimal digits each for row, column and page, with the pane above them: 1 * 1000000 + 2
    // * 10000 + 3 * 100 + 4.
    const Selection s = Selection::decode(1020304);
    EXPECT_EQ(s.pane, 1u);
    EXPECT_EQ(s.page, 2u);
    EXPECT_EQ(s.column, 3u);
    EXPECT_EQ(s.row, 4u);
    EXPECT_EQ(s.encode(), 1020304);
    EXPECT_EQ(Selection::decode(1020304.9).row, 4u);
    for (double code : {-5.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        const Selection zero = Selection::decode(code);
        EXPECT_EQ(zero.encode(), 0) << code;
    }
    // Too large for 32 bits, so the code is clamped to the largest unsigned value; it splits into
    // pane 4294, page 96, column 72, row 95 and encodes back unchanged.
    EXPECT_EQ(Selection::decode(1e20).encode(), 4294967295.0);
    // 1 * 100 + 150 = 250, which would decode as column 2, row 50. Codes are unique only while
    // page, column and row stay below 100.
    EXPECT_EQ((Selection{0, 0, 1, 150}).encode(), 250)
        << "a large index spills into the next digits";
}

struct MoveCase {
    const char* name;
    Selection from;
    void (SettingsTable::*move)(Selection&) const;
    Selection to;
};

// Panes of the "Layered" table with every part shown:
//   pane 0: page 0 columns {a, b} {c}; page 1 column {d, e, f}
//   pane 1: {g};  pane 2: {h};  pane 3: pages {i} {j} {k}
TEST_F(SettingsTableTest, Moves) {
    read(L"Layered");
    // Out-of-range indexes are first brought to the last entry, then moved: row 9 of {d, e, f}
    // counts as row 2, so up gives row 1. Up and down keep the page index even through a pane with
    // fewer pages, which is why up from {1, 1, 0, 0} lands on f. Left and right turn pages up to
    // the largest page count of any pane, so page 2 is valid for pane 0 although it has only two
    // pages.
    const MoveCase cases[] = {
        {"down within a column", {0, 0, 0, 0}, &SettingsTable::moveDown, {0, 0, 0, 1}},
        {"down off the column goes to the next pane",
         {0, 0, 0, 1},
         &SettingsTable::moveDown,
         {1, 0, 0, 0}},
        {"down from a row beyond the column", {0, 0, 0, 7}, &SettingsTable::moveDown, {1, 0, 0, 0}},
        {"down off the last pane wraps", {3, 0, 0, 0}, &SettingsTable::moveDown, {0, 0, 0, 0}},
        {"down from a pane beyond the panes wraps",
         {9, 0, 0, 0},
         &SettingsTable::moveDown,
         {0, 0, 0, 0}},
        {"up within a column", {0, 1, 0, 2}, &SettingsTable::moveUp, {0, 1, 0, 1}},
        {"up from a row beyond the column", {0, 1, 0, 9}, &SettingsTable::moveUp, {0, 1, 0, 1}},
        {"up off the first pane goes to the last row of the last",
         {0, 0, 0, 0},
         &SettingsTable::moveUp,
         {3, 0, 0, 0}},
        {"up into a pane with more rows", {1, 1, 0, 0}, &SettingsTable::moveUp, {0, 1, 0, 2}},
        {"up from a pane beyond the panes", {9, 0, 0, 0}, &SettingsTable::moveUp, {2, 0, 0, 0}},
        {"right within a page", {0, 0, 0, 0}, &SettingsTable::moveRight, {0, 0, 1, 0}},
        {"right off a page goes to the next",
         {0, 0, 1, 0},
         &SettingsTable::moveRight,
         {0, 1, 0, 0}},
        {"right on the last page stays", {0, 2, 0, 0}, &SettingsTable::moveRight, {0, 2, 0, 0}},
        {"left within a page", {0, 0, 1, 1}, &SettingsTable::moveLeft, {0, 0, 0, 1}},
        {"left off a page goes to the last column of the previous",
         {0, 1, 0, 0},
         &SettingsTable::moveLeft,
         {0, 0, 1, 0}},
        {"left from a column beyond the page",
         {0, 1, 5, 0},
         &SettingsTable::moveLeft,
         {0, 0, 1, 0}},
        {"left on the first page stays", {0, 0, 0, 1}, &SettingsTable::moveLeft, {0, 0, 0, 1}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The move edits its argument in place, so it works on a copy of the table entry.
        Selection s = c.from;
        (table.*c.move)(s);
        EXPECT_EQ(s.encode(), c.to.encode());
    }
}

TEST_F(SettingsTableTest, WithOnePageLeftAndRightWrapAroundTheColumns) {
    scripttest::TestDocument oneAndTwo(R"({"T": {"Panes": [
      {"Columns": [{"Settings": [{"Name": "a"}]}, {"Settings": [{"Name": "b"}]}, {"Settings": [{"Name": "c"}]}]},
      {"Settings": [{"Name": "d"}]}]}})");
    table.read(oneAndTwo[L"T"], context, repaint, rebuild);
    // No pane has a second page, so moving right from the last column has no page to turn to and
    // returns to column 0 instead of staying put.
    Selection s{0, 0, 2, 0};
    table.moveRight(s);
    EXPECT_EQ(s.column, 0u);
    table.moveLeft(s);
    EXPECT_EQ(s.column, 2u);
    // Up from the second pane lands in the first pane, in the column of the same index.
    s = Selection{1, 0, 2, 0};
    table.moveUp(s);
    EXPECT_EQ(nameOf(s), L"c");
}

TEST_F(SettingsTableTest, LookupsFallBackToTheLastEntry) {
    read(L"Layered");
    EXPECT_EQ(nameOf(Selection{0, 9, 0, 0}), L"d") << "a page beyond the pane's pages";
    EXPECT_EQ(nameOf(Selection{0, 0, 9, 9}), L"c");
    // Only the pane index is replaced, by 3; page 1 is still honoured within that pane.
    EXPECT_EQ(nameOf(Selection{99, 1, 0, 0}), L"j") << "a pane beyond the panes is the last pane";
    // Comparing addresses shows that the stored page itself is returned. The pane comes from the
    // first argument, not from the selection's pane 0, and page 2 falls back to that pane's only
    // page.
    EXPECT_EQ(&SettingsTable::pageOfPane(table.panes()[1], Selection{0, 2, 0, 0}),
              &table.panes()[1].pages[0]);
}

}  // namespace
