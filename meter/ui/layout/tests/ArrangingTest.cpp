// Placing the entries of a layout definition: edges, margins, "Of", alignments, groups, moves,
// collapsed elements and every error. Border elements stand in for any kind: their size is their
// thickness.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "meter/ui/layout/ScriptElementArranger.h"
#include "meter/ui/layout/tests/LayoutFixture.h"

namespace {

using layouttest::LayoutFixture;

class Arranging : public LayoutFixture {};

// One row of the placement table, built in the fixture's default area of 320 x 240. An element
// that is missing from `frames` goes unchecked.
struct PlacementCase {
    const char* name;
    std::string entries;  // a JSON array
    std::vector<std::pair<const wchar_t*, RECT>> frames;
    SIZE size;  // of the union of the top-level entries
};

// The rows show the rule per axis: no edge fills the bounds, one edge keeps the measured size at
// that edge, two edges stretch between them unless an alignment is given. In the second row the
// left edge is 0 + 10 and the measured width 20, so A spans 10 to 30, while its height has no edge
// and fills. Margins count inwards: B's right edge at A's left 100 with margin 2 lies at 98, and
// its width 10 puts its left at 88.
TEST_F(Arranging, EntriesArePlacedByTheirEdgesAndAlignments) {
    // The centred rows fit halving space and size separately in whole numbers: 320 / 2 - 101 / 2 =
    // 160 - 50 = 110, where (320 - 101) / 2 would give 109. In the odd space the margin of -5
    // moves the right edge outwards from 0 to 5, and 5 / 2 - 3 / 2 = 1. Crossed edges are not
    // swapped: 320 + 10 and 0 - 10 give a width of -340.
    const PlacementCase cases[] = {
        {"only a name fills the bounds",
         R"([{"Name": "A", "Type": "Border", "Thickness": 20}])",
         {{L"A", {0, 0, 320, 240}}},
         {320, 240}},
        {"a left edge alone aligns left",
         R"([{"Name": "A", "Type": "Border", "Thickness": 20,
           "Left": {"At": "Left", "Margin": 10}}])",
         {{L"A", {10, 0, 30, 240}}},
         {20, 240}},
        {"a right edge of another element aligns right",
         R"([
           {"Name": "A", "Type": "Border", "Thickness": 20, "Left": {"At": "Left", "Margin": 100}},
           {"Name": "B", "Type": "Border", "Thickness": 10, "Right": {"At": "Left", "Of": "A", "Margin": 2}}])",
         {{L"A", {100, 0, 120, 240}}, {L"B", {88, 0, 98, 240}}},
         {32, 240}},
        {"both edges fill between them",
         R"([{"Name": "A", "Type": "Border", "Thickness": 20,
           "Left": {"At": "Left", "Margin": 10}, "Right": {"At": "Right", "Margin": 30}}])",
         {{L"A", {10, 0, 290, 240}}},
         {280, 240}},
        {"both edges with HAlign Left keep the measured width",
         R"([{"Name": "A", "Type": "Border",
           "Thickness": 20, "HAlign": "Left", "Left": {"At": "Left", "Margin": 10},
           "Right": {"At": "Right", "Margin": 30}}])",
         {{L"A", {10, 0, 30, 240}}},
         {20, 240}},
        {"top and bottom edges",
         R"([
           {"Name": "A", "Type": "Border", "Thickness": 20, "Top": {"At": "Top", "Margin": 5}},
           {"Name": "B", "Type": "Border", "Thickness": 20, "Bottom": {"At": "Top", "Of": "A"}},
           {"Name": "C", "Type": "Border", "Thickness": 20, "Top": {"At": "Bottom", "Of": "A", "Margin": 1},
            "Bottom": {"At": "Bottom", "Margin": 4}}])",
         {{L"A", {0, 5, 320, 25}}, {L"B", {0, -15, 320, 5}}, {L"C", {0, 26, 320, 236}}},
         {320, 251}},
        {"centred",
         R"([{"Name": "A", "Type": "Border", "Thickness": 101, "HAlign": "Center", "VAlign": "Center"}])",
         {{L"A", {110, 70, 211, 171}}},
         {101, 101}},
        {"centred in an odd space",
         R"([{"Name": "A", "Type": "Border", "Thickness": 3, "HAlign": "Center",
           "Right": {"At": "Left", "Margin": -5}, "Left": {"At": "Left"}}])",
         {{L"A", {1, 0, 4, 240}}},
         {3, 240}},
        {"margins truncate toward zero; a text is no margin",
         R"([
           {"Name": "A", "Type": "Border", "Thickness": 1, "Left": {"At": "Left", "Margin": 2.9}},
           {"Name": "B", "Type": "Border", "Thickness": 1, "Left": {"At": "Left", "Margin": -2.9}},
           {"Name": "C", "Type": "Border", "Thickness": 1, "Left": {"At": "Left", "Margin": "5"}}])",
         {{L"A", {2, 0, 3, 240}}, {L"B", {-2, 0, -1, 240}}, {L"C", {0, 0, 1, 240}}},
         {5, 240}},
        {"alignments that are not texts count as absent",
         R"([{"Name": "A", "Type": "Border", "Thickness": 9,
           "HAlign": 5, "VAlign": null, "Left": {"At": "Left"}, "Top": {"At": "Top"}}])",
         {{L"A", {0, 0, 9, 9}}},
         {9, 9}},
        {"Of Window is the layout's whole area",
         R"([{"Name": "A", "Type": "Border", "Thickness": 5,
           "Left": {"At": "Right", "Of": "Window", "Margin": -5}, "Top": {"At": "Bottom", "Of": "Window", "Margin": -5}}])",
         {{L"A", {315, 235, 320, 240}}},
         {5, 5}},
        {"edges that cross are not corrected",
         R"([{"Name": "A", "Type": "Border", "Thickness": 5,
           "Left": {"At": "Right", "Margin": 10}, "Right": {"At": "Left", "Margin": 10}}])",
         {{L"A", {330, 0, -10, 240}}},
         {-340, 240}},
        {"nothing is clipped to the bounds",
         R"([{"Name": "A", "Type": "Border", "Thickness": 5,
           "Left": {"At": "Right"}}])",
         {{L"A", {320, 0, 325, 240}}},
         {5, 240}},
        {"a type left out is the name",
         R"([{"Name": "Border", "Thickness": 4, "Left": {"At": "Left"}, "Top": {"At": "Top"}}])",
         {{L"Border", {0, 0, 4, 4}}},
         {4, 4}},
        {"the size is the union, not the extent from the origin",
         R"([
           {"Name": "A", "Type": "Border", "Thickness": 20, "Left": {"At": "Left", "Margin": 10},
            "Top": {"At": "Top", "Margin": 10}},
           {"Name": "B", "Type": "Border", "Thickness": 20, "Left": {"At": "Left", "Margin": 90},
            "Top": {"At": "Top", "Margin": 10}}])",
         {{L"A", {10, 10, 30, 30}}, {L"B", {90, 10, 110, 30}}},
         {100, 20}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        buildEntries(c.entries);
        for (const auto& [name, rect] : c.frames) {
            EXPECT_EQ(frame(name), rect) << std::string(name, name + std::wcslen(name));
        }
        // build() stored the area in m_size and handed it to the layout, which replaces it with
        // the size of the union; otherwise it would still read 320 x 240.
        EXPECT_EQ(m_size, c.size);
    }
}

