// The window layout's two layers and pending regions, and the display window that paints them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/resources/ProgramResources.h"
#include "meter/ui/Window.h"
#include "meter/ui/WindowLayout.h"
#include "meter/ui/WindowSurfaces.h"
#include "meter/ui/cegui/Bitmap.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/GuiElement.h"
#include "meter/ui/cegui/dcDraw.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"

namespace {

constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF blue = RGB(0, 0, 255);
constexpr COLORREF white = RGB(255, 255, 255);

// An element that fills its rectangle in one colour per layer and records what it was asked.
class ProbeElement : public Ui::GuiElement {
public:
    // Layer 1 is drawn as background only, 2 as foreground only and 3 as both. With the default
    // colours a pixel of a layer 3 element is red until its foreground is painted over it in blue.
    ProbeElement(int layer, bool animated, COLORREF background = red, COLORREF foreground = blue)
        : GuiElement(animated),
          m_layer(layer),
          m_background(background),
          m_foreground(foreground) {}

    void drawBackground(HDC dc, const RECT& rect) override {
        calls.push_back("background");
        cegui::fillRect(dc, rect, m_background);
    }
    void drawForeground(HDC dc, const RECT& rect) override {
        calls.push_back("foreground");
        // Read before the fill, from the context handed in, so that a test can see what area the
        // paint was limited to. GetClipBox answers in the logical coordinates of that context.
        GetClipBox(dc, &foregroundClip);
        cegui::fillRect(dc, rect, m_foreground);
    }
    int layer() override { return m_layer; }
    void tick(bool& needsRedraw) override {
        calls.push_back("tick");
        // Written on each tick, so the value the caller passed in does not matter.
        needsRedraw = redrawOnTick;
    }
    bool isVisible() override { return visible; }

    std::vector<std::string> calls;
    RECT foregroundClip{};
    bool visible = true;
    bool redrawOnTick = false;

private:
    int m_layer;
    COLORREF m_background;
    COLORREF m_foreground;
};

// Handles what is queued for this thread and returns when nothing is left. Invalid windows are
// painted here, since PeekMessageW hands out WM_PAINT while a window has an update region. A paint
// that did not validate its region would keep this loop from ending.
void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

COLORREF screenPixel(int x, int y) {
    // The screen's pixels lie row after row, 320 to a row: (150, 100) is at 100 * 320 + 150 =
    // 32150.
    return platform::user::Screen::instance().pixels()[y * 320 + x];
}

class WindowLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        registerProgramResources();
        // The screen is one instance for all tests, so without this a pixel from an earlier test
        // could satisfy a check in the next.
        platform::user::Screen::instance().clear();
    }
    // Takes out messages still queued when the test body ends, so that they do not turn up in the
    // next test's pump.
    void TearDown() override { pump(); }

    // Elements are added by raw pointer and are local to the tests, so they are gone before this
    // layout is. Tests declare the window after the elements, which makes it go first; nothing may
    // tick or paint the layout after that.
    Ui::WindowLayout layout;
};

TEST_F(WindowLayoutTest, ElementsAreFiledByTheirLayersAndOnlyAnimatedForegroundElementsTick) {
    ProbeElement both(3, false);
    ProbeElement animatedBackground(1, true);
    ProbeElement animatedForeground(2, true);
    layout.addElement(RECT{0, 0, 10, 10}, &both);
    layout.addElement(RECT{10, 0, 20, 10}, &animatedBackground);
    layout.addElement(RECT{20, 0, 30, 10}, &animatedForeground);

    Ui::Window window(0, 0, 320, 240);
    window.setLayout(&layout);
    pump();
    EXPECT_EQ(both.calls, (std::vector<std::string>{"background", "foreground"}));
    EXPECT_EQ(animatedBackground.calls, (std::vector<std::string>{"background"}));
    EXPECT_EQ(animatedForeground.calls, (std::vector<std::string>{"foreground"}));

    both.calls.clear();
    animatedBackground.calls.clear();
    animatedForeground.calls.clear();
    layout.tick();
    // This one has a foreground but is not animated, and the next is animated but has only a
    // background. A tick needs both.
    EXPECT_TRUE(both.calls.empty());
    EXPECT_TRUE(animatedBackground.calls.empty());
    EXPECT_EQ(animatedForeground.calls, (std::vector<std::string>{"tick"}));
    EXPECT_FALSE(layout.pendingForeground());
}

