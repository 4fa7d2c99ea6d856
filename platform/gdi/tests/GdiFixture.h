#pragma once
// A memory DC on a white colour bitmap, and pixel pictures: each character of a row stands for one
// pixel colour, so a test states the exact pixels it expects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace gditest {

constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);
constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF green = RGB(0, 255, 0);
constexpr COLORREF blue = RGB(0, 0, 255);

class MemoryCanvas {
public:
    MemoryCanvas(int width, int height, COLORREF background = white) : m_width(width), m_height(height) {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateCompatibleBitmap(m_dc, width, height);
        m_previous = SelectObject(m_dc, m_bitmap);
        fill(background);
    }
    ~MemoryCanvas() {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    void fill(COLORREF colour) {
        POINT origin;
        SetViewportOrgEx(m_dc, 0, 0, &origin);
        HRGN saved = CreateRectRgn(0, 0, 0, 0);
        bool hadClip = GetClipRgn(m_dc, saved) == 1;
        SelectClipRgn(m_dc, nullptr);
        HBRUSH brush = CreateSolidBrush(colour);
        const RECT all{0, 0, m_width, m_height};
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
        SelectClipRgn(m_dc, hadClip ? saved : nullptr);
        DeleteObject(saved);
        SetViewportOrgEx(m_dc, origin.x, origin.y, nullptr);
    }
    // Reads pixels through a fresh DC on the same bitmap, so the DC's origin and clip do not count.
    COLORREF at(int x, int y) const {
        HDC reader = CreateCompatibleDC(nullptr);
        SelectObject(m_dc, m_previous);
        HGDIOBJ old = SelectObject(reader, m_bitmap);
        COLORREF c = GetPixel(reader, x, y);
        SelectObject(reader, old);
        DeleteDC(reader);
        SelectObject(m_dc, m_bitmap);
        return c;
    }
    // The rows of the picture of the area at (x, y), one character per pixel from `legend`
    // ('?' for a colour not in it).
    std::vector<std::string> picture(int x, int y, int width, int height,
                                     const std::map<char, COLORREF>& legend) const {
        const std::vector<COLORREF> all = pixels();
        std::vector<std::string> rows;
        for (int j = 0; j < height; ++j) {
            std::string row;
            for (int i = 0; i < width; ++i) {
                COLORREF c = all[static_cast<std::size_t>((y + j) * m_width + x + i)];
                char symbol = '?';
                for (const auto& [key, colour] : legend) {
                    if (colour == c) symbol = key;
                }
                row += symbol;
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Bounding box of the pixels that differ from `background`.
    RECT paintedBox(COLORREF background = white) const {
        const std::vector<COLORREF> all = pixels();
        RECT box{m_width, m_height, 0, 0};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (all[static_cast<std::size_t>(y * m_width + x)] != background) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box.right == 0 ? RECT{0, 0, 0, 0} : box;
    }
    int count(COLORREF colour) const {
        const std::vector<COLORREF> all = pixels();
        return static_cast<int>(std::count(all.begin(), all.end(), colour));
    }
    // Every pixel, top row first, read in one go (a test that looks at thousands of pixels would
    // spend seconds on a DC for each).
    std::vector<COLORREF> pixels() const {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(m_width) * m_height * 4);
        GetDIBits(m_dc, m_bitmap, 0, static_cast<UINT>(m_height), bits.data(), &info, DIB_RGB_COLORS);
        std::vector<COLORREF> all(static_cast<std::size_t>(m_width) * m_height);
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = RGB(bits[i * 4 + 2], bits[i * 4 + 1], bits[i * 4]);
        return all;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;
};

inline const std::map<char, COLORREF> blackOnWhite{{'.', white}, {'#', black}};

}  // namespace gditest
