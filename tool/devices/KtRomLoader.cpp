/*
 * Loads and starts images through the ROM's bulk pipes, then talks over the same pipes to the
 * program that was started. Memory writes prepare the chip, DownloadFirmware sends the data and
 * records where to enter, and Jump completes the start; kernel commands, status and flash
 * programming follow. A command's answers have to be read in order, or the next step would take a
 * leftover word for its own. GetStatus stores the security mode that Jump consults, and Jump sets
 * the started flag that GetStatus consults. Loaders of group chips also share one process-wide
 * barrier, guarded by its mutex.
 */
#include "tool/devices/KtRomLoader.h"

#include <algorithm>
#include <cwctype>
#include <mutex>

#include "platform/files/FileSystem.h"
#include "platform/kernel/Bytes.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Messages.h"
#include "tool/devices/BootImage.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/MemoryScript.h"

namespace {

constexpr std::size_t pieceSize = 0x200000;  // per write-file command or kernel block
// Jump reads this much from the chip and sends it back with the start header in place.
constexpr std::size_t jumpBlockSize = 1024;
constexpr std::size_t readPiece = 16;
// Flash blocks are padded up to a multiple of this size.
constexpr DWORD programSector = 512;
constexpr DWORD nextBlockFlag = 0x100;
// Set by the caller of ProgramFlash; it makes each block wait for the replies that follow the
// programming.
constexpr DWORD readBackFlag = 0x10000;
constexpr WORD statusCommand = 0x0204;
constexpr DWORD barrierPoll = 100;
// A group's members jump within moments of each other; a wait longer than this is worth a word.
constexpr DWORD noticeAfter = 1000;

// Chip type 7 chips start their images together: the group is the members on the bus. A member
// that has left (its loader gone, or its device no longer opens) is dropped from the group when a
// waiting member looks; a chip that returns under the same path joins again, not ready until it
// jumps.
struct Barrier {
    struct Entry {
        std::wstring path;
        bool ready;
        // The member's loader while it lives.
        KtRomLoader* member;
    };
    // Guards the entries and the time-out. A loader's destructor takes it too, so a member pointer
    // read under the lock stays valid until the lock is released.
    std::mutex mutex;
    std::vector<Entry> entries;
    // In milliseconds, like the waited time it is compared with.
    DWORD timeout = 30000;

    static Barrier& instance() {
        static Barrier barrier;
        return barrier;
    }
    // Ignores case, since one device path may be spelled either way; paths of different lengths
    // compare unequal.
    static bool samePath(const std::wstring& a, const std::wstring& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
            return std::towlower(x) == std::towlower(y);
        });
    }
};

}  // namespace

KtRomLoader::KtRomLoader(KtRomPipes& pipes, int chipType, std::wstring path)
    : m_pipes(pipes), m_chip(ktrom::ChipOfType(chipType)), m_path(std::move(path)) {
    // This asks the driver for the descriptor during construction; only when that succeeds is the
    // chip's own init-done address taken over.
    if (MaxPacketSize() != 0) {
        m_initDoneAddress = m_chip.initDoneAddress;
    }
    if (!m_chip.barrierMember) {
        return;
    }
    Barrier& barrier = Barrier::instance();
    std::lock_guard lock(barrier.mutex);
    // A chip that returns under a known path takes over its old entry instead of adding a second
    // one, and counts as not ready, so the group waits for it again.
    for (auto& entry : barrier.entries) {
        if (Barrier::samePath(entry.path, m_path)) {
            entry.ready = false;
            entry.member = this;
            return;
        }
    }
    barrier.entries.push_back({m_path, false, this});
}

KtRomLoader::~KtRomLoader() {
    if (!m_chip.barrierMember) {
        return;
    }
    Barrier& barrier = Barrier::instance();
    std::lock_guard lock(barrier.mutex);
    for (auto& entry : barrier.entries) {
        // The entry itself stays for the waiting members to judge. Comparing with this leaves it
        // alone when a newer loader for the same path has already taken it over.
        if (entry.member == this) entry.member = nullptr;
    }
}

// Also affects members that are already waiting, because they read the value anew on each round.
void KtRomLoader::SetBarrierTimeout(DWORD milliseconds) {
    Barrier& barrier = Barrier::instance();
    std::lock_guard lock(barrier.mutex);
    barrier.timeout = milliseconds;
}

