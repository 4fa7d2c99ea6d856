/*
 * Consumes blanks, sign and base prefix in that order, then gathers digits until one does not fit
 * the base.
 */
#include "tool/devices/api/ParameterNumber.h"

namespace property {

namespace {

int digitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    // 99 is above all three bases, so such a character ends the digit loop.
    return 99;
}

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

}  // namespace

std::optional<std::uint64_t> parseIntegerLikeScanf(std::wstring_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-')) {
        negative = text[pos] == L'-';
        ++pos;
    }
    int base = 10;
    if (pos < text.size() && text[pos] == L'0') {
        base = 8;
        // Without a hexadecimal digit after the x the base stays 8: "0xg" reads as 0 and stops at
        // the x.
        if (pos + 2 < text.size() && (text[pos + 1] == L'x' || text[pos + 1] == L'X') &&
            digitValue(text[pos + 2]) < 16) {
            base = 16;
            pos += 2;
        }
    }
    std::uint64_t value = 0;
    std::size_t first = pos;
    while (pos < text.size() && digitValue(text[pos]) < base) {
        value = value * static_cast<std::uint64_t>(base) +
                static_cast<std::uint64_t>(digitValue(text[pos]));
        ++pos;
    }
    if (pos == first) {
        return std::nullopt;
    }
    // Two's complement negation in unsigned arithmetic: "-1" gives 0xFFFFFFFFFFFFFFFF.
    return negative ? ~value + 1 : value;
}

}  // namespace property
