/*
 * Converts GUIDs to and from their braced text of 38 characters. Printing formats the whole text
 * first and copies it out if the buffer can take it; parsing checks the text against a pattern
 * while gathering the hex digits, then assembles the fields from them.
 */
#include "platform/desktop/Guid.h"

#include <cwchar>

#include "platform/kernel/Format.h"

int StringFromGUID2(const GUID& guid, LPWSTR buffer, int size) {
    std::wstring text = platform::kernel::formatW(
        L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3,
        guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
        guid.Data4[6], guid.Data4[7]);
    // The text has 38 characters, so a buffer of 39 is the smallest that works; a shorter one is
    // left untouched.
    if (buffer == nullptr || size < static_cast<int>(text.size() + 1)) {
        return 0;
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size() + 1);
}

namespace platform::desktop {

std::wstring guidText(const GUID& guid) {
    // Room for the 39 characters with the terminator, so the call below cannot fail for size.
    wchar_t buffer[40];
    StringFromGUID2(guid, buffer, 40);
    return buffer;
}

bool guidFromText(const std::wstring& text, GUID& guid) {
    static const wchar_t pattern[] = L"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != 38) {
        return false;
    }
    std::uint8_t digits[32];
    int count = 0;
    for (std::size_t i = 0; i < 38; ++i) {
        const wchar_t c = text[i];
        // X stands for a hex digit; braces and hyphens must match exactly and add nothing to the
        // digits.
        if (pattern[i] != L'X') {
            if (c != pattern[i]) return false;
            continue;
        }
        int value = -1;
        if (c >= L'0' && c <= L'9') value = c - L'0';
        if (c >= L'a' && c <= L'f') value = c - L'a' + 10;
        if (c >= L'A' && c <= L'F') value = c - L'A' + 10;
        if (value < 0) return false;
        digits[count++] = static_cast<std::uint8_t>(value);
    }
    // Joins n digits from the given position, the first being the highest: 1, F gives 0x1F. Eight
    // digits just fill the 32 bits.
    auto field = [&](int first, int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 4) | digits[first + i];
        return v;
    };
    // Assigned after the whole text has passed, so a failed parse leaves the caller's GUID as it
    // was.
    guid.Data1 = field(0, 8);
    guid.Data2 = static_cast<WORD>(field(8, 4));
    guid.Data3 = static_cast<WORD>(field(12, 4));
    for (int i = 0; i < 8; ++i) {
        // Digits 16 to 31 give the eight bytes in pairs: byte 0 takes 16 and 17, byte 7 takes 30
        // and 31.
        guid.Data4[i] = static_cast<BYTE>(field(16 + 2 * i, 2));
    }
    return true;
}

}  // namespace platform::desktop
