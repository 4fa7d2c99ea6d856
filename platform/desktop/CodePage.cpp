/*
 * Converts between wide text and Windows-1252, one byte to one character, by a table for 0x80 to
 * 0x9F and by equal numbers elsewhere. The string functions and the two system-style calls go
 * through the same single-character pair, so they agree on each byte. The calls add argument
 * checks, buffer sizes and last errors; the string functions report no failure and put "?" for
 * what has no byte.
 */
#include "platform/desktop/CodePage.h"

#include <array>

#include "platform/kernel/LastError.h"

namespace platform::desktop {

namespace {

// Bytes 0x80..0x9F; the five bytes the code page leaves undefined map to the control characters
// of the same number, as the system's conversion does.
constexpr std::array<wchar_t, 32> highControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

wchar_t ansiToWide(unsigned char c) {
    if (c >= 0x80 && c <= 0x9F) {
        return highControls[c - 0x80];
    }
    return static_cast<wchar_t>(c);
}

// U+0152 stands at index 12 of the table and gives 0x8C. U+0080 is neither in the table nor in the
// direct ranges, so it has no byte; `byte` is then left as the caller set it.
bool wideToAnsi(wchar_t c, char& byte) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<char>(c);
        return true;
    }
    for (std::size_t i = 0; i < highControls.size(); ++i) {
        if (highControls[i] == c) {
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::wstring ansiToWide(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) {
        wide += ansiToWide(static_cast<unsigned char>(c));
    }
    return wide;
}

std::string wideToAnsi(std::wstring_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) {
        // Stays when wideToAnsi finds no byte, since that leaves it alone.
        char byte = '?';
        wideToAnsi(c, byte);
        narrow += byte;
    }
    return narrow;
}

}  // namespace platform::desktop

namespace {

bool servedCodePage(UINT codePage) { return codePage == CP_ACP || codePage == 1252; }

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR buffer, int size) {
    if (!servedCodePage(codePage) || text == nullptr || size < 0 || (size > 0 && !buffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A length of -1 converts the terminator too.
    std::size_t count = length < 0 ? std::char_traits<char>::length(text) + 1
                                   : static_cast<std::size_t>(length);
    // One byte makes one character, so the count is known without converting.
    if (size == 0) {
        return static_cast<int>(count);
    }
    // Checked before the loop, so a buffer that is too small receives nothing.
    if (count > static_cast<std::size_t>(size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = platform::desktop::ansiToWide(static_cast<unsigned char>(text[i]));
    }
    return static_cast<int>(count);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int length, LPSTR buffer, int size,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
    if (!servedCodePage(codePage) || text == nullptr || size < 0 || (size > 0 && !buffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t count = length < 0 ? std::char_traits<wchar_t>::length(text) + 1
                                   : static_cast<std::size_t>(length);
    // Cleared before the size check, so it is set on that failure too.
    if (usedDefaultChar) {
        *usedDefaultChar = FALSE;
    }
    if (size > 0 && count > static_cast<std::size_t>(size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Runs with size 0 as well: nothing is written, but usedDefaultChar still tells whether a
    // character had no byte.
    for (std::size_t i = 0; i < count; ++i) {
        char byte = 0;
        if (!platform::desktop::wideToAnsi(text[i], byte)) {
            byte = defaultChar ? *defaultChar : '?';
            if (usedDefaultChar) {
                *usedDefaultChar = TRUE;
            }
        }
        if (size > 0) {
            buffer[i] = byte;
        }
    }
    return static_cast<int>(count);
}
