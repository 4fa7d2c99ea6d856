// The menu and menu bar elements: their keys, what they run, the anchors they give the display,
// their pages, scrolling and looks.

#include <gtest/gtest.h>

#include "meter/resources/ProgramResources.h"
#include "meter/ui/Keys.h"
#include "meter/ui/elements/ScriptMenuElement.h"
#include "meter/ui/elements/ScriptMenubarElement.h"
#include "meter/ui/elements/tests/ElementTestSupport.h"
#include "meter/ui/layout/tests/LayoutFixture.h"

namespace {

using namespace elementtest;
using layouttest::LayoutFixture;

// Builds one element named E from JSON and drives it with keys through m_layout. Bound values live
// in m_context, so a selection written to one menu is still there when the same test builds the
// next one.
class Menus : public LayoutFixture {
protected:
    void SetUp() override { registerProgramResources(); }

    // The members are pasted after a comma, so they must be non-empty JSON members without a
    // leading comma. The returned reference belongs to the layout just built, so take a new one
    // after each call. The cast is unchecked and relies on the "Menu" type written here.
    Ui::ScriptMenuElement& menu(const std::string& members) {
        buildEntries(R"([{"Name": "E", "Type": "Menu", "Left": {"At": "Left", "Margin": 20},
                          "Top": {"At": "Top", "Margin": 10}, )" +
                     members + "}]");
        return static_cast<Ui::ScriptMenuElement&>(*m_layout->findElement(L"E"));
    }
    // Takes the whole JSON value of Commands: either an array or a binding such as {"'Bind":
    // "Commands"}, which lets a test replace the list later through m_context.
    Ui::ScriptMenubarElement& bar(const std::string& commands) {
        buildEntries(R"([{"Name": "E", "Type": "Menubar", "VAlign": "Top", "Commands": )" +
                     commands + "}]");
        return static_cast<Ui::ScriptMenubarElement&>(*m_layout->findElement(L"E"));
    }
    // Paints the element where the layout placed it, as a window would (the menu keeps where it
    // was last drawn).
    void paint() {
        // The pixels are thrown away with the surface. What counts is the side effect: the menu
        // learns its rectangle, from which it later works out where a sub-menu opens.
        Surface surface;
        for (const auto& entry : m_layout->entries()) {
            entry.element->draw(surface.dc(), entry.rect);
        }
    }
    // Reads the property that "'Bind": "Sel" names, stored under "$Sel". Comparing it with
    // selected() shows that a key press both moved the menu and wrote the new index back.
    double selectedIndex() {
        return Ui::currentValue(
            Ui::ScriptContextPropertyKey<double>{L"$Sel", &m_context.properties()});
    }
    std::vector<std::string> calls() { return m_services.calls(); }
};

// Rows a, b and c whose commands ask for views of their names.
const std::string rows = R"("SelectedIndex": {"'Bind": "Sel"}, "Commands": [
    {"Caption": "a", "Function": "SetView", "ViewName": "a"},
    {"Caption": "b", "Function": "SetView", "ViewName": "b"},
    {"Caption": "c", "Function": "SetView", "ViewName": "c", "IsSubMenu": true}])";

