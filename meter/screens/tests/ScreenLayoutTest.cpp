// Menus and small texts as a user reads them on the screen: the main menu shows whole rows above
// its fade, the colour list opens on the scheme in force, and the log display's foot line is
// drawn in the screens' text font.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/GoldenViews.h"
#include "meter/screens/tests/ScreenPixels.h"
#include "meter/screens/tests/ScreenRig.h"
#include "meter/screens/tests/TextInk.h"

namespace {

using screentest::fixedBoard;
using screentest::ScreenPicture;
using screentest::ScreenRig;
using screentest::topmostWindow;

using screentest::ink;

// The menu element's rows and the dithered fade it draws where rows are hidden.
constexpr int menuRowHeight = 21;
constexpr int menuFrameToFirstRow = 2;
constexpr int menuFadeHeight = 8;

// The rows of `picture` in which column x holds `colour` without a break, from `top` down.
int runDown(const ScreenPicture& picture, LONG x, LONG top, COLORREF colour) {
    LONG y = top;
    while (y < platform::user::screenHeight && picture.at(x, y) == colour) ++y;
    return y - top;
}

// At the top of the list the menu shows whole rows, and under them only the fade: no row is cut
// in two by the fade's upper edge.
TEST(MainMenu, ShowsWholeRowsAboveItsFade) {
    ScreenRig rig(fixedBoard());
    rig.requestScreen(Ui::mainMenuScreen);
    const ScreenPicture screen;
    // The menu's frame: its left edge is the first ink of a row below the title's rule.
    LONG left = 0;
    while (left < 160 && screen.at(left, 60) != ink) ++left;
    ASSERT_LT(left, 160) << "no menu frame";
    LONG top = 31;
    while (top < 60 && screen.at(left, top) != ink) ++top;
    const int height = runDown(screen, left, top, ink);
    SCOPED_TRACE("the menu lies from y " + std::to_string(top) + ", " + std::to_string(height) +
                 " pixels high");
    ASSERT_LT(height, 11 * menuRowHeight + 4) << "the whole menu fits: nothing to fade";
    EXPECT_EQ((height - menuFrameToFirstRow - menuFadeHeight) % menuRowHeight, 0)
        << "a row is cut by the fade";
}

// The colour of the colour list's frame and selection bar, and the selection bar's row.
int selectedSchemeRow() {
    const RECT box = topmostWindow();
    const ScreenPicture screen;
    const COLORREF fore = screen.at(box.left, box.top);
    int selected = -1;
    int most = 0;
    for (int row = 0; row < 3; ++row) {
        const LONG rowTop = box.top + menuFrameToFirstRow + row * menuRowHeight;
        const int count = screen.count(RECT{box.left + 2, rowTop, box.right - 2, rowTop + menuRowHeight}, fore);
        if (count > most) {
            most = count;
            selected = row;
        }
    }
    return selected;
}

TEST(ColourSchemes, TheListOpensOnTheSchemeInForce) {
    ScreenRig rig(fixedBoard());
    rig.requestScreen(Ui::mainMenuScreen);
    rig.press(L"SoftKey4");  // Colours
    ASSERT_EQ(selectedSchemeRow(), 0) << "dark on light is in force";
    rig.pressAll({L"Down", L"Enter"});  // light on dark
    ASSERT_EQ(ParameterStore::getInt(ParameterId::colorScheme, 0), 1);
    rig.press(L"SoftKey4");
    EXPECT_EQ(selectedSchemeRow(), 1) << "the list highlights dark on light, not the scheme in force";
    rig.pressAll({L"Up", L"Left"});  // a highlight moved, the list left without a choice
    EXPECT_EQ(ParameterStore::getInt(ParameterId::colorScheme, 0), 1) << "moving the highlight chose a scheme";
    rig.press(L"SoftKey4");
    EXPECT_EQ(selectedSchemeRow(), 1);
}

// The log display's foot line: the elapsed time in the 12-pixel text font of the screens' other
// small texts, where the smaller measurement font draws its zeros broken.
TEST(LogDisplay, TheElapsedTimeIsInTheTextFont) {
    std::vector<screentest::GoldenView> views = screentest::measurementGoldenViews();
    const auto view = std::find_if(views.begin(), views.end(),
                                   [](const screentest::GoldenView& v) { return v.name == "LogBarChart"; });
    ASSERT_NE(view, views.end());
    ScreenRig rig(view->options());
    view->show(rig);
    rig.settle();
    const std::wstring elapsed = rig.latest(ScreenKey::ElapsedTime)->value.get<Ui::UiString>()->text();
    ASSERT_FALSE(elapsed.empty());

    // The foot line: the 14 pixels above the soft keys' rule.
    const RECT footLine{0, 205, 320, 219};
    EXPECT_TRUE(screentest::drawnIn(ScreenPicture(), footLine, screentest::inkOf(elapsed, 12)))
        << "the time is not drawn in the 12-pixel text font";
}

}  // namespace
