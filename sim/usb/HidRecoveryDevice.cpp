/*
 * Plays a chip in recovery that speaks two command protocols over HID reports, one for its boot
 * loader and one for the programming image loaded into it. Output reports build up one pending
 * command; once its data is complete it is carried out and its answer, then its status, are queued
 * as input reports. Restarts and device changes are noted while a command runs and done when the
 * host has read the queue empty. The entry points and the accessors take the mutex, and the
 * private command helpers rely on it being held.
 */
#include "sim/usb/HidRecoveryDevice.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/kernel/Bytes.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/ImageMarker.h"
#include "sim/usb/UpdaterModel.h"
#include "tool/devices/api/UsbIds.h"

namespace sim::usb {

namespace {

// Sense codes of the boot loader.
constexpr DWORD senseInvalidCbw = 0x00000001;
constexpr DWORD senseInvalidCdb = 0x00000002;
constexpr DWORD senseZovaInquiryPage = 0x00010001;
constexpr DWORD senseDownloadLength = 0x00020001;
constexpr DWORD senseDecryption = 0x00020003;
// Sense codes of the programming image.
constexpr DWORD sensePitcInquiryPage = 0x00120001;
constexpr DWORD senseReadAddress = 0x00130010;
constexpr DWORD senseReadOverflow = 0x00130011;
constexpr DWORD senseWriteAddress = 0x00140010;
constexpr DWORD senseWriteOverflow = 0x00140011;
constexpr DWORD senseWriteDenied = 0x00140012;

constexpr BYTE statusPassed = 0;
constexpr BYTE statusFailed = 1;
// The programming image refuses transfers above this, and writes below the protected base.
constexpr DWORD maxTransfer = 0x10000;
constexpr DWORD protectedBase = 0x1000;
// In a command report the id is byte 0, the signature 1-4, the tag 5-8, the length 9-12 and the
// direction bit is in byte 13; the command block fills bytes 16 to 31.
constexpr std::size_t blockAt = 16;
constexpr std::size_t headerSize = 32;
constexpr std::size_t statusSize = 14;

// Stores the high byte first, 0x0102 as 01 02; the caller has already made room for both bytes.
void put16Be(std::vector<BYTE>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<BYTE>(value >> 8);
    out[at + 1] = static_cast<BYTE>(value);
}

}  // namespace

HidRecoveryDevice::HidRecoveryDevice() : HidRecoveryDevice(Config{}) {}

HidRecoveryDevice::HidRecoveryDevice(Config config) : m_config(config) {}

const HidRecoveryDevice::Protocol& HidRecoveryDevice::ProtocolOf(Mode mode) {
    // The two sets of report ids do not overlap, so an id alone tells the protocol. The objects
    // are static, so pointers to them stay valid and comparing addresses tells them apart.
    static const Protocol zova{{'Z', 'O', 'V', 'A'}, 1, 2, 3, 4};
    static const Protocol pitc{{'P', 'I', 'T', 'C'}, 5, 6, 7, 8};
    return mode == Mode::bootLoader ? zova : pitc;
}

UsbIdentity HidRecoveryDevice::identity() const {
    const auto& id = usbids::hidChipKind[m_config.chipKind == 2 ? 1 : 0];
    return hidIdentity(id.vendorId, id.productId, L"HID Recovery Device");
}

UsbFunctions HidRecoveryDevice::functions() const {
    const UsbIdentity id = identity();
    return hidFunctions(id.vendorId, id.productId, m_config.inputLength, m_config.outputLength);
}

// Null while the device has no host, so callers test it before asking for a fault.
UsbFaults* HidRecoveryDevice::Faults() const { return host() ? &host()->faults() : nullptr; }

bool HidRecoveryDevice::Silent() const {
    auto* faults = Faults();
    auto from = faults ? faults->number("hid-silent-from") : std::nullopt;
    // Commands are counted from 1 as they arrive: with 3, the third goes unanswered. Commands are
    // still carried out; it is their reports that are held back in hidRead.
    return from && m_commandCount >= *from;
}

DWORD HidRecoveryDevice::hidWrite(std::span<const std::uint8_t> report) {
    // The HID driver takes whole output reports only.
    if (report.size() != m_config.outputLength) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    m_reports.emplace_back(report.begin(), report.end());
    const BYTE id = report[0];
    // Command ids of both protocols are accepted in either mode. One of the wrong protocol is
    // answered with a failed status in Complete, not ignored here.
    if (id == ProtocolOf(Mode::bootLoader).command || id == ProtocolOf(Mode::programmingImage).command) {
        // A report too short for a command block carries no command the firmware can read.
        if (report.size() >= headerSize) Command(report);
    } else if (m_pending && !m_pending->dataIn && id == m_pending->protocol->dataOut) {
        DataOut(report);
    }
    // Reports of any other id are ignored, as the device's firmware does.
    return ERROR_SUCCESS;
}

DWORD HidRecoveryDevice::hidRead(std::span<std::uint8_t> report, std::size_t& done) {
    if (report.size() < m_config.inputLength) return ERROR_INVALID_PARAMETER;
    bool act = false;
    {
        std::lock_guard lock(m_mutex);
        // The queue is left as it is while silent, so a restart waiting for it to empty does not
        // happen either.
        if (m_in.empty() || Silent()) return ERROR_IO_PENDING;
        const auto& next = m_in.front();
        // A short report brings only its first half.
        auto* faults = Faults();
        // The fault is used up here, when a report is really there to give, so polling an empty
        // queue does not spend it. A 64-byte report then brings 32 bytes.
        const std::size_t count = faults && faults->consume("hid-short-report") ? next.size() / 2 : next.size();
        std::copy_n(next.begin(), count, report.begin());
        done = count;
        m_in.pop_front();
        // A restart waits until the host has read the status that announces it.
        act = m_in.empty() && m_after != After::nothing;
    }
    // Act takes the mutex itself, so it is called after the block above has released it.
    if (act) Act();
    return ERROR_SUCCESS;
}

void HidRecoveryDevice::Act() {
    After after;
    std::unique_ptr<UsbDeviceModel> successor;
    {
        std::lock_guard lock(m_mutex);
        // Taking the action and the successor out under the lock makes each planned change happen
        // once.
        after = std::exchange(m_after, After::nothing);
        successor = std::move(m_successor);
    }
    if (!host()) return;
    switch (after) {
    // The fresh device gets the configuration and nothing else from this one: written memory,
    // sense and command records stay behind.
    case After::restart: host()->reEnumerate(std::make_unique<HidRecoveryDevice>(m_config)); break;
    case After::leave: host()->reEnumerate(nullptr); break;
    case After::successor: host()->reEnumerate(std::move(successor)); break;
    case After::nothing: break;
    }
}

void HidRecoveryDevice::Command(std::span<const BYTE> report) {
    // A new command report ends whatever the host left unread.
    m_in.clear();
    ++m_commandCount;
    Pending pending;
    // The protocol follows from the report id, not from the current mode, so that even a refused
    // command is answered with the report ids the host used.
    pending.protocol = &ProtocolOf(report[0] == ProtocolOf(Mode::bootLoader).command ? Mode::bootLoader
                                                                                     : Mode::programmingImage);
    pending.tag = platform::loadLe32(&report[5]);
    pending.length = platform::loadLe32(&report[9]);
    pending.dataIn = (report[13] & 0x80) != 0;
    pending.block.assign(report.begin() + blockAt, report.begin() + headerSize);
    // Recorded before the signature check, so refused commands appear in both lists and an index
    // means the same command in each.
    m_commands.push_back(pending.block);
    m_tags.push_back(pending.tag);
    const bool signatureOk =
        std::equal(std::begin(pending.protocol->signature), std::end(pending.protocol->signature), report.begin() + 1);
    m_pending = std::move(pending);
    if (!signatureOk) {
        // A host that asked for data still gets its data phase, all zeros, before the failed
        // status. For the other direction the pending command is dropped, and data reports that
        // follow are ignored.
        if (m_pending->dataIn) QueueData(*m_pending->protocol, {}, m_pending->length);
        QueueStatus(*m_pending->protocol, m_pending->tag, Fail(senseInvalidCbw));
        m_pending.reset();
        return;
    }
    // With data still to come from the host, the command waits here and DataOut completes it.
    if (m_pending->dataIn || m_pending->length == 0) Complete();
}

void HidRecoveryDevice::DataOut(std::span<const BYTE> report) {
    const std::size_t left = m_pending->length - m_pending->data.size();
    // Byte 0 is the report id, and filler after the announced length is dropped: 100 bytes in
    // 65-byte reports are taken as 64 and then 36.
    const std::size_t take = std::min<std::size_t>(left, report.size() - 1);
    m_pending->data.insert(m_pending->data.end(), report.begin() + 1, report.begin() + 1 + static_cast<std::ptrdiff_t>(take));
    if (m_pending->data.size() >= m_pending->length) Complete();
}

void HidRecoveryDevice::Complete() {
    const Pending pending = std::move(*m_pending);
    // Cleared before the command runs, so a further data report cannot be added to it.
    m_pending.reset();
    const Protocol& protocol = *pending.protocol;
    const BYTE code = pending.block[0];
    std::vector<BYTE> answer;
    BYTE status = statusFailed;
    // Kept because a download may switch the mode before a forced status turns the command into a
    // failure.
    const Mode before = m_mode;
    // Tested before the protocol, so the reason for a refusal can be read in either mode. Reading
    // clears it: a second request gives 0 unless another command failed in between.
    if (code == 0x03 || code == 0x11) {
        // Either protocol's request sense reads the one sense register.
        answer.resize(4);
        platform::storeLe32(answer.data(), m_sense);
        m_sense = 0;
        status = statusPassed;
    } else if (&protocol != &ProtocolOf(m_mode)) {
        status = Fail(senseInvalidCbw);
    } else if (m_mode == Mode::bootLoader) {
        status = BootLoaderCommand(pending, answer);
    } else {
        status = ImageCommand(pending, answer);
    }
    if (auto* faults = Faults()) {
        if (auto forced = faults->number("hid-status")) status = static_cast<BYTE>(*forced);
    }
    if (status != statusPassed) {
        // A command the chip answers as failed changes nothing: no image starts, no restart.
        m_mode = before;
        m_after = After::nothing;
        m_successor.reset();
    }
    // Data goes before status, so the status is the last report in the queue and reading it
    // triggers a planned restart.
    if (pending.dataIn) QueueData(protocol, std::move(answer), pending.length);
    QueueStatus(protocol, pending.tag, status);
}

// Returns the failed status so that a command can record its sense and leave in one statement. A
// later success does not clear the sense.
BYTE HidRecoveryDevice::Fail(DWORD sense) {
    m_sense = sense;
    return statusFailed;
}

BYTE HidRecoveryDevice::BootLoaderCommand(const Pending& pending, std::vector<BYTE>& answer) {
    const auto& block = pending.block;
    switch (block[0]) {
    case 0x01:  // inquiry
        switch (block[1]) {
        case 1:
            answer.resize(8);
            for (int i = 0; i < 4; ++i) platform::storeLe16(&answer[i * 2], m_config.chipInfo[i]);
            return statusPassed;
        case 2:
            // The programming image is not running while the loader answers.
            answer.resize(4);
            platform::storeLe32(answer.data(), 1);
            return statusPassed;
        case 3:
            answer.resize(4);
            platform::storeLe32(answer.data(), m_config.securityConfig);
            return statusPassed;
        default: return Fail(senseZovaInquiryPage);
        }
    case 0x02:  // firmware download
        // The length stands twice and must agree: little-endian in the report header, big-endian
        // in the block. 0x1000 is 00 10 00 00 in the first and 00 00 10 00 in the second.
        if (pending.length == 0 || platform::loadBe32(&block[1]) != pending.length) return Fail(senseDownloadLength);
        return Download(pending.data);
    case 0x04:  // reset
        // This is just a note; the device stays on the bus until the status has been read.
        m_after = After::restart;
        return statusPassed;
    case 0x05:  // power down
        m_after = After::leave;
        return statusPassed;
    default: return Fail(senseInvalidCdb);
    }
}

BYTE HidRecoveryDevice::Download(const std::vector<BYTE>& image) {
    // Kept before any check, so downloaded() also shows an image that was refused.
    m_downloaded = image;
    if (auto* faults = Faults()) {
        if (auto sense = faults->number("download-sense")) {
            // Reading the number does not use the fault up; removing it lets the download after
            // this one proceed.
            faults->remove("download-sense");
            return Fail(static_cast<DWORD>(*sense));
        }
    }
    // The image says what it is by the marker it carries.
    std::optional<testimages::ImageKind> kind;
    // The first marker found decides. Adding the marker size on the left, instead of subtracting
    // it from the image size, keeps a shorter image from wrapping the unsigned bound; such an
    // image is refused for want of a marker.
    for (std::size_t at = 0; !kind && at + testimages::ImageMarker::size <= image.size(); ++at) {
        kind = testimages::ImageMarker::find(std::span<const BYTE>(image).subspan(at));
    }
    if (!kind) return Fail(senseDecryption);
    switch (*kind) {
    // The programming image takes over on the same connection: there is no re-enumeration, but the
    // next command has to use the other protocol. An updater or firmware comes back as a new
    // device instead.
    case testimages::ImageKind::programmingImage: m_mode = Mode::programmingImage; break;
    case testimages::ImageKind::updater:
        m_successor = std::make_unique<UpdaterModel>();
        m_after = After::successor;
        break;
    case testimages::ImageKind::firmware:
        m_successor = std::make_unique<FinishedDevice>(usbids::finished.vendorId, usbids::finished.productId);
        m_after = After::successor;
        break;
    // A marker of another kind, such as a RAM kernel's, is refused like an image without one.
    default: return Fail(senseDecryption);
    }
    return statusPassed;
}

BYTE HidRecoveryDevice::ImageCommand(const Pending& pending, std::vector<BYTE>& answer) {
    const auto& block = pending.block;
    switch (block[0]) {
    case 0x10:  // test unit ready
        return statusPassed;
    case 0x12: {  // inquiry
        const DWORD parameter = platform::loadBe32(&block[2]);
        switch (block[1]) {
        case 1:
            answer.resize(10);
            platform::storeBe32(answer.data(), m_config.pitcId);
            for (int i = 0; i < 3; ++i) put16Be(answer, 4 + i * 2, m_config.pitcVersion[i]);
            return statusPassed;
        case 2: {
            static const char text[] = "No sense info";
            answer.assign(64, 0);
            std::memcpy(answer.data(), text, sizeof text - 1);
            return statusPassed;
        }
        case 3:
            // Registers 0-7: address, lock bit, bank, word; the first two are locked.
            if (parameter >= 8) return Fail(0x00120302);
            answer.assign(12, 0);
            // Register 5, for example, gives address 0x8050, bank 1, word 1 and an open lock.
            platform::storeBe32(answer.data(), 0x8000 + parameter * 0x10);
            answer[4] = static_cast<BYTE>(parameter);
            answer[5] = static_cast<BYTE>(parameter / 4);
            answer[6] = static_cast<BYTE>(parameter % 4);
            answer[7] = parameter < 2 ? 1 : 0;
            answer[8] = 1;
            return statusPassed;
        case 4:
            if (parameter >= m_persistent.size()) return Fail(0x00120302);
            answer.assign(8, 0);
            platform::storeBe32(answer.data(), parameter);
            platform::storeBe32(answer.data() + 4, m_persistent[parameter]);
            return statusPassed;
        default: return Fail(sensePitcInquiryPage);
        }
    }
    case 0x13:    // read
    case 0x14: {  // write
        const bool read = block[0] == 0x13;
        const DWORD address = platform::loadBe32(&block[1]);
        const DWORD length = pending.length;
        if (length > maxTransfer) return Fail(read ? senseReadOverflow : senseWriteOverflow);
        // Subtracting after the address is known to be inside avoids overflow: 0xFFFFFFF0 plus
        // 0x20 would wrap to 0x10 in 32 bits and seem to fit.
        if (address >= m_config.memorySize || length > m_config.memorySize - address) {
            return Fail(read ? senseReadAddress : senseWriteAddress);
        }
        if (read) {
            answer = m_memory.read(address, length);
            return statusPassed;
        }
        // Checking the start is enough, since a write runs upwards and the range test above rules
        // out wrapping round to the protected area.
        if (address < protectedBase) return Fail(senseWriteDenied);
        m_memory.write(address, pending.data);
        return statusPassed;
    }
    default: return Fail(senseInvalidCdb);
    }
}

void HidRecoveryDevice::QueueData(const Protocol& protocol, std::vector<BYTE> answer, DWORD length) {
    // The data phase is as long as the host asked; a shorter answer is padded with zeros.
    // Reports without room for data carry none.
    if (m_config.inputLength < 2) return;
    // This also cuts: the 8-byte chip information asked for with length 4 brings its first two
    // words.
    answer.resize(length, 0);
    // One byte of each report is its id. With 64-byte reports, 64 bytes of data take two reports,
    // of 63 bytes and 1.
    const std::size_t payload = m_config.inputLength - 1u;
    auto* faults = Faults();
    if (faults && faults->consume("hid-foreign-report")) {
        std::vector<BYTE> foreign(m_config.inputLength, 0xEE);
        // Neither protocol uses this id. The extra report goes in front of the real data, which
        // follows unchanged.
        foreign[0] = 0x7F;
        m_in.push_back(std::move(foreign));
    }
    for (std::size_t at = 0; at < answer.size(); at += payload) {
        std::vector<BYTE> report(m_config.inputLength, 0);
        report[0] = protocol.dataIn;
        const std::size_t take = std::min(payload, answer.size() - at);
        std::copy_n(answer.begin() + static_cast<std::ptrdiff_t>(at), take, report.begin() + 1);
        m_in.push_back(std::move(report));
    }
}

void HidRecoveryDevice::QueueStatus(const Protocol& protocol, DWORD tag, BYTE status) {
    // Laid out in full, then cut to the input report: a device with short reports sends what fits.
    std::vector<BYTE> report(std::max<std::size_t>(m_config.inputLength, statusSize), 0);
    report[0] = protocol.status;
    auto* faults = Faults();
    platform::storeLe32(&report[5], faults && faults->consume("hid-wrong-tag") ? tag + 1 : tag);
    report[13] = status;
    report.resize(m_config.inputLength);
    m_in.push_back(std::move(report));
}

HidRecoveryDevice::Mode HidRecoveryDevice::mode() const {
    std::lock_guard lock(m_mutex);
    return m_mode;
}

// Hands out a copy made under the lock, as the other record accessors do, so the caller can look
// through it while reports keep arriving. Two separate calls may see a command arrive in between.
std::vector<std::vector<BYTE>> HidRecoveryDevice::commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

// Holds every output report of the right length, including those whose id was ignored; reports of
// a wrong length were refused before being recorded.
std::vector<std::vector<BYTE>> HidRecoveryDevice::reports() const {
    std::lock_guard lock(m_mutex);
    return m_reports;
}

std::vector<DWORD> HidRecoveryDevice::tags() const {
    std::lock_guard lock(m_mutex);
    return m_tags;
}

std::vector<BYTE> HidRecoveryDevice::downloaded() const {
    std::lock_guard lock(m_mutex);
    return m_downloaded;
}

std::vector<BYTE> HidRecoveryDevice::memory(DWORD address, std::size_t count) const {
    std::lock_guard lock(m_mutex);
    // Reads the simulated memory directly, without the mode, transfer size and address checks of
    // the read command.
    return m_memory.read(address, count);
}

}  // namespace sim::usb
