// The power status icon, the full-screen picture, the display test and the special text label.
#include <gtest/gtest.h>

#include "meter/core/PowerStatus.h"
#include "meter/ui/Keys.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/Bitmap.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/Icon.h"
#include "meter/ui/cegui/IconInfo.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ScriptImageElement.h"
#include "meter/ui/elements/ScriptLcdTestElement.h"
#include "meter/ui/elements/ScriptPowerStatusElement.h"
#include "meter/ui/elements/ScriptSpecialTextElement.h"
#include "meter/ui/elements/tests/ElementFixture.h"

namespace {

using elementtest::CountingWindow;
using elementtest::countPixels;
using elementtest::ElementFixture;
using elementtest::picture;
using elementtest::pump;
using elementtest::screenPixel;

// These must equal the ForeColor and BackColor in the JSON of the tests below, because pixels are
// counted by exact colour.
constexpr COLORREF ink = RGB(0, 0, 200);
constexpr COLORREF paper = RGB(255, 255, 255);
constexpr COLORREF labelBox = RGB(255, 255, 0);

// ---- Power status

class PowerStatusTest : public ElementFixture {
protected:
    void SetUp() override {
        ElementFixture::SetUp();
        show(R"([{"Name": "B", "Type": "PowerStatus", "ForeColor": {"R": 0, "G": 0, "B": 200},
                  "Status": {"'Bind": "Power"}, "Left": {"At": "Left", "Margin": 100},
                  "Top": {"At": "Top", "Margin": 50}}])");
    }
    Ui::ScriptPowerStatusElement& battery() { return element<Ui::ScriptPowerStatusElement>(L"B"); }
    std::string shown() { return picture(rectOf(L"B"), ink); }
    // The pixels are read from the screen, so pump() has to follow the layout's tick to let the
    // window repaint first.
    void tick() {
        m_layout->tick();
        pump();
    }
    // A battery icon drawn alone, as a picture.
    static std::string iconPicture(WORD icon) {
        // Draws on a white surface of the icon's own size, so the result does not depend on the
        // element under test.
        cegui::MemoryDc surface(cegui::ScreenDc(), 14, 20);
        cegui::fillRect(surface, RECT{0, 0, 14, 20}, paper);
        cegui::drawIcon(surface, 0, 0, cegui::Icon(icon, SIZE{14, 20}), ink);
        std::string text;
        for (int y = 0; y < 20; ++y) {
            // One character per pixel and a line end after each row, the form picture() also
            // gives, so the two strings can be compared directly.
            for (int x = 0; x < 14; ++x)
                text += GetPixel(surface, x, y) == ink ? '#' : '.';
            text += '\n';
        }
        return text;
    }
};

TEST_F(PowerStatusTest, IconOfEachStatusAtTheRectanglesCorner) {
    const RECT r = rectOf(L"B");
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right - r.left, 14) << "14 x 20 whatever is offered";
    EXPECT_EQ(r.bottom - r.top, 20);
    // The icon numbers do not rise with the level: from lowest to highest they run 102, 113, 104,
    // 114, 103. External power looks like level 5, and charging starts with the icon of level 1.
    const std::pair<PowerStatus, WORD> cases[] = {{batteryLevel1, 102},        {batteryLevel2, 113},
                                                  {batteryLevel3, 104},        {batteryLevel4, 114},
                                                  {batteryLevel5, 103},        {externalPower, 103},
                                                  {externalPowerCharging, 102}};
    for (auto [status, icon] : cases) {
        SCOPED_TRACE(status);
        set(L"Power", status);
        EXPECT_EQ(battery().iconId(), icon);
        EXPECT_EQ(shown(), iconPicture(icon));
    }
    set(L"Power", powerStatusUnknown);
    // An unknown status has icon 0, and the icon of the status before it must be gone from the
    // screen.
    EXPECT_EQ(battery().iconId(), 0);
    EXPECT_EQ(countPixels(r, ink), 0);
}

TEST_F(PowerStatusTest, NearlyEmptyBlinksOffOnTheFirstTick) {
    set(L"Power", batteryLevel1);
    // The status itself shows the icon at once. The first tick hides it, the second brings it back
    // and the third hides it again.
    tick();
    EXPECT_EQ(countPixels(rectOf(L"B"), ink), 0);
    tick();
    EXPECT_EQ(shown(), iconPicture(102));
    tick();
    EXPECT_EQ(countPixels(rectOf(L"B"), ink), 0);
}