TEST_F(WindowLayoutTest, TickRepaintsWhatAsksForItAndInvisibleElementsStillTick) {
    ProbeElement element(2, true);
    element.visible = false;
    element.redrawOnTick = true;
    layout.addElement(RECT{5, 6, 15, 16}, &element);
    layout.tick();
    EXPECT_EQ(element.calls, (std::vector<std::string>{"tick"}));
    // The request is filed with the element's own rectangle although it is invisible: visibility
    // counts only when it comes to drawing. The assertion guards the dereference below.
    ASSERT_TRUE(layout.pendingForeground());
    EXPECT_EQ(*layout.pendingForeground(), (RECT{5, 6, 15, 16}));

    Ui::Window window(0, 0, 320, 240);
    window.setLayout(&layout);
    pump();
    EXPECT_EQ(element.calls, (std::vector<std::string>{"tick"}))
        << "invisible elements are not drawn";
}

TEST_F(WindowLayoutTest, PendingRegionsMergeUntilTheirLayerIsPainted) {
    layout.invalidateForeground(RECT{0, 0, 10, 10});
    layout.invalidateForeground(RECT{20, 20, 30, 30});
    // Merging gives the smallest rectangle around both, here including the gap between (10, 10)
    // and (20, 20) that nobody asked to repaint.
    EXPECT_EQ(*layout.pendingForeground(), (RECT{0, 0, 30, 30}));
    EXPECT_FALSE(layout.pendingBackground());
    layout.invalidateAll(RECT{40, 40, 50, 50});
    EXPECT_EQ(*layout.pendingBackground(), (RECT{40, 40, 50, 50}));
    // invalidateAll adds to both layers. The background had nothing pending and takes the
    // rectangle as it is, while the foreground grows from (0, 0, 30, 30) to (0, 0, 50, 50).
    EXPECT_EQ(*layout.pendingForeground(), (RECT{0, 0, 50, 50}));

    Ui::Window window(0, 0, 320, 240);
    window.setLayout(&layout);
    // No message has been handled yet: setLayout itself settles the background, and the foreground
    // region is cleared by the paint inside pump.
    EXPECT_FALSE(layout.pendingBackground());
    EXPECT_TRUE(layout.pendingForeground()) << "the foreground waits for the paint";
    pump();
    EXPECT_FALSE(layout.pendingForeground());
}

TEST_F(WindowLayoutTest, ElementsWithoutAnEntryAreIgnored) {
    ProbeElement stranger(3, false);
    // An element that was not added has an empty rectangle and a null entry. Invalidating it must
    // leave both layers with nothing pending, not with an empty region.
    EXPECT_EQ(layout.elementRect(&stranger), (RECT{0, 0, 0, 0}));
    EXPECT_EQ(layout.findEntry(&stranger), nullptr);
    layout.invalidateElement(&stranger);
    layout.invalidateElementForeground(&stranger);
    EXPECT_FALSE(layout.pendingBackground());
    EXPECT_FALSE(layout.pendingForeground());
}

TEST_F(WindowLayoutTest, ABackgroundElementRepaintsTheWindowSurfaceBeforeTheScreen) {
    ProbeElement background(1, false);
    ProbeElement foreground(2, false);
    layout.addElement(RECT{0, 0, 10, 10}, &background);
    layout.addElement(RECT{10, 0, 20, 10}, &foreground);
    Ui::Window window(0, 0, 320, 240);
    window.setLayout(&layout);
    pump();
    background.calls.clear();
    foreground.calls.clear();

    layout.invalidateElement(&background);
    EXPECT_EQ(background.calls, (std::vector<std::string>{"background"}))
        << "painted at once, off screen";
    EXPECT_FALSE(layout.pendingBackground());
    // The surface is up to date now but the screen is not, so the same rectangle stays pending for
    // the foreground until the next paint copies it over.
    EXPECT_EQ(*layout.pendingForeground(), (RECT{0, 0, 10, 10}));
    pump();

    background.calls.clear();
    // A foreground element is not part of the window's surface, so no background is drawn and only
    // its rectangle is queued.
    layout.invalidateElement(&foreground);
    EXPECT_TRUE(background.calls.empty());
    EXPECT_FALSE(layout.pendingBackground());
    EXPECT_EQ(*layout.pendingForeground(), (RECT{10, 0, 20, 10}));
    pump();
    EXPECT_EQ(foreground.calls, (std::vector<std::string>{"foreground"}));
}

