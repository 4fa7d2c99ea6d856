/*
 * Makes both port drivers before the constructor registers either, so a failed open leaves no port
 * name registered.
 */
#include "board/HostPorts.h"

namespace board {

// The registrations are declared after the drivers, so they are built from filled pointers and
// destroyed first.
HostPorts::HostPorts(std::shared_ptr<UsbFunctionDriver> usb, std::shared_ptr<SerialPortDriver> serial)
    : m_usb(std::move(usb)),
      m_serial(std::move(serial)),
      m_usbRegistration(L"PCU0:", m_usb),
      m_serialRegistration(L"COM2:", m_serial) {}

std::unique_ptr<HostPorts> HostPorts::open(const std::filesystem::path& runDir,
                                           std::shared_ptr<SerialPortDriver> serialDevice,
                                           std::string& error) {
    auto usb = UsbFunctionDriver::create(runDir, error);
    if (!usb) return nullptr;
    // A device passed in takes precedence, and then no terminal is made.
    auto serial = serialDevice ? std::move(serialDevice)
                               : SerialPortDriver::createTerminal(runDir, serialLinkName, error);
    if (!serial) return nullptr;
    return std::unique_ptr<HostPorts>(new HostPorts(std::move(usb), std::move(serial)));
}

}  // namespace board