TEST_F(PowerStatusTest, ChargingFillsUpAStepPerTickAndARepeatedStatusKeepsGoing) {
    set(L"Power", externalPowerCharging);
    tick();
    // Charging starts at 102, so the first tick moves on to 113. The status is then sent again:
    // had that restarted the sequence, the next tick would give 113 once more instead of 104.
    EXPECT_EQ(battery().iconId(), 113);
    set(L"Power", externalPowerCharging);
    tick();
    EXPECT_EQ(battery().iconId(), 104);
    // After the fullest icon, 103, the sequence starts over at 102.
    for (WORD expected : {114, 103, 102, 113}) {
        tick();
        EXPECT_EQ(battery().iconId(), expected);
    }
    EXPECT_EQ(shown(), iconPicture(113));
}

TEST_F(PowerStatusTest, OnlyTheAnimatedStatesRepaintOnTicks) {
    m_window.reset();
    CountingWindow counter;
    // The counting window takes the place of the real one, so that requests to repaint can be
    // counted without any painting.
    m_layout->setWindow(&counter);
    m_context.setProperty(L"Power", batteryLevel3);
    // The change of status may ask for a repaint itself; clearing the count leaves only what the
    // tick causes.
    counter.updates = 0;
    m_layout->tick();
    EXPECT_EQ(counter.updates, 0);
    m_context.setProperty(L"Power", externalPowerCharging);
    counter.updates = 0;
    m_layout->tick();
    EXPECT_EQ(counter.updates, 1);
    // The counter is a local and is destroyed before the fixture's layout, which must not keep a
    // pointer to it.
    m_layout->setWindow(nullptr);
}

// ---- Image

TEST_F(ElementFixture, ImageCoversTheWholeScreenFromAnyRectangle) {
    // The element sits in a window that does not start at the screen's corner.
    load(
        R"("Layout": [{"Name": "I", "Type": "Image", "Left": {"At": "Left", "Margin": 30}, "Top": {"At": "Top"}}])");
    // The layout is built by hand so that its area and the window's rectangle can be chosen. The
    // window starts at 10, 20 and the element has a margin of 30, and neither may shift the
    // picture.
    SIZE area{300, 200};
    m_layout = std::make_unique<Ui::ScriptLayout>(view(), view()[L"Layout"], &m_context, area);
    showBuilt(RECT{10, 20, 320, 240});
    const RECT r = rectOf(L"I");
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 240);
    const cegui::Bitmap pictureBitmap(127);
    const cegui::MemoryDc source(cegui::ScreenDc(), pictureBitmap);
    // The screen is a row-by-row array 320 pixels wide, so the pixel at x, y has the index y * 320
    // + x. It is compared with the bitmap at the same x, y, without taking off the window's
    // corner.
    const auto shown = platform::user::Screen::instance().pixels();
    int differing = 0;
    // Every third pixel in both directions is enough to notice a shift and keeps the loop short.
    // It starts at the window's corner because nothing is drawn outside it.
    for (int y = 20; y < 240; y += 3)
        for (int x = 10; x < 320; x += 3)
            differing += shown[std::size_t(y * 320 + x)] != GetPixel(source, x, y);
    EXPECT_EQ(differing, 0) << "the picture lies where the screen's corner lies, under the window";
}

// ---- Display test

class LcdTestTest : public ElementFixture {
protected:
    void SetUp() override {
        ElementFixture::SetUp();
        show(
            R"([{"Name": "L", "Type": "LCD", "ExitCommand": {"Function": "SetScreen", "ScreenName": "Main"}}])");
    }
    Ui::ScriptLcdTestElement& test() { return element<Ui::ScriptLcdTestElement>(L"L"); }
    // The top-left 10 x 10 pixels: '#' black (the DC's text colour), '.' white.
    static std::string corner() { return picture(RECT{0, 0, 10, 10}, RGB(0, 0, 0)); }
};

