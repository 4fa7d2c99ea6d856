/*
 * Checks fonts and text output through measurements and painted pixels: character metrics, glyph
 * lookup, alignment, clipping, line breaking and spacing. The tests build a canvas with a font
 * selected, ask the DC for metrics and extents, draw, and compare the painted box with one
 * computed from those measurements. Sizes thus follow from the font in use and few are written
 * down as fixed numbers. Where a whole cell should show up, the background is painted opaque in a
 * colour other than white; where only ink counts, the background mode is transparent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/FontLibrary.h"
#include "platform/gdi/tests/GdiFixture.h"

namespace {

using namespace gditest;

// A negative height asks for that character height, without internal leading, while a positive one
// would mean the whole cell. The zeroed structure and the limit of LF_FACESIZE - 1 keep the face
// name terminated even when it is cut.
LOGFONTW fontOf(LONG height, LONG weight = FW_BOLD, const wchar_t* face = L"Arial") {
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    f.lfCharSet = DEFAULT_CHARSET;
    f.lfPitchAndFamily = FF_SWISS;
    std::wcsncpy(f.lfFaceName, face, LF_FACESIZE - 1);
    return f;
}

// A canvas with a font selected.
class TextCanvas : public MemoryCanvas {
public:
    TextCanvas(int w, int h, LONG height, LONG weight = FW_BOLD) : MemoryCanvas(w, h) {
        LOGFONTW f = fontOf(height, weight);
        m_font = CreateFontIndirectW(&f);
        m_old = SelectObject(dc(), m_font);
    }
    // Runs before the base class destructor, so the DC still exists when the old font goes back
    // into it. Only then is the created font free to be deleted.
    ~TextCanvas() {
        SelectObject(dc(), m_old);
        DeleteObject(m_font);
    }
    TEXTMETRICW metrics() const {
        TEXTMETRICW tm{};
        GetTextMetricsW(dc(), &tm);
        return tm;
    }
    SIZE extent(const std::wstring& text) const {
        // The negative start values cannot be a real extent, so a call that fails without writing
        // shows up in the comparisons.
        SIZE s{-1, -1};
        GetTextExtentPoint32W(dc(), text.c_str(), static_cast<int>(text.size()), &s);
        return s;
    }

private:
    HFONT m_font;
    HGDIOBJ m_old;
};

class FontMetrics : public testing::TestWithParam<std::tuple<LONG, LONG>> {};

// The cell height is the character height plus internal leading, and also ascent plus descent.
// Widths have to add up without kerning, which lets other tests find a character's position by
// summing single extents.
TEST_P(FontMetrics, CharacterHeightIsTheNegativeLogicalHeight) {
    auto [height, weight] = GetParam();
    TextCanvas canvas(4, 4, height, weight);
    TEXTMETRICW tm = canvas.metrics();
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_GT(tm.tmAscent - tm.tmInternalLeading, 0);
    EXPECT_GE(tm.tmInternalLeading, 0);
    EXPECT_EQ(canvas.extent(L""), (SIZE{0, tm.tmHeight}));
    SIZE ab = canvas.extent(L"AB");
    EXPECT_EQ(ab.cx, canvas.extent(L"A").cx + canvas.extent(L"B").cx);
    EXPECT_EQ(ab.cy, tm.tmHeight);
}

// Seven heights times two weights give 14 cases. Height -1 is the tight one, where rounding could
// easily reduce the ascent to nothing.
INSTANTIATE_TEST_SUITE_P(Gdi, FontMetrics,
                         testing::Combine(testing::Values(-1, -8, -13, -20, -47, -100, -1000),
                                          testing::Values(FW_NORMAL, FW_BOLD)));

TEST(Gdi, FacesTellWhichCharactersHaveGlyphs) {
    for (LONG weight : {FW_NORMAL, FW_BOLD}) {
        platform::gdi::FontFace* face =
            platform::gdi::FontLibrary::instance().face(L"Arial", weight);
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->hasGlyph(L'A'));
        EXPECT_TRUE(face->hasGlyph(L'\u00E9'));
        // No CJK ideographs and nothing in the private use area.
        EXPECT_FALSE(face->hasGlyph(L'\u4E2D'));
        EXPECT_FALSE(face->hasGlyph(L'\uE000'));
    }
}

TEST(Gdi, BoldIsWiderAndUnknownFacesFallBackToTheSans) {
    TextCanvas regular(4, 4, -20, FW_NORMAL);
    TextCanvas bold(4, 4, -20, FW_BOLD);
    EXPECT_GT(bold.extent(L"Wide text").cx, regular.extent(L"Wide text").cx);
    LOGFONTW unknown = fontOf(-20, FW_NORMAL, L"No Such Face");
    HFONT font = CreateFontIndirectW(&unknown);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(regular.dc(), font);
    SIZE s;
    GetTextExtentPoint32W(regular.dc(), L"Wide text", 9, &s);
    // The original font has to be back before the comparison below, because extent measures with
    // whatever font the DC holds.
    SelectObject(regular.dc(), old);
    DeleteObject(font);
    EXPECT_EQ(s.cx, regular.extent(L"Wide text").cx);
    LOGFONTW zero = fontOf(0, FW_NORMAL);
    font = CreateFontIndirectW(&zero);
    old = SelectObject(regular.dc(), font);
    TEXTMETRICW tm;
    GetTextMetricsW(regular.dc(), &tm);
    // A logical height of 0 asks for a default size, which here is 12 pixels.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12);
    SelectObject(regular.dc(), old);
    DeleteObject(font);
}

struct AlignCase {
    UINT align;
    // Where the cell lies relative to the reference point, in units of the text's width and
    // height: left edge = x - kx * cx, top edge = y - ky.
    int horizontal;  // 0 left, 1 centre, 2 right
    int vertical;    // 0 top, 1 bottom, 2 baseline
};

class TextAlignment : public testing::TestWithParam<AlignCase> {};

// In the default opaque mode the text paints its whole cell red, so the painted box is the cell
// itself and not merely the ink.
TEST_P(TextAlignment, PlacesTheCellAroundTheReferencePoint) {
    const auto& c = GetParam();
    TextCanvas canvas(120, 80, -20);
    SetBkColor(canvas.dc(), red);  // opaque mode paints the cell
    SetTextAlign(canvas.dc(), c.align);
    const std::wstring text = L"Hg";
    SIZE size = canvas.extent(text);
    TEXTMETRICW tm = canvas.metrics();
    ASSERT_TRUE(ExtTextOutW(canvas.dc(), 60, 40, 0, nullptr, text.c_str(), 2, nullptr));
    // Centring halves the width in whole pixels: a text 27 wide would start at 60 - 13 = 47 and
    // end at 74.
    LONG left = 60 - (c.horizontal == 0 ? 0 : c.horizontal == 1 ? size.cx / 2 : size.cx);
    LONG top = 40 - (c.vertical == 0 ? 0 : c.vertical == 1 ? tm.tmHeight : tm.tmAscent);
    EXPECT_EQ(canvas.paintedBox(), (RECT{left, top, left + size.cx, top + tm.tmHeight}));
}

// The numbers are sums of TA_ flags: 2 is right, 6 centre, 8 bottom and 24 baseline. So 14 is
// centre with bottom, 26 right with baseline and 30 centre with baseline.
INSTANTIATE_TEST_SUITE_P(Gdi, TextAlignment,
                         testing::Values(AlignCase{0, 0, 0}, AlignCase{2, 2, 0}, AlignCase{6, 1, 0},
                                         AlignCase{14, 1, 1}, AlignCase{24, 0, 2}, AlignCase{26, 2, 2},
                                         AlignCase{30, 1, 2}));

TEST(Gdi, GlyphsAreMonochromeAndSitOnTheBaseline) {
    TextCanvas canvas(80, 40, -20);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), blue);
    SetTextAlign(canvas.dc(), TA_BASELINE);
    ExtTextOutW(canvas.dc(), 5, 30, 0, nullptr, L"HI", 2, nullptr);
    RECT box = canvas.paintedBox();
    EXPECT_EQ(box.bottom, 30);  // capitals end on the row above the baseline
    // Blue and white together make up all 3200 pixels, so no blended shade from smoothed edges can
    // be present.
    EXPECT_EQ(canvas.count(blue) + canvas.count(white), 80 * 40);
    TEXTMETRICW tm = canvas.metrics();
    // A capital fills about the cap height (ascent less internal leading).
    EXPECT_NEAR(box.bottom - box.top, tm.tmAscent - tm.tmInternalLeading, 2);
}

TEST(Gdi, ExtTextOutFillsAndClipsToItsRectangle) {
    TextCanvas canvas(60, 30, -13);
    SetBkColor(canvas.dc(), red);
    RECT r{10, 5, 30, 20};
    // With no characters to draw, ETO_OPAQUE still fills the rectangle with the background colour,
    // 20 x 15 pixels.
    ASSERT_TRUE(ExtTextOutW(canvas.dc(), 0, 0, ETO_OPAQUE, &r, L"", 0, nullptr));
    EXPECT_EQ(canvas.paintedBox(), r);
    EXPECT_EQ(canvas.count(red), 20 * 15);
    canvas.fill(white);
    // The text starts inside the rectangle and runs out of it on the right and below. A 13-pixel
    // font has a cell of at least 13 rows, so from row 8 it would reach past the bottom edge at
    // 20.
    ASSERT_TRUE(ExtTextOutW(canvas.dc(), 12, 8, ETO_CLIPPED, &r, L"WWWWWWWW", 8, nullptr));
    RECT painted = canvas.paintedBox();
    EXPECT_EQ(painted.left, 12);
    EXPECT_EQ(painted.right, 30);
    EXPECT_EQ(painted.bottom, 20);
}

TEST(Gdi, DrawTextBreaksAtWordsAndMeasuresWithCalcRect) {
    TextCanvas canvas(200, 100, -13);
    const TEXTMETRICW tm = canvas.metrics();
    const std::wstring text = L"one two three four";
    const LONG oneTwo = canvas.extent(L"one two").cx;
    // Two pixels of slack let "one two" fit but not a third word. DT_CALCRECT then shrinks the box
    // to the lines and draws nothing.
    RECT box{0, 0, oneTwo + 2, 100};
    int height = DrawTextW(canvas.dc(), text.c_str(), static_cast<int>(text.size()), &box,
                           DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    // "one two" / "three four" or "three" / "four", depending on widths: lines never pass the box.
    EXPECT_EQ(height % tm.tmHeight, 0);
    EXPECT_GE(height, 2 * tm.tmHeight);
    EXPECT_EQ(box.bottom, height);
    EXPECT_LE(box.right, oneTwo + 2);
    EXPECT_GE(box.right, oneTwo);

    // A word wider than the box widens it; nothing is cut.
    const std::wstring word = L"Extraordinarily";
    RECT narrow{5, 5, 20, 50};
    height = DrawTextW(canvas.dc(), word.c_str(), -1, &narrow, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, tm.tmHeight);
    EXPECT_EQ(narrow, (RECT{5, 5, 5 + canvas.extent(word).cx, 5 + tm.tmHeight}));

    // Empty text draws nothing and still reports a line.
    RECT empty{0, 0, 50, 50};
    EXPECT_EQ(DrawTextW(canvas.dc(), L"", 0, &empty, DT_WORDBREAK), tm.tmHeight);
    // The canvas has not been wiped since it was made, so this also shows that the two measuring
    // calls above painted nothing.
    EXPECT_EQ(canvas.paintedBox(), (RECT{0, 0, 0, 0}));
}

TEST(Gdi, DrawTextAlignsEachLineAndClipsToTheBox) {
    TextCanvas canvas(200, 60, -13);
    SetBkColor(canvas.dc(), red);
    const TEXTMETRICW tm = canvas.metrics();
    RECT box{20, 10, 180, 50};
    const LONG width = canvas.extent(L"abc").cx;
    EXPECT_EQ(DrawTextW(canvas.dc(), L"abc", 3, &box, DT_CENTER), tm.tmHeight);
    // The box is 160 wide, from 20 to 180, and the space left over is split evenly with any odd
    // pixel going to the right.
    const LONG left = 20 + (160 - width) / 2;
    EXPECT_EQ(canvas.paintedBox(), (RECT{left, 10, left + width, 10 + tm.tmHeight}));
    canvas.fill(white);
    RECT small{0, 0, 10, 5};
    DrawTextW(canvas.dc(), L"clipped", 7, &small, DT_LEFT);
    EXPECT_EQ(canvas.paintedBox(), small);
    // DT_VCENTER needs DT_SINGLELINE.
    canvas.fill(white);
    DrawTextW(canvas.dc(), L"x", 1, &box, DT_VCENTER);
    EXPECT_EQ(canvas.paintedBox().top, 10);
    canvas.fill(white);
    DrawTextW(canvas.dc(), L"x", 1, &box, DT_VCENTER | DT_SINGLELINE);
    // The spare rows of the 40-row box are halved: a line of 15 rows would start at 10 + 12 = 22.
    EXPECT_EQ(canvas.paintedBox().top, 10 + (40 - tm.tmHeight) / 2);
}

TEST(Gdi, PrefixesAreRemovedUnlessDtNoPrefix) {
    TextCanvas canvas(100, 30, -13);
    RECT a{0, 0, 100, 30};
    // Both calls overwrite their rectangle with the measured size, so each needs its own copy.
    RECT b = a;
    DrawTextW(canvas.dc(), L"a&&b", 4, &a, DT_CALCRECT | DT_NOPREFIX);
    DrawTextW(canvas.dc(), L"a&&b", 4, &b, DT_CALCRECT);
    EXPECT_EQ(a.right, canvas.extent(L"a&&b").cx);
    EXPECT_EQ(b.right, canvas.extent(L"a&b").cx);
}

// The columns from the first to the last that `text`, drawn alone with its pen at x, inks.
std::pair<LONG, LONG> inkColumns(TextCanvas& canvas, const std::wstring& text, int x) {
    canvas.fill(white);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), black);
    ExtTextOutW(canvas.dc(), x, 4, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()),
                nullptr);
    const RECT box = canvas.paintedBox();
    return {box.left, box.right - 1};
}

// A figure reads character by character: each keeps a blank column between its ink and the
// next one's in the screens' small texts ("115200" in a settings row, "000:00:12" under a log
// display, the dot of a Russian month in a date, "Дек./"), and two zeros stand apart at every
// size from 9 pixels up.
TEST(Gdi, TheCharactersOfAFigureStandApart) {
    struct Case {
        std::wstring text;
        LONG height;
        LONG weight;
    };
    std::vector<Case> cases;
    for (LONG weight : {FW_NORMAL, FW_BOLD}) {
        for (LONG height = 9; height <= 24; ++height)
            cases.push_back({L"00", height, weight});
        for (LONG height : {11, 12}) {
            for (const wchar_t* text : {L"115200", L"000:00:12", L"\u0414\u0435\u043A./"}) {
                cases.push_back({text, height, weight});
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.text) << " at " << c.height
                                        << (c.weight == FW_BOLD ? " pixels, bold" : " pixels"));
        TextCanvas canvas(200, 40, -c.height, c.weight);
        // Starting at 2 leaves room for ink that reaches left of the pen.
        int pen = 2;
        std::optional<LONG> lastBefore;
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            const std::wstring character = c.text.substr(i, 1);
            const auto [first, last] = inkColumns(canvas, character, pen);
            if (lastBefore) {
                // The columns are inclusive, so a difference of 2 means one blank column: ink
                // ending at 8 and starting again at 10 leaves 9 free.
                EXPECT_GE(first - *lastBefore, 2)
                    << "character " << i << " touches the one before it";
            }
            lastBefore = last;
            // Moves on by the character's own extent, as drawing the whole string would, while
            // each character is still drawn alone so that its ink can be measured apart from its
            // neighbours.
            pen += canvas.extent(character).cx;
        }
    }
}

}  // namespace