TEST_F(WindowLayoutTest,
       ThePaintDrawsTheForegroundOverTheBackgroundOnATemporarySurfaceOfTheClipBox) {
    ProbeElement element(3, false, red, blue);
    ProbeElement under(1, false, RGB(0, 255, 0));
    layout.addElement(RECT{100, 50, 200, 150}, &element);
    layout.addElement(RECT{0, 0, 100, 50}, &under);
    layout.setBackgroundColor(white);
    Ui::Window window(0, 0, 320, 240);
    window.setLayout(&layout);
    pump();
    // The three pixels sample one area each: (150, 100) lies in the element, where blue covers its
    // red background; (50, 25) lies in the background-only element; (300, 200) lies in neither and
    // shows the layout's own colour.
    EXPECT_EQ(screenPixel(150, 100), blue);
    EXPECT_EQ(screenPixel(50, 25), RGB(0, 255, 0));
    EXPECT_EQ(screenPixel(300, 200), white);

    element.calls.clear();
    // With only the foreground invalid, the element's background is not asked for again.
    layout.invalidateForeground(RECT{100, 50, 200, 150});
    pump();
    EXPECT_EQ(element.calls, (std::vector<std::string>{"foreground"}));
    // Window coordinates on a surface of exactly the clip box.
    EXPECT_EQ(element.foregroundClip, (RECT{100, 50, 200, 150}));
}

TEST_F(WindowLayoutTest, AWindowGoneLeavesItsSurfaceForTheNextWindowOfItsSize) {
    // An odd width: the surface is a column wider, and it is kept under that size.
    const SIZE surfaceSize{320, 219};
    // Counts of live GDI objects show what outlives a window: the count must be higher once the
    // first window is gone, and the same again after a second window of that size has come and
    // gone.
    const auto before = platform::gdi::liveObjectCount();
    {
        ProbeElement everywhere(1, false, red, blue);
        layout.addElement(RECT{0, 0, 319, 219}, &everywhere);
        Ui::Window window(0, 0, 319, 219);
        window.setLayout(&layout);
        pump();
        // The layout lives on after this window, so it is detached first. It also keeps its
        // pointer to the element that ends with this block, which is why the second window is not
        // given this layout.
        window.setLayout(nullptr);
    }
    const auto kept = platform::gdi::liveObjectCount();
    EXPECT_GT(kept, before) << "the surface outlives its window";
    // The next window of that size takes it: it still holds the background painted above.
    const HBITMAP surface = Ui::WindowSurfaces::ofThisThread().take(surfaceSize);
    EXPECT_EQ(cegui::BitmapSize(surface), surfaceSize);
    {
        // The block ends this context before the surface is given back, so the bitmap is not left
        // selected in it.
        cegui::MemoryDc view(cegui::ScreenDc(), surface, true);
        // (318, 218) is the last pixel of the 319 by 219 window, so the background was painted to
        // its far corner.
        EXPECT_EQ(GetPixel(view, 318, 218), red);
    }
    // take removed the surface from the store. Unless it is returned under the same size, the next
    // window has to create one and the count below is off.
    Ui::WindowSurfaces::ofThisThread().giveBack(surface, surfaceSize);
    {
        Ui::Window again(0, 0, 319, 219);
        EXPECT_EQ(platform::gdi::liveObjectCount(), kept + 1) << "its context only, no new surface";
    }
    EXPECT_EQ(platform::gdi::liveObjectCount(), kept);
}

