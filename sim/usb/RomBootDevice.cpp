/*
 * Plays a chip's ROM loader on a byte stream. writeOut cuts the stream into 16-byte commands and
 * the data runs they announce, which land in memory or flash, while answers gather in m_in until
 * readIn takes them. A completion command looks at what was downloaded and may ask for a restart
 * or turn on the kernel commands. One mutex guards the state, and the restart hook runs only after
 * it is released.
 */
#include "sim/usb/RomBootDevice.h"

#include <algorithm>

#include "platform/kernel/Bytes.h"
#include "sim/usb/BootableImage.h"

namespace sim::usb {

namespace {

constexpr std::size_t commandSize = 16;
constexpr DWORD securityClosed = 0x12343412;
constexpr DWORD writeStatusOk = 0x128A8A12;
constexpr DWORD completionOk = 0x88888888;
constexpr DWORD authenticationFailed = 0xF0F0F0F0;
constexpr DWORD ivtHeader = 0x402000D1;
constexpr DWORD ivtHeaderAlternative = 0x412000D1;
constexpr BYTE fileTypeApp = 0xAA;
constexpr DWORD readBackFlag = 0x10000;

// Kernel commands the model knows; every other one is acknowledged.
constexpr WORD kernelStatus = 0x0204;
constexpr WORD kernelFlashSize = 6;
constexpr WORD kernelProgramAligned = 4;
constexpr WORD kernelProgram = 5;

}  // namespace

RomBootDevice::RomBootDevice(Config config) : m_config(std::move(config)) {}

void RomBootDevice::setRestartHook(RestartHook hook) {
    std::lock_guard lock(m_mutex);
    m_restart = std::move(hook);
}

void RomBootDevice::setFaults(const RomFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

// The host's write boundaries carry no meaning: of two 10-byte writes, the second gives 6 bytes to
// finish the first command, and its other 4 start whatever that command made the device expect.
void RomBootDevice::writeOut(std::span<const BYTE> bytes) {
    std::optional<Restart> restart;
    RestartHook hook;
    {
        std::lock_guard lock(m_mutex);
        m_outWrites.push_back(bytes.size());
        while (!bytes.empty()) {
            if (m_expect == Expect::command) {
                const std::size_t take = std::min(bytes.size(), commandSize - m_pending.size());
                m_pending.insert(m_pending.end(), bytes.begin(), bytes.begin() + take);
                bytes = bytes.subspan(take);
                if (m_pending.size() == commandSize) {
                    std::vector<BYTE> block = std::move(m_pending);
                    // A moved-from vector has no guaranteed content, and the next command's size
                    // is counted from this one.
                    m_pending.clear();
                    // This may switch m_expect to data, so the rest of the same write can already
                    // belong to the run.
                    command(block, restart);
                }
                continue;
            }
            const std::size_t take = std::min(bytes.size(), m_dataLeft);
            // Size minus what is left is the offset reached: a run of 1024 bytes at 0x1000 with
            // 512 left continues at 0x1200.
            const DWORD at = m_dataAddress + static_cast<DWORD>(m_dataSize - m_dataLeft);
            (m_expect == Expect::fileData ? m_memory : m_flash).write(at, bytes.first(take));
            bytes = bytes.subspan(take);
            m_dataLeft -= take;
            if (m_dataLeft == 0) {
                finishData(restart);
            }
        }
        // Copied under the lock and called outside it, so a hook that calls back into this device
        // doesn't find the mutex held.
        hook = m_restart;
    }
    if (restart && hook) {
        hook(*restart);
    }
}

std::optional<std::vector<BYTE>> RomBootDevice::readIn(std::size_t count) {
    std::lock_guard lock(m_mutex);
    // No value means there is nothing to read yet, which the caller can tell from an empty result
    // for a count of 0.
    if (m_in.empty()) {
        return std::nullopt;
    }
    // A short read leaves the rest for the next one, until a new command clears it.
    const std::size_t take = std::min(count, m_in.size());
    std::vector<BYTE> bytes(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(take));
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(take));
    return bytes;
}

std::vector<BYTE> RomBootDevice::descriptor() const {
    std::vector<BYTE> bytes(18, 0);
    bytes[0] = 18;
    bytes[1] = 1;  // device descriptor
    platform::storeLe16(bytes.data() + 2, 0x0200);
    bytes[7] = m_config.packetSize;
    platform::storeLe16(bytes.data() + 8, m_config.vendorId);
    platform::storeLe16(bytes.data() + 10, m_config.productId);
    bytes[17] = 1;  // one configuration
    return bytes;
}

// Drops the kernel, unread answers and a half-received command or data run, so the next byte
// starts a command. Memory, flash and the recorded commands stay.
void RomBootDevice::reset() {
    RestartHook hook;
    {
        std::lock_guard lock(m_mutex);
        m_kernel = false;
        m_in.clear();
        m_pending.clear();
        m_expect = Expect::command;
        hook = m_restart;
    }
    if (hook) {
        hook(Restart::rom);
    }
}

// Runs with the mutex held. A restart is only noted in `restart`; writeOut carries it out once the
// lock is released.
void RomBootDevice::command(std::span<const BYTE> block, std::optional<Restart>& restart) {
    ++m_commandCount;
    // Each command is answered afresh: what the host left unread of an earlier answer is gone.
    m_in.clear();
    m_commands.emplace_back(block.begin(), block.end());
    // Fields are big-endian and unaligned: type at 0, address at 2, format at 6, count at 7, data
    // at 11, file type at 15.
    const WORD type = platform::loadBe16(block.data());
    const DWORD address = platform::loadBe32(block.data() + 2);
    const BYTE format = block[6];
    const DWORD count = platform::loadBe32(block.data() + 7);
    const DWORD data = platform::loadBe32(block.data() + 11);
    switch (type) {
    case 0x0101: {
        answer(securityWord());
        const auto bytes = m_memory.read(address, count);
        // These bytes go into m_in directly, past the silence check in answer(), so the check is
        // repeated here.
        if (m_faults.silentFromCommand == 0 || m_commandCount < m_faults.silentFromCommand) {
            m_in.insert(m_in.end(), bytes.begin(), bytes.end());
        }
        break;
    }
    case 0x0202:
        m_memory.writeValue(address, data, format);
        answer(securityWord());
        answer(m_faults.writeStatusWord ? m_faults.writeStatusWord : writeStatusOk);
        break;
    case 0x0404:
        answer(securityWord());
        m_fileType = block[15];
        // Only a file of this type sets the address that completion starts from; other downloads
        // just fill memory.
        if (m_fileType == fileTypeApp) {
            m_appAddress = address;
        }
        m_dataAddress = address;
        m_dataSize = m_dataLeft = count;
        m_expect = Expect::fileData;
        // With no bytes to come, the run would otherwise stay open until the host's next write.
        if (count == 0) {
            finishData(restart);
        }
        break;
    case 0x0505:
        completion(restart);
        break;
    case 0x0606:
        if (m_kernel) {
            kernelCommand(block);
        } else {
            // The ROM knows no kernel commands: it answers its security mode.
            answer(securityWord());
            answer(0);
        }
        break;
    default:
        break;
    }
}

// Kernel commands lay the same 16 bytes out differently: command at 2, address at 4, length at 8,
// flags at 12.
void RomBootDevice::kernelCommand(std::span<const BYTE> block) {
    const WORD command = platform::loadBe16(block.data() + 2);
    const DWORD address = platform::loadBe32(block.data() + 4);
    const DWORD length = platform::loadBe32(block.data() + 8);
    const DWORD flags = platform::loadBe32(block.data() + 12);
    switch (command) {
    case kernelStatus:
        if (m_faults.kernelStatusAck) {
            answerReply(m_faults.kernelStatusAck, 0, 0);
            break;
        }
        // The length word tells the host how many bytes of text follow the reply.
        answerReply(0, 0, static_cast<DWORD>(m_config.kernelStatusText.size()));
        m_in.insert(m_in.end(), m_config.kernelStatusText.begin(),
                    m_config.kernelStatusText.end());
        break;
    case kernelFlashSize:
        answerReply(0, 0, m_config.flashKilobytes);
        break;
    case kernelProgramAligned:
    case kernelProgram:
        // This reply only accepts the command; the replies on the programming itself come from
        // finishData, after the last data byte.
        answerReply(0, 0, 0);
        m_dataAddress = address;
        m_dataSize = m_dataLeft = length;
        m_programFlags = flags;
        m_expect = Expect::programData;
        break;
    default:
        answerReply(0, command, 0);
        break;
    }
}

// Closes a data run of either kind and returns to commands. Only programming answers here; a file
// download sends nothing until its completion command.
void RomBootDevice::finishData(std::optional<Restart>&) {
    m_dataRuns.push_back(m_dataSize);
    if (m_expect == Expect::programData) {
        const DWORD end = m_dataAddress + static_cast<DWORD>(m_dataSize);
        // The first run sets both bounds, later ones widen them: 0x1000-0x1400 and then
        // 0x2000-0x2200 give 0x1000-0x2200, the gap included.
        m_programmedLow = m_programRuns == 0 ? m_dataAddress : std::min(m_programmedLow, m_dataAddress);
        m_programmedHigh = m_programRuns == 0 ? end : std::max(m_programmedHigh, end);
        ++m_programRuns;
        // Programming takes a while (ack 1), then, when asked, the block is read back (ack 3).
        answerReply(1, 0, 0);
        // With the flag the host gets three 8-byte replies, acks 1, 3 and 0; without it, acks 1
        // and 0.
        if (m_programFlags & readBackFlag) {
            answerReply(3, 0, 0);
        }
        answerReply(0, 0, 0);
    }
    m_expect = Expect::command;
}

void RomBootDevice::completion(std::optional<Restart>& restart) {
    answer(m_faults.completionWord ? m_faults.completionWord : completionOk);
    std::optional<testimages::ImageKind> kind;
    DWORD entry = 0;
    if (m_appAddress) {
        // A started IVT names its entry; any other block starts at its first word.
        const DWORD first = m_memory.word(*m_appAddress);
        entry = (first == ivtHeader || first == ivtHeaderAlternative) ? m_memory.word(*m_appAddress + 4) : first;
        // An updater or a kernel cut short, or never sealed, is refused as a real chip does.
        kind = bootableImageAt(m_memory, entry);
    }
    if (kind == testimages::ImageKind::programmingImage) {
        kind.reset();  // meant for another loader
    }
    // Only these chips in closed mode send a second word, 0 or the failure code; the others send
    // the completion word alone, even when nothing starts.
    const bool checked = m_config.chipType >= 5 && m_config.chipType <= 8 &&
                         m_config.securityMode == securityClosed;
    if (checked) {
        answer(kind ? 0 : authenticationFailed);
    }
    // A chip that answers a wrong completion word refused to start.
    if (!kind || m_faults.completionWord) {
        return;
    }
    switch (*kind) {
    case testimages::ImageKind::updater: restart = Restart::updater; break;
    case testimages::ImageKind::firmware: restart = Restart::firmware; break;
    // No restart here: the device stays as it is and 0x0606 commands are served by kernelCommand
    // until reset.
    case testimages::ImageKind::ramKernel: m_kernel = true; break;
    default: break;
    }
}

// With silentFromCommand at 3, answers to commands counted 3 or higher are dropped; 0 turns the
// fault off. Commands still take effect while silent.
void RomBootDevice::answer(DWORD word) {
    if (m_faults.silentFromCommand != 0 && m_commandCount >= m_faults.silentFromCommand) {
        return;
    }
    BYTE bytes[4];
    platform::storeBe32(bytes, word);
    m_in.insert(m_in.end(), bytes, bytes + 4);
}

// Eight bytes: ack in the upper half of the first word, code in the lower, then the length. Ack 3
// with code 0 goes out as 00 03 00 00.
void RomBootDevice::answerReply(WORD ack, WORD code, DWORD length) {
    answer((DWORD(ack) << 16) | code);
    answer(length);
}

// A fault word of 0 means no override, so the configured mode is answered.
DWORD RomBootDevice::securityWord() const {
    return m_faults.securityWord ? m_faults.securityWord : m_config.securityMode;
}

std::vector<BYTE> RomBootDevice::memory(DWORD address, std::size_t count) const {
    std::lock_guard lock(m_mutex);
    return m_memory.read(address, count);
}

std::vector<BYTE> RomBootDevice::flash(DWORD address, std::size_t count) const {
    std::lock_guard lock(m_mutex);
    return m_flash.read(address, count);
}

std::uint64_t RomBootDevice::programRuns() const {
    std::lock_guard lock(m_mutex);
    return m_programRuns;
}

std::optional<ChipImage> RomBootDevice::programmedImage() const {
    std::lock_guard lock(m_mutex);
    if (m_programRuns == 0) return std::nullopt;
    // Reads from the lowest to the highest programmed address, so gaps between runs are part of
    // the image.
    return chipImageOf(m_flash.read(m_programmedLow, m_programmedHigh - m_programmedLow));
}

bool RomBootDevice::kernelRunning() const {
    std::lock_guard lock(m_mutex);
    return m_kernel;
}

// Hands out a copy made under the lock, so later commands don't change what the caller holds.
std::vector<std::vector<BYTE>> RomBootDevice::commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<std::size_t> RomBootDevice::dataRuns() const {
    std::lock_guard lock(m_mutex);
    return m_dataRuns;
}

std::vector<std::size_t> RomBootDevice::outWrites() const {
    std::lock_guard lock(m_mutex);
    return m_outWrites;
}

}  // namespace sim::usb
