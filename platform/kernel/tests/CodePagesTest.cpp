/*
 * Checks the conversions between wide text and the Windows-1252 and UTF-8 code pages, and the
 * byte-keeping UTF-8 pair used for names. Two helpers call the platform functions the usual way,
 * once for the size and once for the data, and expect both calls to agree. Tables of wide and
 * narrow pairs are run in both directions; separate tests cover replacement characters, terminated
 * input and error codes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/CodePages.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Utf8.h"

namespace {

// The first call has no output buffer and returns the size needed. The source length is explicit,
// so neither the size nor the result includes a terminator.
std::string toCodePage(UINT codePage, const std::wstring& text, BOOL* usedDefault = nullptr) {
    int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, usedDefault);
    std::string result(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                  result.data(), size, nullptr, usedDefault),
              size);
    return result;
}

std::wstring fromCodePage(UINT codePage, const std::string& text) {
    int size =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                  result.data(), size),
              size);
    return result;
}

struct Case {
    std::wstring wide;
    std::string narrow;
};

TEST(CodePages, Windows1252BothWays) {
    const std::vector<Case> cases = {
        {L"abc", "abc"},
        {L"\u00B2", "\xB2"},    // superscript two
        {L"\u00B5W", "\xB5W"},  // micro sign
        {L"\u00B1\u00B0\u00FF", "\xB1\xB0\xFF"},
        {L"\u20AC", "\x80"},
        {L"\u2122\u0178", "\x99\x9F"},
        {L"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},  // undefined, kept as is
    };
    for (const Case& c : cases) {
        // Starts as TRUE so that the check below proves the conversion cleared it.
        BOOL usedDefault = TRUE;
        EXPECT_EQ(toCodePage(CP_ACP, c.wide, &usedDefault), c.narrow);
        EXPECT_FALSE(usedDefault);
        EXPECT_EQ(fromCodePage(CP_ACP, c.narrow), c.wide);
    }
}

TEST(CodePages, CharactersOutsideWindows1252BecomeTheDefaultCharacter) {
    BOOL usedDefault = FALSE;
    // U+0080 is replaced because byte 80 belongs to the euro sign, unlike U+0081, whose byte is
    // undefined and maps to itself. The last character gives one mark, as it is a single wide
    // character where wchar_t has 32 bits.
    EXPECT_EQ(toCodePage(CP_ACP, L"\u0416x\u0080\U0001F600", &usedDefault), "?x??");
    EXPECT_TRUE(usedDefault);
    char star = '*';
    char out[4] = {};
    // U+03BC, the Greek letter, looks like the micro sign U+00B5 but is not mapped to its byte B5;
    // the caller's own default character is used.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u03BC", 1, out, 4, &star, nullptr), 1);
    EXPECT_EQ(out[0], '*');
}

TEST(CodePages, Utf8BothWays) {
    const std::vector<Case> cases = {
        {L"abc", "abc"},
        {L"\u00B5", "\xC2\xB5"},
        {L"\u20AC", "\xE2\x82\xAC"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toCodePage(CP_UTF8, c.wide), c.narrow);
        EXPECT_EQ(fromCodePage(CP_UTF8, c.narrow), c.wide);
    }
}

TEST(CodePages, Utf8JoinsSurrogatePairsAndReplacesLoneOnes) {
    EXPECT_EQ(toCodePage(CP_UTF8, std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}),
              "\xF0\x9F\x98\x80");
    // The unpaired high surrogate is replaced alone; the "a" after it is not swallowed.
    EXPECT_EQ(toCodePage(CP_UTF8, std::wstring{wchar_t(0xD83D), L'a'}),
              "\xEF\xBF\xBD"
              "a");
    // An overlong form is not read as NUL; each of its two bytes is replaced separately.
    EXPECT_EQ(fromCodePage(CP_UTF8, "\xC0\x80"), L"\uFFFD\uFFFD");
}

// Names are bytes: UTF-8 or not, they come back as they were, and what is UTF-8 reads as text.
TEST(CodePages, Utf8KeepingBytesGivesEveryByteBack) {
    using platform::kernel::fromUtf8Bytes;
    using platform::kernel::toUtf8Bytes;
    // Some literals are split after a hex escape, as in "\x8F" "3", because the digit or letter
    // that follows would otherwise be read as part of the escape.
    const std::vector<Case> cases = {
        {L"\u041B\u0438\u043D\u0438\u044F3", "\xD0\x9B\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x8F" "3"},
        {L"Mise_\u00E0_jour", "Mise_\xC3\xA0_jour"},
        {std::wstring(L"Mise_") + wchar_t(0xDCE0) + L"_jour", "Mise_\xE0_jour"},  // Windows-1252
        {std::wstring{wchar_t(0xDCC0), wchar_t(0xDC80)}, "\xC0\x80"},             // an overlong NUL
        {std::wstring{wchar_t(0xDCED), wchar_t(0xDCA0), wchar_t(0xDC80)}, "\xED\xA0\x80"},  // a surrogate
        {std::wstring{L'a', wchar_t(0xDCF0), wchar_t(0xDC9F), L'b'}, "a\xF0\x9F" "b"},      // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        EXPECT_EQ(fromUtf8Bytes(c.narrow), c.wide);
        EXPECT_EQ(toUtf8Bytes(c.wide), c.narrow);
    }
    // Random bytes go and come back whole.
    std::string bytes;
    // The sequence is the same on each run. 7919 is odd, so each 256 steps visit every byte value
    // once, and 4096 steps do so 16 times.
    for (int n = 0; n < 4096; ++n) bytes += static_cast<char>((n * 7919) & 0xFF);
    EXPECT_EQ(toUtf8Bytes(fromUtf8Bytes(bytes)), bytes);
    // A lone surrogate that stands for no byte is no character.
    EXPECT_EQ(toUtf8Bytes(std::wstring{wchar_t(0xDC41)}), "\xEF\xBF\xBD");
}

TEST(CodePages, TerminatedSourceCountsTheTerminator) {
    // A length of -1 means the source ends at its terminator, which is converted and counted too:
    // three letters and one NUL.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"abc", -1, nullptr, 0, nullptr, nullptr), 4);
    char out[4];
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, L"abc", -1, out, 4, nullptr, nullptr), 4);
    EXPECT_STREQ(out, "abc");
    // Two bytes form one character, and the terminator makes 2.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9", -1, nullptr, 0), 2);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"", -1, nullptr, 0, nullptr, nullptr), 1);
}

TEST(CodePages, FailuresSetTheLastError) {
    char small[2];
    // Four bytes are needed, so a buffer of two fails with 0 instead of returning a shortened
    // text.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"abc", -1, small, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Code page 1251 is not served, and is refused even when only the size is asked for.
    EXPECT_EQ(MultiByteToWideChar(1251, 0, "abc", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A source length of 0 is an error, not an empty text; L"" with -1 above succeeds with 1.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"abc", 0, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
