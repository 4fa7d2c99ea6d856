// The display module end to end on its "UI" thread: start-up, screens, screen parameters, views
// and overlays, and its answers.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include "meter/core/FatalPolicy.h"
#include "meter/ui/ScreenNames.h"
#include "meter/ui/cegui/Bitmap.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/module/tests/DisplayFixture.h"
#include "meter/ui/module/tests/TestDocument.h"

namespace {

using namespace displaytest;

// Each test starts the module with a script document, drives it by queued requests and key
// presses, and then reads pixels, the debug text or the answers sent back. The colours red, green,
// blue and white tell which view or overlay is on top at a point.
class DisplayModule : public DisplayFixture {
protected:
    // The first column of the row that shows the colour (320 when none does).
    int firstColumnOf(COLORREF colour, int row) const {
        // The pixels come as one row after another, 320 to a row, so column 5 of row 2 is element
        // 645.
        const std::vector<std::uint32_t> shown = platform::user::Screen::instance().pixels();
        int x = 0;
        // The bound is tested before the element is read, and it keeps the scan from running on
        // into the next row.
        while (x < 320 && shown[static_cast<std::size_t>(row * 320 + x)] != colour) {
            ++x;
        }
        return x;
    }
};

TEST_F(DisplayModule, ShowsTheStartupPictureUntilTheFirstScreen) {
    start(testDocument);
    settle();
    // The picture, read back from its bitmap where it is plain: its corners and middle.
    cegui::Bitmap picture(101);
    HDC screen = GetDC(nullptr);
    {
        // The inner block ends the memory DC, which was made from the screen DC and the bitmap,
        // before the screen DC is released.
        cegui::MemoryDc memory(screen, picture);
        for (const POINT at : {POINT{0, 0}, POINT{319, 239}, POINT{160, 120}, POINT{40, 200}}) {
            EXPECT_EQ(pixel(at.x, at.y), GetPixel(memory, at.x, at.y)) << at.x << "," << at.y;
        }
    }
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(m_debug.contains(L"Thread 'UI' (0x"));

    // The first screen replaces the picture: the Initializing view fills itself with the resource
    // "Back", which the start-up sets have left red.
    setScreen(Ui::initializingScreen);
    EXPECT_EQ(pixel(160, 120), red);
}

// A stored scheme n selects the set "ColorScheme n". The document holds only "ColorScheme 1", so 1
// turns "Back" green, while 0 and 3 leave the colour of the start-up sets and raise no error.
TEST_F(DisplayModule, StartupSetsApplyInOrderAndTheStoredColourSchemeWhenTheDocumentHasIt) {
    struct Case {
        const char* name;
        BYTE scheme;  // parameter 19
        COLORREF shown;
    } const cases[] = {
        {"scheme 0 is not in the document", 0, red},
        {"scheme 1 is", 1, green},
        {"scheme 3 is not", 3, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parameter 19 lies in EEPROM bytes 118 and 119, low byte first, so {1, 0} reads as 1.
        start(testDocument, {{118, c.scheme}, {119, 0}});
        setScreen(Ui::initializingScreen);
        EXPECT_EQ(pixel(160, 120), c.shown) << "Base sets blue, then Second red";
        // The module is stopped in each round because the stored scheme is to be read by a fresh
        // start.
        stop();
    }
}

TEST_F(DisplayModule, TheBacklightComesFromParameter9) {
    // Bytes 52 and 53 hold parameter 9, low byte first: {60, 0} is level 60. No screen is set, so
    // the level must come from start-up alone.
    start(testDocument, {{52, 60}, {53, 0}});
    settle();
    EXPECT_EQ(m_board.backlight(), 60u);
}

TEST_F(DisplayModule, ColorSchemeIndexIsStoredAsParameter19) {
    start(testDocument);
    setScreen(Ui::zeroingScreen);
    press(VK_RETURN);  // applies a set whose ColorSchemeIndex is 2.7
    // The script number 2.7 is cut to 2, not rounded to 3. The default of -1 would show that
    // nothing had been stored.
    EXPECT_EQ(ParameterStore::getInt(19, -1), 2);
    EXPECT_EQ(m_board.readEeprom(118), 2);
    EXPECT_EQ(m_board.readEeprom(119), 0);
}

TEST_F(DisplayModule, AMissingDocumentStopsTheThreadWithItsFatalLine) {
    // The module is made directly instead of through start(), which is what hands the other tests
    // their document.
    m_module = std::make_unique<UiModule>();
    stop();
    // The expected text stops before the error number, and the next check stops before the line
    // number, so neither value is fixed by the test.
    EXPECT_TRUE(
        m_debug.contains(L"FAILED: 'CreateFile((executableDirectory() + L\"gui.json\").c_str(), "
                         L"GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL)' == "
                         L"INVALID_HANDLE_VALUE with GetLastError() == "))
        << m_debug.text();
    EXPECT_TRUE(m_debug.contains(L" in 'UiModule' at line "));
}

// The first document gives "StartupSets" as a string where an array is needed; the second names a
// set that "Sets" does not hold. Both must end the thread with their script error in the debug
// text.
TEST_F(DisplayModule, StartupErrorsOfTheDocumentEndTheThread) {
    const std::pair<const char*, const wchar_t*> cases[] = {
        {R"({"Resources": {"StartupSets": "Base", "Sets": {}}})",
         L"UiScript: Element ':Resources:StartupSets' not array\r\nScriptError: Element not "
         L"array\r\n"},
        {R"({"Resources": {"StartupSets": ["Missing"], "Sets": {}}})",
         L"ScriptError: Element not present or wrong type\r\n"},
    };
    for (const auto& [document, lines] : cases) {
        SCOPED_TRACE(document);
        // Without clearing, a line left by the previous case could satisfy this one.
        m_debug.clear();
        start(document);
        // Stopping joins the thread, so its debug text is complete when it is searched.
        stop();
        EXPECT_TRUE(m_debug.contains(lines)) << m_debug.text();
        EXPECT_TRUE(m_debug.contains(L" EXCEPTION ")) << "the thread's crash screen";
    }
}

TEST_F(DisplayModule, AnEmptyStartupListAndASetFromATemplateAreFine) {
    // "StartupSets" is replaced by the template "Sets", the array ["S"]. Set S then makes "Back"
    // red, and the view shows it as its background.
    start(R"({"Templates": {"Sets": ["S"]},
              "Resources": {"StartupSets": {"'Template": "Sets"},
                            "Sets": {"S": {"Back": {"Type": "Color", "Value": 255}}}},
              "Views": {"Initializing": {"BackColor": {"'Resource": "Back"}, "Layout": [], "MenuPanelLayout": []}}})");
    setScreen(Ui::initializingScreen);
    EXPECT_EQ(pixel(10, 10), red);
}

TEST_F(DisplayModule, ARequestSentDuringStartUpIsHandledAfterItWithItsOwnNumber) {
    start(testDocument);
    // No settle() comes between start() and this request, so it may be queued while the thread is
    // still starting. The number 7 must survive that wait and come back in the answers to the key.
    send(std::make_unique<ToUiModule::SetScreen>(Ui::mainMenuScreen), 7);
    settle();
    press(VK_F4);  // Power, short: the view's key asks for a screen
    for (const auto& request : answersOf<FromUiModule::SetScreenRequest>(2)) {
        EXPECT_EQ(request->sequence, 7u);
        EXPECT_EQ(request->screenNumber, Ui::batteryScreen);
    }
}

// Battery's panel holds one border of thickness 20, so on the 240 rows the view gets 0 to 219 and
// the panel 220 to 239. Rows 219 and 220 test both sides of that edge.
TEST_F(DisplayModule, TheMenuPanelTakesTheHeightOfItsElementsAndTheViewTheRest) {
    start(testDocument);
    setScreen(Ui::batteryScreen);
    EXPECT_EQ(pixel(160, 219), green);
    EXPECT_EQ(pixel(160, 220), red);
    EXPECT_EQ(pixel(160, 239), red);
    setScreen(Ui::initializingScreen);
    EXPECT_EQ(pixel(160, 239), red) << "an empty panel leaves the whole display to the view";
}

// Each screen breaks a different rule: Stability's panel layout is an object instead of an array,
// Exposure places the view itself relative to another element, and Dosage has no entry among the
// views.
TEST_F(DisplayModule, ScriptErrorsOfAViewEndTheThread) {
    const std::pair<int, const wchar_t*> cases[] = {
        {Ui::stabilityScreen, L"ScriptError: Element not array\r\n"},
        {Ui::exposureScreen, L"ScriptError: UiModule: View positions cannot have 'Of'\r\n"},
        {Ui::dosageScreen, L"UiScript: Element ':Views:Dosage:MenuPanelLayout' not array\r\n"},
    };
    for (const auto& [screen, line] : cases) {
        SCOPED_TRACE(screen);
        m_debug.clear();
        start(testDocument);
        // The request is queued ahead of the stop, so the view is built, and fails, before the
        // thread ends.
        send(std::make_unique<ToUiModule::SetScreen>(screen), 1);
        stop();
        EXPECT_TRUE(m_debug.contains(line)) << m_debug.text();
    }
}

// Both a screen and an overlay request are checked, one number above the table and one below it.
// Each is only logged, and the red view already shown must stay.
TEST_F(DisplayModule, ScreenNumbersOutsideTheTableChangeNothing) {
    start(testDocument);
    setScreen(Ui::initializingScreen);
    setScreen(45);
    send(std::make_unique<ToUiModule::SetOverlayView>(-1), 2);
    settle();
    EXPECT_TRUE(m_debug.contains(L"UiModule: Invalid screen number 45\r\n"));
    EXPECT_TRUE(m_debug.contains(L"UiModule: Invalid screen number -1\r\n"));
    EXPECT_EQ(pixel(160, 120), red);
}

// A's square covers 10 to 39 in both directions and B's 50 to 79, so (20, 20) and (60, 60) each
// answer for one overlay. White means that the Zeroing view shows through.
TEST_F(DisplayModule, OverlaysArePushedAndPoppedSingly) {
    start(testDocument);
    setScreen(Ui::zeroingScreen);
    press(VK_F5);  // the view pushes A, a new set
    press(VK_F8);  // A pushes B, in A's set
    EXPECT_EQ(pixel(20, 20), red);
    EXPECT_EQ(pixel(60, 60), blue);
    press(VK_F9);  // B pops itself
    EXPECT_EQ(pixel(60, 60), white);
    EXPECT_EQ(pixel(20, 20), red);
    press(VK_F8);
    press(VK_F10);  // B pops the set: B and A
    EXPECT_EQ(pixel(60, 60), white);
    EXPECT_EQ(pixel(20, 20), white);
    // Pushing and popping stay inside the module; the program hears nothing of them.
    EXPECT_TRUE(answers().empty());
}

TEST_F(DisplayModule, SetOverlayViewPushesANewSetOverTheView) {
    start(testDocument);
    setScreen(Ui::zeroingScreen);
    // The overlay is chosen by screen number, which leads to the entry "LogFinished" in the
    // document's overlays. Its square covers columns 200 to 219 and rows 10 to 29.
    send(std::make_unique<ToUiModule::SetOverlayView>(Ui::logFinishedScreen), 2);
    settle();
    EXPECT_EQ(pixel(210, 20), green);
    press(VK_F8);  // B joins LogFinished's set
    EXPECT_EQ(pixel(60, 60), blue);
    press(VK_F10);
    EXPECT_EQ(pixel(210, 20), white) << "both went with the set";
}

// Zeroing binds Down to popping an overlay and Up to popping a set. With no overlay pushed, either
// one would have to remove the view itself.
TEST_F(DisplayModule, PoppingTheViewItselfIsAnErrorThatEndsTheThread) {
    for (const WORD key : {VK_DOWN, VK_UP}) {  // pop, pop the set
        m_debug.clear();
        start(testDocument);
        setScreen(Ui::zeroingScreen);
        sendKey(key, true);
        // A key waits behind the stop request, so the test waits for the crash before stopping.
        EXPECT_TRUE(waitForDebug(L" EXCEPTION ")) << "No overlay views to pop!";
        stop();
        // The release is sent after the stop, so the key is not left held down when the next round
        // begins.
        sendKey(key, false);
    }
}

// The four soft keys share 320 columns, 80 each. The fourth key's overlay ends at the right edge
// and covers columns 280 to 319; the second key's starts at 80. Both are 40 high and sit on the
// 20-row menu bar, so they begin at row 180.
TEST_F(DisplayModule, AnOverlayWithMenuAlignmentOpensAtTheSoftKeysAnchor) {
    start(testDocument);
    setScreen(Ui::needleScreen);
    press(VK_F10);  // right and bottom edges at (320, 220)
    EXPECT_EQ(pixel(281, 181), green);
    EXPECT_EQ(pixel(279, 181), white);
    EXPECT_EQ(pixel(281, 179), white);
    // Setting the screen again removes the overlay, so the next soft key reaches the view's menu
    // bar and not the overlay on top.
    setScreen(Ui::needleScreen);
    press(VK_F8);  // left and bottom edges at (80, 220)
    EXPECT_EQ(pixel(81, 181), green);
    EXPECT_EQ(pixel(79, 181), white);
    setScreen(Ui::needleScreen);
    press(VK_F10);
    EXPECT_EQ(pixel(281, 181), green) << "a new screen keeps the last location";
}

TEST_F(DisplayModule, AnOverlayThatPopsItselfFromItsOwnElementGoesSafely) {
    start(testDocument);
    setScreen(Ui::zeroingScreen);
    press(VK_RIGHT);  // pushes "Self", a menu whose row pops its own overlay
    EXPECT_EQ(pixel(100, 100), black) << "the menu's frame";
    // Enter runs the row's command while the menu is still handling the key, and that command
    // removes the overlay which owns the menu.
    press(VK_RETURN);
    EXPECT_EQ(pixel(100, 100), white);
    press(VK_F5);
    EXPECT_EQ(pixel(20, 20), red) << "the thread goes on";
}

TEST_F(DisplayModule, ASoftKeyThatPushesAnOverlayIsOfferedToItToo) {
    start(testDocument);
    setScreen(Ui::positionScreen, {}, 3);
    // One press does both steps: Position's key pushes "Echo", and the same key is then offered to
    // "Echo", whose own command asks for Battery.
    press(VK_F5);
    const auto request = onlyAnswer<FromUiModule::SetScreenRequest>();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->screenNumber, Ui::batteryScreen);
    EXPECT_EQ(request->sequence, 3u);
}

