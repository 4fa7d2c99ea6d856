#pragma once
// The three fixed codes of the host's "MZ" command; the action is the code's position.

#include <array>

namespace HeadPowerCode {
constexpr int off = 280;
constexpr int on = 281;
constexpr int cycle = 282;  // off, then on again after 100 ms
constexpr std::array<int, 3> codes{off, on, cycle};
}  // namespace HeadPowerCode