// The children's union is the size that the group's own alignment needs, so they are placed before
// the group has its final place, and the group's shift is then applied to them as well.
TEST_F(Arranging, GroupsPlaceTheirChildrenAndMoveThemWithTheirFinalPlace) {
    buildEntries(R"([
        {"Name": "Box", "HAlign": "Center", "VAlign": "Center", "Group": [
            {"Name": "A", "Type": "Border", "Thickness": 20, "Left": {"At": "Left"}, "Top": {"At": "Top"}},
            {"Name": "B", "Type": "Border", "Thickness": 10, "Left": {"At": "Right", "Of": "A"},
             "Top": {"At": "Bottom", "Of": "A"}}]},
        {"Name": "Empty", "Group": []},
        {"Name": "Tight", "Left": {"At": "Left"}, "Top": {"At": "Top"}, "Group": []}])");
    // The children's union is 30 x 30, centred: the group moves from (0, 0) to (145, 105).
    EXPECT_EQ(frame(L"Box"), (RECT{145, 105, 175, 135}));
    // A was first placed at (0, 0, 20, 20); the group's shift of (145, 105) is added to its edges.
    EXPECT_EQ(frame(L"A"), (RECT{145, 105, 165, 125}));
    EXPECT_EQ(frame(L"B"), (RECT{165, 125, 175, 135}));
    EXPECT_EQ(frame(L"Empty"), (RECT{0, 0, 320, 240}))
        << "an empty group filling both ways spans its edges";
    // With a near edge on both axes the group takes its measured size, which is 0 x 0 without
    // children, instead of filling.
    EXPECT_EQ(frame(L"Tight"), (RECT{0, 0, 0, 0}));
}

