#pragma once
// The ports a host-link message comes from or goes to.

#include <cstdint>

namespace PcPort {
inline constexpr std::uint32_t none = 0;  // control messages to the module, attach events
inline constexpr std::uint32_t usb = 1;
inline constexpr std::uint32_t rs232 = 2;
// Stream lines only: the port that sent the last "CS" command.
inline constexpr std::uint32_t stream = 3;
}  // namespace PcPort
