/*
 * Carries the ROM's download protocol over HID reports to set up memory, load an image or firmware
 * piece and start it. Each public operation holds a Session for its whole run, and the private
 * steps below it share one output and one input buffer that have a size only while the device is
 * open. A step sends a command, then its data, then reads the answers in the order the ROM gives
 * them, so skipping an answer would shift the ones after it. Loading leaves the entry point in
 * m_jumpAddress, and a later Jump sends it in a session of its own.
 */
#include "tool/devices/KtHidLoader.h"

#include <algorithm>
#include <cstdio>

#include "platform/files/FileSystem.h"
#include "platform/kernel/Bytes.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Threads.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/MemoryScript.h"

namespace {

// The first byte of an output report is its id, which tells the ROM whether a command or data
// follows.
constexpr BYTE commandReport = 1;
constexpr BYTE dataReport = 2;
// The most bytes DownloadFirmware announces with one write-file command; LoadImage sends its file
// under a single command instead.
constexpr std::size_t pieceSize = 0x200000;
constexpr std::size_t jumpBlockSize = 1024;
// One table entry is three big-endian words: format, address and value.
constexpr std::size_t entrySize = 12;

}  // namespace

// Ties the open device to a scope, so an early return in an operation still closes it. A failed
// open is not reported here: m_open stays false and the first SendCommand of the operation returns
// false.
class KtHidLoader::Session {
public:
    explicit Session(KtHidLoader& loader) : m_loader(loader) { m_loader.Open(); }
    ~Session() { m_loader.Close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    KtHidLoader& m_loader;
};

// The reports object is held by reference and has to outlive the loader.
KtHidLoader::KtHidLoader(KtHidReports& reports, int chipType, LogSink log)
    : m_reports(reports), m_chipType(chipType), m_log(std::move(log)) {}

// Resets the state before trying, so a failed open leaves m_open false and both buffers empty,
// which the send and read steps test for.
bool KtHidLoader::Open() {
    m_open = false;
    m_input.clear();
    m_output.clear();
    if (const DWORD error = m_reports.Open(); error != ERROR_SUCCESS) {
        FailureCause::Note(error);
        return false;
    }
    // Reports too short for a command or an answer word cannot carry the protocol.
    if (m_reports.OutputLength() < minimumOutputLength ||
        m_reports.InputLength() < minimumInputLength) {
        // The reports did open, and Close() would skip them because m_open is still false, so they
        // are closed directly.
        m_reports.Close();
        FailureCause::Note(ERROR_INVALID_DATA);
        return false;
    }
    // The lengths include the id byte, so the room for data is one less: a 1025-byte output report
    // carries 1024 bytes.
    m_input.assign(m_reports.InputLength(), 0);
    m_output.assign(m_reports.OutputLength(), 0);
    m_open = true;
    return true;
}

// Runs after a failed open too, where m_open keeps it from closing reports that are not open.
void KtHidLoader::Close() {
    if (m_open) {
        m_reports.Close();
    }
    m_open = false;
    m_input.clear();
    m_output.clear();
}

void KtHidLoader::Log(const std::wstring& text) const {
    if (m_log) {
        m_log(text);
    }
}

void KtHidLoader::Print(const char* text) {
    std::fputs(text, stdout);
    // Flushed at once so that the text is not held back in a buffered stdout.
    std::fflush(stdout);
}

bool KtHidLoader::SendCommand(const ktrom::Command& command) {
    if (!m_open) {
        return false;
    }
    // A whole report is written whatever the command needs, so the bytes behind the command are
    // zeroed rather than left from earlier data.
    std::fill(m_output.begin(), m_output.end(), 0);
    m_output[0] = commandReport;
    const auto bytes = command.Encode();
    // The file type travels only over the bulk pipes.
    std::copy(bytes.begin(), bytes.end() - 1, m_output.begin() + 1);
    return FailureCause::Check(m_reports.Write(m_output.data()));
}

// The size may be at most the report length less one; the callers cut their data to that. Behind a
// short last piece the buffer keeps older bytes, and the count in the preceding command says how
// much belongs to the block.
bool KtHidLoader::SendData(const BYTE* data, std::size_t size) {
    if (!m_open) {
        return false;
    }
    m_output[0] = dataReport;
    std::copy(data, data + size, m_output.begin() + 1);
    return FailureCause::Check(m_reports.Write(m_output.data()));
}

bool KtHidLoader::ReadAnswer() {
    if (!m_open) {
        return false;
    }
    // Cleared first so that a failed read cannot leave the previous answer in the buffer.
    std::fill(m_input.begin(), m_input.end(), 0);
    // The ROM needs a moment before its answer report is ready.
    Sleep(35);
    return FailureCause::Check(m_reports.Read(m_input.data()));
}

// Takes one answer report and accepts it only if its word is a known security mode. It must be
// read even where the mode itself is of no interest, because the status or data comes in the
// reports after it.
bool KtHidLoader::ReadSecurityMode() {
    if (!ReadAnswer()) {
        Log(L"Failed to read HAB type from ROM!!!\r\n");
        return false;
    }
    // The word follows the id byte, high byte first: 12 34 56 78 reads as 0x12345678. The minimum
    // input length of 5 guarantees these bytes exist.
    const DWORD word = platform::loadBe32(m_input.data() + 1);
    if (!ktrom::IsSecurityMode(word)) {
        Log(platform::kernel::formatW(L"HAB type mismatch: 0x%x!!!\r\n", word));
        FailureCause::Note(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

bool KtHidLoader::ReadStatus(DWORD expected) {
    if (!ReadAnswer())
        return false;
    if (platform::loadBe32(m_input.data() + 1) == expected)
        return true;
    // A write the ROM did not take, or another answer than the one it owes.
    FailureCause::Note(expected == ktrom::writeStatusOk ? ERROR_WRITE_FAULT : ERROR_INVALID_DATA);
    return false;
}

// One command announces the total size, the data follows without answers in between, and both
// answers are read at the end. With 1024 bytes of room, 2500 bytes go as 1024, 1024 and 452.
bool KtHidLoader::WriteFileData(DWORD address, std::span<const BYTE> data) {
    if (!SendCommand({ktrom::writeFile, 0, address, static_cast<DWORD>(data.size()), 0, 0})) {
        return false;
    }
    Sleep(10);
    const std::size_t payload = m_output.size() - 1;
    for (std::size_t offset = 0; offset < data.size(); offset += payload) {
        if (!SendData(data.data() + offset, std::min(payload, data.size() - offset))) {
            return false;
        }
    }
    return ReadSecurityMode() && ReadStatus(ktrom::completionOk);
}

// The security mode comes first, then the memory in as many input reports as it takes. With
// 65-byte reports, 1024 bytes need 16 reads of 64. The destination must have room for count bytes.
bool KtHidLoader::ReadMemory(DWORD address, std::size_t count, BYTE* destination) {
    if (!SendCommand({ktrom::readMemory, 32, address, static_cast<DWORD>(count), 0, 0}) ||
        !ReadSecurityMode()) {
        return false;
    }
    for (std::size_t copied = 0; copied < count;) {
        if (!ReadAnswer()) {
            return false;
        }
        // The last report may carry more than is still wanted; the rest of it is dropped so that
        // the destination is not overrun.
        const std::size_t take = std::min(m_input.size() - 1, count - copied);
        std::copy_n(m_input.begin() + 1, take, destination + copied);
        copied += take;
    }
    return true;
}

// Unlike a file write, every data report is answered here by a security mode and a status before
// the next one goes out. At 1024 bytes a report, a block of 1768 goes as 1024 and 744 with two
// pairs of answers.
bool KtHidLoader::DcdWriteBytes(std::span<const BYTE> block) {
    if (!SendCommand({ktrom::dcdWrite, 0, dcdAddress, static_cast<DWORD>(block.size()), 0, 0})) {
        return false;
    }
    const std::size_t payload = m_output.size() - 1;
    for (std::size_t offset = 0; offset < block.size(); offset += payload) {
        if (!SendData(block.data() + offset, std::min(payload, block.size() - offset)) ||
            !ReadSecurityMode() || !ReadStatus(ktrom::writeStatusOk)) {
            return false;
        }
    }
    return true;
}

// Sends the table in chunks, each with its own command, whose count is in entries and not in
// bytes. With room for 85, a table of 200 goes as 85, 85 and 30.
bool KtHidLoader::DcdWriteEntries(const std::vector<BootImage::Entry>& entries) {
    if (!m_open) {
        return false;
    }
    // As many entries as one data report holds, 85 at most.
    const std::size_t perChunk = std::min(chunkEntries, (m_output.size() - 1) / entrySize);
    // A chunk of zero entries would keep the loop below from advancing. The minimum output length
    // of 17 leaves 16 bytes, enough for one entry.
    if (perChunk == 0) {
        return false;
    }
    std::vector<BYTE> chunk;
    for (std::size_t first = 0; first < entries.size(); first += perChunk) {
        const std::size_t count = std::min(perChunk, entries.size() - first);
        chunk.assign(count * entrySize, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& entry = entries[first + i];
            platform::storeBe32(chunk.data() + i * entrySize, entry.format);
            platform::storeBe32(chunk.data() + i * entrySize + 4, entry.address);
            platform::storeBe32(chunk.data() + i * entrySize + 8, entry.value);
        }
        if (!SendCommand({ktrom::dcdWrite, 0, 0, static_cast<DWORD>(count), 0, 0}) ||
            !SendData(chunk.data(), chunk.size()) || !ReadSecurityMode() ||
            !ReadStatus(ktrom::writeStatusOk)) {
            return false;
        }
    }
    return true;
}

// Expects a security mode as the answer, but no status word after it.
bool KtHidLoader::JumpCommand(DWORD address) {
    if (!SendCommand({ktrom::jump, 0, address, 0, 0, 0})) {
        Log(L"Failed to send jump command to ROM!!!\r\n");
        return false;
    }
    if (!ReadSecurityMode()) {
        Log(L"Failed to get HAB type from ROM, ignoredro!!!\r\n");
        return false;
    }
    return true;
}

// Finds or creates the IVT through which the ROM enters, and stores its address in m_jumpAddress.
// For code at 0x1000 without one, a table is written at 0xFE0 holding the entry 0x1000 and its own
// address 0xFE0. On failure m_jumpAddress keeps its old value.
bool KtHidLoader::PrepareJump(DWORD address) {
    std::vector<BYTE> block(jumpBlockSize);
    if (!ReadMemory(address, block.size(), block.data())) {
        return false;
    }
    if (platform::loadLe32(block.data()) == BootImage::ivtHeader) {
        m_jumpAddress = address;
        return true;
    }
    // No IVT there: write one just below that enters at the address, and check it arrived.
    const DWORD below = address - 32;
    // The block is read again from the lower address so that the 992 bytes behind the new table go
    // back unchanged.
    if (!ReadMemory(below, block.size(), block.data())) {
        return false;
    }
    std::fill_n(block.begin(), 32, 0);
    platform::storeLe32(block.data(), BootImage::ivtHeader);
    platform::storeLe32(block.data() + 4, address);
    platform::storeLe32(block.data() + 20, below);
    std::vector<BYTE> readBack(block.size());
    if (!WriteFileData(below, block) || !ReadMemory(below, readBack.size(), readBack.data()) ||
        readBack != block) {
        return false;
    }
    m_jumpAddress = below;
    return true;
}

int KtHidLoader::Jump() {
    Session session(*this);
    return JumpCommand(m_jumpAddress) ? 1 : 0;
}

int KtHidLoader::DownloadImage(const std::wstring& imagePath) {
    Session session(*this);
    std::vector<BYTE> file;
    if (const DWORD error = platform::files::readWholeFile(imagePath, file);
        error != ERROR_SUCCESS) {
        FailureCause::Note(error);
        return 0;
    }
    return LoadImage(file);
}

// Handles two kinds of image. One with a plugin has the plugin run on the chip before the file is
// sent; the other has its DCD applied first and is then written. Both end with m_jumpAddress set
// and the main image not yet started.
int KtHidLoader::LoadImage(std::vector<BYTE>& file) {
    const BootImage image(file);
    const auto ivt = image.findIvt(0, BootImage::ivtAlignment, true);
    if (!ivt) {
        return 0;
    }
    if (ivt->plugin != 0) {
        const auto plugin = image.fileOffset(*ivt, ivt->entry, ivt->bootLength);
        // The search for the main image's IVT starts behind the 32 bytes of the first, which would
        // otherwise be found again.
        const auto second = image.findIvt(ivt->offset + 32, 4, true);
        if (!plugin || !second) {
            return 0;
        }
        // The plugin is written without its IVT, so PrepareJump normally has to build one just
        // below the entry.
        if (!WriteFileData(ivt->entry, std::span<const BYTE>(file).subspan(*plugin, ivt->bootLength)) ||
            !PrepareJump(ivt->entry) || !JumpCommand(m_jumpAddress)) {
            return 0;
        }
        // Places the file so that its first IVT lands 0x400 above the second image's start: with a
        // start of 0x80000000 and the IVT at file offset 0x400, the file goes to 0x80000000.
        const DWORD load = second->bootStart + 0x400 - static_cast<DWORD>(ivt->offset);
        return WriteFileData(load, file) && PrepareJump(second->entry) ? 1 : 0;
    }
    // Comes before the file write because these settings may be what makes the destination memory
    // usable.
    if (ivt->dcd != 0 && !InitialiseFromDcd(image, *ivt)) {
        return 0;
    }
    // The ROM must not run the DCD a second time from the loaded copy.
    platform::storeLe32(file.data() + ivt->offset + 12, 0);
    // Subtracting the file offset makes the IVT land at its own stated address: 0x877FF400 with
    // offset 0x400 gives a load address of 0x877FF000.
    if (!WriteFileData(ivt->self - static_cast<DWORD>(ivt->offset), file)) {
        return 0;
    }
    m_jumpAddress = ivt->self;
    return 1;
}

// Chip type 1 takes the DCD as decoded entries, the other types as the raw block from the file,
// which must not exceed dcdLimit.
bool KtHidLoader::InitialiseFromDcd(const BootImage& image, const BootImage::Ivt& ivt) {
    if (m_chipType == 1) {
        const auto entries = image.ivtDcdCommands(ivt);
        if (!entries) {
            return false;
        }
        if (!DcdWriteEntries(*entries)) {
            Print("Failed to initialize memory!\r\n");
            return false;
        }
        return true;
    }
    const auto block = image.ivtDcdBlock(ivt);
    if (!block) {
        return false;
    }
    if (block->second > dcdLimit) {
        Print("DCD data excceeds max limit!!!\r\n");
        return false;
    }
    if (!DcdWriteBytes(image.bytes().subspan(block->first, block->second))) {
        Print("Failed to initialize memory!\r\n");
        return false;
    }
    return true;
}

int KtHidLoader::DownloadFirmware(const DownloadParameters& parameters,
                                  std::span<const BYTE> data) {
    Session session(*this);
    // A part of 0x500000 bytes goes as three writes of 0x200000, 0x200000 and 0x100000, each to
    // the address advanced by the bytes already sent.
    for (std::size_t offset = 0; offset < data.size(); offset += pieceSize) {
        const std::size_t piece = std::min(pieceSize, data.size() - offset);
        if (!WriteFileData(parameters.address + static_cast<DWORD>(offset), data.subspan(offset, piece))) {
            return 0;
        }
    }
    // These parts are data for the ROM and not code to enter, so they leave the jump address
    // alone.
    if (parameters.fileType == ktrom::fileTypeDcd || parameters.fileType == ktrom::fileTypeCsf) {
        return 1;
    }
    if (parameters.jumpSection == ktrom::fileTypeApp) {
        const DWORD address = m_chipType == 1 ? parameters.address + parameters.codeOffset : 0;
        if (!PrepareJump(address)) {
            return 0;
        }
    }
    return 1;
}

int KtHidLoader::InitMemoryDevice(const std::wstring& scriptPath) {
    Session session(*this);
    const auto entries = MemoryScript::Read(scriptPath);
    if (!entries) {
        return 0;
    }
    if (entries->empty()) {
        return 1;
    }
    // A script the entry table cannot hold is refused rather than cut.
    if (entries->size() > scriptEntryLimit) {
        Print("Failed to initialize memory!\r\n");
        return 0;
    }
    bool written;
    if (m_chipType == 1) {
        written = DcdWriteEntries(*entries);
    } else {
        // These ROMs take DCD blocks only: the script's entries go as one.
        const auto block = BootImage::DcdBlock(*entries);
        // DcdWriteBytes does not test the limit itself, so an oversized block is stopped here
        // before anything is sent.
        written = block.size() <= dcdLimit && DcdWriteBytes(block);
    }
    if (!written) {
        Print("Failed to initialize memory!\r\n");
        return 0;
    }
    return 1;
}
