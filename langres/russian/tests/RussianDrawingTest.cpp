// The library's texts on the meter's screen: every character has a glyph in the fonts the screen
// draws with, and a text fits where its English text fits.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "langres/russian/tests/RussianLibrary.h"
#include "meter/resources/tests/ShippedScript.h"
#include "meter/ui/ScriptType.h"
#include "platform/gdi/FontLibrary.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/tests/GdiFixture.h"
#include "platform/user/Screen.h"

namespace {

using russiantest::RussianTexts;

TEST_F(RussianTexts, HaveAGlyphForEveryCharacterInRegularAndBold) {
    for (LONG weight : {FW_NORMAL, FW_BOLD}) {
        platform::gdi::FontFace* face =
            platform::gdi::FontLibrary::instance().face(L"Arial", weight);
        ASSERT_NE(face, nullptr);
        for (const auto& [id, text] : m_russian) {
            for (wchar_t c : text) {
                if (c != L'\n') {
                    EXPECT_TRUE(face->hasGlyph(c))
                        << id << ": no glyph for U+" << std::hex << static_cast<unsigned>(c)
                        << " at weight " << std::dec << weight;
                }
            }
        }
    }
}

TEST(RussianFonts, CoverTheCyrillicBlockAndTheSignsRussianTextsUse) {
    for (LONG weight : {FW_NORMAL, FW_BOLD}) {
        platform::gdi::FontFace* face =
            platform::gdi::FontLibrary::instance().face(L"Arial", weight);
        ASSERT_NE(face, nullptr);
        std::wstring characters = L"«»№±²";
        for (wchar_t c = 0x400; c <= 0x4FF; ++c) {
            characters += c;
        }
        for (wchar_t c : characters) {
            EXPECT_TRUE(face->hasGlyph(c)) << "U+" << std::hex << static_cast<unsigned>(c)
                                           << " at weight " << std::dec << weight;
        }
    }
}

// A memory DC with a font selected, by default the script's (Arial, bold, 12-pixel characters).
class DefaultFontCanvas : public gditest::MemoryCanvas {
public:
    DefaultFontCanvas(int width, int height, LOGFONTW font = Ui::ScriptTypes::defaultFont())
        : MemoryCanvas(width, height) {
        m_font = CreateFontIndirectW(&font);
        m_previous = SelectObject(dc(), m_font);
    }
    ~DefaultFontCanvas() {
        SelectObject(dc(), m_previous);
        DeleteObject(m_font);
    }

    // The width of the widest line.
    int width(const std::wstring& text) const {
        int widest = 0;
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = std::min(text.find(L'\n', start), text.size());
            SIZE size{};
            GetTextExtentPoint32W(dc(), text.c_str() + start, static_cast<int>(end - start), &size);
            widest = std::max<int>(widest, size.cx);
            start = end + 1;
        }
        return widest;
    }

private:
    HFONT m_font;
    HGDIOBJ m_previous;
};

// A soft key is a quarter of the screen, less the pixel the bar keeps between keys.
constexpr int softKeyWidth = platform::user::screenWidth / 4 - 1;

// Texts copied as they were given, which are wider than the key their English fits.
const std::set<UINT> givenWiderThanAKey = {10231, 10232, 10233};

// Older ids whose English fits a key but which the screens show only in rows, lists and texts:
// "Calibrated:", "Exposure" (a measuring mode and a graph type), "Changing" (reading levels).
const std::set<UINT> neverOnAKey = {10012, 10179, 10205};

// The widest a text may be where it is shown: a soft key for a soft key's caption, else the
// screen. The script document says which of the program's own texts are captions; the older
// ids are placed by the screens, and one whose English fits a key is taken for a caption unless
// the screens never put it on one.
int widthLimit(UINT id, int englishWidth, const std::set<unsigned>& softKeyCaptions) {
    const bool caption = id >= russiantest::firstOwnId
                             ? softKeyCaptions.count(id) != 0
                             : englishWidth <= softKeyWidth && neverOnAKey.count(id) == 0;
    return caption ? softKeyWidth : platform::user::screenWidth;
}

TEST_F(RussianTexts, FitWhereTheirEnglishFits) {
    DefaultFontCanvas canvas(1, 1);
    const std::set<unsigned> softKeyCaptions = shippedscript::softKeyCaptionIds();
    ASSERT_FALSE(softKeyCaptions.empty());
    for (const auto& [id, text] : m_russian) {
        const std::wstring english = RussianTexts::english(id);
        if (english.find(L'\n') != std::wstring::npos || givenWiderThanAKey.count(id) != 0) {
            continue;  // several lines are wrapped by the display
        }
        const int englishWidth = canvas.width(english);
        const int limit = widthLimit(id, englishWidth, softKeyCaptions);
        if (englishWidth <= limit) {
            const int russianWidth = canvas.width(text);
            EXPECT_LE(russianWidth, limit)
                << id << " \"" << text << "\" is " << russianWidth << " pixels wide, its English \""
                << english << "\" " << englishWidth << ": both must fit " << limit;
        }
    }
}

