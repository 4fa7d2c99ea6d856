#pragma once
// Faults an updater can be told to show. Counted faults hit the next requests of their kind and
// wear off; the others hold until cleared.
//
// As fault texts of a port: "busy-forever=TICKS", "busy-changing=POLLS", "exit=TEXT:RESULT".
// (Unplugging during a transfer, failed pass-through requests and refused locks are the world's
// faults: they strike whatever device is on the port.)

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

    // Adds the fault an option names; false for a text that names none.
    bool apply(std::string_view option);
};

}  // namespace sim::usb
