#pragma once
// The machine's serial ports "\\.\COM1" to "\\.\COMn" as the tool opens them: each port is a
// pseudo-terminal made when the port is first opened, its slave linked as "COMn" in a folder (the
// tool's current directory), so that a terminal program or a test reads what is written there.
// The terminals and their links go when this object goes: the links first, then, once each
// terminal's reader has read what was written (for at most `drainBound` in all), the terminals,
// whose going would throw away what a slow reader had not read yet.

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/desktop/SerialPortDriver.h"
#include "platform/kernel/Devices.h"

namespace platform::desktop {

class ComPorts {
public:
    static constexpr std::chrono::milliseconds drainBound{3000};

    ComPorts(std::filesystem::path folder, int count);
    ~ComPorts();
    ComPorts(const ComPorts&) = delete;
    ComPorts& operator=(const ComPorts&) = delete;

    // The terminal of port `number` (from 1) once it was opened, else null.
    std::shared_ptr<SerialPortDriver> terminal(int number) const;

private:
    class Port;

    std::vector<std::shared_ptr<Port>> m_ports;
    std::vector<std::unique_ptr<platform::kernel::StreamDriverRegistration>> m_registrations;
};

}  // namespace platform::desktop
