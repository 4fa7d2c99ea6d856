#pragma once
// A chip in recovery mode behind the recovery driver: it takes plain writes of an image and
// records the bytes. It may restart into what it received: once the expected number of bytes has
// arrived it leaves the bus and returns as the successor's model.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/usb/UsbDeviceModel.h"

namespace sim::usb {

class RecoverySink final : public UsbDeviceModel {
public:
    using Factory = std::function<std::unique_ptr<UsbDeviceModel>()>;

    // Without a successor (or expecting 0 bytes) the sink only records.
    explicit RecoverySink(std::size_t restartAfter = 0, Factory successor = nullptr);

    UsbIdentity identity() const override;
    UsbFunctions functions() const override;
    DWORD recoveryWrite(std::span<const std::uint8_t> data) override;

    // Test API.
    std::vector<std::uint8_t> received() const;
    // The length of every write, in order.
    std::vector<std::size_t> writes() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_received;
    std::vector<std::size_t> m_writes;
    std::size_t m_restartAfter;
    Factory m_successor;
    bool m_restarted = false;
};

}  // namespace sim::usb
