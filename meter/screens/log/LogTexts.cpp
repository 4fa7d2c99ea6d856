/*
 * Words a byte count for the screen, in the largest unit that leaves at least 1.
 */
#include "meter/screens/log/LogTexts.h"

#include <cwchar>

std::wstring freeSpaceText(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_wstring(bytes) + L" bytes";
    }
    static const wchar_t units[] = L"KMGT";
    int n = 0;
    std::uint64_t quotient = bytes;
    while (quotient >= 1024 && n < 4) {
        quotient /= 1024;
        ++n;
    }
    double value = static_cast<double>(bytes);
    for (int i = 0; i < n; ++i) {
        value /= 1024.0;
    }
    wchar_t text[64];
    // n is at least 1 here, as smaller counts returned above: 1,536 bytes give "1.5KB".
    std::swprintf(text, std::size(text), L"%.3g%lcB", value, units[n - 1]);
    return text;
}
