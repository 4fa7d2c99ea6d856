#pragma once
// Elements drawn on a surface of their own: a screen-compatible memory surface filled with one
// colour, probed pixel by pixel.

#include <functional>

#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/dcDraw.h"

namespace elementtest {

constexpr COLORREF grey = RGB(9, 9, 9);
constexpr COLORREF ink = RGB(0, 0, 0);
constexpr COLORREF red = RGB(255, 0, 0);

class Surface {
public:
    explicit Surface(COLORREF fill = grey, int width = 320, int height = 240)
        : m_memory(cegui::ScreenDc(), width, height), m_width(width), m_height(height) {
        cegui::fillRect(m_memory, RECT{0, 0, width, height}, fill);
    }
    HDC dc() const { return m_memory; }
    COLORREF at(int x, int y) const { return GetPixel(m_memory, x, y); }
    // How many pixels of the rectangle have the colour.
    int count(const RECT& area, COLORREF colour) const {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                n += at(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }
    // The smallest rectangle holding every pixel of the colour within `area` (empty when none).
    RECT extentOf(COLORREF colour, const RECT& area) const {
        RECT found{area.right, area.bottom, area.left, area.top};
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                if (at(x, y) == colour) {
                    found = RECT{std::min(found.left, LONG(x)), std::min(found.top, LONG(y)),
                                 std::max(found.right, LONG(x + 1)),
                                 std::max(found.bottom, LONG(y + 1))};
                }
            }
        }
        return found;
    }

private:
    cegui::MemoryDc m_memory;
    int m_width;
    int m_height;
};

}  // namespace elementtest
