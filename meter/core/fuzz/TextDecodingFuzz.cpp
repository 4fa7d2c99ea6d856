// Outside text the meter decodes: UTF-8 log files read back from the removable disk, and the range
// texts of a measuring head.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "meter/core/NumberFormatting.h"
#include "meter/core/TextConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::wstring wide = utf8ToWide(bytes);
    for (wchar_t c : wide) {
        if (static_cast<unsigned int>(c) > 0xFFFF) {
            std::abort();  // decoding yields UTF-16 units only
        }
    }
    std::string again = wideToUtf8(wide);
    if (utf8ToWide(again).size() != wide.size()) {
        std::abort();  // re-encoding keeps one unit per unit (a lone surrogate becomes "?")
    }
    parseNumberWithPrefix(wide);
    formatNumberAuto(parseNumberWithPrefix(wide).value, L"W");
    return 0;
}
