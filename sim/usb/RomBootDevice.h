#pragma once
// The behaviour of a chip's ROM boot loader as the bulk-pipe driver carries it: 16-byte commands
// arrive on the out pipe, answers wait in the in pipe. It keeps a sparse memory that memory and
// file writes change, starts the image that the last application write marked when the host asks
// for the completion status, and, once a RAM kernel runs, answers kernel commands with the same
// identity: status text, flash size, acknowledgements and programming with read-back.
//
// The transport calls it from whatever thread drives the device; one lock guards its state.
// Starting an updater or firmware, and a reset, are handed to the world through the start hook,
// called without the lock held.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"
#include "sim/usb/ChipImage.h"
#include "sim/usb/ImageMarker.h"
#include "sim/usb/SparseMemory.h"

namespace sim::usb {

// Faults of the ROM boot loader, set by tests and world files.
struct RomFaults {
    // Answer this word where a security-mode word belongs (0: answer the real one).
    DWORD securityWord = 0;
    DWORD writeStatusWord = 0;
    DWORD completionWord = 0;
    // Leave the in pipe empty from the n-th command on (1-based; 0 never).
    int silentFromCommand = 0;
    // The kernel keeps answering status with this non-zero ack (0: answers normally).
    WORD kernelStatusAck = 0;
};

class RomBootDevice {
public:
    struct Config {
        int chipType = 8;
        DWORD securityMode = 0x12343412;
        BYTE packetSize = 64;
        WORD vendorId = 0;
        WORD productId = 0;
        DWORD flashKilobytes = 4096;
        std::string kernelStatusText = "RAM kernel ready";
    };
    // What a started image does to the device: re-enumerate as an updater or a finished device,
    // or a reset back into the ROM.
    enum class Restart { updater, firmware, rom };
    using RestartHook = std::function<void(Restart)>;

    explicit RomBootDevice(Config config);

    void setRestartHook(RestartHook hook);
    void setFaults(const RomFaults& faults);

    // The out pipe: one write of any length (commands and data arrive in the pipe writes the
    // host chooses).
    void writeOut(std::span<const BYTE> bytes);
    // The in pipe: up to `count` waiting bytes; none when nothing waits (the read would block).
    std::optional<std::vector<BYTE>> readIn(std::size_t count);
    // The 18-byte device descriptor of control code 0x220000.
    std::vector<BYTE> descriptor() const;
    // Control code 0x220008.
    void reset();

    // Test API.
    std::vector<BYTE> memory(DWORD address, std::size_t count) const;
    std::vector<BYTE> flash(DWORD address, std::size_t count) const;
    bool kernelRunning() const;
    // The program runs the kernel has completed, and what they programmed: the flash from the
    // lowest address a run began at to the highest it reached (none before the first run).
    std::uint64_t programRuns() const;
    std::optional<ChipImage> programmedImage() const;
    // The commands received, as their 16 bytes, in order.
    std::vector<std::vector<BYTE>> commands() const;
    // The size of every data run that followed a write-file or program command.
    std::vector<std::size_t> dataRuns() const;
    // The pipe writes as the host made them, by size.
    std::vector<std::size_t> outWrites() const;

private:
    enum class Expect { command, fileData, programData };

    void command(std::span<const BYTE> bytes, std::optional<Restart>& restart);
    void kernelCommand(std::span<const BYTE> bytes);
    void completion(std::optional<Restart>& restart);
    void finishData(std::optional<Restart>& restart);
    void answer(DWORD word);
    void answerReply(WORD ack, WORD code, DWORD length);
    DWORD securityWord() const;

    const Config m_config;
    mutable std::mutex m_mutex;
    RestartHook m_restart;
    RomFaults m_faults;
    SparseMemory m_memory;
    SparseMemory m_flash;
    std::deque<BYTE> m_in;
    std::vector<BYTE> m_pending;  // bytes of a command not yet complete
    Expect m_expect = Expect::command;
    DWORD m_dataAddress = 0;
    std::size_t m_dataLeft = 0;
    std::size_t m_dataSize = 0;
    BYTE m_fileType = 0;
    DWORD m_programFlags = 0;
    std::optional<DWORD> m_appAddress;
    bool m_kernel = false;
    std::uint64_t m_programRuns = 0;
    DWORD m_programmedLow = 0;
    DWORD m_programmedHigh = 0;
    int m_commandCount = 0;
    std::vector<std::vector<BYTE>> m_commands;
    std::vector<std::size_t> m_dataRuns;
    std::vector<std::size_t> m_outWrites;
};

}  // namespace sim::usb
