/*
 * Answers every request that a device model does not override with ERROR_INVALID_FUNCTION, so that
 * a concrete model implements just the requests its device understands.
 */
#include "sim/usb/UsbDeviceModel.h"

#include "platform/desktop/DeviceIoControls.h"

namespace sim::usb {

DWORD UsbDeviceModel::passThrough(ScsiRequest&) { return ERROR_INVALID_FUNCTION; }
DWORD UsbDeviceModel::pipeWrite(std::span<const std::uint8_t>) { return ERROR_INVALID_FUNCTION; }
DWORD UsbDeviceModel::pipeRead(std::span<std::uint8_t>, std::size_t& done) {
    // Zeroed on failure as well, so a caller that reads the count after an error finds no bytes.
    done = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD UsbDeviceModel::pipeControl(DWORD, std::span<std::uint8_t>, std::size_t& done) {
    done = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD UsbDeviceModel::hidWrite(std::span<const std::uint8_t>) { return ERROR_INVALID_FUNCTION; }
DWORD UsbDeviceModel::hidRead(std::span<std::uint8_t>, std::size_t& done) {
    done = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD UsbDeviceModel::recoveryWrite(std::span<const std::uint8_t>) { return ERROR_INVALID_FUNCTION; }

}  // namespace sim::usb
