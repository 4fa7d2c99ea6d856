/*
 * Registers a stream driver for each COM port and lets it make its pseudo-terminal on first open.
 * Opens reach a port through its registration, and the port hands them to its terminal under its
 * own mutex. Destruction runs in order: registrations, links, then draining.
 */
#include "platform/desktop/ComPorts.h"

#include <mutex>
#include <string>

#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"

namespace platform::desktop {

// One port: its terminal is made at the first open and kept for every later one.
class ComPorts::Port final : public platform::kernel::StreamDriver {
public:
    Port(std::filesystem::path folder, int number) : m_folder(std::move(folder)), m_number(number) {}

    // Holding the lock while the terminal is made keeps two first opens from making two. A failure
    // leaves m_terminal null, so the next open tries again.
    std::shared_ptr<platform::kernel::OpenFile> open(DWORD access, DWORD shareMode) override {
        std::lock_guard lock(m_mutex);
        if (!m_terminal) {
            std::string error;
            m_terminal = SerialPortDriver::createTerminal(m_folder, "COM" + std::to_string(m_number), error);
            if (!m_terminal) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
        }
        return m_terminal->open(access, shareMode);
    }

    std::shared_ptr<SerialPortDriver> terminal() const {
        std::lock_guard lock(m_mutex);
        return m_terminal;
    }

private:
    const std::filesystem::path m_folder;
    const int m_number;
    mutable std::mutex m_mutex;
    std::shared_ptr<SerialPortDriver> m_terminal;
};

ComPorts::ComPorts(std::filesystem::path folder, int count) {
    for (int number = 1; number <= count; ++number) {
        auto port = std::make_shared<Port>(folder, number);
        m_registrations.push_back(std::make_unique<platform::kernel::StreamDriverRegistration>(
            platform::kernel::formatW(L"\\\\.\\COM%d", number), port));
        m_ports.push_back(std::move(port));
    }
}

ComPorts::~ComPorts() {
    // No new opens first; files still open keep their terminal until they are closed.
    m_registrations.clear();
    // All links are removed before any draining starts, and these pointers keep the terminals for
    // it; ports never opened have none.
    std::vector<std::shared_ptr<SerialPortDriver>> terminals;
    for (const auto& port : m_ports) {
        if (auto terminal = port->terminal()) {
            terminal->unlink();
            terminals.push_back(std::move(terminal));
        }
    }
    // One deadline for all: if the first terminal takes 2 of the 3 seconds, the others share the
    // last one.
    const auto deadline = std::chrono::steady_clock::now() + drainBound;
    for (const auto& terminal : terminals) terminal->drain(deadline);
}

std::shared_ptr<SerialPortDriver> ComPorts::terminal(int number) const {
    if (number < 1 || number > static_cast<int>(m_ports.size())) return nullptr;
    // COM1 is at index 0.
    return m_ports[static_cast<std::size_t>(number - 1)]->terminal();
}

}  // namespace platform::desktop