TEST_F(LcdTestTest, TenStripePatternsOneKeyAtATime) {
    // The mask has its ten lowest bits set; the presses below use different keys to show that each
    // of them moves on by one pattern.
    EXPECT_EQ(test().keyMask(), 1023u);
    const RECT r = rectOf(L"L");
    EXPECT_EQ(r.right, 320) << "the element takes the whole offer";
    EXPECT_EQ(r.bottom, 240);
    const std::string horizontal0 =
        "##########\n##########\n##########\n##########\n..........\n"
        "..........\n..........\n..........\n##########\n##########\n";
    // Pattern 3 is pattern 0 moved down by three rows: black now covers rows 3 to 6 of the 8 pixel
    // period.
    const std::string horizontal3 =
        "..........\n..........\n..........\n##########\n##########\n"
        "##########\n##########\n..........\n..........\n..........\n";
    EXPECT_EQ(corner(), horizontal0) << "black at the top of each 8-pixel period";
    for (int i = 0; i < 3; ++i)
        press(Ui::keyUp);
    EXPECT_EQ(test().pattern(), 3);
    EXPECT_EQ(corner(), horizontal3);
    press(Ui::softKey2);
    press(Ui::keyEnter);
    // Three presses of Up, then soft key 2 and Enter, make five. Pattern 5 is the unshifted
    // vertical one, black in columns 0 to 3 of each period.
    EXPECT_EQ(test().pattern(), 5);
    std::string vertical5;
    for (int y = 0; y < 10; ++y)
        vertical5 += "####....##\n";
    EXPECT_EQ(corner(), vertical5);
    // Four more presses lead to pattern 9, the last, whose black columns are 4 to 7.
    for (int i = 0; i < 4; ++i)
        press(Ui::keyLeft);
    std::string vertical9;
    for (int y = 0; y < 10; ++y)
        vertical9 += "....####..\n";
    EXPECT_EQ(corner(), vertical9) << "shifted right by four pixels";
    press(Ui::keyDown);
    EXPECT_EQ(test().pattern(), 0) << "ten presses come back to the first";
    EXPECT_EQ(corner(), horizontal0);
}

TEST_F(LcdTestTest, PowerRunsTheExitCommandAndKeepsThePattern) {
    // Moves off pattern 0 first, so that a power key that stepped on or reset the pattern would
    // show.
    press(Ui::keyUp);
    press(Ui::keyPower);
    EXPECT_EQ(test().pattern(), 1);
    EXPECT_EQ(m_services.calls(), (std::vector<std::string>{"requestScreen Main"}));
}

TEST_F(ElementFixture, LcdTestWithoutExitCommandIgnoresPowerAndViewKeysComeFirst) {
    show(R"([{"Name": "L", "Type": "LCD"}])",
         R"("Keys": [{"Key": "Up", "Command": {"Function": "SetView", "ViewName": "Other"}}])");
    // With no exit command the power key must neither run anything nor count as a step.
    press(Ui::keyPower);
    press(Ui::keyUp);
    // The view's own binding takes Up, so the element never sees it and stays at pattern 0. Down
    // has no binding and reaches the element.
    EXPECT_EQ(element<Ui::ScriptLcdTestElement>(L"L").pattern(), 0);
    EXPECT_EQ(m_services.calls(), (std::vector<std::string>{"setView Other"}));
    press(Ui::keyDown);
    EXPECT_EQ(element<Ui::ScriptLcdTestElement>(L"L").pattern(), 1);
}

// ---- Special text

class SpecialTextTest : public ElementFixture {
protected:
    // The extra members follow the last one directly, so they must start with a comma or be empty.
    void showLabel(const std::string& members = "") {
        show(
            R"([{"Name": "S", "Type": "SpecialText", "Text": {"'Bind": "Label"}, "Flash": {"'Bind": "Flash"},
                  "ForeColor": {"R": 0, "G": 0, "B": 200}, "BackColor": {"R": 255, "G": 255, "B": 0},
                  "Left": {"At": "Left", "Margin": 20}, "Top": {"At": "Top", "Margin": 30})" +
            members + "}]");
    }
    Ui::ScriptSpecialTextElement& label() { return element<Ui::ScriptSpecialTextElement>(L"S"); }
    // Counts over the whole screen, so 0 means there is no box anywhere. Pixels covered by the
    // text are not counted.
    int boxPixels() { return countPixels(RECT{0, 0, 320, 240}, labelBox); }
    void tick() {
        m_layout->tick();
        pump();
    }
};

