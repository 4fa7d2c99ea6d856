// The pop-ups of the settings, calibration and service screens as a user meets them: each lies
// where it leaves the screen's title and soft keys in sight and, opened from a table row, inside
// that row's column; an editor is framed and covers what it lies over, with nothing of its own
// cut at its edges.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/ScreenPixels.h"
#include "meter/screens/tests/ScreenRig.h"

namespace {

using screentest::awaitFixedRange;
using screentest::describe;
using screentest::fixedBoard;
using screentest::ScreenPicture;
using screentest::ScreenRig;
using screentest::topmostWindow;

using screentest::ink;
using screentest::paper;

// Pixels of the ring `inset` pixels inside `box` that are not `colour`.
int ringPixelsNot(const RECT& box, int inset, COLORREF colour) {
    const ScreenPicture screen;
    const auto pixel = [&](LONG x, LONG y) { return screen.at(x, y); };
    int others = 0;
    const LONG left = box.left + inset, top = box.top + inset;
    const LONG right = box.right - 1 - inset, bottom = box.bottom - 1 - inset;
    for (LONG x = left; x <= right; ++x) {
        others += (pixel(x, top) != colour) + (pixel(x, bottom) != colour);
    }
    for (LONG y = top + 1; y < bottom; ++y) {
        others += (pixel(left, y) != colour) + (pixel(right, y) != colour);
    }
    return others;
}

// The ink of `area` that the pop-up `open` brings up hides.
int inkCoveredBy(ScreenRig& rig, const RECT& area, const std::function<void(ScreenRig&)>& open) {
    const std::vector<COLORREF> before = ScreenPicture().cut(area);
    open(rig);
    rig.settle();
    const std::vector<COLORREF> after = ScreenPicture().cut(area);
    int covered = 0;
    for (std::size_t i = 0; i < before.size(); ++i) covered += before[i] == ink && after[i] != ink;
    return covered;
}

void openFactorScreen(ScreenRig& rig) {
    rig.requestScreen(Ui::calibrationOptionsScreen);
    rig.select(rig.commandIndex(ScreenKey::SetSensitivityCal));
    rig.select(rig.commandIndex(ScreenKey::ChooseFactorCommand));
    awaitFixedRange(rig);
}

struct PopUp {
    const char* name;
    std::function<void(ScreenRig&)> open;
    // Where the pop-up must lie: the table column it was opened from, or the screen between the
    // title and the soft keys.
    RECT area;
    // An editor draws its frame at its edges; a long list shows its fade there instead.
    bool framed;
};

// The table of the settings screens spans x 4 to 316; the soft keys begin at y 219 (220 for
// the pop-ups that have none of their own).
const PopUp popUps[] = {
    {"DateAndTime",
     [](ScreenRig& rig) {
         rig.requestScreen(Ui::instrumentSettingsScreen);
         rig.pressAll({L"Down", L"Down", L"Enter"});
     },
     RECT{4, 52, 316, 219}, true},
    {"FixedOffset",
     [](ScreenRig& rig) {
         rig.requestScreen(Ui::functionSettingsScreen);
         rig.press(L"Enter");
     },
     RECT{4, 0, 316, 219}, true},
    {"ScaleFactor",
     [](ScreenRig& rig) {
         rig.requestScreen(Ui::functionSettingsScreen);
         rig.pressAll({L"Down", L"Enter"});
     },
     RECT{4, 0, 316, 219}, true},
    {"Reference",
     [](ScreenRig& rig) {
         rig.requestScreen(Ui::functionSettingsScreen);
         rig.pressAll({L"Down", L"Down", L"Enter"});
     },
     RECT{4, 0, 316, 219}, true},
    {"FactorFromItsRow",
     [](ScreenRig& rig) {
         openFactorScreen(rig);
         rig.pressAll({L"Down", L"Down", L"Enter"});
     },
     RECT{4, 96, 316, 219}, true},
    {"FactorFromItsKey",
     [](ScreenRig& rig) {
         openFactorScreen(rig);
         rig.press(L"SoftKey2");
     },
     RECT{0, 96, 320, 219}, true},
    {"SlowInputChannels",
     [](ScreenRig& rig) {
         rig.requestScreen(Ui::diagnosticScreen);
         rig.press(L"SoftKey2");
     },
     RECT{0, 31, 320, 220}, false},
};

void PrintTo(const PopUp& popUp, std::ostream* out) {
    *out << popUp.name;
}

class PopUps : public testing::TestWithParam<PopUp> {};

TEST_P(PopUps, LieInTheirPlaceFramedAndWhole) {
    const PopUp& popUp = GetParam();
    ScreenRig rig(fixedBoard());
    popUp.open(rig);
    rig.settle();
    const RECT box = topmostWindow();
    SCOPED_TRACE("the pop-up lies at " + describe(box));
    ASSERT_GT(box.right - box.left, 8);
    ASSERT_GT(box.bottom - box.top, 8);
    // A box outside its area may lie off the screen, where the frame's pixels cannot be read.
    ASSERT_GE(box.left, popUp.area.left);
    ASSERT_GE(box.top, popUp.area.top);
    ASSERT_LE(box.right, popUp.area.right);
    ASSERT_LE(box.bottom, popUp.area.bottom);
    if (popUp.framed) {
        EXPECT_EQ(ringPixelsNot(box, 0, ink), 0) << "the frame is not whole";
        EXPECT_EQ(ringPixelsNot(box, 1, paper), 0)
            << "something touches the frame: cut at the edge";
    }
}

// The factor's editor opened from its key leaves the line under the table in sight: the reading
// with the new factor is what the user watches while editing.
TEST(FactorEditor, LeavesTheReadingWithTheNewFactorInSight) {
    ScreenRig rig(fixedBoard());
    openFactorScreen(rig);
    const RECT footLine{0, 200, 320, 219};
    ASSERT_GT(ScreenPicture().count(footLine, ink), 0) << "no line under the table";
    EXPECT_EQ(inkCoveredBy(rig, footLine, [](ScreenRig& r) { r.press(L"SoftKey2"); }), 0)
        << "the editor at " << describe(topmostWindow()) << " covers the line's text";
}

// The date and time editor opens over its own row of the instrument settings (rows of 16 pixels
// from y 52): the rows above and below stay readable.
TEST(DateEditor, LeavesTheRowsAboveAndBelowInSight) {
    for (const RECT& row : {RECT{4, 68, 316, 84}, RECT{4, 100, 316, 116}}) {
        SCOPED_TRACE("the row at " + describe(row));
        ScreenRig rig(fixedBoard());
        rig.requestScreen(Ui::instrumentSettingsScreen);
        rig.pressAll({L"Down", L"Down"});
        rig.settle();
        EXPECT_EQ(inkCoveredBy(rig, row, [](ScreenRig& r) { r.press(L"Enter"); }), 0)
            << "the editor at " << describe(topmostWindow()) << " covers the row's text";
    }
}

// "Colour scheme ▸", the main menu's last item, selected: the list shows it in its lowest rows,
// and the colour schemes, opened with Right or with "Colours", leave it in sight.
TEST(ColourSchemes, LeaveTheirMenuItemInSight) {
    constexpr RECT lowestRows{72, 160, 250, 212};
    for (const wchar_t* key : {L"Right", L"SoftKey4"}) {
        SCOPED_TRACE(testing::Message() << "opened with " << (key[0] == L'R' ? "Right" : "Colours"));
        ScreenRig rig(fixedBoard());
        rig.requestScreen(Ui::mainMenuScreen);
        rig.press(L"Up");
        rig.settle();
        ASSERT_GT(ScreenPicture().count(lowestRows, ink), 0) << "the item is not in the list's lowest rows";
        EXPECT_EQ(inkCoveredBy(rig, lowestRows, [key](ScreenRig& r) { r.press(key); }), 0)
            << "the schemes at " << describe(topmostWindow()) << " cover the item";
    }
}

// While a list is open the keys go to the list alone: a soft key whose caption shows then is one
// that does something. The captions of the screen below the list, whose keys would do nothing,
// are not shown.
TEST(OpenLists, LabelNoSoftKeyThatDoesNothing) {
    const struct {
        const char* name;
        std::function<void(ScreenRig&)> open;
    } lists[] = {
        {"the language list",
         [](ScreenRig& rig) {
             rig.requestScreen(Ui::instrumentSettingsScreen);
             rig.press(L"Enter");
         }},
        {"the slow input channels",
         [](ScreenRig& rig) {
             rig.requestScreen(Ui::diagnosticScreen);
             rig.press(L"SoftKey2");
         }},
        {"the colour schemes",
         [](ScreenRig& rig) {
             rig.requestScreen(Ui::mainMenuScreen);
             rig.press(L"SoftKey4");
         }},
    };
    constexpr RECT wholeScreen{0, 0, 320, 240};
    const wchar_t* const softKeys[] = {L"SoftKey1", L"SoftKey2", L"SoftKey3", L"SoftKey4"};
    for (const auto& list : lists) {
        for (LONG key = 0; key < 4; ++key) {
            SCOPED_TRACE(testing::Message() << list.name << ", soft key " << key + 1);
            ScreenRig rig(fixedBoard());
            list.open(rig);
            rig.settle();
            const RECT caption{80 * key + 2, 223, 80 * key + 78, 240};
            if (ScreenPicture().count(caption, ink) == 0)
                continue;
            const std::vector<COLORREF> before = ScreenPicture().cut(wholeScreen);
            rig.press(softKeys[key]);
            rig.settle();
            EXPECT_TRUE(ScreenPicture().cut(wholeScreen) != before)
                << "a caption is shown, the key does nothing";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PopUps, testing::ValuesIn(popUps),
                         [](const testing::TestParamInfo<PopUp>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