TEST_F(Menus, UpAndDownMoveTheSelectionAroundAndWriteIt) {
    struct Step {
        int key;
        // With three rows the selection starts at 0 and goes 1, 2, then wraps to 0; Up wraps back
        // to 2 and then gives 1. The last step is a key the menu does not use, so the selection
        // must stay at 1.
        int selected;
    } const steps[] = {{Ui::keyDown, 1}, {Ui::keyDown, 2}, {Ui::keyDown, 0},
                       {Ui::keyUp, 2},   {Ui::keyUp, 1},   {Ui::keyLeft, 1}};
    Ui::ScriptMenuElement& m = menu(rows);
    EXPECT_EQ(m.keyMask(), 432u);
    for (const Step& step : steps) {
        m_layout->handleKey(step.key);
        EXPECT_EQ(m.selected(), step.selected);
        EXPECT_EQ(selectedIndex(), step.selected);
    }
    // The bound selection is still 1 from the steps above, which lies beyond this menu's single
    // row; Down must bring it to row 0.
    Ui::ScriptMenuElement& one =
        menu(R"("SelectedIndex": {"'Bind": "Sel"}, "Commands": [{"Caption": "x"}])");
    m_layout->handleKey(Ui::keyDown);
    EXPECT_EQ(one.selected(), 0);
}

TEST_F(Menus, ASelectionSetFromOutsideIsTruncated) {
    Ui::ScriptMenuElement& m = menu(rows);
    // 2.7 must become 2, the last row. Rounding would give 3, which names no row.
    m_context.setValue(Ui::ScriptContextPropertyKey<double>{L"$Sel", &m_context.properties()}, 2.7);
    EXPECT_EQ(m.selected(), 2);
    EXPECT_TRUE(m_layout->pendingBackground()) << "the bar moved";
}

// A selection far beyond the rows, either way: the menu draws, Enter and Right run nothing, and
// Down goes to the first row, Up to the last, without the row arithmetic overflowing.
TEST_F(Menus, ASelectionFarBeyondTheRowsNamesNoRow) {
    struct Case {
        double index;
        int key;
        int selected;
    } const cases[] = {
        {1e300, Ui::keyDown, 0},        {1e300, Ui::keyUp, 2},
        {-1e300, Ui::keyDown, 0},       {-1e300, Ui::keyUp, 2},
        {2147483647.0, Ui::keyDown, 0}, {-2147483648.0, Ui::keyUp, 2},
        {1e9, Ui::keyDown, 0},          {3, Ui::keyUp, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " key " << c.key);
        Ui::ScriptMenuElement& m = menu(rows);
        m_context.setValue(Ui::ScriptContextPropertyKey<double>{L"$Sel", &m_context.properties()},
                           c.index);
        // The index need not survive unchanged, as 1e300 fits no int. It must only stay outside 0
        // to 2, so that no row is taken for the selected one.
        EXPECT_TRUE(m.selected() < 0 || m.selected() > 2);
        // Painted twice per case: here with no row selected, and again below once the key has
        // brought the selection back into range.
        paint();
        m_layout->handleKey(Ui::keyEnter);
        m_layout->handleKey(Ui::keyRight);
        // The recorded calls are not cleared between cases, so this also shows that the Up or Down
        // of the earlier cases ran no command.
        EXPECT_TRUE(calls().empty());
        m_layout->handleKey(c.key);
        EXPECT_EQ(m.selected(), c.selected);
        EXPECT_EQ(selectedIndex(), c.selected);
        paint();
    }
}

TEST_F(Menus, EnterRunsThePlainRowThenOnOk) {
    menu(rows + R"(, "OnOk": {"Function": "SetView", "ViewName": "ok"})");
    m_layout->handleKey(Ui::keyDown);
    m_layout->handleKey(Ui::keyEnter);
    // Down moves from row 0 to row b. Its own command must run before OnOk, so that the view asked
    // for last is the one OnOk names.
    EXPECT_EQ(calls(), (std::vector<std::string>{"setView b", "setView ok"}));
    m_layout->handleKey(Ui::keyDown);
    m_layout->handleKey(Ui::keyEnter);
    // The selection is now on row c, a sub-menu. The count stays at 2, so neither the row's
    // command nor OnOk ran.
    EXPECT_EQ(calls().size(), 2u) << "Enter on a sub-menu row does nothing";
}

TEST_F(Menus, RightOpensASubMenuBesideTheSelectedRow) {
    Ui::ScriptMenuElement& m = menu(rows);
    // Must come before the Right key: the anchor is computed from the rectangle of the last
    // drawing, here left 20 and top 10.
    paint();
    m_layout->handleKey(Ui::keyRight);
    EXPECT_TRUE(calls().empty()) << "a plain row without a visible OnSubMenu";
    // Up from row 0 wraps to row 2, the one marked IsSubMenu.
    m_layout->handleKey(Ui::keyUp);
    m_layout->handleKey(Ui::keyRight);
    // Row 2's top on the screen, at the menu's right inner edge: it opens to the right.
    const int top = 10 + 2 + 21 * 2;
    // The location must be sent before the view, so that it is already known when the view is
    // asked for. The x is the menu's left edge 20 plus its width, less the 2 pixels of the frame.
    EXPECT_EQ(calls(), (std::vector<std::string>{"setMenuLocation " +
                                                     std::to_string(20 + m.menuSize().cx - 2) +
                                                     " " + std::to_string(top) + " 3",
                                                 "setView c"}));

    m_services.clear();
    menu(rows + R"(, "OnSubMenu": {"Function": "SetView", "ViewName": "sub"})");
    m_layout->handleKey(Ui::keyDown);  // from row 2 (the bound selection) to row 0
    m_layout->handleKey(Ui::keyRight);
    // Only the last call is compared, because this second menu was never painted and its anchor is
    // of no interest here.
    EXPECT_EQ(calls().back(), "setView sub") << "a plain row runs OnSubMenu when it is visible";
}

TEST_F(Menus, AMenuOnTheRightOpensItsSubMenusToTheLeft) {
    buildEntries(R"([{"Name": "E", "Type": "Menu", "Right": {"At": "Right", "Margin": 10},
                      "Top": {"At": "Top"}, )" +
                 rows + "}]");
    auto& m = static_cast<Ui::ScriptMenuElement&>(*m_layout->findElement(L"E"));
    paint();
    m_layout->handleKey(Ui::keyUp);
    m_layout->handleKey(Ui::keyRight);
    // The menu's right edge lies 10 pixels inside the 320 wide screen, so its left edge is 310
    // less its width.
    const int left = 320 - 10 - m.menuSize().cx;
    // The anchor is now the left inner edge, 2 pixels in from the frame. The y is 0 + 2 + 21 * 2 =
    // 44, and the last number is 6 where a menu opening to the right sends 3.
    EXPECT_EQ(calls().front(), "setMenuLocation " + std::to_string(left + 2) + " 44 6");
}

