/*
 * Formats versions and decodes their packed BCD form.
 */
#include "tool/devices/api/QsVersionInfo.h"

#include "platform/kernel/Format.h"

std::wstring QsVersionInfo::ToString() const {
    return FormatFields(L"%03d.%03d.%03d", major, minor, revision);
}

std::wstring QsVersionInfo::FormatFields(const wchar_t* format, WORD first, WORD second,
                                         WORD third) {
    return platform::kernel::formatW(format, first, second, third);
}

// Bytes 12 34 (hex) are read as the word 0x3412, so first is 0x12 and second 0x34: 1000 + 200 + 30
// + 4 = 1234.
WORD QsVersionInfo::Decode(WORD value, bool bcd) {
    if (!bcd) {
        return value;
    }
    // The word was read in the machine's order (little-endian): its low byte came first.
    const unsigned first = value & 0xFF;
    const unsigned second = value >> 8;
    return static_cast<WORD>((first >> 4) * 1000 + (first & 0xF) * 100 + (second >> 4) * 10 +
                             (second & 0xF));
}