// The help and message texts are wrapped by the display into an area as wide as the screen less
// its margins and as tall as their English text needs; a translation that takes more lines is cut.
constexpr int wrappedTextWidth = platform::user::screenWidth - 12;

int wrappedLines(const DefaultFontCanvas& canvas, const std::wstring& text) {
    RECT bounds{0, 0, wrappedTextWidth, 0};
    DrawTextW(canvas.dc(), text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    TEXTMETRICW metrics{};
    GetTextMetricsW(canvas.dc(), &metrics);
    return (bounds.bottom - bounds.top) / metrics.tmHeight;
}

TEST_F(RussianTexts, WrapIntoNoMoreLinesThanTheirEnglish) {
    DefaultFontCanvas canvas(1, 1);
    for (const auto& [id, text] : m_russian) {
        const std::wstring english = RussianTexts::english(id);
        const int englishLines = wrappedLines(canvas, english);
        if (englishLines < 2) {
            continue;  // one line: the widths above decide
        }
        EXPECT_LE(wrappedLines(canvas, text), englishLines)
            << id << " \"" << text << "\" wraps into more lines than its English \"" << english
            << "\"";
    }
}

// The head's settings beside the reading on the measurement screens: rows of a label and a value
// in a column 120 pixels wide, of which the settings element keeps 12 free, drawn at 12 or at 11
// pixels (Arial, normal weight) and shrunk where the widest label and value do not fit. Every
// label with every measuring mode's name fits at 11 pixels, so the column never shrinks to 9,
// where "и" and "н" are drawn alike.
TEST_F(RussianTexts, TheSettingsBesideTheReadingFitWithoutShrinking) {
    constexpr int columnWidth = 120 - 12;
    LOGFONTW font = Ui::ScriptTypes::defaultFont();
    font.lfHeight = -11;
    font.lfWeight = FW_NORMAL;
    DefaultFontCanvas canvas(1, 1, font);
    const UINT labels[] = {10408, 10517, 10518};
    const UINT modeNames[] = {10075, 10032, 10179, 10104, 10185, 10186, 10187,
                              10178, 10159, 10160, 10355, 10362, 10365};
    int widestLabel = 0;
    for (UINT id : labels) {
        ASSERT_EQ(m_russian.count(id), 1u) << id;
        widestLabel = std::max(widestLabel, canvas.width(m_russian.at(id)));
    }
    for (UINT id : modeNames) {
        ASSERT_EQ(m_russian.count(id), 1u) << id;
        EXPECT_LE(widestLabel + canvas.width(m_russian.at(id)), columnWidth)
            << id << " \"" << m_russian.at(id) << "\" beside the widest label";
    }
}

// The picture of one character drawn with DrawTextW in the default font.
std::vector<std::string> glyphPicture(wchar_t c) {
    DefaultFontCanvas canvas(16, 16);
    SetTextColor(canvas.dc(), gditest::black);
    SetBkMode(canvas.dc(), TRANSPARENT);
    RECT bounds{0, 0, 16, 16};
    DrawTextW(canvas.dc(), &c, 1, &bounds, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    return canvas.picture(0, 0, 16, 16, gditest::blackOnWhite);
}

TEST(RussianGlyphs, AreDrawnAsLettersNotAsTheMissingGlyph) {
    platform::gdi::FontFace* bold = platform::gdi::FontLibrary::instance().face(L"Arial", FW_BOLD);
    ASSERT_NE(bold, nullptr);
    ASSERT_FALSE(bold->hasGlyph(L'\u4E2D'));
    const std::vector<std::string> missing = glyphPicture(L'\u4E2D');
    std::map<wchar_t, std::vector<std::string>> pictures;
    for (const std::wstring text : {L"Русский", L"Клавиатура заблокирована", L"Сент. «Пуск» №±²"}) {
        for (wchar_t c : text) {
            if (c != L' ') {
                pictures.emplace(c, glyphPicture(c));
            }
        }
    }
    for (const auto& [c, picture] : pictures) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
        EXPECT_NE(picture, missing);
        EXPECT_TRUE(std::any_of(picture.begin(), picture.end(), [](const std::string& row) {
            return row.find('#') != std::string::npos;
        }));
    }
    // Letters that differ in shape are drawn apart (the font does not draw one box for all).
    EXPECT_NE(pictures.at(L'Р'), pictures.at(L'у'));
    EXPECT_NE(pictures.at(L'К'), pictures.at(L'л'));
}

}  // namespace
