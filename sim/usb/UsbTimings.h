#pragma once
// Every delay of the simulated USB world, in milliseconds of the kernel's clock source (never
// through Sleep, so scaling the tool's sleeps leaves the devices' pace alone).

#include <cstdint>
#include <optional>
#include <string>

namespace sim::usb {

struct UsbTimings {
    // From a device leaving the bus (reset, jump, drop) to its return with its new identity.
    std::uint32_t reEnumerationMs = 1500;
    // From a USB device's arrival to its class driver's interface (bulk pipes, HID, recovery,
    // disk and volumes) showing up.
    std::uint32_t driverLoadMs = 300;
    // A RAM kernel or updater starting after its image was started.
    std::uint32_t startImageMs = 200;
    // How long a jump barrier waits for its missing members.
    std::uint32_t barrierMs = 5000;

    // Realistic values (the defaults).
    static UsbTimings real() { return {}; }
    // Short values for end-to-end tests.
    static UsbTimings fast() { return {20, 5, 5, 500}; }
    // No waiting at all: the benchmarks.
    static UsbTimings bench() { return {0, 0, 0, 0}; }
    // "real" or "fast"; nothing for any other text.
    static std::optional<UsbTimings> fromName(const std::string& name);
};

}  // namespace sim::usb
