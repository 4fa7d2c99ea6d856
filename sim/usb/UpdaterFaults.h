#pragma once
// Faults an updater can be told to show. Counted faults hit the next requests of their kind and
// wear off; the others hold until cleared.
//
// As option texts: "busy-forever:TICKS", "busy-changing:POLLS", "exit:TEXT=RESULT",
// "unplug-transfer:N" (the N-th data block from now), "refuse-lock:N", "fail-passthrough:N".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sim::usb {

struct UpdaterFaults {
    // Every command is answered BUSY with these ticks, for ever.
    std::optional<std::uint32_t> busyForeverTicks;
    // The next command is answered BUSY with ticks counting down over this many polls, then PASS.
    int busyChangingPolls = 0;
    // Commands answered EXIT with a result, by their text.
    std::map<std::string, std::int32_t> exitFor;
    // The device leaves the bus during the n-th data block (Put or Get) from now; 0 never.
    int unplugAtTransfer = 0;
    // Volume lock requests refused.
    int lockRefusals = 0;
    // Pass-through requests that fail as requests (the device never sees them).
    int failedPassThroughs = 0;

    // Adds the fault an option names; false for a text that names none.
    bool apply(std::string_view option);
};

}  // namespace sim::usb