// Zero means not known yet, so a failed request is repeated on the next call, while a value once
// read is kept.
DWORD KtRomLoader::MaxPacketSize() {
    if (m_maxPacketSize == 0) {
        BYTE descriptor[ktrom::descriptorSize] = {};
        if (m_pipes.Control(ktrom::ioctlGetDescriptor, descriptor, sizeof descriptor)) {
            // Byte 7 of a USB device descriptor is the maximum packet size of endpoint 0.
            m_maxPacketSize = descriptor[7];
        }
    }
    return m_maxPacketSize;
}

bool KtRomLoader::SendCommand(const ktrom::CommandBytes& command) {
    return m_pipes.Write(command.data(), command.size());
}

// Four bytes, high byte first; on failure the caller's word is left as it was.
bool KtRomLoader::ReadWord(DWORD& word) {
    BYTE bytes[4];
    if (!m_pipes.Read(bytes, sizeof bytes)) {
        return false;
    }
    word = platform::loadBe32(bytes);
    return true;
}

bool KtRomLoader::ReadReply(ktrom::KernelReply& reply) {
    BYTE bytes[ktrom::KernelReply::size];
    if (!m_pipes.Read(bytes, sizeof bytes)) {
        return false;
    }
    reply = ktrom::KernelReply::Decode(bytes);
    return true;
}

bool KtRomLoader::WriteMemory(DWORD address, DWORD value, DWORD format) {
    ktrom::Command command{ktrom::writeMemory, static_cast<BYTE>(format), address, 0, value, 0};
    DWORD security = 0;
    DWORD status = 0;
    // The security word is read to keep the pipe in step; only the status counts.
    return SendCommand(command.Encode()) && ReadWord(security) && ReadWord(status) &&
           CheckAnswer(status == ktrom::writeStatusOk, ERROR_WRITE_FAULT,
                       {L"the memory write", address, status, ktrom::WrongAnswer::Due::writeStatus});
}

// Reached only when an answer arrived, so a failed transfer does not record a wrong word. The
// first wrong answer is kept, and later ones do not replace it.
bool KtRomLoader::CheckAnswer(bool ok, DWORD cause, const ktrom::WrongAnswer& answer) {
    if (ok) return true;
    FailureCause::Note(cause);
    if (!m_wrongAnswer) m_wrongAnswer = answer;
    return false;
}

// Announces count bytes for the address. Once it succeeds, the caller has to follow with exactly
// that many bytes through Transfer.
bool KtRomLoader::WriteFileCommand(DWORD address, DWORD count, BYTE fileType) {
    ktrom::Command command{ktrom::writeFile, 0, address, count, 0, fileType};
    DWORD security = 0;
    return SendCommand(command.Encode()) && ReadWord(security) &&
           CheckAnswer(ktrom::IsSecurityMode(security), ERROR_INVALID_DATA,
                       {L"the file write", address, security, ktrom::WrongAnswer::Due::securityMode});
}

// Each piece becomes a separate pipe write; the sizes depend on the chip and on its packet size.
bool KtRomLoader::Transfer(const BYTE* data, std::size_t size) {
    for (std::size_t piece : ktrom::SplitTransfer(size, m_chip, MaxPacketSize())) {
        if (!m_pipes.Write(data, piece)) {
            return false;
        }
        data += piece;
    }
    return true;
}

// Sent after the last memory setting has succeeded, so a failure part way leaves the mark unset.
bool KtRomLoader::MarkInitDone() { return WriteMemory(m_initDoneAddress, 1, 32); }

// Stops at the first entry that fails; the entries before it have already taken effect on the
// chip.
int KtRomLoader::InitMemoryDevice(const std::wstring& scriptPath) {
    const auto entries = MemoryScript::Read(scriptPath);
    if (!entries) {
        return 0;
    }
    for (const auto& entry : *entries) {
        if (!WriteMemory(entry.address, entry.value, entry.format)) {
            return 0;
        }
    }
    return MarkInitDone() ? 1 : 0;
}

