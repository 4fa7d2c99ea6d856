#pragma once
// Figures and words on the meter's screen read back from a snapshot, for the end-to-end tests that
// follow a run over time. The display draws text with one-bit glyphs, so a text in a font has one
// exact ink: the platform's own text drawing draws it again here, and the black ink of an area of
// the snapshot is compared with it pixel for pixel. A figure is read a character at a time from
// the left (the character whose ink the screen holds at the pen's place, the one with most ink
// when several fit, since a neighbour can only add ink), and what was read counts only when the
// whole text, drawn at once, is exactly what the screen shows there. What follows the figure (the
// unit after a number, say) ends it. A field that aligns its text to its right edge clips there the
// ink a glyph draws past its advance (the bar of a '4', say): an area that ends at such an edge
// says so, and the ink past it is not looked for.

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/PngFile.h"
#include "platform/gdi/tests/GdiFixture.h"

namespace programtest {

struct ScreenArea {
    int left;
    int top;
    int right;
    int bottom;
    // The screen clips the text of the area at its right edge; a glyph's advance ends by it.
    bool clipsRight = false;
};

// The ink of a text drawn with its pen at (0, 0), the top left of its character cell.
struct TextInk {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<bool> ink;
    // Where the pen stands after it.
    int advance = 0;

    bool at(int x, int y) const { return ink[static_cast<std::size_t>(y * width + x)]; }
};

// "Arial", as the display maps it, at a character height, bold or not.
class ScreenFont {
public:
    ScreenFont(int characterHeight, bool bold) : m_height(characterHeight), m_bold(bold) {
        for (wchar_t c : std::wstring(L"0123456789.:-")) m_glyphs.emplace(c, draw(std::wstring(1, c)));
    }

    int digitHeight() const { return m_glyphs.at(L'8').height; }

    // The figure ("0.000", "00:00:10", "-12") drawn first in `area`, or nothing.
    std::string read(const platform::gdi::PngImage& image, const ScreenArea& area) const {
        const auto first = firstInk(image, area);
        if (!first) return {};
        const auto [column, row] = *first;
        const TextInk& eight = m_glyphs.at(L'8');
        // Round digits may reach a row above the others.
        for (int cellTop = row - eight.top - 1; cellTop <= row - eight.top + 1; ++cellTop) {
            std::wstring text = guess(image, area, column, cellTop);
            for (; !text.empty(); text.pop_back()) {
                if (drawnAt(image, area, column, cellTop, text)) return std::string(text.begin(), text.end());
            }
        }
        return {};
    }

    // Whether `word` is drawn somewhere in `area`, the ink around it in its own columns included.
    bool shows(const platform::gdi::PngImage& image, const ScreenArea& area, const std::wstring& word) const {
        const TextInk ink = draw(word);
        for (int top = area.top; top + ink.height <= area.bottom; ++top) {
            for (int left = area.left; left + ink.width <= area.right; ++left) {
                if (covers(image, left, top, ink, true)) return true;
            }
        }
        return false;
    }

private:
    static bool isInk(const platform::gdi::PngImage& image, int x, int y) {
        return x >= 0 && y >= 0 && x < image.width && y < image.height &&
               image.pixels[static_cast<std::size_t>(y * image.width + x)] == gditest::black;
    }

