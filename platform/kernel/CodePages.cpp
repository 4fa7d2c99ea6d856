/*
 * Converts text between wide and narrow form by building the whole result in a string, then
 * handing it to deliver(), which reports its size or copies it out. A size query and the
 * conversion that follows it thus run the same code and agree on the count. Invalid arguments and
 * an unusable destination return 0 with the last error set.
 */
#include "platform/kernel/CodePages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/kernel/LastError.h"
#include "platform/kernel/Utf8.h"

namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of Windows-1252 equals Latin-1.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Byte 0x80 takes table entry 0 (U+20AC), while 0xE9 stays U+00E9. The byte is taken unsigned
// because a signed char holding 0xE9 would be negative and widen to a wrong code.
wchar_t windows1252ToWide(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? static_cast<wchar_t>(windows1252High[byte - 0x80])
                                        : static_cast<wchar_t>(byte);
}

bool wideToWindows1252(wchar_t c, char& byte) {
    auto code = static_cast<std::uint32_t>(c);
    // Codes 0x80 to 0x9F must not pass straight through, since those bytes mean other characters.
    // They go to the table, where U+0081 is found and U+0080 is not.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        byte = static_cast<char>(code);
        return true;
    }
    const auto* found = std::find(std::begin(windows1252High), std::end(windows1252High), code);
    if (found == std::end(windows1252High)) {
        return false;
    }
    // The position in the table gives the byte: U+2122 is entry 25, so it becomes 0x80 + 25 =
    // 0x99.
    byte = static_cast<char>(0x80 + (found - std::begin(windows1252High)));
    return true;
}

// Turns a pointer and length into a view, refusing a null source, a length of 0 and anything below
// -1. Length -1 on "ab" gives 3 characters, terminator included; an explicit length is taken as it
// is, with no terminator added.
template <class Char>
bool sourceView(const Char* source, int length, std::basic_string_view<Char>& view) {
    if (source == nullptr || length == 0 || length < -1) {
        return false;
    }
    if (length == -1) {
        view = std::basic_string_view<Char>(source, std::char_traits<Char>::length(source) + 1);
    } else {
        view = std::basic_string_view<Char>(source, static_cast<std::size_t>(length));
    }
    return true;
}

template <class Char>
int deliver(const std::basic_string<Char>& result, Char* destination, int destinationSize) {
    // Tested before the pointer, so that a size query may pass a null destination.
    if (destinationSize == 0) {
        return static_cast<int>(result.size());
    }
    if (destination == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A result that exactly fills the destination fits. A larger one fails before anything is
    // copied, so the destination is left untouched.
    if (result.size() > static_cast<std::size_t>(destinationSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(result.begin(), result.end(), destination);
    return static_cast<int>(result.size());
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength,
                        LPSTR destination, int destinationSize, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
    std::wstring_view text;
    if (!sourceView(source, sourceLength, text) || destinationSize < 0 ||
        (codePage != CP_ACP && codePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string result;
    if (codePage == CP_UTF8) {
        result = platform::kernel::toUtf8(text);
    } else {
        // Just the first byte of the default text is used, so each character yields one byte and
        // the result is as long as the source.
        char fallback = defaultChar != nullptr ? *defaultChar : '?';
        bool usedDefault = false;
        result.reserve(text.size());
        for (wchar_t c : text) {
            char byte = 0;
            if (!wideToWindows1252(c, byte)) {
                byte = fallback;
                usedDefault = true;
            }
            result += byte;
        }
        // Reported on this path alone, and also for a size query; a UTF-8 conversion leaves the
        // caller's flag unchanged.
        if (usedDefaultChar != nullptr) {
            *usedDefaultChar = usedDefault ? TRUE : FALSE;
        }
    }
    return deliver(result, destination, destinationSize);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength,
                        LPWSTR destination, int destinationSize) {
    std::string_view text;
    if (!sourceView(source, sourceLength, text) || destinationSize < 0 ||
        (codePage != CP_ACP && codePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring result;
    if (codePage == CP_UTF8) {
        result = platform::kernel::fromUtf8(text);
    } else {
        result.reserve(text.size());
        for (char c : text) {
            result += windows1252ToWide(static_cast<unsigned char>(c));
        }
    }
    return deliver(result, destination, destinationSize);
}
