#pragma once
// Big-endian fields of command blocks and device replies (every multi-byte field the devices
// speak is big-endian). Readers take a pointer the caller has bounds-checked.

#include <cstdint>

namespace api::be {

inline std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t get32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
           (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

inline std::uint64_t get64(const std::uint8_t* p) {
    return (std::uint64_t{get32(p)} << 32) | get32(p + 4);
}

inline void put16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

inline void put32(std::uint8_t* p, std::uint32_t value) {
    put16(p, static_cast<std::uint16_t>(value >> 16));
    put16(p + 2, static_cast<std::uint16_t>(value));
}

inline void put64(std::uint8_t* p, std::uint64_t value) {
    put32(p, static_cast<std::uint32_t>(value >> 32));
    put32(p + 4, static_cast<std::uint32_t>(value));
}

}  // namespace api::be
