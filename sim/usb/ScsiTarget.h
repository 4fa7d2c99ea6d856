#pragma once
// A device that answers SCSI commands: what a storage volume's pass-through reaches. The request
// carries the command block and the data stage (the bytes sent, or a zeroed buffer of the
// transfer length to fill); the answer is the SCSI status and, for a check condition, the 18
// bytes of fixed-format sense data.

#include <array>
#include <cstdint>
#include <span>

namespace sim::usb {

struct ScsiRequest {
    std::span<const std::uint8_t> cdb;
    bool dataIn = false;
    // Bytes to the device, or the buffer for the bytes from it.
    std::span<std::uint8_t> data;
};

struct ScsiResult {
    static constexpr std::uint8_t good = 0x00;
    static constexpr std::uint8_t checkCondition = 0x02;

    std::uint8_t status = good;
    std::array<std::uint8_t, 18> sense{};
    // The device left the bus while serving the request: it fails as a request to a departed
    // device does.
    bool gone = false;

    // A check condition with fixed-format sense data.
    static ScsiResult check(std::uint8_t key, std::uint8_t code, std::uint8_t qualifier);
};

class ScsiTarget {
public:
    virtual ~ScsiTarget() = default;
    virtual ScsiResult execute(const ScsiRequest& request) = 0;
};

}  // namespace sim::usb
