/*
 * Copies text byte by byte, replacing control bytes, and on request the bytes from 0x80 up, with a
 * backslash escape.
 */
#include "platform/kernel/EscapedText.h"

#include <cstdio>

namespace platform::kernel {

namespace {

std::string escaped(std::string_view text, bool keepHighBytes) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F && (keepHighBytes || byte < 0x80)) {
            shown += c;
            continue;
        }
        // Room for the backslash, the x, two hex digits and the terminator; byte 0x1b becomes
        // \x1b.
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        shown += escape;
    }
    return shown;
}

}  // namespace

std::string withControlsEscaped(std::string_view text) { return escaped(text, true); }

std::string withNonAsciiEscaped(std::string_view text) { return escaped(text, false); }

}  // namespace platform::kernel
