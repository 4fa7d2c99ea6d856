// The border and text elements: what they draw, their preferred sizes and what repaints them.

#include <gtest/gtest.h>

#include "meter/ui/elements/ScriptTextElement.h"
#include "meter/ui/elements/tests/ElementTestSupport.h"
#include "meter/ui/layout/tests/LayoutFixture.h"

namespace {

using namespace elementtest;
using layouttest::LayoutFixture;

// Builds a layout of one border or text element from JSON and examines it in three ways. Drawing
// tests paint the element on an off-screen surface and read its pixels, where grey marks what was
// left untouched. Size tests ask for the preferred size within an offered width and height.
// Repaint tests change a bound property in the context and look at the layout's pending flags,
// without painting at all.
class Elements : public LayoutFixture {
protected:
    // Each entry has to carry the name "E", because the lookup goes by it and its result is
    // dereferenced unchecked. The layout keeps the element; callers use the reference at once.
    Ui::ScriptGuiElement& element(const std::string& entry) {
        buildEntries("[" + entry + "]");
        return *m_layout->findElement(L"E");
    }
    SIZE preferred(const std::string& entry, int width = 320, int height = 240) {
        const cegui::ScreenDc dc;
        return element(entry).preferredSize(dc, width, height);
    }
};

TEST_F(Elements, ABorderOutlinesItsRectangleAndFillsItOnRequest) {
    // Right and bottom are exclusive, as usual for a RECT: the outline's last column is 29, and
    // column 30 keeps the surface's grey.
    const RECT rect{10, 10, 30, 20};
    {
        Surface surface;
        element(R"({"Name": "E", "Type": "Border"})").draw(surface.dc(), rect);
        EXPECT_EQ(surface.at(10, 15), ink);
        EXPECT_EQ(surface.at(29, 15), ink);
        EXPECT_EQ(surface.at(20, 10), ink);
        EXPECT_EQ(surface.at(20, 15), grey) << "the inside is left";
        EXPECT_EQ(surface.at(30, 15), grey);
    }
    {
        Surface surface;
        // Colours given as numbers have red in the lowest byte: 255 is pure red and 65280 (255 x
        // 256) pure green.
        element(
            R"({"Name": "E", "Type": "Border", "Filled": true, "BackColor": 255, "ForeColor": 65280})")
            .draw(surface.dc(), rect);
        EXPECT_EQ(surface.at(10, 15), RGB(0, 255, 0));
        EXPECT_EQ(surface.at(20, 15), red);
    }
}

TEST_F(Elements, ABordersThicknessIsItsPenAndItsSize) {
    EXPECT_EQ(preferred(R"({"Name": "E", "Type": "Border"})"), (SIZE{1, 1}));
    // The fraction is dropped, not rounded: 2.7 gives 2. Without a "Thickness" the border is 1
    // thick.
    EXPECT_EQ(preferred(R"({"Name": "E", "Type": "Border", "Thickness": 2.7})"), (SIZE{2, 2}));
    EXPECT_EQ(preferred(R"({"Name": "E", "Type": "Border", "Thickness": 0})"), (SIZE{0, 0}));
    Surface surface;
    element(R"({"Name": "E", "Type": "Border", "Thickness": 4})")
        .draw(surface.dc(), RECT{20, 20, 60, 60});
    // The strip is one row high and reaches 10 pixels to either side of the left edge at x = 20.
    // It catches the full pen wherever the pen lies about the edge, but not the right edge near
    // 60.
    EXPECT_EQ(surface.count(RECT{10, 40, 30, 41}, ink), 4)
        << "a four-pixel outline across the left edge";
}

TEST_F(Elements, ABordersPropertiesShowAtTheNextPaintOnly) {
    element(
        R"({"Name": "E", "Type": "Border", "Thickness": {"'Bind": "T"}, "Filled": {"'Bind": "F"}})");
    // The key is built the way the binding names it, with "$" before the property's name, so this
    // writes the value the element reads.
    m_context.setValue(Ui::ScriptContextPropertyKey<double>{L"$T", &m_context.properties()}, 3.0);
    m_context.setValue(Ui::ScriptContextPropertyKey<bool>{L"$F", &m_context.properties()}, true);
    EXPECT_FALSE(m_layout->pendingBackground());
    EXPECT_FALSE(m_layout->pendingForeground());
}

TEST_F(Elements, ATextIsDrawnTopLeftWrappedInItsColours) {
    Surface surface;
    element(R"({"Name": "E", "Type": "Text", "Text": "Wrapped words here", "ForeColor": 255,
                "BackColor": 16777215})")
        .draw(surface.dc(), RECT{0, 0, 60, 100});
    // Searched over the whole surface, not just the element's rectangle, so that text running past
    // x = 60 would be found.
    const RECT drawn = surface.extentOf(red, RECT{0, 0, 320, 240});
    EXPECT_LT(drawn.left, 3);
    EXPECT_LT(drawn.top, 5);
    EXPECT_LE(drawn.right, 60) << "clipped to its rectangle";
    EXPECT_GT(drawn.bottom, 30) << "more than one line";
    EXPECT_EQ(surface.at(100, 5), grey);
}