int KtRomLoader::DownloadImage(const std::wstring& imagePath) {
    std::vector<BYTE> file;
    if (const DWORD error = platform::files::readWholeFile(imagePath, file);
        error != ERROR_SUCCESS) {
        FailureCause::Note(error);
        return 0;
    }
    DownloadParameters load;
    // Both variants prepare the chip's memory and fill in two values: the address where the file's
    // first byte goes, and the offset in the file at which the start header lies.
    const int loaded = m_chip.type == 8 ? LoadIvtImage(file, load) : LoadFlashHeaderImage(file, load);
    if (!loaded) {
        // Nothing in the file a ROM can boot (the chip's own failures were noted first).
        FailureCause::Note(ERROR_INVALID_DATA);
        return 0;
    }
    // The file goes over as plain data, but naming the app section makes DownloadFirmware record
    // the jump address for a later Jump.
    load.fileType = ktrom::fileTypePlain;
    load.jumpSection = ktrom::fileTypeApp;
    load.hasFlashHeader = false;
    return DownloadFirmware(load, file);
}

int KtRomLoader::LoadIvtImage(std::span<const BYTE> file, DownloadParameters& load) {
    const BootImage image(file);
    const auto ivt = image.findIvt(0, BootImage::ivtAlignment);
    if (!ivt) {
        return 0;
    }
    if (ivt->plugin != 0) {
        // The second IVT, that of the main image, is sought behind the 32 bytes of the first.
        const auto second = image.findIvt(ivt->offset + 32, 4);
        // The plugin and its IVT must lie in the file.
        const std::size_t pluginSize = std::size_t(ivt->bootLength) + 32;
        if (!second || pluginSize > file.size() - ivt->offset) {
            return 0;
        }
        if (!WriteFileCommand(ivt->self, static_cast<DWORD>(pluginSize), ktrom::fileTypePlain) ||
            !Transfer(file.data() + ivt->offset, pluginSize)) {
            return 0;
        }
        // The plugin has to run before the main image is sent, so a complete Jump is made here,
        // through the plugin's own IVT.
        m_jumpAddress = ivt->self;
        if (!Jump()) {
            return 0;
        }
        // Keeps the first IVT's distance from its boot start. With a second start of 0x80000000, a
        // first IVT at 0x907400 in an image starting at 0x907000 and file offset 0x400, the load
        // address is 0x80000000 + 0x400 - 0x400 = 0x80000000.
        load.address = second->bootStart + (ivt->self - ivt->bootStart) -
                       static_cast<DWORD>(ivt->offset);
        load.codeOffset = static_cast<DWORD>(second->offset);
        return 1;
    }
    const auto entries = image.ivtDcdEntries(*ivt);
    if (!entries) {
        return 0;
    }
    for (const auto& entry : *entries) {
        if (!WriteMemory(entry.address, entry.value, entry.format)) {
            return 0;
        }
    }
    if (!MarkInitDone()) {
        return 0;
    }
    // The file is placed so that the IVT lands at its stated address: 0x877FF400 less offset 0x400
    // gives 0x877FF000. Adding codeOffset again in DownloadFirmware yields 0x877FF400 as the jump
    // address.
    load.address = ivt->self - static_cast<DWORD>(ivt->offset);
    load.codeOffset = static_cast<DWORD>(ivt->offset);
    return 1;
}

int KtRomLoader::LoadFlashHeaderImage(std::span<const BYTE> file, DownloadParameters& load) {
    const auto header = BootImage(file).findFlashHeader();
    if (!header) {
        return 0;
    }
    for (const auto& entry : header->entries) {
        if (!WriteMemory(entry.address, entry.value, entry.format)) {
            return 0;
        }
    }
    if (!MarkInitDone()) {
        return 0;
    }
    // Whatever the header's file offset, it lands at the destination plus 0x400: for destination
    // 0x80000000, an offset of 0x400 loads at 0x80000000 and an offset of 0 at 0x80000400.
    load.address = header->destination + 0x400 - static_cast<DWORD>(header->offset);
    load.codeOffset = static_cast<DWORD>(header->offset);
    return 1;
}