TEST_F(Menus, TheMenusWidthAndArrows) {
    // The arrow takes 21 pixels of width. With a caption as short as "a" the menu is 21 + 16 = 37
    // wide, and one row of 21 plus 4 for the frame makes it 25 high.
    const int arrow = 17 + 4;
    EXPECT_EQ(menu(R"("Commands": [{"Caption": "a", "Function": "PopOverlayView"}])").menuSize(),
              (SIZE{arrow + 16, 21 + 4}))
        << "an empty Fit still reserves the arrow";
    // Widths are kept as plain numbers because every call to menu() builds another element. This
    // one has no Fit and no sub-menu, so its long caption alone sets the width.
    const int plain =
        menu(R"("Commands": [{"Caption": "a rather long caption", "Function": "PopOverlayView"}])")
            .menuSize()
            .cx;
    const int arrowed =
        menu(
            R"("Commands": [{"Caption": "a rather long caption", "Function": "PopOverlayView"}], "OnSubMenu": {"Function": "PopOverlayView"})")
            .menuSize()
            .cx;
    EXPECT_EQ(arrowed, plain + arrow) << "a visible OnSubMenu gives every row its arrow";
    EXPECT_GT(
        menu(
            R"("Commands": [{"Caption": "a", "Function": "PopOverlayView"}], "Fit": "a rather long caption")")
            .menuSize()
            .cx,
        plain)
        << "Fit reserves its width and the arrow's";
}

TEST_F(Menus, TheSelectedRowIsASolidBarInTheForegroundColour) {
    // 255 as a COLORREF is pure red, since red is the lowest byte.
    Ui::ScriptMenuElement& m = menu(rows + R"(, "ForeColor": 255)");
    m_layout->handleKey(Ui::keyDown);
    Surface surface;
    const SIZE size = m.menuSize();
    m.draw(surface.dc(), RECT{0, 0, size.cx, size.cy});
    EXPECT_EQ(surface.at(0, 10), red) << "the frame";
    // Row 1 starts at y 2 + 21 = 23, so 33 is about its middle; x 3 is just inside the 2 pixel
    // frame and clear of the caption's text.
    EXPECT_EQ(surface.at(3, 2 + 21 + 10), red) << "the bar of row 1, left of its caption";
    EXPECT_EQ(surface.at(3, 2 + 10), grey) << "what lies beneath shows through row 0";
}

