/*
 * Converts text to and from UTF-16 bytes in both byte orders. The table holds the little-endian
 * bytes; each row is checked four ways, reading and writing in each order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/Utf16.h"

namespace {

using platform::kernel::fromUtf16Bytes;
using platform::kernel::toUtf16Bytes;

// Each text as UTF-16 bytes in both byte orders, read and written back the same.
TEST(Utf16, ReadsAndWritesBothByteOrders) {
    const struct {
        const char* what;
        // One wchar_t holds a whole character: U+1F600 is a single element here but the pair D83D
        // DE00 in bytes, 3D D8 00 DE in little-endian order.
        std::wstring text;
        std::string little;
    } cases[] = {
        {"plain and accented", L"Gr\u00F6\u00DFe", std::string("G\0r\0\xF6\0\xDF\0" "e\0", 10)},
        {"a character above U+FFFF", std::wstring(1, wchar_t(0x1F600)), std::string("\x3D\xD8\x00\xDE", 4)},
        {"a surrogate of no pair", std::wstring(1, wchar_t(0xDCE0)), "\xE0\xDC"},
        {"a byte-order mark", L"\uFEFF[a]", std::string("\xFF\xFE[\0a\0]\0", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string big = c.little;
        // Swapping the two bytes of each unit gives the big-endian form.
        for (std::size_t at = 0; at + 1 < big.size(); at += 2) std::swap(big[at], big[at + 1]);
        EXPECT_EQ(fromUtf16Bytes(c.little, false), c.text);
        EXPECT_EQ(fromUtf16Bytes(big, true), c.text);
        EXPECT_EQ(toUtf16Bytes(c.text, false), c.little);
        EXPECT_EQ(toUtf16Bytes(c.text, true), big);
    }
    // A last odd byte is no character.
    EXPECT_EQ(fromUtf16Bytes(std::string("a\0b", 3), false), L"a\uFFFD");
}

}  // namespace
