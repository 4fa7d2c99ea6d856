/*
 * Pins down the conversions between wide text, Windows-1252 and UTF-8, mostly through tables of
 * input and expected output. Malformed or unmappable input never stops a converter; it yields
 * question marks, and the tables fix how many and which neighbouring characters survive. The
 * low-level appenders are stricter and raise a fatal stop for a code point outside their range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/core/FatalPolicy.h"
#include "meter/core/TextConversion.h"

namespace {

using namespace std::string_literals;

// Builds text from raw numbers, which allows lone surrogates and values beyond U+FFFF that a
// literal cannot hold portably. Keeping 0x1F600 in one unit needs a wchar_t wider than 16 bits.
std::wstring units(std::initializer_list<unsigned> codes) {
    std::wstring text;
    for (unsigned code : codes) {
        text += static_cast<wchar_t>(code);
    }
    return text;
}

TEST(TextConversion, NarrowAndWidenUseWindows1252) {
    struct Case {
        std::wstring wide;
        std::string narrow;
    };
    const Case cases[] = {
        {L"", ""},
        {L"mW", "mW"},
        {L"\u00B2", "\xB2"},
        {L"\u00B5J", "\xB5J"},
        {L"\u20AC \u00E9", "\x80 \xE9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(narrow(c.wide), c.narrow);
        EXPECT_EQ(widen(c.narrow), c.wide);
    }
    // The code page lacks Cyrillic and the Greek mu.
    EXPECT_EQ(narrow(L"\u0416\u03BC"), "??");
}

TEST(TextConversion, WideToUtf8) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    // The pair D83D DE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without
    // its partner costs one question mark and leaves its neighbour intact. The last row shows that
    // length, not a terminating zero, ends the text.
    const std::vector<Case> cases = {
        {L"abc", "abc"},
        {L"\u00E9", "\xC3\xA9"},
        {L"\u20AC", "\xE2\x82\xAC"},
        {units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {units({'a', 0xD800}), "a?"},            // lone high surrogate at the end
        {units({0xD800, 'b'}), "?b"},            // high surrogate without its low one
        {units({0xDC00, 'c'}), "?c"},            // lone low surrogate
        {units({0x1F600}), "\xF0\x9F\x98\x80"},  // a code point held whole
        {units({0x110000}), "?"},
        {L"a\0b"s, "a\0b"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wideToUtf8(c.wide), c.utf8);
    }
}

TEST(TextConversion, Utf8ToWide) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // The lead byte decides how much is consumed. C0 and F5 can start nothing and are replaced
    // alone, so what follows is read afresh. E2 claims a sequence, so the bad byte 41 is swallowed
    // with it and only B remains. F4 90 80 80 is well formed but decodes to 0x110000, one past the
    // limit, and gives a single mark.
    const std::vector<Case> cases = {
        {"abc", L"abc"},
        {"\xC3\xA9", L"\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xC0\x80", L"??"},      // overlong: each byte is an invalid lead byte
        {"\xE2\x41\x42", L"?B"},  // the 41 goes with the broken sequence
        {"\xE0\x80\x80", L"?"},   // overlong, consumed whole
        {"\xED\x9F\xBF", L"\uD7FF"},
        {"\xF0\x9F\x98\x80", units({0xD83D, 0xDE00})},
        {"\xF4\x90\x80\x80", L"?"},  // beyond U+10FFFF
        {"\x80x", L"?x"},
        {"\xF5x", L"?x"},
        {"a\xE2\x82", L"a?"},  // cut off by the end
        {"\xC3", L"?"},
        {"a\0b"s, L"a\0b"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToWide(c.utf8), c.wide);
    }
}

TEST(TextConversion, Utf8RoundTrip) {
    std::wstring text = L"Sum irradiance (J/cm\u00B2) \u00B110% \u201CHold\u201D";
    EXPECT_EQ(utf8ToWide(wideToUtf8(text)), text);
}

TEST(TextConversion, AppendersTakeCodePointsFromOneTo10FFFF) {
    std::wstring wide;
    // 0x10000 is the first code point that needs a surrogate pair and 0xFFFF the last that fits
    // one unit. The pair is written even where wchar_t could hold the value whole.
    appendUtf16(wide, 0x10000);
    appendUtf16(wide, 0xFFFF);
    EXPECT_EQ(wide, units({0xD800, 0xDC00, 0xFFFF}));
    std::string narrow;
    appendUtf8(narrow, 0x10FFFF);
    EXPECT_EQ(narrow, "\xF4\x8F\xBF\xBF");

    struct Case {
        std::function<void()> append;
        std::wstring line;
    };
    const std::vector<Case> cases = {
        {[] {
             std::string s;
             appendUtf8(s, 0);
         },
         L"FAILED: 'c > 0 && c < 0x110000' == false in '.\\StringUtil' at line 54\r\n"},
        {[] {
             std::wstring s;
             appendUtf16(s, 0x110000);
         },
         L"FAILED: 'c > 0 && c < 0x110000' == false in '.\\StringUtil' at line 167\r\n"},
    };
    for (const Case& c : cases) {
        try {
            c.append();
            // ADD_FAILURE lets the loop go on to the next case, where FAIL would leave the test.
            ADD_FAILURE() << "no stop";
        } catch (const FatalStop& stop) {
            EXPECT_EQ(stop.line(), c.line);
        }
    }
}

TEST(TextConversion, ReplaceMicroSign) {
    EXPECT_EQ(replaceMicroSign(L"\u00B5W, \u00B5J"), L"uW, uJ");
    // The Greek mu looks the same but is a different character and stays as it is.
    EXPECT_EQ(replaceMicroSign(L"\u03BCW"), L"\u03BCW");
}

}  // namespace