TEST_F(Menus, ATallMenuScrollsToKeepTheSelectionCentred) {
    std::string ten = R"("SelectedIndex": {"'Bind": "Sel"}, "Commands": [)";
    for (int i = 0; i < 10; ++i) {
        ten += std::string(i ? "," : "") + R"({"Caption": "row"})";
    }
    // Ten rows make the menu 10 * 21 + 4 = 214 pixels high, while barTop draws it into 100, so it
    // can scroll by at most 114.
    Ui::ScriptMenuElement& m = menu(ten + "]");
    const auto barTop = [&](int selected) {
        m_context.setValue(Ui::ScriptContextPropertyKey<double>{L"$Sel", &m_context.properties()},
                           static_cast<double>(selected));
        Surface surface;
        m.draw(surface.dc(), RECT{0, 0, m.menuSize().cx, 100});
        // The bar is the first run of 21 rows in the foreground colour left of the captions
        // (the frame and the fades are shorter).
        int run = 0;
        for (int y = 0; y < 100; ++y) {
            // Any other colour resets the run, so 21 is reached only on an unbroken bar. At its
            // last row y, the first one is y - 20.
            run = surface.at(3, y) == ink ? run + 1 : 0;
            if (run == 21) {
                return y - 20;
            }
        }
        // No bar was found. No expected position is negative, so the comparison fails.
        return -1;
    };
    EXPECT_EQ(barTop(0), 2) << "no scrolling";
    // The row's middle lies 105 + 12 = 117 down the menu. Scrolling by 117 - 50 = 67 puts the
    // bar's top at 107 - 67 = 40 and its middle at 50.
    EXPECT_EQ(barTop(5), 2 + 21 * 5 - (21 * 5 + 12 - 50)) << "centred";
    // Centring row 9 would need a scroll of 151, but 114 is the limit, so the bar's top is at 191
    // - 114 = 77.
    EXPECT_EQ(barTop(9), 2 + 21 * 9 - (m.menuSize().cy - 100))
        << "the end of the menu at the bottom";
}

TEST_F(Menus, TheMenuBarPagesThroughItsCommandsTwoAtATime) {
    const auto captions = [](const Ui::ScriptMenubarElement& b) {
        std::vector<std::wstring> shown;
        for (const Ui::ScriptCommand& key : b.softKeys()) {
            // The caption is held in a local because the pointer that boost::get returns points
            // into it. Any icon other than 105 counts as "<", so only the forward icon is told
            // apart by its number.
            const auto caption = key.shownCaption();
            if (const auto* icon = boost::get<Ui::IconId>(&caption)) {
                shown.push_back(icon->resourceId == 105 ? L">" : L"<");
            } else {
                shown.push_back(boost::get<std::wstring>(caption));
            }
        }
        return shown;
    };
    std::string commands = "[";
    for (int i = 0; i < 5; ++i) {
        commands += std::string(i ? "," : "") + R"({"Caption": "c)" + std::to_string(i) +
                    R"(", "Function": "PopOverlayView"})";
    }
    Ui::ScriptMenubarElement& five = bar(commands + "]");
    // Five commands do not fit four keys, so the last key becomes the forward arrow. The next page
    // gives its first key to the way back, leaving c3 and c4 and an empty key.
    EXPECT_EQ(captions(five), (std::vector<std::wstring>{L"c0", L"c1", L"c2", L">"}));
    m_layout->handleKey(Ui::softKey4);
    EXPECT_EQ(captions(five), (std::vector<std::wstring>{L"<", L"c3", L"c4", L""}));
    m_layout->handleKey(Ui::softKey1);
    EXPECT_EQ(captions(five), (std::vector<std::wstring>{L"c0", L"c1", L"c2", L">"}));

    Ui::ScriptMenubarElement& few = bar(R"([{"Caption": "x", "Function": "PopOverlayView"},
        {"Caption": "y", "Function": "PopOverlayView", "IsVisible": false},
        {"Caption": "z", "Function": "PopOverlayView"}])");
    // The hidden command keeps its place, so "z" stays on the third key instead of moving to the
    // second.
    EXPECT_EQ(captions(few), (std::vector<std::wstring>{L"x", L"", L"z", L""}))
        << "an invisible command leaves a gap";
}

