#include "meter/head/AnsiText.h"

#include <array>

namespace {

// 0x80 to 0x9F are the only bytes whose characters differ from their code points; the five
// unassigned ones keep their byte value, as the code page's converter does.
// clang-format off
constexpr std::array<wchar_t, 32> upperControlRow = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

}  // namespace

std::wstring widenAnsi(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        wide.push_back(byte >= 0x80 && byte <= 0x9F ? upperControlRow[byte - 0x80]
                                                    : static_cast<wchar_t>(byte));
    }
    return wide;
}
