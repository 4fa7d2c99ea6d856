/*
 * Fits a number font and a units font to boxes of many sizes and reads the chosen heights back
 * from the font handles. fit() has to run first, as the fonts, the units' width and the baseline
 * offset are its results. The heights are negative character heights from -1000 down to -1, so a
 * value nearer to 0 means smaller letters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ReadingFonts.h"

namespace {

LOGFONTW arial() {
    LOGFONTW f{};
    f.lfHeight = -12;
    f.lfWeight = FW_BOLD;
    // The structure starts zeroed, so copying one character less than the field holds keeps the
    // name terminated.
    std::wcsncpy(f.lfFaceName, L"Arial", LF_FACESIZE - 1);
    return f;
}

LONG heightOf(HFONT font) {
    LOGFONTW f{};
    GetObjectW(font, sizeof f, &f);
    return f.lfHeight;
}

class ReadingFontsTest : public testing::Test {
protected:
    // Must stand before `dc`, which is built from it.
    cegui::ScreenDc screen;
    cegui::MemoryDc dc{screen, 10, 10};
    Ui::ReadingFonts fonts;
};

TEST_F(ReadingFontsTest, LargeBoxKeepsTheThousandPixelFont) {
    const SIZE size = fonts.fit(dc, L"8.88", L"mW", arial(), 1.0, 100000, 100000);
    EXPECT_EQ(heightOf(fonts.numberFont()), -1000);
    EXPECT_EQ(heightOf(fonts.unitsFont()), -1000);
    LOGFONTW largest = arial();
    largest.lfHeight = -1000;
    cegui::SelectedObject selection(dc, CreateFontIndirectW(&largest), false);
    // At proportion 1.0 both fonts are equal, so number and units can be measured as one text.
    EXPECT_EQ(size.cx, cegui::textExtent(dc, L"8.88mW").cx);
    EXPECT_EQ(fonts.unitsWidth(), cegui::textExtent(dc, L"mW").cx);
    EXPECT_EQ(fonts.baselineOffset(), cegui::textMetrics(dc).tmDescent);
}

TEST_F(ReadingFontsTest, SmallBoxGivesFontsThatFitBothWays) {
    struct Box {
        int width, height;
    };
    for (Box box : {Box{100, 30}, Box{300, 200}, Box{40, 200}, Box{300, 12}}) {
        SCOPED_TRACE(box.width);
        const SIZE size = fonts.fit(dc, L"-12.34", L"µW", arial(), 0.5, box.width, box.height);
        EXPECT_LE(size.cx, box.width);
        EXPECT_LE(size.cy, box.height);
        // One direction decides the size, so only one has to be more than three quarters used.
        EXPECT_TRUE(size.cx > box.width * 3 / 4 || size.cy > box.height * 3 / 4)
            << "not shrunk further than needed";
        EXPECT_EQ(heightOf(fonts.unitsFont()), heightOf(fonts.numberFont()) / 2);
    }
}

TEST_F(ReadingFontsTest, EmptyBoxEndsAtTheSmallestFont) {
    // Shrinking must stop at -1, since a height of 0 would ask GDI for its default size.
    for (int side : {0, -5}) {
        fonts.fit(dc, L"1.0", L"W", arial(), 1.0, side, side);
        EXPECT_EQ(heightOf(fonts.numberFont()), -1) << side;
    }
}

TEST_F(ReadingFontsTest, EmptySamplesFitAnyWidth) {
    // Empty text has no width, so even a box 0 wide needs no shrinking.
    fonts.fit(dc, L"", L"", arial(), 1.0, 0, 100000);
    EXPECT_EQ(heightOf(fonts.numberFont()), -1000);
}

}  // namespace
