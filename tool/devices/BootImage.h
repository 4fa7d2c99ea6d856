#pragma once
// Reads the headers of the boot images that ROM boot loaders start: image vector table (IVT)
// images with their device configuration data (DCD), and flash-header images whose DCD follows a
// barker word. Every field is read with a bounds check: a pointer or length that leads outside
// the file makes the read fail, so a broken image is refused before anything reaches a chip.
// Used by the ROM devices on the operation's worker thread; it holds no state of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/kernel/WinTypes.h"

class BootImage {
public:
    static constexpr DWORD ivtHeader = 0x402000D1;
    // A second IVT header version that the HID ROM accepts beside the first.
    static constexpr DWORD ivtHeaderAlternative = 0x412000D1;
    static constexpr DWORD flashHeaderBarker = 0xB17219E9;
    static constexpr BYTE dcdTag = 0xD2;
    static constexpr BYTE dcdWriteCommand = 0xCC;
    static constexpr BYTE dcdCheckCommand = 0xCF;
    // An IVT is looked for at multiples of this offset.
    static constexpr std::size_t ivtAlignment = 256;
    // The flash header begins this far before its barker; the image's destination address is
    // its word at +24.
    static constexpr std::size_t flashHeaderToBarker = 28;

    // One memory write of a DCD or memory script: width in bits (8, 16 or 32), address, value.
    struct Entry {
        DWORD format;
        DWORD address;
        DWORD value;
        bool operator==(const Entry&) const = default;
    };

    struct Ivt {
        std::size_t offset;  // in the file
        DWORD entry;
        DWORD dcd;
        DWORD bootData;
        DWORD self;  // the chip address at which the IVT itself is loaded
        DWORD bootStart;
        DWORD bootLength;
        DWORD plugin;
    };

    struct FlashHeader {
        std::size_t offset;  // of the header in the file
        DWORD destination;
        std::vector<Entry> entries;
    };

    explicit BootImage(std::span<const BYTE> bytes) : m_bytes(bytes) {}

    std::size_t size() const { return m_bytes.size(); }
    std::span<const BYTE> bytes() const { return m_bytes; }

    // The first IVT whose header word is `header` (or, with `alternative`, also the alternative
    // header) at `from`, from + step, ... below the file length, with its fields and boot data.
    std::optional<Ivt> findIvt(std::size_t from, std::size_t step, bool alternative = false) const;
    // Where chip address `address` of the image that holds `ivt` lies in the file; none outside.
    std::optional<std::size_t> fileOffset(const Ivt& ivt, DWORD address,
                                          std::size_t count = 1) const;
    // The DCD block that the IVT points at: its offset in the file and its length (bytes 1-2),
    // when its tag is 0xD2 and the whole block lies in the file.
    std::optional<std::pair<std::size_t, std::size_t>> ivtDcdBlock(const Ivt& ivt) const;
    // The DCD's address and value pairs as one write command, (length - 8) / 8 of them after its
    // 4-byte header and its command's header, each written with format 32.
    std::optional<std::vector<Entry>> ivtDcdEntries(const Ivt& ivt) const;
    // The DCD walked command by command: write commands (0xCC) give their address and value
    // pairs, check commands (0xCF) and any other word are passed over.
    std::optional<std::vector<Entry>> ivtDcdCommands(const Ivt& ivt) const;

    // How many bytes the image's own headers say it holds, from the file's start to the end of
    // what its IVT's boot data names (for a plugin image, the plugin's and the image's behind it,
    // whichever ends later); none for an image without an IVT. A file shorter than that was cut
    // short: no ROM boots it.
    std::optional<std::uint64_t> namedSize() const;

    // The first flash header, found by its barker at a multiple of 4, with its DCD entries
    // {size in bytes x 8, address, value}.
    std::optional<FlashHeader> findFlashHeader() const;

    // A DCD block holding `entries`: tag 0xD2, big-endian length, one write command (0xCC) per run
    // of entries of one format (its parameter byte the width in bytes), each followed by its
    // big-endian address and value pairs.
    static std::vector<BYTE> DcdBlock(const std::vector<Entry>& entries);

    // A 32-bit little-endian header word, read at the offset rounded down to a multiple of 4;
    // none outside the file.
    std::optional<DWORD> headerWord(std::size_t offset) const;

private:
    std::optional<Ivt> ivtAt(std::size_t offset) const;

    std::span<const BYTE> m_bytes;
};