int KtRomLoader::DownloadFirmware(const DownloadParameters& parameters,
                                  std::span<const BYTE> data) {
    // Each piece has its own write-file command: 0x280000 bytes go as 0x200000 and then 0x80000 at
    // the address plus 0x200000.
    for (std::size_t offset = 0; offset < data.size(); offset += pieceSize) {
        const std::size_t piece = std::min(pieceSize, data.size() - offset);
        if (!WriteFileCommand(parameters.address + static_cast<DWORD>(offset),
                              static_cast<DWORD>(piece), parameters.fileType) ||
            !Transfer(data.data() + offset, piece)) {
            return 0;
        }
    }
    if (parameters.jumpSection == ktrom::fileTypeApp) {
        m_jumpAddress = parameters.address + parameters.codeOffset;
        m_hasFlashHeader = parameters.hasFlashHeader;
        // Data without a header gets one of 20 bytes directly in front of it, which Jump fills in:
        // for data at 0x80001000 it lies at 0x80000FEC. Nothing is written there yet.
        m_headerAddress = m_hasFlashHeader ? parameters.address : parameters.address - 20;
    }
    return 1;
}

bool KtRomLoader::SendBlock(DWORD address, const std::vector<BYTE>& block, BYTE fileType) {
    return WriteFileCommand(address, static_cast<DWORD>(block.size()), fileType) &&
           Transfer(block.data(), block.size());
}

// Holds a group chip until the other members are ready, have left, or the time-out has passed. In
// those cases it returns true; only a quit message gives false. Each round marks this member,
// drops those that left and then lists who is missing, in that order, so a departed chip is not
// waited for.
bool KtRomLoader::WaitForBarrier(const Notice& notice) {
    Barrier& barrier = Barrier::instance();
    DWORD waited = 0;
    bool noticed = false;
    for (;;) {
        std::wstring saying;
        std::wstring missing;
        {
            std::lock_guard lock(barrier.mutex);
            for (auto& entry : barrier.entries) {
                if (Barrier::samePath(entry.path, m_path)) {
                    entry.ready = true;
                }
            }
            // A ready member stays without a look at its device, as it no longer holds anyone up.
            // The others must have a living loader and a path that still opens.
            std::erase_if(barrier.entries, [](const Barrier::Entry& entry) {
                if (entry.ready || (entry.member && entry.member->m_pipes.Present())) return false;
                NKDbgPrintfW(L"KtRomDevice::Jump: %s has left the bus: the group starts without it\r\n",
                             entry.path.c_str());
                return true;
            });
            for (const auto& entry : barrier.entries) {
                if (!entry.ready) {
                    missing += L" " + entry.path;
                }
            }
            if (missing.empty()) {
                return true;
            }
            // Only the pauses are counted, so the default of 30000 is reached after 300 rounds of
            // 100 milliseconds.
            if (waited >= barrier.timeout) {
                // A member that never jumps (it left, or failed earlier) must not hold the
                // others for ever: those present start without it.
                NKDbgPrintfW(L"KtRomDevice::Jump: starting without%s\r\n", missing.c_str());
                return true;
            }
            if (!noticed && waited >= noticeAfter) {
                noticed = true;
                // Built under the lock because it uses the list of missing members; the flag above
                // limits it to one notice per wait.
                saying = platform::kernel::formatW(
                    L"Waiting for the chips of its group to start together (at most %u s):%ls",
                    static_cast<unsigned>(barrier.timeout / 1000), missing.c_str());
            }
        }
        // Said outside the lock: the operation reports it to its panel.
        if (!saying.empty() && notice) notice(saying);
        // A worker told to quit (its operation is being killed, the tool ends) stops waiting.
        MSG quit{};
        if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            FailureCause::Note(ERROR_OPERATION_ABORTED);
            return false;
        }
        // The pause lies outside the lock, so the other members can mark themselves ready
        // meanwhile.
        Sleep(barrierPoll);
        waited += barrierPoll;
    }
}

