/*
 * Converts text through the kernel's UTF-8 functions and can give bytes that were no UTF-8 a
 * second reading.
 */
#include "platform/desktop/AnsiText.h"

#include "platform/kernel/CodePages.h"
#include "platform/kernel/Utf8.h"

namespace platform::desktop {

std::wstring ansiToWide(std::string_view text) { return platform::kernel::fromUtf8Bytes(text); }

std::string wideToAnsi(std::wstring_view text) { return platform::kernel::toUtf8Bytes(text); }

std::wstring keptBytesAsWindows1252(std::wstring_view text) {
    std::wstring read(text);
    for (wchar_t& c : read) {
        // A kept byte sits at 0xDC00 plus its value: 0xDC92 gives 0x92. Other characters pass
        // unchanged.
        if (c < 0xDC80 || c > 0xDCFF) continue;
        const char byte = static_cast<char>(c - 0xDC00);
        wchar_t character = 0;
        if (MultiByteToWideChar(CP_ACP, 0, &byte, 1, &character, 1) == 1) c = character;
    }
    return read;
}

}  // namespace platform::desktop