TEST_F(WindowLayoutTest, AWindowOfASizeSeenBeforeShowsNothingOfTheWindowBeforeIt) {
    {
        // A view painted all over, and gone: its window's surface is kept for the next.
        ProbeElement everywhere(3, false, red, blue);
        // A layout of its own, so that the element ending with this block does not stay behind in
        // the fixture's layout.
        Ui::WindowLayout earlier;
        earlier.addElement(RECT{0, 0, 320, 220}, &everywhere);
        earlier.setBackgroundColor(red);
        Ui::Window window(0, 0, 320, 220);
        window.setLayout(&earlier);
        pump();
        ASSERT_EQ(screenPixel(319, 219), blue);
        window.setLayout(nullptr);
    }
    ProbeElement corner(3, false, RGB(0, 255, 0), RGB(0, 255, 0));
    layout.addElement(RECT{0, 0, 10, 10}, &corner);
    layout.setBackgroundColor(white);
    Ui::Window window(0, 0, 320, 220);
    window.setLayout(&layout);
    pump();
    // Then a paint of a part only, in the frame the whole first paint left behind.
    layout.invalidateForeground(RECT{0, 0, 10, 10});
    pump();
    const auto shown = platform::user::Screen::instance().pixels();
    int stale = 0;
    // Counts over all 70400 pixels of the window, so a single red or blue one left from the
    // earlier view is enough to fail. Green is expected in the 10 by 10 corner and white
    // elsewhere.
    for (int y = 0; y < 220; ++y) {
        for (int x = 0; x < 320; ++x) {
            const COLORREF expected = x < 10 && y < 10 ? RGB(0, 255, 0) : white;
            stale += shown[y * 320 + x] != expected;
        }
    }
    EXPECT_EQ(stale, 0);
}

TEST_F(WindowLayoutTest, AWindowWithoutALayoutValidatesItsPaint) {
    Ui::Window window(10, 20, 110, 70);
    // With no layout to draw, this must leave the update region standing; only the paint inside
    // pump clears it.
    window.update();
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(window, &update, FALSE)) << "a new window needs its first paint";
    pump();
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    // The window is given by its edges: 110 - 10 = 100 wide and 70 - 20 = 50 high. Its client area
    // starts at (10, 20), so the point (1, 2) lands on (11, 22).
    EXPECT_EQ(window.clientSize(), (SIZE{100, 50}));
    EXPECT_EQ(window.clientToScreen(POINT{1, 2}), (POINT{11, 22}));
}

TEST_F(WindowLayoutTest, TheWindowIsATopMostPopUpNamedVeltrixAndMayHaveNoHeight) {
    Ui::Window window(0, 240, 320, 240);
    // Both style words are compared whole, so a bit added or dropped anywhere in them shows.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), 0x90000000u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), 0x44000008u);
    // Top and bottom are both 240, which leaves a height of 0. Attaching a layout, pumping and
    // detaching must still work on such a window.
    EXPECT_EQ(window.clientSize(), (SIZE{320, 0}));
    window.setLayout(&layout);
    pump();
    window.setLayout(nullptr);
    // Detaching also clears the layout's pointer back to the window, so it does not keep one to a
    // window that is about to go.
    EXPECT_EQ(layout.window(), nullptr);
}

TEST_F(WindowLayoutTest, MovingAnElementKeepsItsPlaceInTheLayers) {
    ProbeElement first(2, false);
    ProbeElement second(2, false);
    layout.addElement(RECT{0, 0, 10, 10}, &first);
    layout.addElement(RECT{0, 0, 10, 10}, &second);
    // Both elements share a rectangle, so their order decides which is drawn on top. A move done
    // by removing and adding again would put the first behind the second, and entries()[0] would
    // no longer be the first.
    layout.moveElement(&first, RECT{50, 50, 60, 60});
    EXPECT_EQ(layout.elementRect(&first), (RECT{50, 50, 60, 60}));
    EXPECT_EQ(layout.entries()[0].element, &first);
}

}  // namespace
