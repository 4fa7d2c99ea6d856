/*
 * Checks what ends up on the whole screen: the startup picture against its bitmap resource, a
 * painted card against a stored picture, and the comparison helper itself. The tests share
 * Screen::instance(), so each clears it before drawing. The card is painted only when a WM_PAINT
 * message is dispatched, so its test has to empty the message queue before comparing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "meter/resources/ProgramResources.h"
#include "meter/ui/cegui/Bitmap.h"
#include "meter/ui/cegui/IconInfo.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/StartupPicture.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/cegui/dcText.h"
#include "platform/gdi/PngFile.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"
#include "testsupport/GoldenScreen.h"
#include "testsupport/TempDir.h"

namespace {

using platform::user::Screen;

TEST(StartupPicture, CoversTheWholeScreen) {
    registerProgramResources();
    Screen::instance().clear();
    Ui::showStartupPicture();
    cegui::Bitmap picture(101);
    HDC screen = GetDC(nullptr);
    cegui::MemoryDc memory(screen, picture);
    // A grid of 35 rows by 64 columns samples 2240 of the 76800 pixels, and ASSERT_EQ stops at the
    // first mismatch.
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 5) ASSERT_EQ(GetPixel(screen, x, y), GetPixel(memory, x, y)) << x << "," << y;
    ReleaseDC(nullptr, screen);
}

// A test card through windows, the wrappers and every kind of output, compared with the golden
// picture of the whole screen.
LRESULT cardProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT ps;
    // BeginPaint marks the window as painted; without it WM_PAINT would keep coming and the test's
    // PeekMessage loop would not end.
    HDC dc = BeginPaint(window, &ps);
    // The window class has no background brush, so this fill has to cover the whole client area.
    cegui::fillRect(dc, RECT{0, 0, 320, 240}, RGB(240, 240, 230));
    const COLORREF bars[] = {RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(0, 255, 0),
                             RGB(255, 0, 255), RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 0, 0)};
    // Eight bars of 40 fill the 320 columns; the last runs from 280 up to 320, which is excluded.
    for (int i = 0; i < 8; ++i) cegui::fillRect(dc, RECT{i * 40, 0, i * 40 + 40, 40}, bars[i]);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 128));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush leaves the ellipse and the rectangle unfilled.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    cegui::ellipse(dc, RECT{110, 50, 210, 150});
    cegui::rectangle(dc, RECT{10, 50, 100, 100});
    // Steps of 6 make the ticks alternate: x 10 leaves remainder 2 and is 7 long, x 16 leaves 0
    // and is 11 long.
    for (int x = 10; x < 100; x += 6) cegui::drawLine(dc, POINT{x, 140}, POINT{x, 140 - (x % 4 ? 7 : 11)});
    // The old brush and pen go back first, because a pen must not be deleted while it is selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    LOGFONTW f{};
    f.lfHeight = -13;
    f.lfWeight = FW_BOLD;
    std::wcsncpy(f.lfFaceName, L"Arial", LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&f);
    HGDIOBJ oldFont = SelectObject(dc, font);
    cegui::drawTextInRect(dc, L"The quick brown fox jumps over the lazy dog", RECT{220, 50, 315, 150},
                          cegui::DrawTextFormat(DT_WORDBREAK | DT_CENTER | DT_NOPREFIX));
    // Under this alignment the point 160, 200 is the middle of the text's baseline.
    SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    SetBkMode(dc, TRANSPARENT);
    cegui::drawText(dc, L"Veltrix 0123456789 W/mJ", POINT{160, 200});
    SelectObject(dc, oldFont);
    DeleteObject(font);
    for (auto [id, x] : {std::pair{103, 10}, std::pair{104, 30}, std::pair{102, 50}}) {
        // Sizes of 0 without LR_DEFAULTSIZE load the icon at its own size; without LR_SHARED the
        // caller has to destroy it.
        HICON icon = static_cast<HICON>(LoadImageW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id)),
                                                   IMAGE_ICON, 0, 0, 0));
        cegui::drawIcon(dc, x, 210, icon, RGB(200, 0, 0));
        DestroyIcon(icon);
    }
    EndPaint(window, &ps);
    return 0;
}

TEST(TestCard, MatchesItsGoldenPicture) {
    registerProgramResources();
    Screen::instance().clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = cardProcedure;
    wc.lpszClassName = L"testCard";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"testCard", L"Veltrix", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240,
                                  nullptr, nullptr, nullptr, nullptr);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_TRUE(testsupport::screenMatchesGolden(std::filesystem::path(VELTRIX_GOLDEN_DIR) / "testcard.png"));
    DestroyWindow(window);
}

TEST(GoldenScreen, ReportsAndKeepsAScreenThatDiffers) {
    testsupport::TempDir dir;
    const std::filesystem::path golden = dir.path() / "card.png";
    Screen::instance().clear();
    // The golden picture is the cleared screen itself, so the two pixels set later are the whole
    // difference.
    ASSERT_TRUE(Screen::instance().savePng(golden.string()));
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden));

    HDC screen = GetDC(nullptr);
    SetPixel(screen, 10, 20, RGB(255, 0, 0));
    SetPixel(screen, 11, 20, RGB(255, 0, 0));
    ReleaseDC(nullptr, screen);
    const testing::AssertionResult result = testsupport::screenMatchesGolden(golden);
    EXPECT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("2 pixels differ"), std::string::npos) << message;
    const std::filesystem::path kept = std::filesystem::absolute("golden-actual/card.png");
    EXPECT_NE(message.find(kept.string()), std::string::npos) << message;
    EXPECT_TRUE(platform::gdi::loadPng(kept.string()));
    // The kept picture lies under the working directory, outside the temporary one, so it is
    // removed by hand.
    std::filesystem::remove(kept);
    EXPECT_FALSE(testsupport::screenMatchesGolden(dir.path() / "missing.png"));
}

}  // namespace
