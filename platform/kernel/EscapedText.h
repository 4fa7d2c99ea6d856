#pragma once
// Text from outside shown back to a terminal: its control bytes (below 0x20, and DEL) would work
// the terminal (clear it, move its cursor), so each is shown as \xHH; other bytes stay.

#include <string>
#include <string_view>

namespace platform::kernel {

std::string withControlsEscaped(std::string_view text);
// The same, and every byte above 0x7E too: for bytes that may be no text at all (a damaged file),
// which could otherwise make characters that reorder or hide what follows.
std::string withNonAsciiEscaped(std::string_view text);

}  // namespace platform::kernel