// Starts what DownloadFirmware left in memory. The block at the entry is read from the chip and
// sent back with file type app, with a start header put in if there is none. Then the completion
// word is requested and, on a closed chip of types 5 to 8, the authentication answer is read.
// Returns 1 once the chip has accepted the start.
int KtRomLoader::Jump(const Notice& notice) {
    m_startRefused = false;
    if (m_chip.barrierMember && !WaitForBarrier(notice)) {
        return 0;
    }
    std::vector<BYTE> block(jumpBlockSize);
    if (m_chip.type == 8) {
        if (!ReadMemory(m_jumpAddress, block.size(), block.data())) {
            return 0;
        }
        DWORD target = m_jumpAddress;
        if (platform::loadLe32(block.data()) != BootImage::ivtHeader) {
            // No IVT at the jump address: build one just below it that enters there.
            target = m_jumpAddress - 32;
            // Read again from 32 bytes lower, so that only the table's own bytes change and the
            // 992 behind it go back as they were. For a jump address of 0x80001000 the table lies
            // at 0x80000FE0.
            if (!ReadMemory(target, block.size(), block.data())) {
                return 0;
            }
            std::fill_n(block.begin(), 32, 0);
            platform::storeLe32(block.data(), BootImage::ivtHeader);
            platform::storeLe32(block.data() + 4, m_jumpAddress);
            platform::storeLe32(block.data() + 20, target);
        }
        if (!SendBlock(target, block, ktrom::fileTypeApp)) {
            return 0;
        }
    } else {
        if (!ReadMemory(m_headerAddress, block.size(), block.data())) {
            return 0;
        }
        // The built header is 20 bytes whose first word is the address directly behind it, where
        // the data begins. A header that came with the data is sent back unchanged.
        if (!m_hasFlashHeader) {
            std::fill_n(block.begin(), 20, 0);
            platform::storeLe32(block.data(), m_headerAddress + 20);
        }
        if (!SendBlock(m_headerAddress, block, ktrom::fileTypeApp)) {
            return 0;
        }
    }
    DWORD completion = 0;
    if (!SendCommand(ktrom::Command{ktrom::completionStatus}.Encode()) || !ReadWord(completion) ||
        !CheckAnswer(completion == ktrom::completionOk, ERROR_INVALID_DATA,
                     {L"the start of the image", m_jumpAddress, completion, ktrom::WrongAnswer::Due::completion})) {
        return 0;
    }
    if (m_chip.type >= 5 && m_chip.type <= 8 && m_securityMode == ktrom::securityClosed) {
        // Only an answer of the authentication failure fails; a missing word does not.
        DWORD authentication = 0;
        if (ReadWord(authentication) && authentication == ktrom::authenticationFailed) {
            m_startRefused = true;
            FailureCause::Note(ERROR_INVALID_DATA);
            return 0;
        }
    }
    // From here on GetStatus may take a word that is no security mode for the answer of the
    // running image.
    m_started = true;
    return 1;
}

// Asks for the memory with one command and collects it in reads of at most 16 bytes: a length of
// 20 takes one of 16 and one of 4. The buffer must hold the whole length.
int KtRomLoader::ReadMemory(DWORD address, std::size_t length, BYTE* buffer) {
    ktrom::Command command{ktrom::readMemory, 32, address, static_cast<DWORD>(length), 0, 0};
    DWORD security = 0;
    if (!SendCommand(command.Encode()) || !ReadWord(security) ||
        !CheckAnswer(ktrom::IsSecurityMode(security), ERROR_INVALID_DATA,
                     {L"the memory read", address, security, ktrom::WrongAnswer::Due::securityMode})) {
        return 0;
    }
    for (std::size_t done = 0; done < length; done += readPiece) {
        if (!m_pipes.Read(buffer + done, std::min(readPiece, length - done))) {
            return 0;
        }
    }
    return 1;
}

ktrom::KernelReply KtRomLoader::SendRklCommand(WORD command, DWORD a, DWORD b, DWORD c) {
    ktrom::KernelReply reply;
    if (!SendCommand(ktrom::EncodeKernelCommand(command, a, b, c)) || !ReadReply(reply)) {
        // A failed exchange comes back as a reply too, with noAnswer as its ack, so callers that
        // test for an ack of 0 need no separate error path.
        return ktrom::KernelReply{0, ktrom::KernelReply::noAnswer, 0, 0};
    }
    return reply;
}

