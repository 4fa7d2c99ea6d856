#pragma once
// Builds the boot images that ROM boot loaders start, byte by byte, so that models, tests and
// sample images share one source and no binary is committed:
// - DCD blocks: tag 0xD2, big-endian length, write commands (0xCC) grouped by width and check
//   commands (0xCF), each followed by big-endian address and value words;
// - image vector table (IVT) images, plain or with a plugin, and flash-header images;
// - each with the marker of its kind at its entry point (sim/usb/ImageMarker.h), an updater's
//   sealed with its length from there, as the ROMs check it.

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/Bytes.h"
#include "platform/kernel/WinTypes.h"
#include "sim/usb/ImageMarker.h"

namespace testimages {

class DcdBuilder {
public:
    // A write of `value` to `address`, `width` bytes wide (1, 2 or 4). Consecutive writes of one
    // width share one write command.
    DcdBuilder& write(DWORD address, DWORD value, BYTE width = 4) {
        if (m_commands.empty() || m_commands.back().tag != 0xCC || m_commands.back().width != width) {
            m_commands.push_back({0xCC, width, {}});
        }
        m_commands.back().words.push_back(address);
        m_commands.back().words.push_back(value);
        return *this;
    }
    // A check command that waits for bits at `address` (ROMs poll; the tool skips it).
    DcdBuilder& check(DWORD address, DWORD mask) {
        m_commands.push_back({0xCF, 4, {address, mask}});
        return *this;
    }
    // Words after the header that belong to no command the tool knows.
    DcdBuilder& raw(DWORD word) {
        m_commands.push_back({0, 0, {word}});
        return *this;
    }

    std::vector<BYTE> bytes() const {
        std::vector<BYTE> block(4);
        for (const Command& command : m_commands) {
            const std::size_t at = block.size();
            if (command.tag == 0) {
                block.resize(at + 4);
                platform::storeBe32(block.data() + at, command.words[0]);
                continue;
            }
            const std::size_t length = 4 + command.words.size() * 4;
            block.resize(at + length);
            block[at] = command.tag;
            platform::storeBe16(block.data() + at + 1, static_cast<WORD>(length));
            block[at + 3] = command.width;
            for (std::size_t i = 0; i < command.words.size(); ++i) {
                platform::storeBe32(block.data() + at + 4 + i * 4, command.words[i]);
            }
        }
        block[0] = 0xD2;
        platform::storeBe16(block.data() + 1, static_cast<WORD>(block.size()));
        block[3] = 0x41;
        return block;
    }

private:
    struct Command {
        BYTE tag;
        BYTE width;
        std::vector<DWORD> words;
    };
    std::vector<Command> m_commands;
};

// An image vector table image: padding up to the IVT, the IVT, its boot data, the DCD and the
// code with the kind's marker at the entry point. Loaded whole so that file byte 0 lies at
// self - ivtOffset.
struct IvtImage {
    std::size_t ivtOffset = 0;
    DWORD self = 0x10000000;
    ImageKind kind = ImageKind::updater;
    std::vector<BYTE> dcd;  // empty: the IVT has no DCD (pointer 0)
    std::size_t codeOffset = 0x400;  // of the entry point from the file's start
    std::size_t size = 0x800;
    DWORD plugin = 0;
    bool marked = true;
    DWORD header = 0x402000D1;

    static constexpr std::size_t bootDataOffset = 32;  // after the IVT
    static constexpr std::size_t dcdOffset = 48;       // after the IVT

    DWORD base() const { return self - static_cast<DWORD>(ivtOffset); }
    DWORD entry() const { return base() + static_cast<DWORD>(codeOffset); }

    std::vector<BYTE> bytes() const {
        std::vector<BYTE> image(std::max(size, ivtOffset + dcdOffset + dcd.size()), 0);
        if (marked) {
            placeMarker(image, codeOffset, kind);
        }
        BYTE* ivt = image.data() + ivtOffset;
        platform::storeLe32(ivt, header);
        platform::storeLe32(ivt + 4, entry());
        platform::storeLe32(ivt + 12, dcd.empty() ? 0 : self + static_cast<DWORD>(dcdOffset));
        platform::storeLe32(ivt + 16, self + static_cast<DWORD>(bootDataOffset));
        platform::storeLe32(ivt + 20, self);
        platform::storeLe32(ivt + bootDataOffset, base());
        platform::storeLe32(ivt + bootDataOffset + 4, static_cast<DWORD>(image.size()));
        platform::storeLe32(ivt + bootDataOffset + 8, plugin);
        std::copy(dcd.begin(), dcd.end(), ivt + dcdOffset);
        return image;
    }

