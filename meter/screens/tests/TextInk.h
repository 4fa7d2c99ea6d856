#pragma once
// A text as a font draws it, for tests that look for it on the screen: its ink in Arial (the
// settings block's face and the screens' text font), of normal weight unless asked otherwise, at a
// character height, cut to the box around the ink, and whether the screen shows that ink
// somewhere in an area.

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "meter/screens/tests/ScreenPixels.h"
#include "meter/ui/ScriptTypes.h"
#include "platform/gdi/tests/GdiFixture.h"

namespace screentest {

struct Ink {
    LONG width = 0;
    LONG height = 0;
    std::vector<bool> pixels;

    bool operator==(const Ink&) const = default;
    bool operator<(const Ink& other) const {
        return std::tie(width, height, pixels) < std::tie(other.width, other.height, other.pixels);
    }
};

inline Ink inkOf(const std::wstring& text, int characterHeight, LONG weight = FW_NORMAL) {
    gditest::MemoryCanvas canvas(160, 40);
    LOGFONTW font = Ui::ScriptTypes::defaultFont();
    font.lfHeight = -characterHeight;
    font.lfWeight = weight;
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ previous = SelectObject(canvas.dc(), handle);
    SetTextColor(canvas.dc(), gditest::black);
    SetBkMode(canvas.dc(), TRANSPARENT);
    ExtTextOutW(canvas.dc(), 4, 4, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    SelectObject(canvas.dc(), previous);
    DeleteObject(handle);
    const std::vector<std::string> rows =
        canvas.picture(0, 0, 160, 40, {{'#', gditest::black}, {'.', gditest::white}});
    LONG left = 160, top = 40, right = 0, bottom = 0;
    for (LONG y = 0; y < 40; ++y) {
        for (LONG x = 0; x < 160; ++x) {
            if (rows[y][x] == '#') {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
            }
        }
    }
    Ink ink;
    for (LONG y = top; y < bottom; ++y) {
        for (LONG x = left; x < right; ++x)
            ink.pixels.push_back(rows[y][x] == '#');
    }
    ink.width = std::max<LONG>(right - left, 0);
    ink.height = std::max<LONG>(bottom - top, 0);
    return ink;
}

// Whether `ink` stands somewhere in `area` of the screen, pixel for pixel.
inline bool drawnIn(const ScreenPicture& screen, const RECT& area, const Ink& ink) {
    for (LONG top = area.top; top + ink.height <= area.bottom; ++top) {
        for (LONG left = area.left; left + ink.width <= area.right; ++left) {
            bool same = true;
            for (LONG y = 0; same && y < ink.height; ++y) {
                for (LONG x = 0; same && x < ink.width; ++x) {
                    same = (screen.at(left + x, top + y) == screentest::ink) ==
                           ink.pixels[static_cast<std::size_t>(y * ink.width + x)];
                }
            }
            if (same)
                return true;
        }
    }
    return false;
}

}  // namespace screentest
