#pragma once
// Byte-order helpers shared by every wire and file layout: loads and stores of 16- and 32-bit
// fields in either byte order, and a bounds-checked reader whose error sticks, so that a run of
// fields is read first and checked once at the end.

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

using ByteSpan = std::span<const std::uint8_t>;

constexpr std::uint16_t loadBe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
constexpr std::uint32_t loadBe32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}
constexpr std::uint16_t loadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t loadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
constexpr void storeBe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}
constexpr void storeBe32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}
constexpr void storeLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void storeLe32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

// Reads fields from a byte run at explicit offsets. A field outside the run reads as 0 and marks
// the reader failed for good; `ok()` tells whether every read so far lay inside.
class ByteReader {
public:
    explicit ByteReader(ByteSpan bytes) : m_bytes(bytes) {}

    std::size_t size() const { return m_bytes.size(); }
    bool ok() const { return m_ok; }
    // True when [offset, offset + count) lies inside; a failed check also fails the reader.
    bool require(std::size_t offset, std::size_t count) {
        if (offset > m_bytes.size() || count > m_bytes.size() - offset) {
            m_ok = false;
        }
        return m_ok;
    }
    std::uint8_t u8(std::size_t offset) { return require(offset, 1) ? m_bytes[offset] : 0; }
    std::uint16_t be16(std::size_t offset) {
        return require(offset, 2) ? loadBe16(m_bytes.data() + offset) : 0;
    }
    std::uint32_t be32(std::size_t offset) {
        return require(offset, 4) ? loadBe32(m_bytes.data() + offset) : 0;
    }
    std::uint32_t le32(std::size_t offset) {
        return require(offset, 4) ? loadLe32(m_bytes.data() + offset) : 0;
    }
    ByteSpan bytes(std::size_t offset, std::size_t count) {
        return require(offset, count) ? m_bytes.subspan(offset, count) : ByteSpan();
    }

private:
    ByteSpan m_bytes;
    bool m_ok = true;
};

}  // namespace platform
