#pragma once
// Builds firmware images of each kind the tool recognises, byte by byte, so that tests need no
// committed binaries.

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/kernel/WinTypes.h"

namespace testimages {

class FirmwareImageBuilder {
public:
    explicit FirmwareImageBuilder(std::size_t size, BYTE fill = 0x5A) : m_bytes(size, fill) {}

    FirmwareImageBuilder& text(std::size_t offset, std::string_view text) {
        grow(offset + text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            m_bytes[offset + i] = static_cast<BYTE>(text[i]);
        }
        return *this;
    }
    // A decimal number below 10000 as packed BCD, most significant byte first.
    FirmwareImageBuilder& bcd(std::size_t offset, unsigned value) {
        grow(offset + 2);
        m_bytes[offset] = static_cast<BYTE>(((value / 1000) << 4) | ((value / 100) % 10));
        m_bytes[offset + 1] = static_cast<BYTE>((((value / 10) % 10) << 4) | (value % 10));
        return *this;
    }
    FirmwareImageBuilder& le16(std::size_t offset, WORD value) {
        grow(offset + 2);
        m_bytes[offset] = static_cast<BYTE>(value);
        m_bytes[offset + 1] = static_cast<BYTE>(value >> 8);
        return *this;
    }
    std::vector<BYTE> bytes() const { return m_bytes; }

    // An image of the 8200 family with product, component version and tag.
    static FirmwareImageBuilder family8200(std::string_view marker, unsigned productMajor,
                                           unsigned productMinor, unsigned productRevision,
                                           WORD tag, std::size_t size = 64) {
        FirmwareImageBuilder image(size);
        image.text(20, marker)
            .bcd(24, productMajor).bcd(28, productMinor).bcd(32, productRevision)
            .bcd(36, 1).bcd(40, 2).bcd(44, 3)
            .le16(48, tag);
        return image;
    }
    // An image of the 8300 family.
    static FirmwareImageBuilder family8300(std::string_view marker, unsigned productMajor,
                                           unsigned productMinor, unsigned productRevision,
                                           std::size_t size = 128) {
        FirmwareImageBuilder image(size);
        image.text(20, marker).text(52, "zelk")
            .bcd(64, productMajor).bcd(68, productMinor).bcd(72, productRevision)
            .bcd(76, 4).bcd(80, 5).bcd(84, 6);
        return image;
    }
    // An image of the 8100 family: a text header with the versions, the marker, the payload.
    static FirmwareImageBuilder family8100(std::string_view header, std::size_t payload) {
        FirmwareImageBuilder image(0);
        image.text(0, header).text(header.size(), std::string_view("\x1A" "JORV", 5));
        image.grow(header.size() + 5 + payload);
        return image;
    }

private:
    void grow(std::size_t size) {
        if (m_bytes.size() < size) {
            m_bytes.resize(size, 0x5A);
        }
    }

    std::vector<BYTE> m_bytes;
};

}  // namespace testimages