// Pad keeps G at 30 x 30 wherever A goes, so only A's own place is under test. H has its left edge
// at 200: measured from there A would start at 205, but the margins count from G's corner, giving
// 50 + 5 and 40 + 6.
TEST_F(Arranging, AMoveIsPlacedInTheFrameItsElementWasCreatedIn) {
    buildEntries(R"([
        {"Name": "G", "Left": {"At": "Left", "Margin": 50}, "Top": {"At": "Top", "Margin": 40}, "Group": [
            {"Name": "A", "Type": "Border", "Thickness": 10, "Left": {"At": "Left"}, "Top": {"At": "Top"}},
            {"Name": "Pad", "Type": "Border", "Thickness": 30, "Left": {"At": "Left"}, "Top": {"At": "Top"}}]},
        {"Name": "H", "Left": {"At": "Left", "Margin": 200}, "Group": [
            {"Move": "A", "Left": {"At": "Left", "Margin": 5}, "Top": {"At": "Top", "Margin": 6}}]}])");
    // The group's frame is (50, 40, 80, 70); A moves within it, not within H.
    EXPECT_EQ(frame(L"G"), (RECT{50, 40, 80, 70}));
    EXPECT_EQ(frame(L"A"), (RECT{55, 46, 65, 56}));
}

// B loses only its width. It still has a place at A's right edge and keeps its height of 50, so an
// entry that names it in "Of" finds an edge to use.
TEST_F(Arranging, CollapsedElementsTakeNoSpace) {
    buildEntries(R"([{"Name": "G", "Left": {"At": "Left"}, "Top": {"At": "Top"}, "Group": [
        {"Name": "A", "Type": "Border", "Thickness": 10, "Left": {"At": "Left"}, "Top": {"At": "Top"}},
        {"Name": "B", "Type": "Border", "Thickness": 50, "IsHCollapsed": true,
         "Left": {"At": "Right", "Of": "A"}, "Top": {"At": "Top"}},
        {"Name": "C", "Type": "Border", "Thickness": 8, "Left": {"At": "Right", "Of": "B"},
         "Top": {"At": "Top"}}]}])");
    EXPECT_EQ(frame(L"B"), (RECT{10, 0, 10, 50}));
    // C starts at B's right edge, which equals B's left edge 10, and so lies directly against A.
    EXPECT_EQ(frame(L"C"), (RECT{10, 0, 18, 8}));
    // B's rectangle is empty, so the group's union has only A and C.
    EXPECT_EQ(frame(L"G"), (RECT{0, 0, 18, 10}));
}

// Where a message has a prefix, it tells which stage refused the entry: 'Menu' passes the parser
// as a known keyword and fails only when the element is arranged. Entries are taken in order, so a
// Move or an "Of" that names a later entry fails even though that element follows. "Window" is
// taken from the start, because "Of" uses it for the whole area.
TEST_F(Arranging, ErrorsOfTheEntries) {
    const std::pair<std::string, std::string> cases[] = {
        {R"([{"Type": "Border"}])",
         "UiScriptLayoutParsing: Neither 'Name' nor 'Move' found in layout element"},
        {R"([{"Name": 5, "Move": 7}])",
         "UiScriptLayoutParsing: Neither 'Name' nor 'Move' found in layout element"},
        {R"([{"Name": "A", "Type": "Border", "Left": {"At": "Top"}}])",
         "UiScriptLayoutParsing: Invalid value for 'At'"},
        {R"([{"Name": "A", "Type": "Border", "Top": {"At": "Left"}}])",
         "UiScriptLayoutParsing: Invalid value for 'At'"},
        {R"([{"Name": "A", "Type": "Border", "Left": {"Margin": 3}}])",
         "Element not present or wrong type"},
        {R"([{"Name": "A", "Type": "Border", "HAlign": "left"}])",
         "UiScriptLayoutParsing: Invalid value for 'HAlign'"},
        {R"([{"Name": "A", "Type": "Border", "HAlign": "Top"}])",
         "UiScriptLayoutParsing: Invalid value for 'HAlign'"},
        {R"([{"Name": "A", "Type": "Border", "VAlign": "Left"}])",
         "UiScriptLayoutParsing: Invalid value for 'VAlign'"},
        {R"([{"Name": "A", "Type": "Border", "HAlign": "Menu"}])",
         "UiScriptElementArrange: 'Menu' alignment is invalid here"},
        {R"([{"Name": "A", "Type": "Border"}, {"Name": "A", "Type": "Border"}])",
         "UiScriptLayout: Element already exists"},
        {R"([{"Name": "Window", "Type": "Border"}])", "UiScriptLayout: Element already exists"},
        {R"([{"Move": "A"}, {"Name": "A", "Type": "Border"}])",
         "UiScriptLayout: Can't move element - doesn't exist"},
        {R"([{"Name": "A", "Type": "Gauge"}])", "UiScriptLayout: Unknown element 'Type'"},
        {R"([{"Name": "A", "Type": "Border", "Left": {"At": "Left", "Of": "B"}}, {"Name": "B", "Type": "Border"}])",
         "UiScriptLayout: 'Of' layout element doesn't exist"},
        {R"({"Name": "A"})", "Element not array"},
        {R"([{"Name": "G", "Group": 5}])", "Element not array"},
    };
    for (const auto& [entries, message] : cases) {
        SCOPED_TRACE(entries);
        // errorOf() returns "(no error)" when the build succeeds, so a definition that is wrongly
        // accepted fails here too.
        EXPECT_EQ(errorOf(entries), message);
    }
}

