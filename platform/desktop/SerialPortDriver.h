#pragma once
// A serial port: a pseudo-terminal whose slave is linked under the port's name in a folder
// (raw, owner-only), or a real serial device. The meter's RS232 port and the tool's result ports
// ("\\.\COMn") are such ports.
//
// No host is plugged in while no terminal has the slave open: a read then waits for a terminal
// and its bytes (never fails, never spins), and a write goes nowhere and counts as sent, so that
// a terminal opening later gets no old output. A terminal that does not read makes a write wait
// at most the port's write time-outs; the write then reports what went.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/desktop/DeviceOpenWatch.h"
#include "platform/desktop/PortNames.h"
#include "platform/desktop/UniqueFd.h"
#include "platform/kernel/Comm.h"

namespace platform::desktop {

class SerialPortDriver final : public platform::kernel::StreamDriver,
                               public std::enable_shared_from_this<SerialPortDriver> {
public:
    // A pseudo-terminal linked as `folder`/`linkName`; null with `error` set when the name is
    // taken (see PortNames.h) or no terminal can be made.
    static std::shared_ptr<SerialPortDriver> createTerminal(const std::filesystem::path& folder,
                                                            const std::string& linkName, std::string& error);
    // A serial device of this machine; the line settings are applied to it.
    static std::shared_ptr<SerialPortDriver> openDevice(const std::filesystem::path& device,
                                                        std::string& error);
    // Removes the link (while it is still the one made here).
    ~SerialPortDriver() override;

    // Pseudo-terminals: removes the link now (no new reader finds the port), once.
    void unlink();
    // Pseudo-terminals: waits until the terminal that has the port open has read what was
    // written to it, or until the deadline. Closing the terminal's master throws away what the
    // reader has not read, so a port that goes first gives its reader this while.
    void drain(std::chrono::steady_clock::time_point deadline) const;

    std::shared_ptr<platform::kernel::OpenFile> open(DWORD access, DWORD shareMode) override;

    // Where a peer opens the port: the link, or the device.
    const std::filesystem::path& portPath() const { return m_portPath; }
    // The terminal's slave device (the device itself for a real one).
    const std::filesystem::path& terminalPath() const { return m_terminalPath; }
    // The speed of the last line settings accepted (0 before any).
    DWORD baudRate() const;

    // For the open files: the line settings last accepted (the whole record), and new ones.
    DCB state() const;
    BOOL setState(const DCB& dcb);
    void setTimeouts(const COMMTIMEOUTS& timeouts);
    COMMTIMEOUTS timeouts() const;
    // Reads into `buffer`, waiting as the time-outs say; `wakeFd` (of the calling file) ends the
    // wait early, after which `interrupted` tells the read to fail.
    BOOL read(void* buffer, DWORD size, DWORD* bytesRead, int wakeFd,
              const std::function<bool()>& interrupted);
    BOOL write(const void* buffer, DWORD size, DWORD* bytesWritten);

private:
    SerialPortDriver() = default;
    bool terminalOpen() const;

    UniqueFd m_fd;
    // Tells a read that a terminal opened the slave (pseudo-terminals only).
    std::unique_ptr<DeviceOpenWatch> m_openWatch;
    bool m_pseudoTerminal = false;
    std::filesystem::path m_portPath;
    std::filesystem::path m_terminalPath;
    NameIdentity m_linkIdentity;
    bool m_linked = false;

    mutable std::mutex m_mutex;
    DWORD m_baudRate = 0;
    // As the line is configured when the port is made.
    DCB m_state = platform::kernel::lineSettings(CBR_115200, 8, NOPARITY, ONESTOPBIT);
    COMMTIMEOUTS m_timeouts{};
};

}  // namespace platform::desktop
