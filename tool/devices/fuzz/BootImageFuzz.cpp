// Feeds arbitrary files to the boot image readers: IVT search at both steps and with the
// alternative header, the DCD read both ways, the flash header. Nothing may read outside the
// file, and every block or entry run a reader reports must lie inside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tool/devices/BootImage.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BootImage image(std::span<const BYTE>(data, size));
    for (bool alternative : {false, true}) {
        for (std::size_t step : {std::size_t(256), std::size_t(4)}) {
            const auto ivt = image.findIvt(0, step, alternative);
            if (!ivt) {
                continue;
            }
            check(ivt->offset + 32 <= size);
            if (const auto block = image.ivtDcdBlock(*ivt)) {
                check(block->first + block->second <= size);
            }
            if (const auto entries = image.ivtDcdEntries(*ivt)) {
                check(entries->size() * 8 <= size);
            }
            if (const auto commands = image.ivtDcdCommands(*ivt)) {
                check(commands->size() * 8 <= size);
            }
            image.findIvt(ivt->offset + 32, 4, alternative);
            if (const auto offset = image.fileOffset(*ivt, ivt->entry, 16)) {
                check(*offset + 16 <= size);
            }
        }
    }
    if (const auto header = image.findFlashHeader()) {
        check(header->offset + 28 + 8 + header->entries.size() * 12 <= size);
    }
    return 0;
}