TEST_F(DisplayModule, AnUnknownScreenNameAsksForScreen0) {
    start(testDocument);
    setScreen(Ui::mainMenuScreen);
    // Left asks for the screen "Nowhere". The request is still sent, with number 0, and the name
    // appears only in the debug text.
    press(VK_LEFT);
    for (const auto& request : answersOf<FromUiModule::SetScreenRequest>(2)) {
        EXPECT_EQ(request->screenNumber, 0);
    }
    EXPECT_TRUE(m_debug.contains(L"Unknown screen: Nowhere\r\n"));
}

TEST_F(DisplayModule, RelayoutPlacesTheElementsAgainAndPaintsThemThere) {
    start(testDocument);
    setScreen(Ui::barChartScreen, {Ui::ScreenParamValue::fromString(L"Label", L"ab")});
    const int before = firstColumnOf(red, 2);
    // The second argument chooses relayout. With false the label takes its new text, but the mark,
    // placed at the label's right edge, keeps its old position.
    send(std::make_unique<ToUiModule::SetScreenParams>(
             std::vector<Ui::ScreenParam>{
                 Ui::ScreenParamValue::fromString(L"Label", L"a longer label")},
             false),
         1);
    settle();
    // The middle of the mark (its thick outline reaches into the label, which repaints).
    EXPECT_EQ(pixel(before + 6, 2), red) << "without relayout the mark stays";
    // An empty list changes no parameter, so any movement of the mark comes from the relayout
    // alone.
    send(std::make_unique<ToUiModule::SetScreenParams>(std::vector<Ui::ScreenParam>{}, true), 1);
    settle();
    const int after = firstColumnOf(red, 2);
    EXPECT_GT(after, before + 40);
    // firstColumnOf returns 320 when it finds nothing, so this bound also proves that the mark is
    // still on the display.
    EXPECT_LT(after, 320);
}

