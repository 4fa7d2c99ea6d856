/*
 * Converts between UTF-16 bytes in either byte order and wide strings with one code point per
 * character, which takes a 32-bit wchar_t. The caller states the order; no byte order mark is
 * interpreted or added. Neither direction reports failure: unpaired surrogates pass through
 * unchanged, and a stray last byte or a value above 0x10FFFF becomes U+FFFD.
 */
#include "platform/kernel/Utf16.h"

#include <cstdint>

namespace platform::kernel {

namespace {

void appendUnit(std::string& bytes, std::uint32_t unit, bool bigEndian) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
}

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::wstring fromUtf16Bytes(std::string_view bytes, bool bigEndian) {
    const auto unitAt = [&](std::size_t at) {
        // Without the unsigned cast, a byte such as 0xFF could sign-extend and spoil the other
        // half.
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    std::wstring text;
    text.reserve(bytes.size() / 2);
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const std::uint32_t unit = unitAt(at);
        // The pair needs four bytes; a high surrogate at the end is kept alone.
        if (isHighSurrogate(unit) && at + 3 < bytes.size() && isLowSurrogate(unitAt(at + 2))) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (unitAt(at + 2) - 0xDC00));
            at += 2;
            continue;
        }
        text += static_cast<wchar_t>(unit);
    }
    if (bytes.size() % 2 != 0) text += L'\uFFFD';
    return text;
}

std::string toUtf16Bytes(std::wstring_view text, bool bigEndian) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const wchar_t character : text) {
        const auto point = static_cast<std::uint32_t>(character);
        if (point > 0x10FFFF) {
            appendUnit(bytes, 0xFFFD, bigEndian);
        } else if (point >= 0x10000) {
            // The reverse split: 0x1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits
            // 0x200 give D83D DE00.
            appendUnit(bytes, 0xD800 + ((point - 0x10000) >> 10), bigEndian);
            appendUnit(bytes, 0xDC00 + ((point - 0x10000) & 0x3FF), bigEndian);
        } else {
            appendUnit(bytes, point, bigEndian);
        }
    }
    return bytes;
}

}  // namespace platform::kernel
