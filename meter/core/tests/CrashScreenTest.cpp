/*
 * Shows the crash screen under a policy that throws, so that the test survives it, then checks the
 * debug line and compares the screen's pixels with the area the text should cover.
 */
#include <gtest/gtest.h>

#include "meter/core/CrashScreen.h"
#include "meter/core/FatalPolicy.h"
#include "platform/kernel/Debug.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"

namespace {

TEST(CrashScreen, DrawsItsLineBlackOnWhiteAtTheTopLeftAndPrintsIt) {
    setFatalPolicy(FatalPolicy::throwFatalStop);
    platform::user::Screen::instance().clear();
    platform::kernel::DebugCapture capture;
    const void* address = reinterpret_cast<const void*>(0x1234);
    EXPECT_THROW(showCrashScreen(L"Timing", 0xC0000005, address), FatalStop);
    const std::wstring text = crashScreenText(L"Timing", 0xC0000005, address);
    EXPECT_TRUE(capture.contains(text + L"\r\n"));

    HDC dc = GetDC(nullptr);
    // Measures the same text in a 13-pixel bold font; the extent, laid at (0,0), bounds where
    // white may appear.
    LOGFONTW font{};
    font.lfHeight = -13;
    font.lfWeight = FW_BOLD;
    HFONT f = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE extent;
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    DeleteObject(f);
    int black = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            const bool inCell = x < extent.cx && y < extent.cy;
            if (!inCell) {
                ASSERT_EQ(c, RGB(0, 0, 0)) << x << "," << y;  // the cleared screen
            } else {
                ASSERT_TRUE(c == RGB(0, 0, 0) || c == RGB(255, 255, 255)) << x << "," << y;
                black += c == RGB(0, 0, 0);
            }
        }
    }
    ReleaseDC(nullptr, dc);
    // Enough black in the cell shows that glyphs were drawn; less than half of it black shows that
    // the background really was painted white.
    EXPECT_GT(black, 100);
    EXPECT_LT(black, extent.cx * extent.cy / 2);
}

}  // namespace
