#pragma once
// The meter's two host ports, registered as "PCU0:" (USB function) and "COM2:" (RS232) for one
// run folder while this object lives.

#include <filesystem>
#include <memory>
#include <string>

#include "board/UsbFunctionDriver.h"
#include "platform/desktop/SerialPortDriver.h"
#include "platform/kernel/Devices.h"

namespace board {

using platform::desktop::SerialPortDriver;

class HostPorts {
public:
    // The RS232 terminal's name in the run folder.
    static constexpr const char* serialLinkName = "rs232";

    // The RS232 port is `serialDevice` (a device of this machine the program opened while it
    // checked its options), or else a pseudo-terminal linked in the run folder. Null with `error`
    // set when a port cannot be made.
    static std::unique_ptr<HostPorts> open(const std::filesystem::path& runDir,
                                           std::shared_ptr<SerialPortDriver> serialDevice,
                                           std::string& error);
    HostPorts(const HostPorts&) = delete;
    HostPorts& operator=(const HostPorts&) = delete;

    UsbFunctionDriver& usb() const { return *m_usb; }
    SerialPortDriver& serial() const { return *m_serial; }

private:
    HostPorts(std::shared_ptr<UsbFunctionDriver> usb, std::shared_ptr<SerialPortDriver> serial);

    std::shared_ptr<UsbFunctionDriver> m_usb;
    std::shared_ptr<SerialPortDriver> m_serial;
    platform::kernel::StreamDriverRegistration m_usbRegistration;
    platform::kernel::StreamDriverRegistration m_serialRegistration;
};

}  // namespace board
