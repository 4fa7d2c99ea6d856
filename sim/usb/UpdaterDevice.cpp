/*
 * Simulates an updater that takes SCSI commands: UTP messages that run text commands and move
 * data, and vendor commands that work on logical drives. The public methods take one mutex, and
 * the private helpers rely on their caller holding it. An Exec message opens the single current
 * transaction, and later Poll, Get and Put messages continue it by repeating its tag. A finished
 * write is kept under its command text, and those records later decide whether a restart leads to
 * the finished device or back to the ROM.
 */
#include "sim/usb/UpdaterDevice.h"

#include <algorithm>
#include <cstring>

#include "sim/usb/ImageMarker.h"

namespace sim::usb {

namespace {

constexpr std::uint8_t opRead = 0xC0;
constexpr std::uint8_t opWrite = 0xC1;
constexpr std::uint8_t opUtp = 0xF0;
// The parameter of a Get or Put counts blocks of this size: parameter 3 means byte offset 0x30000.
constexpr std::uint64_t blockSize = 0x10000;

// Sense of the requests the device refuses.
constexpr std::uint8_t keyIllegalRequest = 5;
constexpr std::uint8_t codeInvalidOpcode = 0x20;
constexpr std::uint8_t codeOutOfRange = 0x21;
constexpr std::uint8_t codeInvalidField = 0x24;

// Each byte is widened to unsigned before the shift, so a first byte of 0x80 or more does not
// reach the sign bit of an int.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }

// Writes the highest byte first and stops at the end of a short buffer, which then holds only the
// leading bytes. The value 512 in width 4 gives 00 00 02 00; a buffer of 2 bytes would receive 00
// 00.
void putBe(std::span<std::uint8_t> out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width && i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
}

// Builds the log form of a message, such as "Exec(5, 0, erase)" or "Get(5, 1, 65536)". A Poll
// shows tag and parameter alone, and a type above 3 is logged by its number, as in "Utp7".
std::string messageText(std::uint8_t type, std::uint32_t tag, std::uint64_t parameter,
                        const std::string& text, std::size_t length) {
    static const char* const names[] = {"Poll", "Exec", "Get", "Put"};
    std::string name = type < 4 ? names[type] : "Utp" + std::to_string(type);
    std::string line = name + "(" + std::to_string(tag) + ", " + std::to_string(parameter);
    if (type == 1) {
        line += ", " + text;
    } else if (type >= 2) {
        line += ", " + std::to_string(length);
    }
    return line + ")";
}

}  // namespace

// Both drives hold 64 KiB of 0xFF, the state EraseLogicalDrive leaves behind, which makes 128
// sectors of 512 bytes.
std::vector<UpdaterDrive> UpdaterConfig::defaultDrives() {
    return {UpdaterDrive{0, 1, 0x50, 512, std::vector<std::uint8_t>(0x10000, 0xFF)},
            UpdaterDrive{1, 0, 0x00, 512, std::vector<std::uint8_t>(0x10000, 0xFF)}};
}

UpdaterDevice::UpdaterDevice(UpdaterConfig config) : m_config(std::move(config)) {}

void UpdaterDevice::setRestartHandler(RestartHandler handler) {
    std::lock_guard lock(m_mutex);
    m_onRestart = std::move(handler);
}

// The first reply answers the Exec with this text, and the rest answer the messages that follow,
// one each. The list is copied on every Exec, so a repeated command plays it again from the start;
// an empty list leaves the command to its normal handling.
void UpdaterDevice::script(const std::string& commandText, std::vector<UtpReply> replies) {
    std::lock_guard lock(m_mutex);
    m_scripts[commandText] = std::move(replies);
}

void UpdaterDevice::setFaults(const UpdaterFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

bool UpdaterDevice::applyFault(std::string_view option) {
    std::lock_guard lock(m_mutex);
    return m_faults.apply(option);
}

std::vector<std::string> UpdaterDevice::log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

void UpdaterDevice::clearLog() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

// Returns a copy, so the caller may use it without the lock. It is empty for a command that
// completed no write, and also for a write made while keepWrites is off.
std::vector<std::uint8_t> UpdaterDevice::stored(const std::string& commandText) const {
    std::lock_guard lock(m_mutex);
    auto it = m_stored.find(commandText);
    return it == m_stored.end() ? std::vector<std::uint8_t>{} : *it->second;
}

std::uint64_t UpdaterDevice::bytesWritten() const {
    std::lock_guard lock(m_mutex);
    return m_bytesWritten;
}

std::vector<std::uint8_t> UpdaterDevice::driveBytes(std::uint8_t number) const {
    std::lock_guard lock(m_mutex);
    for (const UpdaterDrive& d : m_config.drives) {
        if (d.number == number) {
            return d.bytes;
        }
    }
    return {};
}

// The restart wish is only recorded while the lock is held. The handler is copied under the lock
// and called after its release, so it may use the device's locking methods itself. The answer is
// complete before the handler runs.
ScsiAnswer UpdaterDevice::execute(std::span<const std::uint8_t> cdb,
                                  std::span<std::uint8_t> data) {
    std::optional<Restart> restart;
    ScsiAnswer result;
    RestartHandler handler;
    {
        std::lock_guard lock(m_mutex);
        result = dispatch(Request{cdb, data}, restart);
        handler = m_onRestart;
    }
    if (restart && handler) {
        handler(*restart);
    }
    return result;
}

ScsiAnswer UpdaterDevice::dispatch(const Request& request, std::optional<Restart>& restart) {
    // The handlers index the command block without checks of their own, up to byte 14 in
    // sectors(), so a shorter block must be refused here.
    if (request.cdb.size() < 16) {
        return ScsiAnswer::check(keyIllegalRequest, codeInvalidField, 0);
    }
    switch (request.cdb[0]) {
        case opUtp: return utp(request, restart);
        case opRead:
        case opWrite: return vendor(request, restart);
        default:
            m_log.push_back("SCSI " + std::to_string(request.cdb[0]) + " refused");
            return ScsiAnswer::check(keyIllegalRequest, codeInvalidOpcode, 0);
    }
}

ScsiAnswer UpdaterDevice::utp(const Request& request, std::optional<Restart>& restart) {
    const std::uint8_t type = request.cdb[1];
    const std::uint32_t tag = be32(&request.cdb[2]);
    const std::uint64_t parameter = be64(&request.cdb[6]);
    std::string text;
    UtpReply reply;
    Transaction& t = m_transaction;
    // False for a message with another tag than the latest Exec, and after a command that made the
    // device leave, since exec() then clears the active mark.
    const bool current = t.active && t.tag == tag;
    switch (type) {
        case 0:  // Poll
            // Parameter 1 asks for the protocol version, returned as an exit code. It needs no
            // transaction and uses up no pending reply.
            reply = parameter == 1 ? UtpReply::exit(static_cast<std::int32_t>(m_config.utpVersion))
                    : current      ? next()
                                   : UtpReply::pass();
            break;
        case 1:  // Exec
            text.assign(request.data.begin(), request.data.end());
            reply = exec(tag, parameter, text, restart);
            break;
        case 2:  // Get
            // The bytes are copied before next() runs, because a pending SIZE reply would replace
            // readData. For 100000 bytes, block 1 starts at 65536 and yields the last 34464; a
            // block past the end copies nothing.
            if (current && t.readData) {
                std::uint64_t offset = parameter * blockSize;
                if (offset < t.readData->size() && !request.data.empty()) {
                    std::size_t n = std::min<std::uint64_t>(request.data.size(),
                                                            t.readData->size() - offset);
                    std::memcpy(request.data.data(), t.readData->data() + offset, n);
                }
            }
            reply = current ? next() : UtpReply::exit(-1);
            break;
        case 3:  // Put
            if (current && t.writing) {
                std::uint64_t offset = parameter * blockSize;
                // The start of the data is kept even when keepWrites is off, so that the firmware
                // seal can still be checked with the total length.
                if (offset == 0) {
                    const std::size_t kept = std::min(request.data.size(), testimages::FirmwareSeal::size);
                    t.head.assign(request.data.begin(), request.data.begin() + static_cast<std::ptrdiff_t>(kept));
                }
                if (m_config.keepWrites && !request.data.empty()) {
                    // The announced length comes from the host, so the reservation made from it is
                    // capped at 256 MiB; longer data still grows the buffer as it arrives.
                    if (offset == t.writeData.size()) {
                        // The usual case, blocks in order: appended without filling first.
                        const auto announced = static_cast<std::size_t>(std::min<std::uint64_t>(t.expected, 256u << 20));
                        if (t.writeData.capacity() < announced) t.writeData.reserve(announced);
                        t.writeData.insert(t.writeData.end(), request.data.begin(), request.data.end());
                    } else {
                        // A block ahead of its turn grows the buffer, and the gap reads as zeros
                        // until its own blocks arrive.
                        if (t.writeData.size() < offset + request.data.size()) {
                            t.writeData.resize(offset + request.data.size());
                        }
                        std::memcpy(t.writeData.data() + offset, request.data.data(), request.data.size());
                    }
                }
                t.received += request.data.size();
                m_bytesWritten += request.data.size();
                // The end is judged by the bytes received, which also works when none are kept.
                // With 100000 announced, a block of 65536 leaves the write open and one of 34464
                // completes it. After that, further Puts on the tag store nothing.
                if (t.received >= t.expected) {
                    finishWrite();
                }
            }
            reply = current ? next() : UtpReply::exit(-1);
            break;
        default: reply = UtpReply::exit(-22); break;
    }
    // Benchmarks put millions of blocks through: the log keeps every message but the data blocks
    // of a write that keeps nothing.
    if (!(type == 3 && !m_config.keepWrites)) {
        m_log.push_back(messageText(type, tag, parameter, text, request.data.size()) + " " +
                        reply.describe());
    }
    return reply.encode();
}

// Starts a new transaction and drops the previous one, so a write still unfinished is never
// stored. The order of the checks sets the precedence: a script wins over a configured exit code,
// then come drop commands, writes, the busy faults, and last the built-in "erase" and "dump".
UtpReply UpdaterDevice::exec(std::uint32_t tag, std::uint64_t parameter, const std::string& text,
                             std::optional<Restart>& restart) {
    m_transaction = Transaction{};
    Transaction& t = m_transaction;
    t.tag = tag;
    t.active = true;
    t.text = text;
    if (auto it = m_scripts.find(text); it != m_scripts.end() && !it->second.empty()) {
        t.pending.assign(it->second.begin() + 1, it->second.end());
        return answerWith(it->second.front());
    }
    if (auto it = m_faults.exitFor.find(text); it != m_faults.exitFor.end()) {
        return UtpReply::exit(it->second);
    }
    const bool drop = std::find(m_config.dropTexts.begin(), m_config.dropTexts.end(), text) !=
                      m_config.dropTexts.end();
    // The device leaves the bus on this command. It returns as the finished device if some
    // completed write carries a valid firmware seal, otherwise as the ROM. The Exec itself still
    // gets a PASS.
    if (drop) {
        restart = firmwareStored() ? Restart::finished : Restart::rom;
        t.active = false;
        return UtpReply::pass();
    }
    // A parameter above zero announces the length of a write, whose data follows in Put messages
    // under this tag.
    if (parameter > 0) {
        t.writing = true;
        t.expected = parameter;
        return UtpReply::pass();
    }
    // The sticky reply is repeated by next() for as long as this transaction lasts, so the command
    // never finishes.
    if (m_faults.busyForeverTicks) {
        t.sticky = UtpReply::busy(*m_faults.busyForeverTicks);
        return *t.sticky;
    }
    // Counts down one reply per message: 3 ticks answer BUSY 3 now, then BUSY 2 and BUSY 1 from
    // the pending list, then PASS. The fault's counter is cleared first, so it affects just one
    // command, whatever its text.
    if (m_faults.busyChangingPolls > 0 || text == "erase") {
        std::uint32_t ticks = m_faults.busyChangingPolls > 0
                                  ? static_cast<std::uint32_t>(m_faults.busyChangingPolls)
                                  : m_config.eraseTicks;
        m_faults.busyChangingPolls = 0;
        for (std::uint32_t left = ticks; left-- > 1;) {
            t.pending.push_back(UtpReply::busy(left));
        }
        return UtpReply::busy(ticks);
    }
    if (text == "dump") {
        // A device that keeps nothing still reads back as many bytes as it took (zeros), so that
        // a read-back costs the tool what it costs with a real device.
        if (!m_config.keepWrites)
            return answerWith(UtpReply::sizeOnly(m_lastStoredSize));
        auto it = m_stored.find(m_lastStored);
        return answerWith(UtpReply::sizeWith(it == m_stored.end() ? nullptr : it->second));
    }
    return UtpReply::exit(-22);
}

// A SIZE reply makes the following Get blocks read its bytes.
UtpReply UpdaterDevice::answerWith(UtpReply reply) {
    // A reply without data gets an empty buffer rather than none, so Get still finds readData set
    // and copies nothing.
    if (reply.kind == UtpReply::Kind::size) {
        m_transaction.readData = reply.data ? reply.data
                                            : std::make_shared<const std::vector<std::uint8_t>>();
    }
    return reply;
}

// Gives the transaction's next reply. Once the pending list is used up the answer is PASS, which
// is also how a plain write has each of its blocks accepted.
UtpReply UpdaterDevice::next() {
    Transaction& t = m_transaction;
    if (t.sticky) {
        return *t.sticky;
    }
    if (t.pending.empty()) {
        return UtpReply::pass();
    }
    UtpReply reply = t.pending.front();
    t.pending.pop_front();
    return answerWith(reply);
}

// Files the completed write under its command text, replacing an earlier one with the same text.
// With keepWrites off the stored bytes are empty, while head and length are still recorded for the
// seal check and the size of a later "dump".
void UpdaterDevice::finishWrite() {
    Transaction& t = m_transaction;
    t.writing = false;
    m_stored[t.text] = std::make_shared<const std::vector<std::uint8_t>>(std::move(t.writeData));
    m_written[t.text] = Written{std::move(t.head), t.received};
    m_lastStored = t.text;
    m_lastStoredSize = t.received;
}

// A write counts only if its seal verifies and its bytes were kept in full, so with keepWrites off
// there is no image. Among several, the most recent write is preferred if it qualifies; otherwise
// the first one found stands.
std::optional<ChipImage> UpdaterDevice::bootedFirmware() const {
    std::lock_guard lock(m_mutex);
    std::optional<ChipImage> image;
    for (const auto& [text, written] : m_written) {
        if (!testimages::FirmwareSeal::verifies(written.head, written.length)) continue;
        const auto stored = m_stored.find(text);
        if (stored == m_stored.end() || !stored->second || stored->second->size() != written.length) continue;
        if (!image || text == m_lastStored) image = chipImageOf(*stored->second);
    }
    return image;
}

// Needs only head and length, so it works without kept bytes. It takes no lock, because exec()
// calls it with the mutex already held.
bool UpdaterDevice::firmwareStored() const {
    return std::any_of(m_written.begin(), m_written.end(), [](const auto& entry) {
        return testimages::FirmwareSeal::verifies(entry.second.head, entry.second.length);
    });
}

// The pointer leads into the configuration's drive list and is meant for use under the caller's
// lock; an unknown number gives null.
UpdaterDrive* UpdaterDevice::drive(std::uint8_t number) {
    for (UpdaterDrive& d : m_config.drives) {
        if (d.number == number) {
            return &d;
        }
    }
    return nullptr;
}

// The second command byte selects the operation, and the opcode tells reads from writes, so a
// known code sent in the wrong direction is refused as an invalid opcode. The result starts as
// GOOD, and branches change it only to refuse or to pass on a helper's answer.
ScsiAnswer UpdaterDevice::vendor(const Request& request, std::optional<Restart>& restart) {
    const std::uint8_t sub = request.cdb[1];
    const bool write = request.cdb[0] == opWrite;
    std::span<std::uint8_t> out = request.data;
    ScsiAnswer result;
    std::string name;
    if (write && sub == 0x31) {
        name = "ChipReset";
        restart = Restart::rom;
    } else if (write && sub == 0x42) {
        name = "ResetToRecovery";
        restart = Restart::recovery;
    } else if (!write && sub == 0x32) {
        name = "GetChipSerialNumberInfo";
        const auto& serial = m_config.serialNumber;
        // The host asks twice: selector 0 returns the length, selector 1 the bytes. The length
        // goes low byte first, unlike the putBe fields: 32 gives 20 00.
        if (request.cdb[2] == 0 && out.size() >= 2) {
            out[0] = static_cast<std::uint8_t>(serial.size());
            out[1] = static_cast<std::uint8_t>(serial.size() >> 8);
        } else if (request.cdb[2] == 1) {
            std::copy_n(serial.begin(), std::min(serial.size(), out.size()), out.begin());
        }
    } else if (!write && sub == 0x05) {
        name = "GetLogicalTable";
        const auto& drives = m_config.drives;
        putBe(out, drives.size(), 2);
        // The table is a 2-byte count followed by entries of 11 bytes. Only whole entries are
        // written: a buffer of 20 bytes receives the count 2 but just the first drive, since two
        // entries need 24.
        for (std::size_t i = 0; i < drives.size() && 2 + (i + 1) * 11 <= out.size(); ++i) {
            std::span<std::uint8_t> entry = out.subspan(2 + i * 11, 11);
            entry[0] = drives[i].number;
            entry[1] = drives[i].type;
            entry[2] = drives[i].tag;
            putBe(entry.subspan(3), drives[i].bytes.size(), 8);
        }
    } else if (write && sub == 0x2F) {
        name = "EraseLogicalDrive";
        if (UpdaterDrive* d = drive(request.cdb[2])) {
            std::fill(d->bytes.begin(), d->bytes.end(), 0xFF);
        } else {
            result = ScsiAnswer::check(keyIllegalRequest, codeInvalidField, 0);
        }
    } else if (!write && sub == 0x12) {
        name = "GetLogicalDriveInfo";
        result = driveInfo(request);
    } else if (!write && sub == 0x13) {
        name = "ReadLogicalDriveSector";
        result = sectors(request, false);
    } else if (write && (sub == 0x23 || sub == 0x38)) {
        name = "WriteLogicalDriveSector";
        result = sectors(request, true);
    } else {
        name = "SCSI " + std::to_string(request.cdb[0]) + "/" + std::to_string(sub);
        result = ScsiAnswer::check(keyIllegalRequest, codeInvalidOpcode, 0);
    }
    m_log.push_back(name + (result.status == ScsiAnswer::good ? " GOOD" : " CHECK"));
    return result;
}

// Answers one property of a drive, chosen by byte 3 of the command block. An unknown drive or
// selector is refused as an invalid field, and a short buffer receives the leading bytes of the
// value.
ScsiAnswer UpdaterDevice::driveInfo(const Request& request) {
    UpdaterDrive* d = drive(request.cdb[2]);
    if (d == nullptr) {
        return ScsiAnswer::check(keyIllegalRequest, codeInvalidField, 0);
    }
    std::span<std::uint8_t> out = request.data;
    const std::uint64_t size = d->bytes.size();
    switch (request.cdb[3]) {
        case 0: putBe(out, d->sectorSize, 4); break;
        case 1: putBe(out, d->sectorSize * 8, 4); break;
        case 2: putBe(out, size, 8); break;
        // Whole mebibytes, rounded down, so a drive of 64 KiB reports 0.
        case 3: putBe(out, size >> 20, 8); break;
        case 4: putBe(out, size / d->sectorSize, 8); break;
        case 5: putBe(out, d->type, 4); break;
        case 6: putBe(out, d->tag, 4); break;
        case 7:
        case 8:
            // Three 2-byte fields with the values 1, 0 and 1; the last two are written only if all
            // six bytes fit.
            putBe(out, 1, 2);
            if (out.size() >= 6) {
                putBe(out.subspan(2), 0, 2);
                putBe(out.subspan(4), 1, 2);
            }
            break;
        case 9: putBe(out, 0, 1); break;
        case 10: putBe(out, m_config.serialNumber.size(), 4); break;
        case 11: {
            // The number travels last byte first.
            const auto& serial = m_config.serialNumber;
            for (std::size_t i = 0; i < out.size() && i < serial.size(); ++i) {
                out[i] = serial[serial.size() - 1 - i];
            }
            break;
        }
        case 12: putBe(out, 1, 1); break;
        case 13: putBe(out, 0, 1); break;
        default: return ScsiAnswer::check(keyIllegalRequest, codeInvalidField, 0);
    }
    return {};
}

// Moves whole or partial sector runs between a drive and the data stage. The first sector is in
// bytes 3 to 10 of the command block and the count in bytes 11 to 14, both highest byte first.
ScsiAnswer UpdaterDevice::sectors(const Request& request, bool write) {
    UpdaterDrive* d = drive(request.cdb[2]);
    if (d == nullptr) {
        return ScsiAnswer::check(keyIllegalRequest, codeInvalidField, 0);
    }
    const std::uint64_t first = be64(&request.cdb[3]);
    const std::uint64_t count = be32(&request.cdb[11]);
    const std::uint64_t sectorCount = d->bytes.size() / d->sectorSize;
    // Comparing the first sector on its own keeps the subtraction from wrapping. On a drive of 128
    // sectors, 8 sectors from 120 are accepted and 9 are refused.
    if (first > sectorCount || count > sectorCount - first) {
        return ScsiAnswer::check(keyIllegalRequest, codeOutOfRange, 0);
    }
    const std::size_t offset = first * d->sectorSize;
    // The smaller of the requested run and the data stage is moved: 4 sectors of 512 bytes with a
    // buffer of 1024 move 1024 bytes and still answer GOOD.
    const std::size_t length = std::min<std::uint64_t>(count * d->sectorSize, request.data.size());
    // An empty data stage may have a null pointer, which must not be given to memcpy.
    if (length == 0) {
        return {};
    }
    if (write) {
        std::memcpy(d->bytes.data() + offset, request.data.data(), length);
    } else {
        std::memcpy(request.data.data(), d->bytes.data() + offset, length);
    }
    return {};
}

}  // namespace sim::usb
