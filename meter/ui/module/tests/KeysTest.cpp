// The ten keys on the display's thread: soft keys and arrows to the top view, the Power key's
// short press (key 9 and a backlight step) and hold (a report), the frozen keypad. Timers run on
// the manual clock.

#include <gtest/gtest.h>

#include "meter/ui/Keys.h"
#include "meter/ui/ScreenNames.h"
#include "meter/ui/module/tests/DisplayFixture.h"
#include "meter/ui/module/tests/TestDocument.h"

namespace {

using namespace displaytest;

// The tests send key downs and key ups separately where timing matters and move the clock by hand
// between them, so a hold is reached at an exact tick.
class Keys : public DisplayFixture {
protected:
    // Shows the main menu with its selection bound to an editable number, starting at row 0. Being
    // editable, it sends a ScreenParamChanged answer for each move. The sequence is the number
    // that later answers must carry.
    void showMainMenu(std::uint32_t sequence = 1) {
        start(testDocument);
        double selection = 0;
        setScreen(Ui::mainMenuScreen, {Ui::ScreenParamValue::fromEditableDouble(L"Sel", selection)},
                  sequence);
    }
    // Reads the stored parameter 9 and not the lamp; -1 stands for no stored value.
    int backlight() { return ParameterStore::getInt(9, -1); }
};

TEST(KeyTable, TheTenKeysAndNoOthers) {
    const std::pair<WORD, int> keys[] = {{VK_F5, 0},     {VK_F8, 1},   {VK_F9, 2},   {VK_F10, 3},
                                         {VK_UP, 4},     {VK_DOWN, 5}, {VK_LEFT, 6}, {VK_RIGHT, 7},
                                         {VK_RETURN, 8}, {VK_F4, 9}};
    for (const auto& [code, expected] : keys) {
        int index = -1;
        EXPECT_TRUE(Ui::keyIndexFromVirtualKey(code, index));
        EXPECT_EQ(index, expected);
        // The name table must keep the same order as the indices, since a name taken at an index
        // has to lead back to it.
        EXPECT_EQ(Ui::keyIndexFromName(Ui::keyNames[static_cast<std::size_t>(expected)]), expected);
    }
    int index = -1;
    EXPECT_FALSE(Ui::keyIndexFromVirtualKey('A', index));
    // VK_F4 + 2 is F6, which lies in the gap between the soft keys F5 and F8.
    EXPECT_FALSE(Ui::keyIndexFromVirtualKey(VK_F4 + 2, index));
    // Names are matched by case: the documents write "Enter".
    EXPECT_FALSE(Ui::keyIndexFromName(L"enter"));
}

// Levels up to 60 go to 120, levels from 61 to 120 go to 240, and higher ones go back to 60. A
// stored level that is none of the three steps, such as 30 or 200, therefore joins the cycle at
// the next press.
TEST(KeyTable, ThePowerKeyCyclesTheBacklight) {
    const std::pair<int, int> steps[] = {{30, 120}, {60, 120}, {61, 240}, {120, 240},
                                         {121, 60}, {200, 60}, {240, 60}};
    for (const auto& [level, next] : steps) {
        EXPECT_EQ(UiModule::nextBacklightLevel(level), next) << level;
    }
}

TEST_F(Keys, AShortPowerPressOffersKey9AndStepsTheBacklight) {
    showMainMenu(4);
    keyDown(VK_F4);
    // 300 is well short of the hold time of 1000. Nothing may happen yet, because only the release
    // shows that the press was short.
    advance(300);
    EXPECT_TRUE(answers().empty());
    keyUp(VK_F4);
    for (const auto& request : answersOf<FromUiModule::SetScreenRequest>(2)) {
        EXPECT_EQ(request->sequence, 4u) << "the view's Power key";
    }
    // The level starts at 120, so one step gives 240; the parameter, the board and the EEPROM must
    // all agree.
    EXPECT_EQ(backlight(), 240);
    EXPECT_EQ(m_board.backlight(), 240u);
    EXPECT_EQ(m_board.readEeprom(52), 240) << "written through";
    advance(2000);
    EXPECT_TRUE(answers().empty()) << "no hold report after the release";
}

// The hold is reported at exactly 1000: 500 and 499 make 999 without an answer, and one more tick
// brings it. Had the repeat at 500 restarted the timer, the report would come only at 1500.
TEST_F(Keys, AHeldPowerKeyIsReportedOnceAndItsReleaseDoesNothing) {
    showMainMenu(5);
    keyDown(VK_F4);
    advance(500);
    keyDown(VK_F4);  // auto-repeats, which do not start a new press
    advance(499);
    EXPECT_TRUE(answers().empty());
    advance(1);
    const auto hold = onlyAnswer<FromUiModule::PowerKeyHold>();
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->sequence, 5u);
    // Further repeats and twice the hold time must not bring a second report, and the release must
    // not count as a short press.
    keyDown(VK_F4);
    advance(2000);
    keyUp(VK_F4);
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(backlight(), 120);
}

TEST_F(Keys, ArrowsAndEnterGoToTheTopViewRepeatsIncluded) {
    showMainMenu();
    keyDown(VK_DOWN);
    keyDown(VK_DOWN);  // an auto-repeat moves again
    keyUp(VK_DOWN);
    const auto all = answers();
    // From row 0 the two key downs select rows 1 and 2, so the last answer holds 2. The release
    // adds none.
    ASSERT_EQ(all.size(), 2u) << "two moves of the bound selection";
    const auto* last = dynamic_cast<const FromUiModule::ScreenParamChanged*>(all.back().get());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last->value.get<double>(), 2.0);
}

TEST_F(Keys, AFrozenKeypadDropsKeysAndShortPowerPressesButStillReportsAHold) {
    showMainMenu();
    // The freeze carries number 6 while the screen was set with 1, so the hold report shows which
    // of the two is used.
    send(std::make_unique<ToUiModule::KeypadFreeze>(true), 6);
    settle();
    EXPECT_EQ(pixel(5, 5), blue) << "the view sees \"$KeypadFreeze\"";
    press(VK_DOWN);
    press(VK_F4);
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(backlight(), 120);
    keyDown(VK_F4);
    advance(1000);
    const auto hold = onlyAnswer<FromUiModule::PowerKeyHold>();
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->sequence, 6u) << "answers from keys and timers carry the last number taken";
    keyUp(VK_F4);

    setScreen(Ui::mainMenuScreen, {}, 7);
    EXPECT_EQ(pixel(5, 5), blue) << "the freeze outlives a new screen";
    send(std::make_unique<ToUiModule::KeypadFreeze>(false), 7);
    settle();
    EXPECT_NE(pixel(5, 5), blue);
}

TEST_F(Keys, KeysBeforeTheFirstScreenAreDropped) {
    start(testDocument);
    // Start-up is finished here, so the keys are dropped for want of a view and not because the
    // thread is not ready.
    settle();
    press(VK_DOWN);
    press(VK_F4);
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(backlight(), 120) << "no view, no backlight step";
}

}  // namespace
