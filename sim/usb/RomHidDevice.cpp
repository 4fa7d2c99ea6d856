/*
 * Turns output reports into changes of a simulated memory and queues the input reports that answer
 * them. A command report sets the address, the byte count and the phase, and later data reports
 * are read according to that phase until the count is used up. Answers pass through one routine
 * that cuts them into fixed-size reports, which wait in a queue until the host reads them. A jump
 * only picks the image to start; the hook hears of it after the lock is released.
 */
#include "sim/usb/RomHidDevice.h"

#include <algorithm>

#include "platform/kernel/Bytes.h"
#include "sim/usb/BootableImage.h"

namespace sim::usb {

namespace {

// Security words, status words and memory contents all go out under this one report id.
constexpr BYTE answerReport = 3;
constexpr DWORD writeStatusOk = 0x128A8A12;
constexpr DWORD completionOk = 0x88888888;
constexpr DWORD ivtHeader = 0x402000D1;
constexpr DWORD ivtHeaderAlternative = 0x412000D1;
// Three big-endian words: format, address, value.
constexpr std::size_t entrySize = 12;

}  // namespace

RomHidDevice::RomHidDevice(Config config) : m_config(config) {}

void RomHidDevice::setStartHook(StartHook hook) {
    std::lock_guard lock(m_mutex);
    m_start = std::move(hook);
}

void RomHidDevice::setFaults(const RomHidFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

void RomHidDevice::writeReport(std::span<const BYTE> report) {
    std::optional<testimages::ImageKind> started;
    StartHook hook;
    {
        std::lock_guard lock(m_mutex);
        if (report.size() < 2) {
            return;
        }
        if (report[0] == 1 && report.size() >= 17) {
            command(report.subspan(1, 16), started);
        } else if (report[0] == 2) {
            data(report.subspan(1));
        }
        // Copied under the lock and called after it, because a hook that called back into this
        // device would deadlock on the non-recursive mutex.
        hook = m_start;
    }
    if (started && hook) {
        hook(*started);
    }
}

std::optional<std::vector<BYTE>> RomHidDevice::readReport() {
    std::lock_guard lock(m_mutex);
    if (m_in.empty()) {
        return std::nullopt;
    }
    auto report = std::move(m_in.front());
    m_in.pop_front();
    return report;
}

void RomHidDevice::command(std::span<const BYTE> block,
                           std::optional<testimages::ImageKind>& started) {
    // Counted before any answer is queued, so silent() already sees the current command's 1-based
    // number.
    ++m_commandCount;
    // Unread answers of the previous command are dropped, so the next read belongs to this one.
    m_in.clear();
    m_commands.emplace_back(block.begin(), block.end());
    // Big-endian fields: type at byte 0, address at 2, count at 7. Byte 6 and those from 11 on are
    // only recorded.
    const WORD type = platform::loadBe16(block.data());
    const DWORD address = platform::loadBe32(block.data() + 2);
    const DWORD count = platform::loadBe32(block.data() + 7);
    m_address = address;
    m_left = m_total = count;
    switch (type) {
    case 0x0404:
        m_expect = Expect::fileData;
        // No data report needs to follow an empty file, so both answers are queued at once.
        if (count == 0) {
            answerWord(securityWord());
            answerWord(completionOk);
            m_expect = Expect::command;
        }
        break;
    case 0x0101: {
        answerWord(securityWord());
        const auto bytes = m_memory.read(address, count);
        answerData(bytes);
        break;
    }
    case 0x0A0A:
        // A byte count at the DCD area, or (from address 0) a number of 12-byte entries.
        m_dcd.clear();
        m_expect = address == 0 ? Expect::dcdEntries : Expect::dcdBytes;
        // The count is in entries here, so 2 entries become 24 expected bytes.
        if (address == 0) {
            m_left = m_total = std::size_t(count) * entrySize;
        }
        break;
    case 0x0B0B: {
        answerWord(securityWord());
        const DWORD first = m_memory.word(address);
        // With an IVT header at the address, the entry point is the word 4 bytes further on;
        // otherwise the address itself is the entry.
        const DWORD entry =
            (first == ivtHeader || first == ivtHeaderAlternative) ? m_memory.word(address + 4) : address;
        started = bootableImageAt(m_memory, entry);
        break;
    }
    default:
        break;
    }
}

void RomHidDevice::data(std::span<const BYTE> payload) {
    // Cuts off padding beyond the announced count. For 1500 bytes in 1024-byte payloads, the first
    // report takes 1024 at offset 0 and the second 476 at offset 1024.
    const std::size_t take = std::min(payload.size(), m_left);
    m_dataReports.push_back(take);
    const auto bytes = payload.first(take);
    const std::size_t done = m_total - m_left;
    m_left -= take;
    switch (m_expect) {
    case Expect::fileData:
        m_memory.write(m_address + static_cast<DWORD>(done), bytes);
        // A file is answered once, after its last byte, while DCD bytes below are answered report
        // by report.
        if (m_left == 0) {
            answerWord(securityWord());
            answerWord(completionOk);
            m_expect = Expect::command;
        }
        break;
    case Expect::dcdBytes:
        m_dcd.insert(m_dcd.end(), bytes.begin(), bytes.end());
        answerWord(securityWord());
        answerWord(writeStatusOk);
        if (m_left == 0) {
            applyDcdBlock();
            m_expect = Expect::command;
        }
        break;
    case Expect::dcdEntries:
        // Entries are taken from a single report, and a trailing partial entry is ignored.
        for (std::size_t at = 0; at + entrySize <= bytes.size(); at += entrySize) {
            const DWORD format = platform::loadBe32(bytes.data() + at);
            const DWORD address = platform::loadBe32(bytes.data() + at + 4);
            const DWORD value = platform::loadBe32(bytes.data() + at + 8);
            m_memory.writeValue(address, value, format);
            m_dcdWrites.push_back({format, address, value});
        }
        answerWord(securityWord());
        answerWord(writeStatusOk);
        m_expect = Expect::command;
        break;
    case Expect::command:
        break;
    }
}

void RomHidDevice::applyDcdBlock() {
    // Write commands of the block: tag 0xCC, big-endian length, width in bytes, then pairs.
    std::size_t at = 4;
    while (at + 4 <= m_dcd.size()) {
        const BYTE tag = m_dcd[at];
        const std::size_t length = platform::loadBe16(m_dcd.data() + at + 1);
        const DWORD format = m_dcd[at + 3] * 8u;
        // The length includes the 4-byte command header. A smaller one could stall the loop and a
        // longer one would read past the block; writes already made stay.
        if (length < 4 || at + length > m_dcd.size()) {
            return;
        }
        if (tag == 0xCC) {
            // A length of 20 holds two pairs, at offsets 4 and 12.
            for (std::size_t pair = at + 4; pair + 8 <= at + length; pair += 8) {
                const DWORD address = platform::loadBe32(m_dcd.data() + pair);
                const DWORD value = platform::loadBe32(m_dcd.data() + pair + 4);
                m_memory.writeValue(address, value, format);
                m_dcdWrites.push_back({format, address, value});
            }
        }
        at += length;
    }
}

bool RomHidDevice::silent() const {
    // With 3, commands 1 and 2 are answered; later ones still take effect but queue nothing.
    return m_faults.silentFromCommand != 0 && m_commandCount >= m_faults.silentFromCommand;
}

void RomHidDevice::answerWord(DWORD word) {
    BYTE bytes[4];
    platform::storeBe32(bytes, word);
    answerData(bytes);
}

void RomHidDevice::answerData(std::span<const BYTE> bytes) {
    if (silent()) {
        return;
    }
    const std::size_t payload = m_config.inputLength - 1;
    std::size_t offset = 0;
    // Runs at least once, so an empty answer still yields one zero-filled report. With 65-byte
    // reports, 100 bytes become 64 and then 36 plus 28 zeros. The input length must exceed 1, or
    // the offset would never advance.
    do {
        std::vector<BYTE> report(m_config.inputLength, 0);
        report[0] = answerReport;
        const std::size_t take = std::min(payload, bytes.size() - offset);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), take, report.begin() + 1);
        m_in.push_back(std::move(report));
        offset += take;
    } while (offset < bytes.size());
}

DWORD RomHidDevice::securityWord() const {
    return m_faults.securityWord ? m_faults.securityWord : m_config.securityMode;
}

// Like the getters below, returns a copy made under the lock, which later reports don't change.
std::vector<BYTE> RomHidDevice::memory(DWORD address, std::size_t count) const {
    std::lock_guard lock(m_mutex);
    return m_memory.read(address, count);
}

std::vector<std::vector<BYTE>> RomHidDevice::commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<std::size_t> RomHidDevice::dataReports() const {
    std::lock_guard lock(m_mutex);
    return m_dataReports;
}

std::vector<std::array<DWORD, 3>> RomHidDevice::dcdWrites() const {
    std::lock_guard lock(m_mutex);
    return m_dcdWrites;
}

}  // namespace sim::usb
