/*
 * Loads the program's pictures back through the resource calls and checks their size, colour depth
 * and pixels. Patterns and icons run as parameterised suites, one case per id, and get the module
 * handle from a helper that registers the resources first. Icons are drawn over grey and compared
 * with the character picture they were encoded from. The last test compares character pictures
 * directly and needs no registration.
 */
#include <gtest/gtest.h>

#include "meter/resources/ProgramImages.h"
#include "meter/resources/ProgramResources.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"

namespace {

// Registers before handing out the module, so each test that loads a resource can run alone or in
// any order.
HINSTANCE program() {
    registerProgramResources();
    return GetModuleHandleW(nullptr);
}

struct PatternCase {
    unsigned id;
    BYTE rows[8];
};

class PatternBitmaps : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternBitmaps, HoldTheirRowsBitForBit) {
    const auto& c = GetParam();
    HBITMAP bitmap = LoadBitmapW(program(), MAKEINTRESOURCE(static_cast<WORD>(c.id)));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 8);
    EXPECT_EQ(info.bmBitsPixel, 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < 8; ++y) {
        BYTE row = 0;
        // Rebuilds the row byte with the left pixel in bit 7. For 0x0F the white pixels are x = 4
        // to 7, which add 0x08, 0x04, 0x02 and 0x01.
        for (int x = 0; x < 8; ++x) row |= GetPixel(dc, x, y) == RGB(255, 255, 255) ? (0x80 >> x) : 0;
        EXPECT_EQ(row, c.rows[y]) << c.id << " row " << y;
    }
    // The bitmap has to leave the DC first, since GDI does not delete a bitmap that is still
    // selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(ProgramImages, PatternBitmaps,
                         testing::Values(PatternCase{111, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
                                         PatternCase{112, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
                                         PatternCase{115, {0x11, 0x44, 0xAA, 0x55, 0xEE, 0xBB, 0xFE, 0xEF}},
                                         PatternCase{116, {0xEF, 0xFE, 0xBB, 0xEE, 0x55, 0xAA, 0x44, 0x11}}));

TEST(ProgramImages, FullScreenPicturesAre320By240InColour) {
    // These lookups also run the drawing code, because registration only stores a function that
    // draws the picture.
    for (WORD id : {101, 127}) {
        HBITMAP bitmap = LoadBitmapW(program(), MAKEINTRESOURCE(id));
        ASSERT_NE(bitmap, nullptr) << id;
        BITMAP info{};
        GetObjectW(bitmap, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 320);
        EXPECT_EQ(info.bmHeight, 240);
        // A single bit per pixel would lose the gradient.
        EXPECT_GT(info.bmBitsPixel, 1);
        DeleteObject(bitmap);
    }
}

struct IconCase {
    unsigned id;
    SIZE size;
};

class Icons : public testing::TestWithParam<IconCase> {};

TEST_P(Icons, AreMaskOnlyAtTheirSizeAndDrawTheirPicture) {
    const auto& c = GetParam();
    // Zero width and height without LR_DEFAULTSIZE ask for the icon at its stored size, which the
    // checks below rely on.
    HICON icon = static_cast<HICON>(LoadImageW(program(), MAKEINTRESOURCE(static_cast<WORD>(c.id)), IMAGE_ICON, 0, 0, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_EQ(info.hbmColor, nullptr);
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, c.size.cx);
    // An icon without a colour bitmap keeps two masks in one bitmap, the AND mask above the XOR
    // mask, hence twice the height: a 14 x 20 battery gives 14 x 40.
    EXPECT_EQ(mask.bmHeight, 2 * c.size.cy);
    EXPECT_EQ(mask.bmBitsPixel, 1);
    // GetIconInfo hands the caller its own copy of the mask, so it is deleted here while the icon
    // stays usable.
    DeleteObject(info.hbmMask);
    // Drawn on grey: '#' black, '.' grey.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateCompatibleBitmap(dc, c.size.cx, c.size.cy);
    HGDIOBJ old = SelectObject(dc, canvas);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    RECT all{0, 0, c.size.cx, c.size.cy};
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    auto picture = programImages::iconPicture(c.id);
    for (int y = 0; y < c.size.cy; ++y)
        for (int x = 0; x < c.size.cx; ++x)
            EXPECT_EQ(GetPixel(dc, x, y), picture[y][x] == '#' ? RGB(0, 0, 0) : RGB(128, 128, 128)) << c.id;
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    DestroyIcon(icon);
}

INSTANTIATE_TEST_SUITE_P(ProgramImages, Icons,
                         testing::Values(IconCase{102, {14, 20}}, IconCase{113, {14, 20}}, IconCase{104, {14, 20}},
                                         IconCase{114, {14, 20}}, IconCase{103, {14, 20}}, IconCase{105, {17, 11}},
                                         IconCase{106, {17, 11}}, IconCase{109, {9, 9}}, IconCase{122, {6, 26}},
                                         IconCase{123, {6, 26}}, IconCase{128, {17, 11}}));

TEST(ProgramImages, BatteriesFillFromTheBottomAndArrowsMirror) {
    auto filled = [](unsigned id) {
        int n = 0;
        for (auto& row : programImages::iconPicture(id)) n += static_cast<int>(std::count(row.begin(), row.end(), '#'));
        return n;
    };
    // The outline takes 72 cells and each filled row adds 10, so the five levels count 72, 112,
    // 142, 182 and 212.
    EXPECT_LT(filled(102), filled(113));
    EXPECT_LT(filled(113), filled(104));
    EXPECT_LT(filled(104), filled(114));
    EXPECT_LT(filled(114), filled(103));
    // Row 5 is the middle of 11, where the tip sits in column 16; mirroring moves it to column 0.
    // Icon 128 has no shaft, so its column 0 stays transparent.
    EXPECT_EQ(programImages::iconPicture(105)[5].back(), '#');
    EXPECT_EQ(programImages::iconPicture(106)[5].front(), '#');
    EXPECT_EQ(programImages::iconPicture(128)[5].front(), '.');
}

}  // namespace
