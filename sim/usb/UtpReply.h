#pragma once
// One answer of an updater to an update-transport message, and its encoding in SCSI status and
// sense data: PASS is status 0; the others are a check condition with sense key 9 (vendor
// specific), additional sense code 0x80 and qualifier 1 EXIT, 2 BUSY, 3 SIZE; the information
// field (sense bytes 3-6, big-endian) holds the EXIT result, the BUSY ticks or the low half of the
// SIZE, whose high half is in sense bytes 8-11.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim::usb {

// A device's answer to one SCSI command: the status and, for a check condition, the
// fixed-format sense data.
struct ScsiAnswer {
    static constexpr std::uint8_t good = 0x00;
    static constexpr std::uint8_t checkCondition = 0x02;

    std::uint8_t status = good;
    std::array<std::uint8_t, 18> sense{};

    static ScsiAnswer check(std::uint8_t key, std::uint8_t code, std::uint8_t qualifier);
};

struct UtpReply {
    enum class Kind { pass, exit, busy, size };

    Kind kind = Kind::pass;
    // EXIT result or BUSY ticks.
    std::int32_t value = 0;
    // SIZE: the size announced and the bytes the following reads return (shared, so a script
    // can hand out a large reply without copying it).
    std::uint64_t size = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> data;

    static UtpReply pass() { return {}; }
    static UtpReply exit(std::int32_t result) { return {Kind::exit, result, 0, nullptr}; }
    static UtpReply busy(std::uint32_t ticks) {
        return {Kind::busy, static_cast<std::int32_t>(ticks), 0, nullptr};
    }
    static UtpReply sizeWith(std::vector<std::uint8_t> bytes);
    // A SIZE whose bytes are shared with their keeper, not copied; null is a SIZE of nothing.
    static UtpReply sizeWith(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    // A SIZE without the bytes behind it (reads then return zeros).
    static UtpReply sizeOnly(std::uint64_t size) { return {Kind::size, 0, size, nullptr}; }

    ScsiAnswer encode() const;
    // "PASS", "EXIT -22", "BUSY 3", "SIZE 100000": for the transfer log.
    std::string describe() const;
};

}  // namespace sim::usb