    // The kind's marker at `offset`; an updater's sealed, so the image must not grow after it.
    static void placeMarker(std::vector<BYTE>& image, std::size_t offset, ImageKind kind) {
        if (kind == ImageKind::updater) {
            FirmwareSeal::applyAt(image, offset, kind);
            return;
        }
        if (image.size() < offset + ImageMarker::size) {
            image.resize(offset + ImageMarker::size, 0);
        }
        const auto marker = ImageMarker::bytes(kind);
        std::copy(marker.begin(), marker.end(), image.begin() + offset);
    }
};

// An updater laid out as the sample profile carries it: its IVT 1 KiB into the file, its code
// 2 KiB in, 4 KiB in all, with the device configuration data `dcd`.
inline IvtImage updaterLayout(std::vector<BYTE> dcd = {}) {
    IvtImage image;
    image.ivtOffset = 0x400;
    image.self = 0x00910400;
    image.codeOffset = 0x800;
    image.size = 0x1000;
    image.kind = ImageKind::updater;
    image.dcd = std::move(dcd);
    return image;
}

// A plugin image: a first IVT (plugin flag set) whose boot data covers the plugin, which runs
// and returns to the ROM, then a second IVT for the image proper. ROMs over bulk pipes load the
// whole file at the second boot data's start, ROMs over HID 0x400 above it, so the image carries
// its marker at both places.
struct PluginImage {
    DWORD pluginSelf = 0x00907000;
    std::size_t secondIvtOffset = 0x100;
    DWORD imageStart = 0x20000000;  // the second IVT's boot-data start
    std::size_t entryOffset = 0x800;  // the second entry's distance from imageStart
    ImageKind kind = ImageKind::updater;
    std::size_t size = 0x1000;

    DWORD secondSelf() const { return imageStart + static_cast<DWORD>(secondIvtOffset); }
    DWORD secondEntry() const { return imageStart + static_cast<DWORD>(entryOffset); }
    DWORD pluginEntry() const { return pluginSelf + 0x40; }

    std::vector<BYTE> bytes() const {
        std::vector<BYTE> image(size, 0);
        IvtImage::placeMarker(image, 0x40, ImageKind::plugin);
        IvtImage::placeMarker(image, entryOffset, kind);
        IvtImage::placeMarker(image, entryOffset - 0x400, kind);
        // The first IVT: the plugin's code sits 0x40 into the file.
        platform::storeLe32(image.data(), 0x402000D1);
        platform::storeLe32(image.data() + 4, pluginEntry());
        platform::storeLe32(image.data() + 16, pluginSelf + 32);
        platform::storeLe32(image.data() + 20, pluginSelf);
        platform::storeLe32(image.data() + 32, pluginSelf);
        platform::storeLe32(image.data() + 36, 0x80);
        platform::storeLe32(image.data() + 40, 1);
        // The second IVT and its boot data.
        BYTE* ivt = image.data() + secondIvtOffset;
        platform::storeLe32(ivt, 0x402000D1);
        platform::storeLe32(ivt + 4, secondEntry());
        platform::storeLe32(ivt + 16, secondSelf() + 32);
        platform::storeLe32(ivt + 20, secondSelf());
        platform::storeLe32(ivt + 32, imageStart);
        platform::storeLe32(ivt + 36, static_cast<DWORD>(size));
        return image;
    }
};

// A flash-header image: the marker at byte 0 (where the loaded image's entry lies), the flash
// header at `headerOffset` with its destination and DCD barker, the DCD entries after the barker.
struct FlashHeaderImage {
    struct Entry {
        DWORD size;  // bytes: 1, 2 or 4
        DWORD address;
        DWORD value;
    };

    std::size_t headerOffset = 0x400;
    DWORD destination = 0x80000000;
    std::vector<Entry> entries;
    ImageKind kind = ImageKind::updater;
    std::size_t size = 0x800;
    bool marked = true;

    // Where file byte 0 lands on the chip.
    DWORD loadAddress() const {
        return destination + 0x400 - static_cast<DWORD>(headerOffset);
    }

    std::vector<BYTE> bytes() const {
        const std::size_t barker = headerOffset + 28;
        std::vector<BYTE> image(std::max(size, barker + 8 + entries.size() * 12), 0);
        if (marked) {
            IvtImage::placeMarker(image, 0, kind);
        }
        platform::storeLe32(image.data() + headerOffset + 24, destination);
        platform::storeLe32(image.data() + barker, 0xB17219E9);
        platform::storeLe32(image.data() + barker + 4, static_cast<DWORD>(entries.size() * 12));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            BYTE* at = image.data() + barker + 8 + i * 12;
            platform::storeLe32(at, entries[i].size);
            platform::storeLe32(at + 4, entries[i].address);
            platform::storeLe32(at + 8, entries[i].value);
        }
        return image;
    }
};

// A plain firmware component (as the command lists load one to an address) with the kind's
// marker at `codeOffset`.
inline std::vector<BYTE> markedComponent(ImageKind kind, std::size_t size = 0x400,
                                         std::size_t codeOffset = 0) {
    std::vector<BYTE> image(size, 0xA5);
    IvtImage::placeMarker(image, codeOffset, kind);
    return image;
}

// The product's firmware as the updater writes it to the chip's flash, sealed (ImageMarker.h),
// with `text` after the seal.
inline std::vector<BYTE> firmwareImage(std::size_t size, std::string_view text = {}) {
    std::vector<BYTE> image(std::max(size, FirmwareSeal::size + text.size()), 0x5A);
    std::copy(text.begin(), text.end(), image.begin() + FirmwareSeal::size);
    FirmwareSeal::apply(image);
    return image;
}

// A RAM kernel as the ROM load sends it, sealed (ImageMarker.h) at its entry, its first byte.
inline std::vector<BYTE> ramKernelImage(std::size_t size = 0x400) {
    std::vector<BYTE> image(size, 0xA5);
    FirmwareSeal::apply(image, ImageKind::ramKernel);
    return image;
}

}  // namespace testimages