TEST_F(SpecialTextTest, LabelOnItsBoxSizedByTheFitSample) {
    m_context.setProperty<Ui::UiString>(L"Label", L"HOLD");
    showLabel(R"(, "Fit": "HOLD HOLD")");
    const RECT r = rectOf(L"S");
    const cegui::ScreenDc screen;
    // The text is measured with the font selected in the DC, so the default font has to be
    // selected before textExtent. It is declared before the selection so that it is destroyed
    // after it.
    cegui::Font font(Ui::ScriptTypes::defaultFont());
    const cegui::SelectedObject selection(screen, font.handleRef());
    const SIZE fit = cegui::textExtent(screen, L"HOLD HOLD");
    EXPECT_EQ(r.right - r.left, fit.cx + 2);
    // The box follows the shown text, one pixel wider on each side, and stands at the corner.
    EXPECT_EQ(screenPixel(20, 30), labelBox);
    EXPECT_GT(countPixels(r, ink), 0);
    // The rectangle is sized for "HOLD HOLD" but the box only for "HOLD", so the rectangle's last
    // column keeps the background.
    EXPECT_EQ(screenPixel(r.right - 1, 31), paper) << "a shorter text has a shorter box";
}

TEST_F(SpecialTextTest, FlashingHidesAndShowsOnAlternateTicksStartingHidden) {
    m_context.setProperty<Ui::UiString>(L"Label", L"HOLD");
    m_context.setProperty(L"Flash", true);
    showLabel();
    // Kept as the measure of the fully shown label. The assertion guards against comparing 0 with
    // 0 later.
    const int shown = boxPixels();
    ASSERT_GT(shown, 0);
    tick();
    EXPECT_EQ(boxPixels(), 0);
    tick();
    EXPECT_EQ(boxPixels(), shown);
}

TEST_F(SpecialTextTest, WithoutFlashTicksRepaintNothing) {
    m_context.setProperty<Ui::UiString>(L"Label", L"HOLD");
    showLabel();
    m_window.reset();
    CountingWindow counter;
    m_layout->setWindow(&counter);
    // Two ticks, so that both a hiding and a showing phase would have been counted.
    m_layout->tick();
    m_layout->tick();
    EXPECT_EQ(counter.updates, 0);
    EXPECT_TRUE(label().isShown());
    m_layout->setWindow(nullptr);
}

TEST_F(SpecialTextTest, FlashTurningOffInTheHiddenPhaseShowsTheLabelAgain) {
    m_context.setProperty<Ui::UiString>(L"Label", L"HOLD");
    m_context.setProperty(L"Flash", true);
    showLabel();
    const int shown = boxPixels();
    tick();
    ASSERT_EQ(boxPixels(), 0);
    set(L"Flash", false);
    EXPECT_EQ(boxPixels(), shown);
    // A further tick must not hide the label again now that flashing is off.
    tick();
    EXPECT_EQ(boxPixels(), shown);
}

TEST_F(SpecialTextTest, EmptyTextDrawsNoBoxAndATextChangeRepaints) {
    showLabel();
    EXPECT_EQ(boxPixels(), 0);
    set<Ui::UiString>(L"Label", L"GO");
    EXPECT_GT(boxPixels(), 0);
}

TEST_F(SpecialTextTest, FontIsFixedAtLoading) {
    m_context.setProperty<Ui::UiString>(L"Label", L"HOLD");
    show(
        R"([{"Name": "S", "Type": "SpecialText", "Text": {"'Bind": "Label"}, "Font": {"'Bind": "F"},
              "BackColor": {"R": 255, "G": 255, "B": 0}}])");
    // "F" has no value yet, so the label is loaded with the default font.
    const int before = boxPixels();
    LOGFONTW big = Ui::ScriptTypes::defaultFont();
    // A negative lfHeight asks for a character height, here 30. A box in this font would have a
    // different number of pixels.
    big.lfHeight = -30;
    set(L"F", big);
    // Sending the text again gives the label a chance to use the new font; the unchanged count
    // shows that it keeps the one from loading.
    set<Ui::UiString>(L"Label", L"HOLD");
    EXPECT_EQ(boxPixels(), before);
}

}  // namespace
