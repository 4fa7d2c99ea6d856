/*
 * Maps the two selectable timing names, matched exactly, to their preset delays.
 */
#include "sim/usb/UsbTimings.h"

namespace sim::usb {

std::optional<UsbTimings> UsbTimings::fromName(const std::string& name) {
    if (name == "real") return real();
    if (name == "fast") return fast();
    return std::nullopt;
}

}  // namespace sim::usb
