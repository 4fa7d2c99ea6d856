/*
 * Exercises the GDI and window wrappers through real contexts. The failure tests switch the fatal
 * policy to throwing, make one bad call and compare the start of the message that fatalLineOf
 * catches. The drawing tests paint on a Surface and read pixels or context state back. Where a
 * wrapper restores something, the change is made in an inner block and checked after its closing
 * brace, when the destructors have run. Tests that load pictures or icons by number and expect to
 * find them register the program resources first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "meter/core/FatalPolicy.h"
#include "meter/resources/ProgramResources.h"
#include "meter/ui/cegui/Bitmap.h"
#include "meter/ui/cegui/BrushOriginScope.h"
#include "meter/ui/cegui/ClipRegion.h"
#include "meter/ui/cegui/DcColorSetting.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/GuiElement.h"
#include "meter/ui/cegui/Icon.h"
#include "meter/ui/cegui/IconInfo.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/ViewportOriginScope.h"
#include "meter/ui/cegui/WindowClass.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/cegui/dcOrigin.h"
#include "meter/ui/cegui/dcText.h"
#include "platform/kernel/LastError.h"
#include "platform/user/Windows.h"

namespace {

constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF red = RGB(255, 0, 0);

// A screen-compatible memory surface, as the display's surfaces are.
class Surface {
public:
    Surface(int w, int h) : m_screen(GetDC(nullptr)), m_memory(m_screen, w, h) {
        // The white ground gives untouched pixels a known value. MemoryDc rounds an odd width up,
        // so with w = 9 the bitmap has a tenth column that this fill leaves alone.
        cegui::fillRect(m_memory, RECT{0, 0, w, h}, white);
    }
    ~Surface() { ReleaseDC(nullptr, m_screen); }
    HDC dc() const { return m_memory; }
    COLORREF at(int x, int y) const { return GetPixel(m_memory, x, y); }

private:
    // Declared before m_memory, because members are built in declaration order and m_memory needs
    // the screen context.
    HDC m_screen;
    cegui::MemoryDc m_memory;
};

LOGFONTW arial(LONG height) {
    LOGFONTW f{};
    // A negative height, such as -20, asks for a character height of 20 rather than a cell height.
    f.lfHeight = height;
    f.lfWeight = FW_BOLD;
    // At most LF_FACESIZE - 1 characters are copied into the zeroed structure, so the name stays
    // terminated.
    std::wcsncpy(f.lfFaceName, L"Arial", LF_FACESIZE - 1);
    return f;
}

// Runs the call and returns the message of the FatalStop it throws, which needs the throwFatalStop
// policy set beforehand. A call that returns normally gives a text that begins like no expected
// message, so the comparison fails and shows it.
std::wstring fatalLineOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const FatalStop& stop) {
        return stop.line();
    }
    return L"(no fatal stop)";
}

struct CheckCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    std::function<void()> call;
    std::wstring expected;  // the line up to its line number
};

class FatalChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(FatalChecks, QuoteTheCallAndItsUnit) {
    registerProgramResources();
    setFatalPolicy(FatalPolicy::throwFatalStop);
    const std::wstring line = fatalLineOf(GetParam().call);
    // Only the beginning is compared, so moving a wrapper's code and changing its line number does
    // not break the case.
    EXPECT_EQ(line.substr(0, GetParam().expected.size()), GetParam().expected) << line;
}

// A made-up value that names no device context, so calls given it fail without touching a real
// one.
HDC const noDc = reinterpret_cast<HDC>(0x10);

// Each case pairs a bad call with the call text its wrapper reports, so rewording that text in a
// wrapper means changing it here too. Resource 4242 is expected to be missing, which gives error
// 1814 (resource name not found). The false context gives 6 (invalid handle), except that the
// DrawText case expects 87 (invalid parameter).
INSTANTIATE_TEST_SUITE_P(
    Cegui, FatalChecks,
    testing::Values(
        CheckCase{"bitmap", [] { cegui::Bitmap missing(4242); },
                  L"FAILED: 'LoadBitmap(instance(), MAKEINTRESOURCE(resourceId))' == 0 with GetLastError() == 1814 in "
                  L"'bitmap' at line "},
        CheckCase{"icon", [] { cegui::Icon missing(4242, SIZE{0, 0}); },
                  L"FAILED: 'LoadImage(instance(), MAKEINTRESOURCE(resourceId), IMAGE_ICON, size.cx, size.cy, 0)' == 0 "
                  L"with GetLastError() == 1814 in 'icon' at line "},
        CheckCase{"rectangle", [] { cegui::rectangle(noDc, RECT{0, 0, 1, 1}); },
                  L"FAILED: 'Rectangle(dc, location.left, location.top, location.right, location.bottom)' == 0 with "
                  L"GetLastError() == 6 in 'dcDraw' at line "},
        CheckCase{"fillRect", [] { cegui::fillRect(noDc, RECT{0, 0, 1, 1}, 0); },
                  L"FAILED: 'ExtTextOut(dc, 0, 0, ETO_OPAQUE, &location, 0, 0, 0)' == 0 with GetLastError() == 6 in "
                  L"'dcDraw' at line "},
        CheckCase{"metrics", [] { cegui::textMetrics(noDc); },
                  L"FAILED: 'GetTextMetrics(dc, &result)' == 0 with GetLastError() == 6 in 'dcText' at line "},
        CheckCase{"drawText", [] { cegui::drawTextInRect(noDc, L"x", RECT{0, 0, 1, 1}, cegui::DrawTextFormat(0)); },
                  L"FAILED: '::DrawText(dc, text.c_str(), text.size(), &bounds, format)' == 0 with GetLastError() == 87 "
                  L"in 'dcText' at line "},
        CheckCase{"origin", [] { cegui::setViewportOrigin(noDc, POINT{1, 1}); },
                  L"FAILED: 'SetViewportOrgEx(dc, origin.x, origin.y, &oldOrigin)' == 0 with GetLastError() == 6 in "
                  L"'dcOrigin' at line "},
        CheckCase{"brushOrigin", [] { cegui::BrushOriginScope scope(noDc, POINT{1, 1}); },
                  L"FAILED: 'SetBrushOrgEx(m_dc, origin.x, origin.y, &prevOrigin)' == 0 with GetLastError() == 6 in "
                  L"'dcOrigin' at line "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cegui, AFailedClassRegistrationOtherThanAnExistingClassIsReported) {
    setFatalPolicy(FatalPolicy::throwFatalStop);
    const std::wstring line = fatalLineOf([] { cegui::registerWindowClass(nullptr, 0); });
    // 67 is the length of the expected text, which ends after the first letter of the unit name;
    // the two have to change together.
    EXPECT_EQ(line.substr(0, 67), L"FAILED: 'RegisterClass(&info)' == 0 with GetLastError() == 87 in 'w");
}

LRESULT someProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

TEST(Cegui, RegisteringTheSameProcedureAndStyleTwiceGivesOneName) {
    const std::wstring first = cegui::registerWindowClass(someProcedure, 0);
    EXPECT_EQ(cegui::registerWindowClass(someProcedure, 0), first);
    // A search with rfind from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(first.rfind(L"cegui:", 0), 0u);
    EXPECT_NE(cegui::registerWindowClass(someProcedure, 8), first);
}

TEST(Cegui, MemoryDcRoundsAnOddWidthUp) {
    HDC screen = GetDC(nullptr);
    for (auto [asked, got] : {std::pair{75, 76}, std::pair{76, 76}}) {
        cegui::MemoryDc memory(screen, asked, 10);
        EXPECT_EQ(cegui::BitmapSize(memory.bitmap()).cx, got);
    }
    ReleaseDC(nullptr, screen);
}

TEST(Cegui, MemoryDcKeepsItsBitmapWhileTheSizeStaysAndReplacesItWhenTheSizeChanges) {
    registerProgramResources();
    HDC screen = GetDC(nullptr);
    cegui::MemoryDc memory(screen, 75, 10);
    const HBITMAP first = memory.bitmap();
    // Requests for 75 and 76 both come to a bitmap 76 wide, so neither resize may replace the
    // first one.
    for (int width : {75, 76}) {
        SCOPED_TRACE(width);
        memory.resize(screen, width, 10);
        EXPECT_EQ(memory.bitmap(), first);
    }
    const auto before = platform::gdi::liveObjectCount();
    // 77 rounds up to 78, which differs from 76 and so calls for a new bitmap. An unchanged object
    // count then means that one was made and one deleted.
    memory.resize(screen, 77, 10);
    EXPECT_NE(memory.bitmap(), first);
    EXPECT_EQ(cegui::BitmapSize(memory.bitmap()), (SIZE{78, 10}));
    EXPECT_EQ(platform::gdi::liveObjectCount(), before) << "the first bitmap is deleted";
    // A bitmap it was given is never taken for one it makes, whatever its size.
    cegui::MemoryDc given(screen, CreateCompatibleBitmap(screen, 8, 8), false);
    const HBITMAP givenBitmap = given.bitmap();
    given.resize(screen, 8, 8);
    EXPECT_NE(given.bitmap(), givenBitmap);
    ReleaseDC(nullptr, screen);
}

TEST(Cegui, MemoryDcDeletesOnlyTheBitmapItOwns) {
    registerProgramResources();
    HDC screen = GetDC(nullptr);
    // The bitmap passed with false belongs to the MemoryDc, so the count must be back here once
    // the block closes.
    const auto before = platform::gdi::liveObjectCount();
    { cegui::MemoryDc owned(screen, CreateCompatibleBitmap(screen, 4, 4), false); }
    EXPECT_EQ(platform::gdi::liveObjectCount(), before);
    cegui::Bitmap picture(111);
    { cegui::MemoryDc borrowed(screen, picture); }
    // Reading the size works only while the handle is valid, so this shows that the borrowed
    // picture outlived the MemoryDc.
    EXPECT_EQ(cegui::BitmapSize(picture), (SIZE{8, 8}));
    ReleaseDC(nullptr, screen);
}

TEST(Cegui, FillRectLeavesTheBackgroundColour) {
    Surface s(10, 10);
    // An unusual colour, so that a fill that changes the background colour and does not put it
    // back is noticed.
    SetBkColor(s.dc(), RGB(1, 2, 3));
    cegui::fillRect(s.dc(), RECT{2, 2, 5, 5}, red);
    EXPECT_EQ(GetBkColor(s.dc()), RGB(1, 2, 3));
    // The rectangle runs from 2 up to 5, which is excluded: 4,4 is its last pixel and 5,5 lies
    // just outside.
    EXPECT_EQ(s.at(4, 4), red);
    EXPECT_EQ(s.at(5, 5), white);
}

TEST(Cegui, ViewportOriginScopesMoveRelativelyAndRestore) {
    Surface s(4, 4);
    {
        cegui::ViewportOriginScope scope(s.dc(), 5, 0);
        // Adds to the origin in force: 5 + 5 gives 10.
        scope.move(5, 0);
        EXPECT_EQ(cegui::viewportOrigin(s.dc()), (POINT{10, 0}));
        // With true the offset is not added to the earlier moves, so the result is 1,2 and not
        // 11,2.
        scope.move(1, 2, true);
        EXPECT_EQ(cegui::viewportOrigin(s.dc()), (POINT{1, 2}));
    }
    // One restore undoes the constructor's offset and both moves.
    EXPECT_EQ(cegui::viewportOrigin(s.dc()), (POINT{0, 0}));
}

TEST(Cegui, NestedClipScopesLeaveTheOuterClippingInForce) {
    Surface s(10, 1);
    RECT box;
    {
        cegui::ClipRegion outer(s.dc(), RECT{2, 0, 8, 1});
        {
            // Clipping intersects: columns 0 to 4 within 2 to 8 leave 2 to 4.
            cegui::ClipRegion inner(s.dc(), RECT{0, 0, 4, 1});
            GetClipBox(s.dc(), &box);
            EXPECT_EQ(box, (RECT{2, 0, 4, 1}));
        }
        GetClipBox(s.dc(), &box);
        EXPECT_EQ(box, (RECT{2, 0, 8, 1}));
        // The fill asks for all ten columns, but only 2 to 7 may turn red.
        cegui::fillRect(s.dc(), RECT{0, 0, 10, 1}, red);
    }
    EXPECT_EQ(s.at(1, 0), white);
    EXPECT_EQ(s.at(2, 0), red);
    EXPECT_EQ(s.at(8, 0), white);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 0 when the context has no clip region, so this tells removed clipping
    // from a region that merely covers the surface.
    EXPECT_EQ(GetClipRgn(s.dc(), region), 0);
    DeleteObject(region);
}

TEST(Cegui, ColourSettingsRestoreTheColourFromBeforeTheFirstSet) {
    Surface s(1, 1);
    SetTextColor(s.dc(), RGB(9, 9, 9));
    {
        cegui::TextColor text(s.dc());
        text.set(red);
        // The second set must not replace the remembered colour; if it did, the scope would
        // restore red instead of 9,9,9.
        text.set(RGB(0, 0, 255));
        EXPECT_EQ(GetTextColor(s.dc()), RGB(0, 0, 255));
        cegui::ScopedBkMode mode(s.dc(), TRANSPARENT);
        cegui::ScopedTextAlign align(s.dc(), TA_BASELINE);
        EXPECT_EQ(GetBkMode(s.dc()), TRANSPARENT);
    }
    EXPECT_EQ(GetTextColor(s.dc()), RGB(9, 9, 9));
    EXPECT_EQ(GetBkMode(s.dc()), OPAQUE);
    // 0 is TA_LEFT | TA_TOP, the alignment a new context starts with.
    EXPECT_EQ(GetTextAlign(s.dc()), 0u);
}

TEST(Cegui, FitFontHeightKeepsAFittingHeightAndTheSelection) {
    Surface s(10, 10);
    // SelectObject returns the object it replaces, so selecting a stock font and then putting the
    // old one back reveals which font is current.
    HGDIOBJ before = SelectObject(s.dc(), GetStockObject(SYSTEM_FONT));
    SelectObject(s.dc(), before);
    EXPECT_EQ(cegui::fitFontHeight(s.dc(), arial(-20), L"ok", 300), -20);
    EXPECT_EQ(SelectObject(s.dc(), before), before);
}

TEST(Cegui, FitFontHeightShrinksByTheRatioUntilItFits) {
    Surface s(10, 10);
    cegui::Font font(arial(-20));
    // Declared after the font, so that it is destroyed first, while the handle it uses still
    // exists.
    cegui::SelectedObject selection(s.dc(), font.handleRef());
    const int full = cegui::textExtent(s.dc(), L"A wide text").cx;
    // Half the width takes -20 to -10, or to -9 when full is odd and the half rounds down. A -10
    // that is still slightly too wide becomes -9 in the next round.
    const int fitted = cegui::fitFontHeight(s.dc(), arial(-20), L"A wide text", full / 2);
    EXPECT_LE(fitted, -9);
    EXPECT_GE(fitted, -10);
    cegui::Font smaller(arial(fitted));
    cegui::SelectedObject check(s.dc(), smaller.handleRef());
    EXPECT_LE(cegui::textExtent(s.dc(), L"A wide text").cx, full / 2);
    // Too wide even at the smallest size: the search still ends.
    EXPECT_EQ(cegui::fitFontHeight(s.dc(), arial(-20), L"A wide text", 0), -1);
}

TEST(Cegui, IconSizeOfMaskOnlyAndColourIcons) {
    // A row of 32 one-bit pixels takes 4 bytes, so this covers the 64 rows of the tall bitmap; the
    // 32-row mask reads the first half.
    std::vector<BYTE> bits(4 * 64, 0);
    HBITMAP tall = CreateBitmap(32, 64, 1, 1, bits.data());
    // An icon without a colour bitmap stacks its two masks in one bitmap, so 32 by 64 describes an
    // icon of 32 by 32.
    ICONINFO maskOnly{TRUE, 0, 0, tall, nullptr};
    HICON icon = CreateIconIndirect(&maskOnly);
    EXPECT_EQ(cegui::IconSize(icon), (SIZE{32, 32}));
    DestroyIcon(icon);
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 32, 32);
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, bits.data());
    ICONINFO coloured{TRUE, 0, 0, mask, colour};
    icon = CreateIconIndirect(&coloured);
    EXPECT_EQ(cegui::IconSize(icon), (SIZE{32, 32}));
    cegui::IconInfo info(icon);
    EXPECT_FALSE(info.monochrome());
    DestroyIcon(icon);
    // CreateIconIndirect copies the bitmaps, so the originals are still the test's to delete after
    // the icons are gone.
    DeleteObject(tall);
    DeleteObject(colour);
    DeleteObject(mask);
    ReleaseDC(nullptr, screen);
}

TEST(Cegui, AMonochromeIconDrawnInRedOnWhiteIsRedWhereItIsBlack) {
    registerProgramResources();
    Surface s(9, 9);
    SetTextColor(s.dc(), RGB(0, 255, 0));  // not used for icons
    cegui::Icon marker(109, SIZE{0, 0});
    cegui::drawIcon(s.dc(), 0, 0, marker, red);
    // The marker's black pixels are the two diagonals, which cross at 4,4; the rest must keep the
    // white ground.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(s.at(x, y), (x == y || x == 8 - y) ? red : white) << x << "," << y;
}

// Counts its draw calls and claims both layers, so that the background and the foreground pass
// each have to reach draw.
class Probe final : public Ui::GuiElement {
public:
    Probe() : GuiElement(true) {}
    void draw(HDC, const RECT&) override { ++draws; }
    int layer() override { return backgroundLayer | foregroundLayer; }
    int draws = 0;
};

TEST(Cegui, GuiElementPassesDrawBothPassesToDraw) {
    Probe probe;
    // A null context will do, because Probe's draw ignores its arguments.
    probe.drawBackground(nullptr, RECT{});
    probe.drawForeground(nullptr, RECT{});
    bool changed = false;
    probe.tick(changed);
    EXPECT_EQ(probe.draws, 2);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(probe.isVisible());
    EXPECT_TRUE(probe.animated());
}

}  // namespace