TEST_F(Elements, ATextCentredOrShrunk) {
    Surface centred;
    element(R"({"Name": "E", "Type": "Text", "Text": "ab", "TextAlign": "Center"})")
        .draw(centred.dc(), RECT{0, 0, 200, 40});
    const RECT drawn = centred.extentOf(ink, RECT{0, 0, 200, 40});
    EXPECT_NEAR((drawn.left + drawn.right) / 2, 100, 2);

    const std::string longText = R"("Text": "a text far too long for its little box")";
    const SIZE wrapped = preferred(R"({"Name": "E", "Type": "Text", )" + longText + "}", 80);
    const SIZE shrunk =
        preferred(R"({"Name": "E", "Type": "Text", "ShrinkToFit": true, )" + longText + "}", 80);
    // Both texts get the same 80 pixels. Wrapping keeps the font and grows in height; shrinking
    // keeps one line and reduces the font.
    EXPECT_GT(wrapped.cy, shrunk.cy * 2) << "wrapped into lines";
    EXPECT_LE(shrunk.cx, 80) << "one line in a smaller font";
    const SIZE fits =
        preferred(R"({"Name": "E", "Type": "Text", "ShrinkToFit": true, "Text": "ab"})", 80);
    const SIZE plain = preferred(R"({"Name": "E", "Type": "Text", "Text": "ab"})", 80);
    EXPECT_EQ(fits, plain) << "a text that fits keeps its font";
}

TEST_F(Elements, ATextsPreferredSizeIsThatOfItsFitSampleAndAmpersandsAreText) {
    // The one-letter text must not count here: the size equals that of the sample shown as a text
    // of its own.
    const SIZE sample =
        preferred(R"({"Name": "E", "Type": "Text", "Text": "a", "Fit": "a much longer sample"})");
    const SIZE own = preferred(R"({"Name": "E", "Type": "Text", "Text": "a much longer sample"})");
    EXPECT_EQ(sample, own);
    // Windows text drawing can take "&" as a mark that underlines the next letter and takes no
    // room. Were it read so, both texts would be equally wide.
    EXPECT_GT(preferred(R"({"Name": "E", "Type": "Text", "Text": "a&b"})").cx,
              preferred(R"({"Name": "E", "Type": "Text", "Text": "ab"})").cx);
}

TEST_F(Elements, OnlyATextChangeRepaintsATextElement) {
    element(R"({"Name": "E", "Type": "Text", "Text": {"'Bind": "T"}, "Font": {"'Bind": "F"},
                "ForeColor": {"'Bind": "C"}, "Left": {"At": "Left"}, "Top": {"At": "Top"}})");
    m_context.setValue(Ui::ScriptContextPropertyKey<LOGFONTW>{L"$F", &m_context.properties()},
                       Ui::ScriptTypes::defaultFont());
    m_context.setValue(Ui::ScriptContextPropertyKey<DWORD>{L"$C", &m_context.properties()},
                       DWORD{255});
    EXPECT_FALSE(m_layout->pendingBackground());
    // The text is changed last, because a flag it had already set would hide whether the font or
    // the colour sets one.
    m_context.setValue(Ui::ScriptContextPropertyKey<Ui::UiString>{L"$T", &m_context.properties()},
                       Ui::UiString(L"new"));
    EXPECT_TRUE(m_layout->pendingBackground());
}

}  // namespace