// The object in "Layout" holds only a template reference, and the array it names under "Templates"
// is read in its place.
TEST_F(Arranging, ALayoutDefinitionMayComeFromATemplate) {
    // The second argument goes in front of "Views" in the root object, so it must end with a
    // comma.
    load(R"("Layout": {"'Template": "Row"})", R"("Templates": {"Row": [
        {"Name": "A", "Type": "Border", "Thickness": 7, "Left": {"At": "Left"}, "Top": {"At": "Top"}}]},)");
    build();
    EXPECT_EQ(frame(L"A"), (RECT{0, 0, 7, 7}));
}

// An arranger of fixed size, for the menu placement that only views get.
class FixedSize : public Ui::ScriptElementArranger {
public:
    explicit FixedSize(SIZE size) : m_size(size) {}
    SIZE measure(int, int, int, int) override { return m_size; }
    RECT rectOf(const std::wstring&) override { return RECT{0, 0, 0, 0}; }

private:
    SIZE m_size;
};

// The flags choose which edges of the box sit at the anchor; a box that then sticks out is
// shifted, not shrunk. For (250, 180) with flags 9 the box is first (250, 130, 350, 180); it
// passes 320 by 30, so it ends at (220, 130, 320, 180).
TEST_F(Arranging, MenuAlignmentPutsTheBoxAtTheLocationAndBackInsideTheBounds) {
    struct MenuCase {
        int x, y;
        // A sum of bits, as the rows show: 1 left, 2 top, 4 right, 8 bottom; so 6 is right and
        // top.
        unsigned flags;
        RECT expected;  // for a 100 x 50 box in (0, 0, 320, 200)
    };
    const MenuCase cases[] = {
        {100, 50, 3, {100, 50, 200, 100}},    // left and top at the anchor
        {100, 50, 6, {0, 50, 100, 100}},      // right and top
        {100, 50, 5, {100, 0, 200, 50}},      // left wins over right; no vertical flag
        {100, 80, 12, {0, 30, 100, 80}},      // right and bottom
        {100, 80, 9, {100, 30, 200, 80}},     // left and bottom
        {100, 80, 0, {0, 0, 100, 50}},        // no flag: the box stays at the origin
        {250, 180, 9, {220, 130, 320, 180}},  // shifted back from the right edge
        {30, 20, 12, {0, 0, 100, 50}},        // shifted back from the left and top edges
        {250, 190, 3, {220, 150, 320, 200}},  // and from the bottom edge
    };
    // The definition sits beside "Layout" and goes straight to arrange(), because 'Menu' is an
    // error for an element within a layout.
    load(R"("Layout": [], "Menu": {"HAlign": "Menu", "VAlign": "Menu"})");
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " flags " << c.flags);
        // Made anew for each case, as arrange() empties the location it is given.
        std::optional<Ui::MenuLocation> location = Ui::MenuLocation{c.x, c.y, c.flags};
        FixedSize arranger(SIZE{100, 50});
        EXPECT_EQ(arranger.arrange(view()[L"Menu"], RECT{0, 0, 320, 200}, location), c.expected);
        EXPECT_FALSE(location) << "the location is used once";
    }
    std::optional<Ui::MenuLocation> location = Ui::MenuLocation{0, 0, 3};
    FixedSize wide(SIZE{400, 10});
    // Pulling the right edge back to 320 would put the left edge at -80. The near edge has the
    // last word, so the box starts at 0 and runs 80 past the bounds.
    EXPECT_EQ(wide.arrange(view()[L"Menu"], RECT{0, 0, 320, 200}, location), (RECT{0, 0, 400, 10}))
        << "a box wider than the bounds starts at their near edge";
}

}  // namespace
