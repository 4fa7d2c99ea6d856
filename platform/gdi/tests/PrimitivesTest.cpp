/*
 * Draws with GDI calls on small in-memory canvases and compares the resulting pixels, one by one,
 * with what the calls should have painted. Expectations come as pictures with a letter per colour,
 * as bounding boxes whose right and bottom edges are exclusive, or as pixel counts. Table-driven
 * suites run one test body over many cases, while single tests cover patterns, raster codes,
 * clipping, bitmaps and object lifetime. A pen or brush made by a test has to be selected out of
 * its DC, by putting back the old or a stock object, before it is deleted.
 */
#include <gtest/gtest.h>

#include "platform/gdi/RasterOp.h"
#include "platform/gdi/ResourceImages.h"
#include "platform/gdi/tests/GdiFixture.h"

namespace {

using namespace gditest;
using Picture = std::vector<std::string>;

struct LineCase {
    const char* name;
    POINT from;
    POINT to;
    Picture expected;  // area (0, 0, 6, 4)
};

class Lines : public testing::TestWithParam<LineCase> {};

// LineTo paints the start point and leaves out the end point, so {0, 1} to {5, 1} inks columns 0
// to 4. Drawn the other way the same segment inks 5 to 1, and a line from a point to itself inks
// nothing.
TEST_P(Lines, DrawEveryPointButTheLast) {
    MemoryCanvas canvas(6, 4);
    const auto& c = GetParam();
    ASSERT_TRUE(MoveToEx(canvas.dc(), c.from.x, c.from.y, nullptr));
    ASSERT_TRUE(LineTo(canvas.dc(), c.to.x, c.to.y));
    EXPECT_EQ(canvas.picture(0, 0, 6, 4, blackOnWhite), c.expected);
    POINT position;
    // MoveToEx hands back the position it replaces, which is the way to see that LineTo left the
    // current position on the end point even though that pixel was not painted.
    MoveToEx(canvas.dc(), 0, 0, &position);
    EXPECT_EQ(position, c.to);
}

// The shallow case fixes the rounding: from {0, 0} to {6, 2} the ideal y is x / 3, so x = 1 (0.33)
// stays in row 0, x = 2 (0.67) already goes to row 1 and x = 5 (1.67) goes to row 2.
INSTANTIATE_TEST_SUITE_P(
    Gdi, Lines,
    testing::Values(LineCase{"right", {0, 1}, {5, 1}, {"......", "#####.", "......", "......"}},
                    LineCase{"left", {5, 1}, {0, 1}, {"......", ".#####", "......", "......"}},
                    LineCase{"up", {2, 3}, {2, 0}, {"......", "..#...", "..#...", "..#..."}},
                    LineCase{"diagonal", {0, 0}, {3, 3}, {"#.....", ".#....", "..#...", "......"}},
                    LineCase{"shallow", {0, 0}, {6, 2}, {"##....", "..###.", ".....#", "......"}},
                    LineCase{"point", {2, 2}, {2, 2}, {"......", "......", "......", "......"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Going up from row 15 to row 4 leaves row 4 out, so rows 15 down to 5 are inked, eleven in all.
// In the box that reads as top 5 and exclusive bottom 16.
TEST(Gdi, ATickOfElevenPixelsUpwardsCoversElevenRows) {
    MemoryCanvas canvas(3, 20);
    MoveToEx(canvas.dc(), 1, 15, nullptr);
    LineTo(canvas.dc(), 1, 4);
    EXPECT_EQ(canvas.paintedBox(), (RECT{1, 5, 2, 16}));
}

// Each point of the path gets a 3 x 3 square. The path runs over x = 2 to 6, as the end point 7 is
// still left out, so the squares reach from column 1 to column 7 and from row 2 to row 4.
TEST(Gdi, WidePensAreSquaresCentredOnThePath) {
    MemoryCanvas canvas(10, 8);
    HPEN pen = CreatePen(PS_SOLID, 3, red);
    HGDIOBJ old = SelectObject(canvas.dc(), pen);
    MoveToEx(canvas.dc(), 2, 3, nullptr);
    LineTo(canvas.dc(), 7, 3);
    EXPECT_EQ(canvas.paintedBox(), (RECT{1, 2, 8, 5}));
    SelectObject(canvas.dc(), old);
    DeleteObject(pen);
}

// The background mode decides what happens between dashes: OPAQUE fills the gaps with the
// background colour, TRANSPARENT leaves the canvas as it was.
TEST(Gdi, DashedLinesPaintTheirGapsOnlyWhenOpaque) {
    for (int mode : {OPAQUE, TRANSPARENT}) {
        MemoryCanvas canvas(30, 1);
        HPEN pen = CreatePen(PS_DASH, 1, red);
        HGDIOBJ old = SelectObject(canvas.dc(), pen);
        SetBkColor(canvas.dc(), blue);
        SetBkMode(canvas.dc(), mode);
        MoveToEx(canvas.dc(), 0, 0, nullptr);
        LineTo(canvas.dc(), 30, 0);
        const char gap = mode == OPAQUE ? 'b' : '.';
        // The dash period is 24 pixels, 18 inked and 6 of gap, so 30 pixels hold one full period
        // and the first 6 pixels of the next dash.
        std::string expected = std::string(18, 'r') + std::string(6, gap) + std::string(6, 'r');
        EXPECT_EQ(canvas.picture(0, 0, 30, 1, {{'r', red}, {'b', blue}, {'.', white}})[0], expected) << mode;
        SelectObject(canvas.dc(), old);
        DeleteObject(pen);
    }
}

struct RectangleCase {
    const char* name;
    int penStyle;
    int penWidth;
    bool hollowBrush;
    Picture expected;  // Rectangle(1, 1, 6, 5) on an area of 8 x 7, pen black, brush red
};

class Rectangles : public testing::TestWithParam<RectangleCase> {};

// The right and bottom coordinates are exclusive: Rectangle(1, 1, 6, 5) touches columns 1 to 5 and
// rows 1 to 4. The outline lies inside that area and the brush fills what the outline leaves, here
// 3 x 2 pixels for a thin pen.
TEST_P(Rectangles, OutlineWithPenAndInteriorWithBrush) {
    const auto& c = GetParam();
    MemoryCanvas canvas(8, 7);
    HPEN pen = CreatePen(c.penStyle, c.penWidth, black);
    // The hollow case borrows a stock brush instead of creating one. It still goes through the
    // DeleteObject below, which is harmless for stock objects, so both kinds can share the same
    // cleanup.
    HBRUSH brush = c.hollowBrush ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(red);
    HGDIOBJ oldPen = SelectObject(canvas.dc(), pen);
    HGDIOBJ oldBrush = SelectObject(canvas.dc(), brush);
    ASSERT_TRUE(Rectangle(canvas.dc(), 1, 1, 6, 5));
    EXPECT_EQ(canvas.picture(0, 0, 8, 7, {{'.', white}, {'#', black}, {'r', red}}), c.expected);
    SelectObject(canvas.dc(), oldPen);
    SelectObject(canvas.dc(), oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// The hollow case also uses pen width 0, which GDI draws one pixel wide, so its outline equals
// that of the thin case.
INSTANTIATE_TEST_SUITE_P(
    Gdi, Rectangles,
    testing::Values(
        RectangleCase{"thin", PS_SOLID, 1, false,
                      {"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#####..", "........", "........"}},
        RectangleCase{"hollow", PS_SOLID, 0, true,
                      {"........", ".#####..", ".#...#..", ".#...#..", ".#####..", "........", "........"}},
        RectangleCase{"nullPen", PS_NULL, 1, false,
                      {"........", ".rrrrr..", ".rrrrr..", ".rrrrr..", ".rrrrr..", "........", "........"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The outline path runs along columns 1 and 6 and rows 1 and 5, and the 3-pixel pen adds one pixel
// on both sides of it. The painted area therefore spans columns 0 to 7 and rows 0 to 6, and only
// columns 3 and 4 of row 3 stay open.
TEST(Gdi, ThickOutlinesReachOutsideByHalfTheirWidth) {
    MemoryCanvas canvas(9, 8);
    HPEN pen = CreatePen(PS_SOLID, 3, black);
    SelectObject(canvas.dc(), pen);
    SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    ASSERT_TRUE(Rectangle(canvas.dc(), 1, 1, 7, 6));
    EXPECT_EQ(canvas.picture(0, 0, 9, 8, blackOnWhite),
              (Picture{"########.", "########.", "########.", "###..###.", "########.", "########.", "########.",
                       "........."}));
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

// The ellipse has to touch all four sides of its box and mirror exactly in both axes, which
// catches rounding that favours one side.
TEST(Gdi, EllipsesAreInscribedSymmetricAndFilled) {
    MemoryCanvas canvas(24, 20);
    HBRUSH brush = CreateSolidBrush(red);
    HGDIOBJ old = SelectObject(canvas.dc(), brush);
    ASSERT_TRUE(Ellipse(canvas.dc(), 2, 3, 20, 15));
    EXPECT_EQ(canvas.paintedBox(), (RECT{2, 3, 20, 15}));
    for (int y = 3; y < 15; ++y)
        for (int x = 2; x < 20; ++x) {
            // Mirror partners add up to the first plus the last pixel of the box: columns 2 + 19 =
            // 21 and rows 3 + 14 = 17.
            EXPECT_EQ(canvas.at(x, y), canvas.at(21 - x, y)) << x << "," << y;
            EXPECT_EQ(canvas.at(x, y), canvas.at(x, 17 - y)) << x << "," << y;
        }
    // Three probes tell the parts apart: the middle has the brush colour, the leftmost column at
    // mid-height has the default black pen, and the corner of the box lies outside the curve.
    EXPECT_EQ(canvas.at(11, 9), red);
    EXPECT_EQ(canvas.at(2, 9), black);
    EXPECT_EQ(canvas.at(2, 3), white);
    SelectObject(canvas.dc(), old);
    DeleteObject(brush);
}

// Fill alone and outline alone must both span the full 10 x 10 box. The outline has to ink fewer
// pixels than the fill and leave the middle white, otherwise the null brush would have painted.
TEST(Gdi, AnEllipseWithoutPenIsItsFillAndWithoutBrushItsOutline) {
    MemoryCanvas canvas(20, 20);
    SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
    SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
    Ellipse(canvas.dc(), 0, 0, 10, 10);
    const int filled = canvas.count(black);
    EXPECT_EQ(canvas.paintedBox(), (RECT{0, 0, 10, 10}));
    // The canvas is wiped between the two drawings, since the black of the first would otherwise
    // count towards the second.
    canvas.fill(white);
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    Ellipse(canvas.dc(), 0, 0, 10, 10);
    EXPECT_EQ(canvas.paintedBox(), (RECT{0, 0, 10, 10}));
    EXPECT_LT(canvas.count(black), filled);
    EXPECT_EQ(canvas.at(5, 5), white);
}

// Solid fills of every run length a row can have, from one pixel to wider than the seed the fill
// copies from: each fills exactly its run, at any start.
TEST(Gdi, SolidFillsCoverExactlyTheirRunAtEveryLength) {
    MemoryCanvas canvas(80, 2);
    HBRUSH brush = CreateSolidBrush(blue);
    for (const int start : {0, 3}) {
        // The lengths sit on and next to 16 and 32, where a copy that grows in blocks is likeliest
        // to be off by one. The longest run from start 3 ends at 3 + 77 = 80, exactly the canvas
        // width.
        for (const int length : {1, 2, 15, 16, 17, 31, 32, 33, 47, 64, 77}) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length);
            canvas.fill(white);
            const RECT run{start, 0, start + length, 1};
            FillRect(canvas.dc(), &run, brush);
            int painted = 0;
            for (int x = 0; x < 80; ++x) {
                const bool inside = x >= start && x < start + length;
                EXPECT_EQ(canvas.at(x, 0), inside ? blue : white) << "x " << x;
                painted += canvas.at(x, 0) == blue;
            }
            EXPECT_EQ(painted, length);
            // The row below must stay untouched, which shows that a run does not spill past its
            // own row.
            EXPECT_EQ(canvas.at(start, 1), white);
        }
    }
    DeleteObject(brush);
}

// In a monochrome pattern a 0 bit takes the text colour and a 1 bit the background colour. Rows 0
// to 3 of this one are text and rows 4 to 7 background, so a single column is enough to see the
// vertical phase.
TEST(Gdi, PatternBrushesTileFromTheBrushOriginInTheDcColours) {
    // CreateBitmap expects rows padded to 16 bits, hence two bytes for 8 pixels, the second being
    // padding.
    const BYTE rows[8][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0xFF, 0}, {0xFF, 0}, {0xFF, 0}, {0xFF, 0}};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    // The brush keeps its own pattern, so the bitmap can go as soon as the brush exists.
    DeleteObject(pattern);
    for (int originY : {0, 2}) {
        MemoryCanvas canvas(4, 10);
        SelectObject(canvas.dc(), brush);
        SetTextColor(canvas.dc(), red);
        SetBkColor(canvas.dc(), blue);
        SetBrushOrgEx(canvas.dc(), 0, originY, nullptr);
        ASSERT_TRUE(PatBlt(canvas.dc(), 0, 0, 4, 10, PATCOPY));
        std::string column;
        for (auto& row : canvas.picture(1, 0, 1, 10, {{'t', red}, {'b', blue}})) column += row;
        // Canvas row y shows pattern row (y - originY) mod 8. With origin 2, row 0 shows pattern
        // row 6 and row 1 shows row 7, both background, and the text rows start at y = 2.
        EXPECT_EQ(column, originY == 0 ? "ttttbbbbtt" : "bbttttbbbb");
        SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(brush);
}

// The viewport moves by 3 but the pattern must not move with it. If the origin followed the
// viewport, the single set bit would land on (3, 3) rather than on (0, 0) and (8, 8).
TEST(Gdi, TheBrushOriginIsInDeviceCoordinates) {
    const BYTE rows[8][2] = {{0x80, 0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    DeleteObject(pattern);
    MemoryCanvas canvas(16, 16);
    SelectObject(canvas.dc(), brush);
    SetTextColor(canvas.dc(), black);
    SetBkColor(canvas.dc(), red);
    SetViewportOrgEx(canvas.dc(), 3, 3, nullptr);
    // With the viewport origin at (3, 3), logical -3 is device 0, so this covers the whole 16 x 16
    // canvas.
    PatBlt(canvas.dc(), -3, -3, 16, 16, PATCOPY);
    // Bit set (white) at pattern (0, 0): the background colour lands on device multiples of 8.
    EXPECT_EQ(canvas.at(0, 0), red);
    EXPECT_EQ(canvas.at(8, 8), red);
    EXPECT_EQ(canvas.at(3, 3), black);
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

// One ternary raster operation and its operands. Bits 16 to 23 of the code are its truth table:
// the result for pattern bit P, source bit S and destination bit D is table bit 4P + 2S + D.
struct RopCase {
    DWORD rop;
    COLORREF pattern, source, destination, expected;
};

class RasterOperations : public testing::TestWithParam<RopCase> {};

// The pattern operand comes from a solid brush selected into the destination DC, and the source
// from a second canvas. Each colour channel can carry different bits, so one case tests several
// bit combinations at once.
TEST_P(RasterOperations, ApplyTheirTruthTableToEveryBit) {
    const auto& c = GetParam();
    MemoryCanvas source(2, 2, c.source);
    MemoryCanvas destination(2, 2, c.destination);
    HBRUSH brush = CreateSolidBrush(c.pattern);
    SelectObject(destination.dc(), brush);
    ASSERT_TRUE(BitBlt(destination.dc(), 0, 0, 2, 2, source.dc(), 0, 0, c.rop));
    EXPECT_EQ(destination.at(1, 1), c.expected) << std::hex << c.rop;
    SelectObject(destination.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

// The mixed cases can be worked out by hand. For code B8 in green, P = 0F, S = CC and D = AA:
// where S is set D stays (CC & AA = 88), elsewhere P is taken (33 & 0F = 03), which gives 8B.
INSTANTIATE_TEST_SUITE_P(
    Gdi, RasterOperations,
    testing::Values(
        RopCase{SRCCOPY, red, RGB(0x12, 0x34, 0x56), blue, RGB(0x12, 0x34, 0x56)},
        // PSDPxax: source black takes the brush, source white keeps the destination.
        RopCase{0x00B8074A, red, black, blue, red}, RopCase{0x00B8074A, red, white, blue, blue},
        RopCase{0x00B8074A, RGB(0xF0, 0x0F, 0x55), RGB(0xCC, 0xCC, 0xCC), RGB(0xAA, 0xAA, 0xAA), RGB(0xB8, 0x8B, 0x99)},
        // 0xE2 (source set: brush, else destination).
        RopCase{0x00E20746, red, white, blue, red}, RopCase{0x00E20746, red, black, blue, blue},
        RopCase{0x00E20746, RGB(0xF0, 0x0F, 0x55), RGB(0xCC, 0xCC, 0xCC), RGB(0xAA, 0xAA, 0xAA), RGB(0xE2, 0x2E, 0x66)},
        RopCase{0x00A000C9, RGB(0xF0, 0x0F, 0x55), black, RGB(0xAA, 0xAA, 0xAA), RGB(0xA0, 0x0A, 0x00)},
        RopCase{PATCOPY, green, black, blue, green}, RopCase{DSTINVERT, red, black, RGB(0x0F, 0xF0, 0x33), RGB(0xF0, 0x0F, 0xCC)},
        RopCase{SRCAND, red, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x3C), RGB(0x30, 0x0C, 0x3C)}));

// Every code, the common ones that take a short way included, gives along a whole row what its
// truth table gives for each pixel alone: with pattern F0, source CC and destination AA in a
// channel, the channel's result is the code itself.
TEST(Gdi, EveryRasterCodeAppliesItsTruthTableAlongARow) {
    using platform::gdi::RasterOp;
    // Pixel 0 of the three rows holds F0, CC and AA in each channel, which runs through all eight
    // bit combinations. The other pixels mix channels, extremes and unrelated values, so that a
    // shortcut fitting only one of them shows up.
    const std::vector<std::uint32_t> pattern{0xF0F0F0, 0x123456, 0x00FF00, 0xF00FAA, 0xFFFFFF};
    const std::vector<std::uint32_t> source{0xCCCCCC, 0xFEDCBA, 0x0F0F0F, 0x000000, 0x55AA55};
    const std::vector<std::uint32_t> destination{0xAAAAAA, 0x13579B, 0xFF00FF, 0xFFFFFF, 0x000000};
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const RasterOp op(static_cast<std::uint8_t>(code));
        // applyRow writes its result over the destination, so it works on a copy and the original
        // stays available for the comparison with apply.
        std::vector<std::uint32_t> row = destination;
        op.applyRow(pattern.data(), source.data(), row.data(), static_cast<int>(row.size()));
        // Multiplying by 0x010101 repeats the code in the three channels: code 0xB8 has to give
        // 0xB8B8B8.
        EXPECT_EQ(row[0], static_cast<std::uint32_t>(code) * 0x010101u);
        for (std::size_t i = 0; i < row.size(); ++i) {
            EXPECT_EQ(row[i], op.apply(pattern[i], source[i], destination[i])) << "pixel " << i;
        }
    }
}

// The code ands pattern with destination. The four set bits on the left become white and keep the
// red, while the clear bits become black and turn it black, using the DC's default colours.
TEST(Gdi, PatBltWithDpaDarkensUnderBlackPatternBits) {
    const BYTE rows[8][2] = {{0xF0, 0}, {0xF0, 0}, {0xF0, 0}, {0xF0, 0}, {0xF0, 0}, {0xF0, 0}, {0xF0, 0}, {0xF0, 0}};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    DeleteObject(pattern);
    MemoryCanvas canvas(8, 1, red);
    SelectObject(canvas.dc(), brush);
    ASSERT_TRUE(PatBlt(canvas.dc(), 0, 0, 8, 1, 0x00A000C9));
    EXPECT_EQ(canvas.picture(0, 0, 8, 1, {{'r', red}, {'#', black}})[0], "rrrr####");
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

// The rectangle's right edge 3 is exclusive, so pixels 0 to 2 are inverted and pixel 3 keeps its
// white.
TEST(Gdi, InvertRectTurnsBlackAndWhiteOver) {
    MemoryCanvas canvas(4, 1);
    SetPixel(canvas.dc(), 1, 0, black);
    RECT r{0, 0, 3, 1};
    ASSERT_TRUE(InvertRect(canvas.dc(), &r));
    EXPECT_EQ(canvas.picture(0, 0, 4, 1, blackOnWhite)[0], "#.#.");
}

TEST(Gdi, MaskBltPaintsTheBrushWhereAMonochromeIconIsBlack) {
    // Icon 4 x 1: opaque black, opaque white, transparent, opaque black.
    const BYTE andBits[2] = {0x20, 0};  // mask: 0 0 1 0
    const BYTE xorBits[2] = {0x40, 0};  // image: 0 1 0 0
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, andBits);
    HBITMAP image = CreateBitmap(4, 1, 1, 1, xorBits);
    HDC imageDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(imageDc, image);
    MemoryCanvas canvas(4, 1, green);
    HBRUSH brush = CreateSolidBrush(red);
    SelectObject(canvas.dc(), brush);
    SetTextColor(canvas.dc(), blue);  // the DC's colours do not count
    // The top byte of the code applies where the mask is 0 and the next byte where it is 1. Pixels
    // 0 and 3 (mask 0, image black) take the brush through B8, pixel 1 (image white) keeps green,
    // and pixel 2 (mask 1, image black) keeps green through E2.
    ASSERT_TRUE(MaskBlt(canvas.dc(), 0, 0, 4, 1, imageDc, 0, 0, mask, 0, 0, 0xB8E20000));
    EXPECT_EQ(canvas.picture(0, 0, 4, 1, {{'r', red}, {'g', green}})[0], "rggr");
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
    SelectObject(imageDc, old);
    DeleteDC(imageDc);
    DeleteObject(image);
    DeleteObject(mask);
}

TEST(Gdi, TransparentImageSkipsTheKeyColour) {
    MemoryCanvas source(3, 1, red);
    SetPixel(source.dc(), 1, 0, blue);
    MemoryCanvas canvas(4, 1, green);
    // The source reads red, blue, red and red is the key, so of the three pixels placed at x = 1
    // to 3 only the blue one at x = 2 is written.
    ASSERT_TRUE(TransparentImage(canvas.dc(), 1, 0, 3, 1, source.dc(), 0, 0, 3, 1, red));
    EXPECT_EQ(canvas.picture(0, 0, 4, 1, {{'b', blue}, {'g', green}})[0], "ggbg");
}

TEST(Gdi, BitBltCopiesThroughBothViewportOriginsAndOverlapsSafely) {
    MemoryCanvas canvas(6, 1);
    SetPixel(canvas.dc(), 0, 0, black);
    SetPixel(canvas.dc(), 1, 0, red);
    SetViewportOrgEx(canvas.dc(), 1, 0, nullptr);
    // Logical 0 is device 1 here, so device pixels 0 to 3 are copied to 1 to 4 of the same row. A
    // plain left-to-right copy would read pixels it had just overwritten and smear the black one
    // along the row.
    ASSERT_TRUE(BitBlt(canvas.dc(), 0, 0, 4, 1, canvas.dc(), -1, 0, SRCCOPY));
    EXPECT_EQ(canvas.picture(0, 0, 6, 1, {{'.', white}, {'#', black}, {'r', red}})[0], "##r...");
}

TEST(Gdi, ClipRegionsAreDeviceCoordinatesAndCanBeSavedAndRestored) {
    MemoryCanvas canvas(10, 10);
    HDC dc = canvas.dc();
    // GetClipRgn fills a region that already exists, so an empty one is made to receive the copy.
    // It returns 0 while the DC has no clip of its own and 1 once it has.
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc, saved), 0);
    EXPECT_EQ(IntersectClipRect(dc, 2, 2, 8, 8), SIMPLEREGION);
    ASSERT_EQ(GetClipRgn(dc, saved), 1);
    // Clips accumulate by intersection: {2, 2, 8, 8} with {0, 0, 4, 10} leaves {2, 2, 4, 8}. The
    // saved region is a copy and keeps the outer clip.
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 4, 10), SIMPLEREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{2, 2, 4, 8}));
    // Moving the origin leaves the clip where it is on the device.
    SetViewportOrgEx(dc, 2, 0, nullptr);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 2, 2, 8}));
    // These rectangles are logical, so with the origin at 2 the first covers device column 2,
    // inside the clip, and the second columns 5 and 6, to the right of it.
    RECT inside{0, 2, 1, 3};
    RECT outside{3, 2, 5, 3};
    EXPECT_TRUE(RectVisible(dc, &inside));
    EXPECT_FALSE(RectVisible(dc, &outside));
    RECT all{-2, 0, 8, 10};
    HBRUSH brush = CreateSolidBrush(black);
    FillRect(dc, &all, brush);
    EXPECT_EQ(canvas.paintedBox(), (RECT{2, 2, 4, 8}));
    // The inner clip goes, the outer one stays.
    SelectClipRgn(dc, saved);
    FillRect(dc, &all, brush);
    EXPECT_EQ(canvas.paintedBox(), (RECT{2, 2, 8, 8}));
    // A null region removes the clip, after which the clip box is the whole bitmap again.
    SelectClipRgn(dc, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 0, 10, 10}));
    DeleteObject(brush);
    DeleteObject(saved);
}

TEST(Gdi, ExcludeClipRectCutsAHole) {
    MemoryCanvas canvas(6, 3);
    // What remains around the hole cannot be one rectangle, hence COMPLEXREGION where the
    // intersections above give SIMPLEREGION.
    EXPECT_EQ(ExcludeClipRect(canvas.dc(), 2, 1, 4, 2), COMPLEXREGION);
    RECT all{0, 0, 6, 3};
    HBRUSH brush = CreateSolidBrush(black);
    FillRect(canvas.dc(), &all, brush);
    EXPECT_EQ(canvas.picture(0, 0, 6, 3, blackOnWhite), (Picture{"######", "##..##", "######"}));
    DeleteObject(brush);
}

TEST(Gdi, NewDcsAndBitmapsHaveTheDocumentedDefaults) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetTextColor(dc), black);
    EXPECT_EQ(GetBkColor(dc), white);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetTextAlign(dc), 0u);
    // Starts away from zero so that the comparison fails if the call writes nothing.
    POINT origin{9, 9};
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin, (POINT{0, 0}));
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 75, 5);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 75);
    EXPECT_EQ(info.bmHeight, 5);
    EXPECT_EQ(info.bmBitsPixel, 32);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Reading the far corner proves the size as well as the initial colour, as GetPixel returns
    // CLR_INVALID outside the bitmap.
    EXPECT_EQ(GetPixel(dc, 74, 4), black);
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_EQ(box, (RECT{0, 0, 75, 5}));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// A positive height in the header makes the section bottom-up, and its 24-bit pixels are stored
// blue first. RGB(1, 2, 3) at the top left therefore appears as the bytes 3, 2, 1 at the start of
// the second row in memory.
TEST(Gdi, DibSectionsShowGdiOutputInTheirBitsBottomUp) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 0, 0, RGB(1, 2, 3));
    const auto* bytes = static_cast<const BYTE*>(bits);
    // Row 0 is the last in memory; rows are 12 bytes (9 padded to 4).
    EXPECT_EQ(bytes[12 + 0], 3);
    EXPECT_EQ(bytes[12 + 1], 2);
    EXPECT_EQ(bytes[12 + 2], 1);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
}

