#pragma once
// What a simulated boot image is. The image builders write a 16-byte marker at the image's entry
// point; a ROM model that starts an image reads its memory at the entry point and behaves by the
// marker it finds there (an updater re-enumerates as an updater, a RAM kernel starts answering
// kernel commands, and so on). Memory without a marker holds no image the chip accepts.
//
// The product's firmware, which the updater writes to the chip's flash and the chip boots on its
// own at its next start, and the updater and RAM kernel, which the ROM starts from memory, are
// sealed: the marker is followed by the image's length from the marker on. A chip checks the seal
// before it runs the image, so bytes that were never an image, or an image cut short, leave it in
// its ROM (FirmwareSeal).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// The seal of a firmware, updater or RAM-kernel image: the kind's marker, then the image's length
// in bytes from the marker to its end (32 bits, little-endian).
class FirmwareSeal {
public:
    static constexpr std::size_t size = ImageMarker::size + 4;

    // Seals `image` as an image of the kind and of its own length (an image shorter than the seal
    // grows to it).
    static void apply(std::vector<BYTE>& image, ImageKind kind = ImageKind::firmware) { applyAt(image, 0, kind); }
    // The same with the marker at `offset` (the entry point of an image loaded whole).
    static void applyAt(std::vector<BYTE>& image, std::size_t offset, ImageKind kind) {
        if (image.size() < offset + size) {
            image.resize(offset + size, 0);
        }
        const auto marker = ImageMarker::bytes(kind);
        std::copy(marker.begin(), marker.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
        const auto length = static_cast<std::uint32_t>(image.size() - offset);
        for (std::size_t i = 0; i < 4; ++i) {
            image[offset + ImageMarker::size + i] = static_cast<BYTE>(length >> (8 * i));
        }
    }

    // Whether a chip runs an image of `length` bytes that begins with `head`: the kind's marker,
    // and the length the seal gives.
    static bool verifies(std::span<const BYTE> head, std::uint64_t length, ImageKind kind = ImageKind::firmware) {
        const auto sealed = sealedLength(head, kind);
        return sealed && *sealed == length;
    }
    // The length the seal of an image of the kind gives, when `head` begins with its marker.
    static std::optional<std::uint32_t> sealedLength(std::span<const BYTE> head, ImageKind kind) {
        if (head.size() < size || ImageMarker::find(head) != kind) {
            return std::nullopt;
        }
        std::uint32_t sealed = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            sealed |= std::uint32_t{head[ImageMarker::size + i]} << (8 * i);
        }
        return sealed;
    }
};

}  // namespace testimages