TEST_F(DisplayModule, TheStopPathJoinsTheThreadAndTakesItsWindowsAway) {
    start(testDocument);
    setScreen(Ui::initializingScreen);
    press(VK_F5);
    stop();
    EXPECT_EQ(pixel(160, 120), black) << "no window is left";
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_F5;
    // SendInput returns the number of events it inserted, so 0 means that the key press was not
    // taken.
    EXPECT_EQ(SendInput(1, &input, sizeof input), 0u) << "no window takes keys";
}

}  // namespace
namespace {

// The document the program ships: its views show, and its main menu opens the colour menu
// beside the row that leads to it, the last one.
TEST_F(DisplayModule, TheShippedDocumentShowsItsScreensAndItsOverlay) {
    std::ifstream in(std::string(VELTRIX_SOURCE_DIR) + "/meter/resources/gui.json");
    start(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    setScreen(Ui::initializingScreen);
    setScreen(Ui::mainMenuScreen);
    const auto shown = [] { return platform::user::Screen::instance().pixels(); };
    // Counts the positions at which two snapshots differ, as far as the shorter one reaches.
    const auto differing = [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        int count = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            count += a[i] != b[i] ? 1 : 0;
        }
        return count;
    };
    press(VK_UP);  // wraps round to the last row, the colour scheme
    // The snapshot is taken after the selection has moved, so that closing the overlay can be
    // compared with exactly this state.
    const std::vector<std::uint32_t> menu = shown();
    press(VK_RIGHT);
    // The limit of 200 pixels asks for a change of some area but does not depend on the exact look
    // of the shipped menu.
    EXPECT_GT(differing(menu, shown()), 200) << "Right opens the colour menu";
    press(VK_LEFT);
    EXPECT_EQ(differing(menu, shown()), 0) << "Left closes it";
    EXPECT_FALSE(m_debug.contains(L"ScriptError"));
}

}  // namespace