TEST(Gdi, ObjectsDoNotLeak) {
    const auto before = platform::gdi::liveObjectCount();
    {
        MemoryCanvas canvas(4, 4);
        HPEN pen = CreatePen(PS_SOLID, 2, red);
        SelectObject(canvas.dc(), pen);
        SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
        // The pen can be deleted because the line before put a stock pen in its place. A second
        // delete of the same handle fails, while deleting a stock object reports success.
        EXPECT_TRUE(DeleteObject(pen));
        EXPECT_FALSE(DeleteObject(pen));
        EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    }
    EXPECT_EQ(platform::gdi::liveObjectCount(), before);
}

}  // namespace

namespace {

TEST(Gdi, GetDIBitsReadsRowsTopDownOrBottomUp) {
    gditest::MemoryCanvas canvas(2, 2, gditest::white);
    SetPixel(canvas.dc(), 0, 0, RGB(1, 2, 3));
    BITMAPINFO info{};
    // A negative height asks for rows from the top down. At 32 bits a row of two pixels takes 8
    // bytes without padding, so the 16-byte buffer holds both rows.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    BYTE bits[16] = {};
    ASSERT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(bits[0], 3);
    EXPECT_EQ(bits[2], 1);
    info.bmiHeader.biHeight = 2;
    ASSERT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(bits[8], 3);  // the top row comes last
    EXPECT_EQ(bits[0], 255);
}

// A drawn bitmap stored as a resource, read straight from the bitmap, is the resource its pixels
// make, and loads back as the same picture: widths whose rows need padding included.
TEST(Gdi, ABitmapStoredAsAResourceIsThatOfItsPixels) {
    // At 24 bits, rows of 5 and 7 pixels take 15 and 21 bytes and are padded to 16 and 24, while 4
    // pixels fill 12 bytes exactly.
    for (const SIZE size : {SIZE{5, 3}, SIZE{4, 2}, SIZE{7, 1}}) {
        SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
        gditest::MemoryCanvas canvas(size.cx, size.cy, gditest::white);
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                // Red encodes the column and green the row, so no two pixels are equal and swapped
                // rows, columns or channels cannot go unnoticed. The largest value is 10 * 6 + 1 =
                // 61, well within a byte.
                pixels.push_back(RGB(10 * x + 1, 20 * y + 2, x * y + 3));
                SetPixel(canvas.dc(), x, y, pixels.back());
            }
        }
        // Read while no DC holds the bitmap.
        HGDIOBJ drawn = SelectObject(canvas.dc(), CreateCompatibleBitmap(canvas.dc(), 1, 1));
        const std::vector<std::uint8_t> stored =
            platform::gdi::encodeBitmapResource(canvas.bitmap(), size.cx, size.cy);
        DeleteObject(SelectObject(canvas.dc(), drawn));
        EXPECT_EQ(stored, platform::gdi::encodeBitmapResource(size.cx, size.cy, 24, pixels));
        const auto loaded = platform::gdi::decodeBitmapResource(stored);
        ASSERT_TRUE(loaded);
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                EXPECT_EQ(loaded->row(y)[x], pixels[static_cast<std::size_t>(y) * size.cx + x]) << x << "," << y;
            }
        }
    }
}

}  // namespace
