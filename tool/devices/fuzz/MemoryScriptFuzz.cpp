// Feeds arbitrary text to the memory-script reader, read as the ROM devices read a script file
// (8-bit text in the ANSI code page), and builds the DCD block of what it found: nothing may
// read outside the text, the block must hold every entry, and a script refused has none.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/desktop/AnsiText.h"
#include "tool/devices/BootImage.h"
#include "tool/devices/MemoryScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = platform::desktop::ansiToWide(
        std::string_view(reinterpret_cast<const char*>(data), size));
    const auto checked = MemoryScript::Check(text);
    if (!checked.problem.empty() && !checked.entries.empty()) {
        std::abort();
    }
    const auto& entries = checked.entries;
    if (entries.size() > 4096) {
        return 0;
    }
    const auto block = BootImage::DcdBlock(entries);
    if (block.size() < 4 + entries.size() * 8) {
        std::abort();
    }
    return 0;
}
