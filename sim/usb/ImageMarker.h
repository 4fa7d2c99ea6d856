#pragma once
// What a simulated boot image is. The image builders write a 16-byte marker at the image's entry
// point; a ROM model that starts an image reads its memory at the entry point and behaves by the
// marker it finds there (an updater re-enumerates as an updater, a RAM kernel starts answering
// kernel commands, and so on). Memory without a marker holds no image the chip accepts.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "platform/kernel/WinTypes.h"

namespace testimages {

enum class ImageKind {
    // Starts an updater: the device leaves and returns as an updater volume.
    updater,
    // A kernel that answers the ROM's kernel commands from then on, under the same identity.
    ramKernel,
    // The product's own firmware: the device returns as a finished device.
    firmware,
    // Runs and hands control back to the ROM (a plugin that prepares memory).
    plugin,
    // The programming image a HID recovery loader starts.
    programmingImage,
};

class ImageMarker {
public:
    static constexpr std::size_t size = 16;

    static std::array<BYTE, size> bytes(ImageKind kind) {
        std::array<BYTE, size> marker{};
        const std::string_view text = name(kind);
        std::copy(text.begin(), text.end(), marker.begin());
        return marker;
    }

    // The kind whose marker starts `memory`, if any.
    static std::optional<ImageKind> find(std::span<const BYTE> memory) {
        for (ImageKind kind : {ImageKind::updater, ImageKind::ramKernel, ImageKind::firmware,
                               ImageKind::plugin, ImageKind::programmingImage}) {
            const auto marker = bytes(kind);
            if (memory.size() >= size && std::equal(marker.begin(), marker.end(), memory.begin())) {
                return kind;
            }
        }
        return std::nullopt;
    }

private:
    static std::string_view name(ImageKind kind) {
        switch (kind) {
        case ImageKind::updater: return "SIMIMAGE:UPDATER";
        case ImageKind::ramKernel: return "SIMIMAGE:RAMKERN";
        case ImageKind::firmware: return "SIMIMAGE:FIRMWAR";
        case ImageKind::plugin: return "SIMIMAGE:PLUGIN";
        case ImageKind::programmingImage: return "SIMIMAGE:PROGIMG";
        }
        return "";
    }
};

}  // namespace testimages
