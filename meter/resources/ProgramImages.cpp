#include "meter/resources/ProgramImages.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ResourceImages.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"

namespace programImages {

namespace {

using Picture = std::vector<std::string>;

Picture blank(int width, int height) { return Picture(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.')); }

// A battery outline with its terminal on top, filled from the bottom by `rows` of 14.
Picture battery(int rows) {
    Picture p = blank(14, 20);
    for (int x = 4; x < 10; ++x) p[0][x] = p[1][x] = '#';
    for (int x = 0; x < 14; ++x) p[2][x] = p[19][x] = '#';
    for (int y = 2; y < 20; ++y) p[y][0] = p[y][13] = '#';
    for (int y = 17; y > 17 - rows; --y)
        for (int x = 2; x < 12; ++x) p[y][x] = '#';
    return p;
}

Picture mirrored(Picture p) {
    for (auto& row : p) row = std::string(row.rbegin(), row.rend());
    return p;
}

// A filled triangle pointing right over columns first .. first + 5 of an 11-row icon, tip on the
// middle row.
void rightHead(Picture& p, int first) {
    for (int c = 0; c < 6; ++c)
        for (int y = c; y <= 10 - c; ++y) p[y][first + c] = '#';
}

Picture rightArrow() {
    Picture p = blank(17, 11);
    for (int y = 4; y <= 6; ++y)
        for (int x = 0; x < 11; ++x) p[y][x] = '#';
    rightHead(p, 11);
    return p;
}

Picture subMenuArrow() {
    Picture p = blank(17, 11);
    rightHead(p, 11);
    return p;
}

Picture marker() {
    Picture p = blank(9, 9);
    for (int i = 0; i < 9; ++i) p[i][i] = p[i][8 - i] = '#';
    return p;
}

// A narrow triangle 6 x 26 pointing right: full height at the left, a point at the right.
Picture narrowRight() {
    Picture p = blank(6, 26);
    for (int c = 0; c < 6; ++c) {
        const double half = 13.0 * (6 - c) / 6.0;
        for (int y = 0; y < 26; ++y)
            if (std::abs(y + 0.5 - 13.0) <= half) p[y][c] = '#';
    }
    return p;
}

void registerIcon(unsigned id, const Picture& picture) {
    const int w = static_cast<int>(picture[0].size());
    const int h = static_cast<int>(picture.size());
    std::vector<bool> mask;
    std::vector<bool> image;
    for (const auto& row : picture)
        for (char c : row) {
            mask.push_back(c == '.');
            image.push_back(c == 'o');
        }
    platform::kernel::registerResource(nullptr, platform::kernel::resourceTypeIcon, id,
                                       platform::gdi::encodeIconResource(w, h, mask, image));
}

void registerPattern(unsigned id, const std::uint8_t (&rows)[8]) {
    std::vector<std::uint32_t> pixels;
    for (std::uint8_t row : rows)
        for (int x = 0; x < 8; ++x) pixels.push_back(((row >> (7 - x)) & 1) ? 0x00FFFFFFu : 0u);
    platform::kernel::registerResource(nullptr, platform::kernel::resourceTypeBitmap, id,
                                       platform::gdi::encodeBitmapResource(8, 8, 1, pixels));
}

// A full-screen picture drawn with GDI, in its stored form: a vertical gradient between two colours,
// rings around the middle, and a title.
std::vector<std::uint8_t> fullScreen(COLORREF top, COLORREF bottom, const wchar_t* title, const wchar_t* subtitle) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 320, 240);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    for (int y = 0; y < 240; ++y) {
        auto mix = [&](int shift) {
            const int a = (top >> shift) & 0xFF;
            const int b = (bottom >> shift) & 0xFF;
            return static_cast<BYTE>(a + (b - a) * y / 239);
        };
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(mix(0), mix(8), mix(16)));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, 320, y);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (int r = 30; r <= 150; r += 30) {
        HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 255 - r, 64));
        HGDIOBJ old = SelectObject(dc, pen);
        Ellipse(dc, 160 - r, 120 - r, 160 + r, 120 + r);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    for (auto [text, height, y] : {std::tuple{title, -40, 130}, std::tuple{subtitle, -13, 160}}) {
        LOGFONTW f{};
        f.lfHeight = height;
        f.lfWeight = FW_BOLD;
        std::wcsncpy(f.lfFaceName, L"Arial", LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectW(&f);
        HGDIOBJ old = SelectObject(dc, font);
        ExtTextOutW(dc, 160, y, 0, nullptr, text, static_cast<UINT>(std::wcslen(text)), nullptr);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    SelectObject(dc, oldBitmap);
    // Read straight into the stored form: no full-screen buffer of pixels between.
    std::vector<std::uint8_t> resource = platform::gdi::encodeBitmapResource(bitmap, 320, 240);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return resource;
}

void registerPicture(unsigned id, COLORREF top, COLORREF bottom, const wchar_t* title,
                     const wchar_t* subtitle) {
    platform::kernel::registerDeferredResource(
        nullptr, platform::kernel::resourceTypeBitmap, id,
        [=] { return fullScreen(top, bottom, title, subtitle); });
}

}  // namespace

std::vector<std::string> iconPicture(unsigned id) {
    switch (id) {
    case 102: return battery(0);
    case 113: return battery(4);
    case 104: return battery(7);
    case 114: return battery(11);
    case 103: return battery(14);
    case 105: return rightArrow();
    case 106: return mirrored(rightArrow());
    case 109: return marker();
    case 122: return narrowRight();
    case 123: return mirrored(narrowRight());
    case 128: return subMenuArrow();
    default: return {};
    }
}

void registerAll() {
    for (unsigned id : {102u, 113u, 104u, 114u, 103u, 105u, 106u, 109u, 122u, 123u, 128u}) registerIcon(id, iconPicture(id));
    // Patterns: bit 7 is the left pixel, 1 is white.
    registerPattern(111, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    registerPattern(112, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F});
    registerPattern(115, {0x11, 0x44, 0xAA, 0x55, 0xEE, 0xBB, 0xFE, 0xEF});
    registerPattern(116, {0xEF, 0xFE, 0xBB, 0xEE, 0x55, 0xAA, 0x44, 0x11});
    // The full-screen pictures take a while to draw and a run may show neither (the start-up
    // picture only once the display thread starts, the other on one screen): each is drawn by its
    // first lookup.
    registerPicture(101, RGB(10, 20, 70), RGB(0, 90, 140), L"VELTRIX",
                    L"Laser power and energy meter");
    registerPicture(127, RGB(60, 0, 40), RGB(240, 160, 0), L"Veltrix", L"Beam profile");
}

}  // namespace programImages