    // The leftmost column with ink, and the topmost row with ink in the whole area.
    static std::optional<std::pair<int, int>> firstInk(const platform::gdi::PngImage& image,
                                                       const ScreenArea& area) {
        int column = area.right;
        int row = area.bottom;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                if (isInk(image, x, y)) column = std::min(column, x), row = std::min(row, y);
            }
        }
        if (column == area.right) return std::nullopt;
        return std::make_pair(column, row);
    }

    // The screen holds the ink at (left, top) (exactly, with `exact`: blank where it is blank).
    // Ink at `clip` and right of it is not looked at.
    static bool covers(const platform::gdi::PngImage& image, int left, int top, const TextInk& ink, bool exact,
                       int clip = std::numeric_limits<int>::max()) {
        for (int y = 0; y < ink.height; ++y) {
            for (int x = 0; x < ink.width && left + x < clip; ++x) {
                const bool shown = isInk(image, left + x, top + y);
                if (ink.at(x, y) ? !shown : exact && shown) return false;
            }
        }
        return true;
    }

    static int clip(const ScreenArea& area) {
        return area.clipsRight ? area.right : std::numeric_limits<int>::max();
    }
    // A glyph with its pen at `pen` lies in the area: its ink, or at a clipping edge its advance.
    static bool fits(const ScreenArea& area, int pen, const TextInk& glyph) {
        return area.clipsRight ? pen + glyph.advance <= area.right : pen + glyph.left + glyph.width <= area.right;
    }

    // Character by character from the pen's place; the first character's pen follows from the
    // first ink column.
    std::wstring guess(const platform::gdi::PngImage& image, const ScreenArea& area, int column, int cellTop) const {
        std::wstring text;
        std::optional<int> pen;
        for (;;) {
            const wchar_t* best = nullptr;
            int bestInk = -1;
            int bestPen = 0;
            for (const auto& [c, glyph] : m_glyphs) {
                const int at = pen.value_or(column - glyph.left);
                const int inkCount = static_cast<int>(std::count(glyph.ink.begin(), glyph.ink.end(), true));
                if (!fits(area, at, glyph) || inkCount <= bestInk) continue;
                if (covers(image, at + glyph.left, cellTop + glyph.top, glyph, false, clip(area))) {
                    best = &c, bestInk = inkCount, bestPen = at;
                }
            }
            if (best == nullptr) return text;
            text += *best;
            pen = bestPen + m_glyphs.at(*best).advance;
        }
    }

    // The whole of `text` drawn with its ink starting at `column`, and nothing else in the columns
    // it takes within the area.
    bool drawnAt(const platform::gdi::PngImage& image, const ScreenArea& area, int column, int cellTop,
                 const std::wstring& text) const {
        const TextInk ink = draw(text);
        if (!covers(image, column, cellTop + ink.top, ink, true, clip(area))) return false;
        for (int x = column; x < std::min(column + ink.width, clip(area)); ++x) {
            for (int y = area.top; y < area.bottom; ++y) {
                const bool inside = y >= cellTop + ink.top && y < cellTop + ink.top + ink.height;
                if (!inside && isInk(image, x, y)) return false;
            }
        }
        return true;
    }

    TextInk draw(const std::wstring& text) const {
        constexpr int width = 480;
        constexpr int height = 160;
        constexpr int pen = 8;
        gditest::MemoryCanvas canvas(width, height);
        LOGFONTW font{};
        font.lfHeight = -m_height;
        font.lfWeight = m_bold ? FW_BOLD : FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfPitchAndFamily = FF_SWISS;
        const std::wstring face = L"Arial";
        std::copy(face.begin(), face.end(), font.lfFaceName);
        HFONT handle = CreateFontIndirectW(&font);
        HGDIOBJ previous = SelectObject(canvas.dc(), handle);
        SetTextColor(canvas.dc(), gditest::black);
        SetBkMode(canvas.dc(), TRANSPARENT);
        ExtTextOutW(canvas.dc(), pen, pen, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
        SIZE extent{};
        GetTextExtentPoint32W(canvas.dc(), text.c_str(), static_cast<int>(text.size()), &extent);
        SelectObject(canvas.dc(), previous);
        DeleteObject(handle);
        const std::vector<COLORREF> pixels = canvas.pixels();
        int left = width, top = height, right = 0, bottom = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (pixels[static_cast<std::size_t>(y * width + x)] == gditest::black) {
                    left = std::min(left, x), top = std::min(top, y);
                    right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
                }
            }
        }
        TextInk ink;
        ink.advance = extent.cx;
        if (right == 0) return ink;
        ink.left = left - pen;
        ink.top = top - pen;
        ink.width = right - left;
        ink.height = bottom - top;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x)
                ink.ink.push_back(pixels[static_cast<std::size_t>(y * width + x)] == gditest::black);
        }
        return ink;
    }

    int m_height;
    bool m_bold;
    std::map<wchar_t, TextInk> m_glyphs;
};

// The large reading: its font is the largest in which the screen's sample text fits, so the font
// is found from the height of the tallest ink shown (a digit's). A round digit ('8', '0') reaches a
// row above and a row below the flat ones ("111.1" has none), so every font whose '8' is from a
// row shorter to two rows taller than that ink is tried; only an exact reading counts.
inline std::string readLargeNumber(const platform::gdi::PngImage& image, const ScreenArea& area) {
    static std::map<int, ScreenFont> fonts;
    int tallest = 0;
    for (int x = area.left; x < area.right; ++x) {
        int top = area.bottom, bottom = area.top;
        for (int y = area.top; y < area.bottom; ++y) {
            if (image.pixels[static_cast<std::size_t>(y * image.width + x)] == gditest::black)
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
        }
        tallest = std::max(tallest, bottom - top);
    }
    std::string best;
    for (int height = 16; height <= 90; ++height) {
        const ScreenFont& font = fonts.try_emplace(height, height, true).first->second;
        if (font.digitHeight() < tallest - 1 || font.digitHeight() > tallest + 2) continue;
        const std::string text = font.read(image, area);
        if (text.size() > best.size()) best = text;
    }
    return best;
}

}  // namespace programtest
