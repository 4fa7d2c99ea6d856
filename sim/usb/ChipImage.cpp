/*
 * Computes a table-driven CRC-32 over a byte span and renders a length and CRC pair as text; the
 * 256-entry table is built at compile time.
 */
#include "sim/usb/ChipImage.h"

#include <array>
#include <cstdio>

namespace sim::usb {

namespace {

constexpr std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto table = crcTable();

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    // Starting from all ones makes leading zero bytes count; an empty span gives 0, because the
    // final inversion undoes the start value.
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) c = table[(c ^ byte) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string ChipImage::text() const {
    char crcText[9];
    // Eight digits and the terminating zero fill the nine bytes exactly: length 5 with CRC 0x1f
    // reads "5:0000001f".
    std::snprintf(crcText, sizeof crcText, "%08x", static_cast<unsigned>(crc));
    return std::to_string(length) + ":" + crcText;
}

}  // namespace sim::usb
