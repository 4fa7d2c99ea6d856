#pragma once
// The behaviour of a device running the updater firmware, as its storage volume's pass-through
// reaches it: the vendor SCSI commands (chip reset, reset to recovery, serial number, logical
// table, erase, drive information, sector reads and writes on its drives) and the update
// transport protocol with a small vocabulary of its own:
// - a version poll (Poll with parameter 1) is answered EXIT with the protocol version;
// - "erase" is answered BUSY with falling ticks, then PASS;
// - any text with a file (an Exec whose parameter is the file's size) takes the Put blocks and
//   stores the bytes under the text;
// - "dump" is answered SIZE with the bytes stored last, which the Get blocks return (as many
//   zeros when the device keeps nothing);
// - a drop text ("reboot") is answered PASS and the device leaves the bus, to return as a
//   finished device when a file it stored is firmware that verifies (sealed and whole:
//   ImageMarker.h), else in its ROM, as a chip that refuses to boot what it cannot verify;
// - any other text is answered EXIT -22.
// Tests script a reply sequence per command text, which takes precedence: the first reply answers
// the Exec, the next ones the following messages of the same transaction, then PASS.
//
// Requests come from the tool's worker threads, tests read the state from theirs: one lock per
// device (never one for the world), held only while a request is served. The restart handler is
// called after the lock is released, on the requesting thread; it must only schedule the restart.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <span>
#include "sim/usb/ChipImage.h"
#include "sim/usb/UpdaterFaults.h"
#include "sim/usb/UtpReply.h"

namespace sim::usb {

struct UpdaterDrive {
    std::uint8_t number = 0;
    std::uint8_t type = 0;
    std::uint8_t tag = 0;
    std::uint32_t sectorSize = 512;
    std::vector<std::uint8_t> bytes;
};

struct UpdaterConfig {
    std::uint32_t utpVersion = 1;
    std::vector<std::uint8_t> serialNumber = {'S', 'I', 'M', '0', '0', '0', '1', 0,
                                              0,   0,   0,   0,   0,   0,   0,   1};
    std::vector<std::string> dropTexts = {"reboot"};
    // False: written files are counted, not kept (benchmarks write far more than they read); a
    // dump then reads back as many zeros.
    bool keepWrites = true;
    std::uint32_t eraseTicks = 3;
    // The logical drives; the default has the updater's own drive (tag 0x50) and a data drive.
    std::vector<UpdaterDrive> drives = defaultDrives();

    static std::vector<UpdaterDrive> defaultDrives();
};

class UpdaterDevice {
public:
    // How the device leaves the bus.
    enum class Restart { rom, recovery, finished };
    using RestartHandler = std::function<void(Restart)>;

    explicit UpdaterDevice(UpdaterConfig config = {});

    // One command: its block, and the data stage (the bytes sent, or a zeroed buffer of the
    // transfer length for the bytes returned).
    ScsiAnswer execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data);

    void setRestartHandler(RestartHandler handler);

    // Test API.
    void script(const std::string& commandText, std::vector<UtpReply> replies);
    void setFaults(const UpdaterFaults& faults);
    // Adds the fault an option text names (UpdaterFaults); false for none.
    bool applyFault(std::string_view option);
    // One line per request: the message and the answer ("Exec(3, 0, erase) BUSY 3").
    std::vector<std::string> log() const;
    void clearLog();
    // The bytes stored by a write with this command text; empty when none.
    std::vector<std::uint8_t> stored(const std::string& commandText) const;
    std::uint64_t bytesWritten() const;
    // The firmware the chip verified and boots at a drop: the file last written that verifies,
    // when the device kept its bytes.
    std::optional<ChipImage> bootedFirmware() const;
    std::vector<std::uint8_t> driveBytes(std::uint8_t drive) const;

private:
    struct Transaction {
        std::uint32_t tag = 0;
        bool active = false;
        std::string text;
        std::deque<UtpReply> pending;
        std::optional<UtpReply> sticky;
        std::shared_ptr<const std::vector<std::uint8_t>> readData;
        bool writing = false;
        std::uint64_t expected = 0;
        std::uint64_t received = 0;
        std::vector<std::uint8_t> writeData;
        // The file's first bytes, where a firmware image has its seal: kept also when the file
        // is not.
        std::vector<std::uint8_t> head;
    };

    // What the chip checks of a written file before it boots it.
    struct Written {
        std::vector<std::uint8_t> head;
        std::uint64_t length = 0;
    };

    struct Request {
        std::span<const std::uint8_t> cdb;
        std::span<std::uint8_t> data;
    };

    ScsiAnswer dispatch(const Request& request, std::optional<Restart>& restart);
    ScsiAnswer utp(const Request& request, std::optional<Restart>& restart);
    ScsiAnswer vendor(const Request& request, std::optional<Restart>& restart);
    UtpReply exec(std::uint32_t tag, std::uint64_t parameter, const std::string& text,
                  std::optional<Restart>& restart);
    UtpReply next();
    UtpReply answerWith(UtpReply reply);
    void finishWrite();
    bool firmwareStored() const;
    UpdaterDrive* drive(std::uint8_t number);
    ScsiAnswer driveInfo(const Request& request);
    ScsiAnswer sectors(const Request& request, bool write);

    mutable std::mutex m_mutex;
    UpdaterConfig m_config;
    UpdaterFaults m_faults;
    RestartHandler m_onRestart;
    std::map<std::string, std::vector<UtpReply>> m_scripts;
    // What each command's write stored; a read hands out the stored bytes without copying them.
    std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> m_stored;
    std::map<std::string, Written> m_written;
    std::string m_lastStored;
    std::uint64_t m_lastStoredSize = 0;
    std::uint64_t m_bytesWritten = 0;
    Transaction m_transaction;
    std::vector<std::string> m_log;
};

}  // namespace sim::usb
