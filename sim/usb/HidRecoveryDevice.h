#pragma once
// A chip's recovery boot loader seen as a HID device, and the programming image it can start.
// Commands come in command reports (id, signature, tag, transfer length, flags, the 16-byte block
// at bytes 16-31), data in data reports, and every command ends with a status report that echoes
// the tag (bytes 5-8) with the status at byte 13.
//
// Boot loader ("ZOVA", reports 1-4): inquiry pages 1-3 (chip, programming-image status, security
// configuration), firmware download, request sense, reset (the device restarts as itself) and
// power down (it leaves the bus). A downloaded image is judged by the marker it carries: a
// programming image starts in place and the device answers "PITC" reports 5-8 from then on; an
// updater or a firmware image restarts the device as an updater volume or a finished device;
// anything else fails with the decryption-failure sense. The loader also answers the programming
// image's request sense, so a host that asks the image's way still reads why a download failed.
//
// Programming image ("PITC", reports 5-8): test unit ready, request sense, inquiry pages 1-4
// (id and version, sense text, OTP register, persistent register), read and write of a sparse
// memory below `memorySize`.
//
// Faults, by the port's fault names:
//   hid-silent-from=N      no report answers from the N-th command on (reads stay pending)
//   hid-wrong-tag=N        the next N status reports carry another tag
//   hid-foreign-report=N   the next N data phases from the device start with a report of
//                          another id
//   hid-status=S           every status report carries status S
//   hid-short-report=N     the next N input reports bring only their first half
//   download-sense=CODE    the next download fails with that sense code
//
// The transport calls it from the thread that drives the device; one lock guards its state.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/usb/SparseMemory.h"
#include "sim/usb/UsbDeviceModel.h"

namespace sim::usb {

class HidRecoveryDevice final : public UsbDeviceModel {
public:
    struct Config {
        // 1 or 2: which of the chip line's two recovery ids the device carries.
        int chipKind = 1;
        std::uint16_t inputLength = 65;  // with the id byte
        std::uint16_t outputLength = 1025;
        DWORD securityConfig = 3;
        // Chip id, revision, ROM version, loader protocol version.
        std::uint16_t chipInfo[4] = {0x3780, 0x0001, 0x0100, 0x0001};
        DWORD pitcId = 0x2A;
        std::uint16_t pitcVersion[3] = {1, 2, 3};
        DWORD memorySize = 0x00100000;
    };
    enum class Mode { bootLoader, programmingImage };

    HidRecoveryDevice();
    explicit HidRecoveryDevice(Config config);

    UsbIdentity identity() const override;
    UsbFunctions functions() const override;
    DWORD hidWrite(std::span<const std::uint8_t> report) override;
    DWORD hidRead(std::span<std::uint8_t> report, std::size_t& done) override;

    // Test API.
    Mode mode() const;
    // Every command block as received, in order.
    std::vector<std::vector<BYTE>> commands() const;
    // Every output report as received.
    std::vector<std::vector<BYTE>> reports() const;
    // The tag of every command report.
    std::vector<DWORD> tags() const;
    // The bytes of the last download.
    std::vector<BYTE> downloaded() const;
    std::vector<BYTE> memory(DWORD address, std::size_t count) const;

private:
    struct Protocol {
        char signature[4];
        BYTE command, dataOut, dataIn, status;
    };
    static const Protocol& ProtocolOf(Mode mode);

    // A command whose data phase has not ended yet.
    struct Pending {
        const Protocol* protocol = nullptr;
        DWORD tag = 0;
        DWORD length = 0;
        bool dataIn = false;
        std::vector<BYTE> block;
        std::vector<BYTE> data;
    };
    // What the device does once the host has read the last status report.
    enum class After { nothing, restart, leave, successor };

    void Command(std::span<const BYTE> report);
    void DataOut(std::span<const BYTE> report);
    // Answers a command whose data out has arrived: its data in, then its status.
    void Complete();
    BYTE BootLoaderCommand(const Pending& pending, std::vector<BYTE>& answer);
    BYTE Download(const std::vector<BYTE>& image);
    BYTE ImageCommand(const Pending& pending, std::vector<BYTE>& answer);
    BYTE Fail(DWORD sense);
    void QueueData(const Protocol& protocol, std::vector<BYTE> answer, DWORD length);
    void QueueStatus(const Protocol& protocol, DWORD tag, BYTE status);
    bool Silent() const;
    UsbFaults* Faults() const;
    void Act();

    const Config m_config;
    mutable std::mutex m_mutex;
    Mode m_mode = Mode::bootLoader;
    std::optional<Pending> m_pending;
    std::deque<std::vector<BYTE>> m_in;
    DWORD m_sense = 0;
    int m_commandCount = 0;
    std::vector<std::vector<BYTE>> m_commands;
    std::vector<DWORD> m_tags;
    std::vector<std::vector<BYTE>> m_reports;
    std::vector<BYTE> m_downloaded;
    After m_after = After::nothing;
    std::unique_ptr<UsbDeviceModel> m_successor;
    SparseMemory m_memory;
    std::vector<DWORD> m_persistent = std::vector<DWORD>(8, 0);
};

}  // namespace sim::usb
