#pragma once
// What a simulated chip keeps of the images it was given, told by their length and CRC-32, so
// that whoever drives the world can compare it with the file it meant the chip to get without
// copying megabytes: the product firmware it verified and booted, and what its RAM kernel
// programmed into its flash. A port keeps the record across the chip's re-enumerations; a chip
// an operator unplugs takes its record with it (the next one plugged starts without).

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace sim::usb {

struct ChipImage {
    std::uint64_t length = 0;
    std::uint32_t crc = 0;

    // "LENGTH:CRC", the CRC as eight hex digits.
    std::string text() const;
    bool operator==(const ChipImage&) const = default;
};

// The CRC-32 of zip and PNG (reflected polynomial 0xEDB88320) of the bytes.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);
inline ChipImage chipImageOf(std::span<const std::uint8_t> bytes) { return {bytes.size(), crc32(bytes)}; }

// The record of one port's chip; any thread may call.
class ChipImages {
public:
    enum class Kind { firmware, flash };

    void keep(Kind kind, const ChipImage& image) {
        std::lock_guard lock(m_mutex);
        (kind == Kind::firmware ? m_firmware : m_flash) = image;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_firmware.reset();
        m_flash.reset();
    }
    std::optional<ChipImage> get(Kind kind) const {
        std::lock_guard lock(m_mutex);
        return kind == Kind::firmware ? m_firmware : m_flash;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<ChipImage> m_firmware;
    std::optional<ChipImage> m_flash;
};

}  // namespace sim::usb