TEST_F(Menus, AShrunkCommandListTakesTheBarBackToItsFirstPage) {
    Ui::ScriptMenubarElement& b = bar(R"({"'Bind": "Commands"})");
    boost::container::vector<Ui::ScriptCommand> nine;
    for (int i = 0; i < 9; ++i) {
        nine.push_back(Ui::ScriptCommand(std::to_wstring(i), false, Ui::DoNothing()));
    }
    const Ui::ScriptContextPropertyKey<boost::container::vector<Ui::ScriptCommand>> key{
        L"$Commands", &m_context.properties()};
    m_context.setValue(key, nine);
    // Each press turns one page forward, since soft key 4 holds the forward arrow while commands
    // remain. Nine commands are enough for a page 2.
    m_layout->handleKey(Ui::softKey4);
    m_layout->handleKey(Ui::softKey4);
    EXPECT_EQ(b.page(), 2);
    nine.resize(3);
    m_context.setValue(key, nine);
    // Three commands fit on one page, so page 2 no longer exists and staying there would show
    // nothing.
    EXPECT_EQ(b.page(), 0);
}

TEST_F(Menus, TheMenuBarsSoftKeysAnchorTheirPopUpsAboveThemselves) {
    Ui::ScriptMenubarElement& b =
        bar(R"([{"Caption": "1", "Function": "PopOverlayView"}, {"Caption": "2"},
        {"Caption": "3"}, {"Caption": "4", "Function": "PopOverlayViewSet"}])");
    EXPECT_EQ(b.keyMask(), 15u);
    const cegui::ScreenDc dc;
    // The offered 10 by 0 is ignored: the bar asks for the full width and its own height.
    EXPECT_EQ(b.preferredSize(dc, 10, 0), (SIZE{320, 21}));
    Surface surface;
    // The anchors follow the rectangle drawn here: y is 219 + 1, just under the bar's top line.
    b.draw(surface.dc(), RECT{0, 219, 320, 240});
    m_layout->handleKey(Ui::softKey4);
    m_layout->handleKey(Ui::softKey2);
    m_layout->handleKey(Ui::softKey1);
    // Each key is 320 / 4 = 80 wide. Keys 1 and 2 anchor at their left edges 0 and 80, key 4 at
    // its right edge 320, with a different last number. Key 2 has no function, yet its location is
    // still sent, with no call after it.
    EXPECT_EQ(calls(), (std::vector<std::string>{"setMenuLocation 320 220 12", "popOverlayViewSet",
                                                 "setMenuLocation 80 220 9",
                                                 "setMenuLocation 0 220 9", "popOverlayView"}));
}

TEST_F(Menus, TheMenuBarShowsFlaggedCommandsAsBlocksAndAFrozenKeypadAsText) {
    Ui::ScriptMenubarElement& b = bar(R"({"'Bind": "Commands"})");
    const Ui::ScriptContextPropertyKey<boost::container::vector<Ui::ScriptCommand>> key{
        L"$Commands", &m_context.properties()};
    m_context.setValue(key, boost::container::vector<Ui::ScriptCommand>{
                                Ui::ScriptCommand(L"on", true, Ui::DoNothing()),
                                Ui::ScriptCommand(L"off", false, Ui::DoNothing())});
    const RECT strip{0, 100, 320, 121};
    Surface shown;
    b.draw(shown.dc(), strip);
    EXPECT_EQ(shown.count(RECT{0, 100, 320, 101}, ink), 320) << "the top line";
    // Both areas are one 80 pixel key wide and start below the top line, so that its ink is not
    // counted with the captions.
    const RECT flagged{0, 102, 80, 120};
    const RECT plain{80, 102, 160, 120};
    EXPECT_GT(shown.count(flagged, ink), 4 * shown.count(plain, ink))
        << "a block around the flagged caption";

    m_context.setValue(
        Ui::ScriptContextPropertyKey<bool>{L"$KeypadFreeze", &m_context.properties()}, true);
    EXPECT_TRUE(m_layout->pendingBackground()) << "the freeze repaints the bar";
    Surface frozen;
    b.draw(frozen.dc(), strip);
    // The search starts at 102 to leave out the top line, which would stretch the extent to the
    // full width. A caption left on the first key would pull the left edge below 100.
    const RECT text = frozen.extentOf(ink, RECT{0, 102, 320, 121});
    EXPECT_NEAR((text.left + text.right) / 2, 160, 3) << "\"Keypad locked\", centred";
    EXPECT_GT(text.left, 100) << "no captions";
}

}  // namespace
