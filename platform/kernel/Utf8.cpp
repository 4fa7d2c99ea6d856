/*
 * Converts wide text to UTF-8 and back. One loop serves each direction, and the public functions
 * differ only in a flag that decides what happens to input with no valid meaning: it is replaced
 * by U+FFFD, or carried through as a marked byte. Neither direction reports an error, so a caller
 * sees bad input only in the result.
 */
#include "platform/kernel/Utf8.h"

#include <cstdint>

namespace platform::kernel {

void appendUtf8CodePoint(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, splits into 0x2, 0x02 and 0x2C and gives E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

constexpr std::uint32_t keptByteBase = 0xDC00;

// The range starts at 0x80 because decode accepts each smaller byte as a character and so never
// marks one; U+DC41 is therefore not a kept byte.
bool isKeptByte(std::uint32_t c) { return c >= keptByteBase + 0x80 && c <= keptByteBase + 0xFF; }

// `keepBytes`: a lone surrogate that stands for a byte becomes that byte; else U+FFFD.
std::string encode(std::wstring_view text, bool keepBytes) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<std::uint32_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            auto next = static_cast<std::uint32_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0xF400 + 0x200 + 0x10000 = U+1F600.
                appendUtf8CodePoint(out, ((c - 0xD800) << 10) + (next - 0xDC00) + 0x10000);
                ++i;
                continue;
            }
        }
        if (keepBytes && isKeptByte(c)) {
            out += static_cast<char>(c - keptByteBase);
            continue;
        }
        bool invalid = (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
        appendUtf8CodePoint(out, invalid ? 0xFFFD : c);
    }
    return out;
}

// `keepBytes`: a byte that begins no character becomes U+DC00 + byte; else U+FFFD.
std::wstring decode(std::string_view text, bool keepBytes) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that cannot start a character: a continuation byte, or F8 and
        // above.
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        std::uint32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Smallest code point for each length, which rejects overlong forms: C0 80 decodes to 0,
        // below 0x80.
        static const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (c < minimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
            valid = false;
        }
        if (!valid) {
            out += keepBytes ? static_cast<wchar_t>(keptByteBase + b) : L'\uFFFD';
            // Skips one byte only, so the following bytes are tried afresh: E2 82 61 gives two
            // replacements, then "a".
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += length;
    }
    return out;
}

}  // namespace

std::string toUtf8(std::wstring_view text) { return encode(text, false); }

std::wstring fromUtf8(std::string_view text) { return decode(text, false); }

std::string toUtf8Bytes(std::wstring_view text) { return encode(text, true); }

std::wstring fromUtf8Bytes(std::string_view bytes) { return decode(bytes, true); }

}  // namespace platform::kernel
