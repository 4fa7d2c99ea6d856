#pragma once
// The behaviour of a chip's ROM boot loader seen as a HID device: commands in output report 1,
// data in output report 2, and one input report per answer word or run of data. It keeps a
// sparse memory that file writes and DCD writes change, and a jump starts the image at the
// address (through an IVT when one lies there) by the marker it finds at the entry point.
//
// The transport calls it from the thread that drives the device; one lock guards its state.
// Restarts go to the world through the hook, called without the lock held.

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/kernel/WinTypes.h"
#include "sim/usb/ImageMarker.h"
#include "sim/usb/SparseMemory.h"

namespace sim::usb {

struct RomHidFaults {
    // Answer this word where a security-mode word belongs (0: the real one).
    DWORD securityWord = 0;
    // Answer no report from the n-th command on (1-based; 0 never).
    int silentFromCommand = 0;
};

class RomHidDevice {
public:
    struct Config {
        DWORD securityMode = 0x56787856;
        std::size_t inputLength = 65;   // with the id byte
        std::size_t outputLength = 1025;
    };
    using StartHook = std::function<void(testimages::ImageKind)>;

    explicit RomHidDevice(Config config);

    const Config& config() const { return m_config; }
    void setStartHook(StartHook hook);
    void setFaults(const RomHidFaults& faults);

    // One whole output report (id byte first).
    void writeReport(std::span<const BYTE> report);
    // The next input report, or none when nothing waits (the read would block).
    std::optional<std::vector<BYTE>> readReport();

    // Test API.
    std::vector<BYTE> memory(DWORD address, std::size_t count) const;
    // Every command's 16 bytes as received.
    std::vector<std::vector<BYTE>> commands() const;
    // The payload sizes of the data reports as the host sent them.
    std::vector<std::size_t> dataReports() const;
    // The memory writes that DCD writes made, as {format, address, value}.
    std::vector<std::array<DWORD, 3>> dcdWrites() const;

private:
    enum class Expect { command, fileData, dcdBytes, dcdEntries };

    void command(std::span<const BYTE> block, std::optional<testimages::ImageKind>& started);
    void data(std::span<const BYTE> payload);
    void applyDcdBlock();
    void answerWord(DWORD word);
    void answerData(std::span<const BYTE> bytes);
    bool silent() const;
    DWORD securityWord() const;

    const Config m_config;
    mutable std::mutex m_mutex;
    StartHook m_start;
    RomHidFaults m_faults;
    SparseMemory m_memory;
    std::deque<std::vector<BYTE>> m_in;
    Expect m_expect = Expect::command;
    DWORD m_address = 0;
    std::size_t m_left = 0;
    std::size_t m_total = 0;
    std::vector<BYTE> m_dcd;
    int m_commandCount = 0;
    std::vector<std::vector<BYTE>> m_commands;
    std::vector<std::size_t> m_dataReports;
    std::vector<std::array<DWORD, 3>> m_dcdWrites;
};

}  // namespace sim::usb
