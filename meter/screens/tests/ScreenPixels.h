#pragma once
// What the display shows, read back for layout tests: pixels of the screen and the place of the
// topmost window (the pop-up opened last).

#include <algorithm>
#include <string>
#include <vector>

#include "platform/user/Screen.h"
#include "platform/user/SentMessages.h"
#include "platform/user/Windows.h"

namespace screentest {

// The default colour scheme's text and background.
constexpr COLORREF ink = RGB(0, 0, 0);
constexpr COLORREF paper = RGB(255, 255, 255);

// A copy of the whole screen, read pixel by pixel.
class ScreenPicture {
public:
    ScreenPicture() : m_pixels(platform::user::Screen::instance().pixels()) {}

    COLORREF at(LONG x, LONG y) const {
        return m_pixels[static_cast<std::size_t>(y * platform::user::screenWidth + x)];
    }
    // Pixels of `area` that have the colour.
    int count(const RECT& area, COLORREF colour) const {
        const std::vector<COLORREF> pixels = cut(area);
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
    // The pixels of `area`, row by row.
    std::vector<COLORREF> cut(const RECT& area) const {
        std::vector<COLORREF> all;
        for (LONG y = area.top; y < area.bottom; ++y) {
            for (LONG x = area.left; x < area.right; ++x)
                all.push_back(at(x, y));
        }
        return all;
    }

private:
    std::vector<COLORREF> m_pixels;
};

inline RECT topmostWindow() {
    RECT rect{};
    EnumWindows(
        [](HWND window, LPARAM found) {
            GetWindowRect(window, reinterpret_cast<RECT*>(found));
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&rect));
    return rect;
}

inline std::string describe(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

}  // namespace screentest