// Tells by the first word who is answering. A security mode means the ROM: it is stored, length
// becomes 0 and the result is 0, with text and code untouched. A running image gives 0 with its
// text, length and code. Other results are wrongSecurityMode, the negated ack, or -256 when the
// text cannot be read.
int KtRomLoader::GetStatus(std::string& text, DWORD& length, DWORD& code) {
    constexpr int readFailed = -256;
    auto reply = SendRklCommand(statusCommand, 0, 0, 0);
    NoteStatusWord(reply);
    if (ktrom::IsSecurityMode(reply.raw)) {
        m_securityMode = reply.raw;
        length = 0;
        return 0;
    }
    // Only an image the chip was told to start answers for its ROM: before that, any other word
    // is its ROM's wrong security mode, however much it looks like a kernel's status.
    if (!m_started && m_lastStatusWord) {
        return wrongSecurityMode;
    }
    // A refused or missing answer gets one more try after a second; the second reply then decides.
    if (reply.ack != 0) {
        Sleep(1000);
        reply = SendRklCommand(statusCommand, 0, 0, 0);
        NoteStatusWord(reply);
    }
    if (reply.ack != 0) {
        // An ack of 5 becomes -5, which keeps refusals apart from the 0 of success.
        return -static_cast<int>(reply.ack);
    }
    // The whole announced text is read so that the pipe stays in step; a length no kernel
    // sends is refused before anything is allocated.
    if (reply.length > statusLimit) {
        return readFailed;
    }
    // The extra zero byte keeps the buffer non-empty when the announced length is 0.
    std::vector<BYTE> bytes(reply.length + 1, 0);
    if (reply.length > 0 && !m_pipes.Read(bytes.data(), reply.length)) {
        return readFailed;
    }
    // The text ends at the first zero byte or at statusTextMax, whichever comes first, while
    // length still reports the full announced size.
    const auto end = std::find(bytes.begin(), bytes.begin() + std::min<std::size_t>(reply.length, statusTextMax), 0);
    text.assign(bytes.begin(), end);
    length = reply.length;
    code = reply.code;
    return 0;
}

void KtRomLoader::NoteStatusWord(const ktrom::KernelReply& reply) {
    // What SendRklCommand gives when nothing came: no answer has that (an ack of 0xFFFF has a
    // first word that is not 0).
    const bool none = reply.ack == ktrom::KernelReply::noAnswer && reply.raw == 0;
    m_lastStatusWord = none ? std::nullopt : std::optional<DWORD>(reply.raw);
}

int KtRomLoader::ProgramFlash(std::istream& stream, DWORD address, WORD command, DWORD flags) {
    stream.seekg(0, std::ios::end);
    // A failed tellg gives -1, which is raised to 0, so nothing is sent for such a stream.
    const std::size_t length = static_cast<std::size_t>(std::max<std::streamoff>(stream.tellg(), 0));
    stream.seekg(0, std::ios::beg);
    std::vector<BYTE> buffer(pieceSize);
    for (std::size_t offset = 0; offset < length;) {
        // Cleared for each block so that the padding behind the last bytes is zero and not a
        // remainder of the block before.
        std::fill(buffer.begin(), buffer.end(), 0);
        const std::size_t n = std::min(pieceSize, length - offset);
        stream.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(n));
        // Rounds up to whole sectors: 1000 bytes become 1024, of which 24 are padding. A full
        // piece is already a multiple of 512, so only the last block grows.
        const DWORD rounded = static_cast<DWORD>((n + programSector - 1) / programSector * programSector);
        if (offset > 0) {
            // The flag stays set for the remaining blocks, since flags is this call's own copy.
            flags |= nextBlockFlag;
        }
        auto reply = SendRklCommand(command, address + static_cast<DWORD>(offset), rounded, flags);
        if (reply.ack != 0 || !Transfer(buffer.data(), rounded)) {
            return 0;
        }
        // An ack of 1 means that further replies follow for this block, so reading goes on until a
        // different one arrives.
        do {
            if (!ReadReply(reply)) {
                return 0;
            }
        } while (reply.ack == 1);
        if (reply.ack != 0 && reply.ack != 3) {
            return 0;
        }
        if (flags & readBackFlag) {
            // With the read-back flag, an ack of 3 is followed by more replies. They are read off
            // here, or the next block's command would find them in place of its own reply.
            while (reply.ack == 3) {
                if (!ReadReply(reply)) {
                    return 0;
                }
            }
        }
        // Advancing by the padded size carries the offset to or past the length after the last
        // block, which ends the loop.
        offset += rounded;
    }
    return 1;
}

// Here 0 is success and 0xFFFF failure, the reverse sense of the 1 and 0 used by the download
// operations.
int KtRomLoader::ResetDevice() {
    return m_pipes.Control(ktrom::ioctlReset, nullptr, 0) ? 0 : 0xFFFF;
}
