/*
 * Feeds raw file bytes to decodeXmlBytes and checks either the wide text it gives or the problem
 * it reports. A byte-order mark decides the encoding first, even against a declaration; without
 * one, zero bytes around the first characters or the declaration decide. Text that claims UTF-8
 * must keep to it, while text that claims nothing keeps its odd bytes in a form that can be told
 * apart from real characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "tool/xml/XmlEncoding.h"

namespace {

// Each file holds the name "Größe" as its encoding writes it; each is read as that name.
TEST(XmlEncoding, AFileIsReadInTheEncodingItGives) {
    const struct {
        const char* what;
        // The wide encodings hold zero bytes, so their strings are built with a length; without it
        // they would end at the first zero. The text has 12 characters: 24 bytes in UTF-16 and 48
        // in UTF-32, plus 2 or 4 for a mark. A literal is split before "e" because "\x9Fe" would
        // be read as one hex escape.
        std::string bytes;
    } cases[] = {
        {"no declaration: UTF-8", "<a>Gr\xC3\xB6\xC3\x9F" "e</a>"},
        {"a declaration without an encoding", "<?xml version=\"1.0\"?><a>Gr\xC3\xB6\xC3\x9F" "e</a>"},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Gr\xC3\xB6\xC3\x9F" "e</a>"},
        {"Windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>Gr\xF6\xDF" "e</a>"},
        {"ISO-8859-1 in single quotes", "<?xml version='1.0' encoding = 'ISO-8859-1' ?><a>Gr\xF6\xDF" "e</a>"},
        {"a UTF-8 mark over a declaration", "\xEF\xBB\xBF<?xml encoding=\"windows-1252\"?><a>Gr\xC3\xB6\xC3\x9F" "e</a>"},
        {"UTF-16, little end first", std::string("\xFF\xFE<\0a\0>\0G\0r\0\xF6\0\xDF\0" "e\0<\0/\0a\0>\0", 26)},
        {"UTF-16, big end first", std::string("\xFE\xFF\0<\0a\0>\0G\0r\0\xF6\0\xDF\0" "e\0<\0/\0a\0>", 26)},
        {"UTF-16 without a mark, little end first", std::string("<\0a\0>\0G\0r\0\xF6\0\xDF\0" "e\0<\0/\0a\0>\0", 24)},
        {"UTF-16 without a mark, big end first", std::string("\0<\0a\0>\0G\0r\0\xF6\0\xDF\0" "e\0<\0/\0a\0>", 24)},
        {"UTF-32 with a mark, little end first",
         std::string("\xFF\xFE\0\0<\0\0\0a\0\0\0>\0\0\0G\0\0\0r\0\0\0\xF6\0\0\0\xDF\0\0\0" "e\0\0\0<\0\0\0/\0\0\0a\0\0\0>\0\0\0", 52)},
        {"UTF-32 without a mark, big end first",
         std::string("\0\0\0<\0\0\0a\0\0\0>\0\0\0G\0\0\0r\0\0\0\xF6\0\0\0\xDF\0\0\0" "e\0\0\0<\0\0\0/\0\0\0a\0\0\0>", 48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring problem;
        const auto text = decodeXmlBytes(c.bytes, problem);
        ASSERT_TRUE(text) << std::string(problem.begin(), problem.end());
        EXPECT_NE(text->find(L"<a>Gr\u00F6\u00DFe</a>"), std::wstring::npos);
        // A mark only selects the encoding; left in the text it would stand as a character before
        // the first tag.
        EXPECT_EQ(text->find(L'\uFEFF'), std::wstring::npos);
    }
}

TEST(XmlEncoding, AnEncodingTheToolDoesNotReadIsNamed) {
    const struct {
        std::string bytes;
        std::wstring problem;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>",
         L"it is written in the encoding \"KOI8-R\", which the tool does not read (UTF-8, UTF-16, UTF-32, "
         L"Windows-1252, ISO-8859-1 or US-ASCII)"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\nMise \xE0 jour</a>",
         L"line 3: the byte 0xE0, which is no UTF-8, in a file declared \"UTF-8\""},
        {"\xEF\xBB\xBF<a>Mise \xE0 jour</a>", L"line 1: the byte 0xE0, which is no UTF-8, in a file whose byte-order "
                                              L"mark says UTF-8"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
         L"it is declared \"UTF-16\" but does not begin with the byte-order mark that gives its byte order"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::wstring problem;
        EXPECT_FALSE(decodeXmlBytes(c.bytes, problem));
        EXPECT_EQ(problem, c.problem);
    }
}

// In a file that does not say it is UTF-8, a byte that is no UTF-8 stays that byte: the name it
// is part of names the file that holds it.
TEST(XmlEncoding, BytesThatAreNoUtf8AreKept) {
    std::wstring problem;
    const auto text = decodeXmlBytes("<a file=\"Mise_\xE0_jour\"/>", problem);
    ASSERT_TRUE(text);
    // The byte is kept as 0xDC00 + 0xE0, a lone low surrogate, which valid UTF-8 cannot produce.
    EXPECT_EQ(*text, std::wstring(L"<a file=\"Mise_") + wchar_t(0xDCE0) + L"_jour\"/>");
}

}  // namespace
