#pragma once
// What a simulated ROM starts at an entry point: the image whose marker lies there (ImageMarker.h).
// An updater or a RAM kernel runs only when sealed and loaded whole (every byte its seal counts
// was written), as a ROM that verifies what it boots refuses an image cut short or never sealed.
// Used by both ROM models, on the world's thread.

#include <optional>

#include "platform/kernel/WinTypes.h"
#include "sim/usb/ImageMarker.h"
#include "sim/usb/SparseMemory.h"

namespace sim::usb {

inline std::optional<testimages::ImageKind> bootableImageAt(const SparseMemory& memory, DWORD entry) {
    using testimages::ImageKind;
    const auto head = memory.read(entry, testimages::FirmwareSeal::size);
    const auto kind = testimages::ImageMarker::find(head);
    if (kind != ImageKind::updater && kind != ImageKind::ramKernel) return kind;
    const auto sealed = testimages::FirmwareSeal::sealedLength(head, *kind);
    if (!sealed || memory.writtenRun(entry, *sealed) != *sealed) return std::nullopt;
    return kind;
}

}  // namespace sim::usb
