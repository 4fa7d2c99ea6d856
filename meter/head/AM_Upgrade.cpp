/*
 * Drives the head's firmware upgrade as a state machine fed by replies: take stores a command with
 * the text its reply must contain and sends it, and the next onReply moves on, repeats the step or
 * fails. startProgram reads the whole image into memory and sends the first step; after that
 * nothing happens here until a reply comes in. m_blocks keeps the place in the image between
 * replies. Init must come before startProgram, as commands and outcome go through m_owner.
 */
#include "meter/head/AM_Upgrade.h"

#include <algorithm>
#include <cwchar>

#include "meter/core/FatalCheck.h"
#include "meter/head/AmManager.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/UniqueHandle.h"

using platform::kernel::formatA;

namespace {

constexpr std::size_t blockCount = AM_Upgrade::imageSize / AM_Upgrade::blockSize;
constexpr const wchar_t* firmwareFolder = L"\\windows\\";
constexpr const wchar_t* firmwarePattern = L"\\windows\\AMA*.bin";
// The head's loader erases its flash only when the command carries this number.
constexpr int eraseConfirmation = 246;
// A step whose replies keep lacking the "*" fails at the third.
constexpr std::uint16_t maxAttempts = 3;
constexpr DWORD eraseMs = 2000;
constexpr DWORD restartMs = 500;
constexpr DWORD blockPauseMs = 5;

constexpr int noFile = -2;
constexpr int wrongSize = -3;
constexpr int sameVersion = -1;
constexpr int otherVersion = 1;
constexpr int cannotOpen = -4;
constexpr int shortRead = -5;

const std::string eraseCommand = formatA("ES %d", eraseConfirmation);

struct FindCloser {
    void operator()(HANDLE search) const { FindClose(search); }
};

std::string hex(std::uint32_t value) {
    return formatA("%X", value);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// advance sees only replies that begin with "*", so an expected "*" asks for nothing more, while
// the other texts must also occur somewhere in the reply.
const AM_Upgrade::StepText AM_Upgrade::versionCheckStep{"VE", "SA"};
const AM_Upgrade::StepText AM_Upgrade::switchToLoaderStep{"DL", "*"};
const AM_Upgrade::StepText AM_Upgrade::loaderCheckStep{"VE", "DA"};
const AM_Upgrade::StepText AM_Upgrade::blankCheckStep{"BC", "OK"};
const AM_Upgrade::StepText AM_Upgrade::firstAddressStep{"FA A000 A000", "A000"};
const AM_Upgrade::StepText AM_Upgrade::resetStep{"RS 8", "*"};

void AM_Upgrade::Init(AmManager& owner) {
    m_owner = &owner;
    m_initialised = true;
}

// The search runs for a head in its loader too, although its result does not decide there: it
// fills m_firmwarePath and m_imageVersion, which startProgram and complete use.
bool AM_Upgrade::notNeeded(bool downloadMode, int headVersion) {
    m_downloadMode = downloadMode;
    m_headVersion = headVersion;
    int found = findFirmware(headVersion);
    if (downloadMode) {
        return false;
    }
    if (found == noFile || found == wrongSize || found == sameVersion) {
        NKDbgPrintfW(L"FU Not Started, %d\r\n", found);
        return true;
    }
    return false;
}

std::optional<AM_Upgrade::ImageFile> AM_Upgrade::findImage() {
    WIN32_FIND_DATAW data{};
    platform::UniqueHandle<FindCloser> search(FindFirstFileW(firmwarePattern, &data));
    if (!search) {
        return std::nullopt;
    }
    do {
        // A folder, or a link that leads nowhere, is no image.
        constexpr DWORD noImage = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if ((data.dwFileAttributes & noImage) == 0) {
            std::wstring name = data.cFileName;
            std::uint64_t size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
            // The pattern puts "AMA" before these three characters. wcstol stops at the first
            // character that is no digit, so "AMA124.bin" gives 124, "AMA12.bin" gives 12 and a
            // name without digits there gives 0.
            int version = static_cast<int>(std::wcstol(name.substr(3, 3).c_str(), nullptr, 10));
            return ImageFile{name, size, version};
        }
    } while (FindNextFileW(search.get(), &data));
    return std::nullopt;
}

int AM_Upgrade::findFirmware(int headVersion) {
    std::optional<ImageFile> image = findImage();
    if (!image) {
        return noFile;
    }
    // BlockWriter::next reads blockCount whole blocks without looking at the vector's length, so
    // only an image of exactly 432 * 512 = 221184 bytes may pass.
    if (image->size != imageSize) {
        return wrongSize;
    }
    m_firmwarePath = firmwareFolder + image->name;
    m_imageVersion = image->version;
    return m_imageVersion == headVersion ? sameVersion : otherVersion;
}

AM_Upgrade::Start AM_Upgrade::startProgram() {
    if (!m_initialised) {
        traceMessage("AM_Upgrade::startProgram without \"Init\"", "AM_Upgrade.cpp", __LINE__);
        return Start::notNeeded;
    }
    // With a path already found the search is not repeated. For a head in its loader without an
    // image, notNeeded answers false and the path stays empty, so loadImage cannot open it and the
    // result is loadFailed.
    if (m_firmwarePath.empty() && notNeeded(m_downloadMode, m_headVersion)) {
        return Start::notNeeded;
    }
    int loaded = loadImage();
    if (loaded < 0) {
        NKDbgPrintfW(L"AM updated is Started, %d\r\n", loaded);
        return Start::loadFailed;
    }
    take(versionCheckStep, versionCheck);
    return Start::running;
}

int AM_Upgrade::loadImage() {
    platform::UniqueHandle<> file(CreateFileW(m_firmwarePath.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                              nullptr));
    if (!file) {
        return cannotOpen;
    }
    m_image.assign(imageSize, 0);
    DWORD read = 0;
    if (!ReadFile(file.get(), m_image.data(), static_cast<DWORD>(imageSize), &read, nullptr) ||
        read != imageSize) {
        releaseImage();
        return shortRead;
    }
    return 1;
}

void AM_Upgrade::onReply(const std::string& text) {
    m_step.reply = text;
    if (!text.empty() && text.front() == '*') {
        advance();
        return;
    }
    // Replies without the leading "*", failed pass-throughs among them, are counted per step: the
    // first and second send the same command again, the third gives up, so a command goes out
    // three times at most.
    ++m_step.attempts;
    if (m_step.attempts < maxAttempts) {
        sendStep();
        return;
    }
    fail();
}

void AM_Upgrade::take(const StepText& step, State state) {
    take(step.command, step.expectedReply, state);
}

// A step starts with no reply and no failed attempt.
void AM_Upgrade::take(std::string command, std::string expectedReply, State state) {
    m_step = Step{};
    m_step.command = std::move(command);
    m_step.expectedReply = std::move(expectedReply);
    // Set before the command goes out, so that its reply is judged by the new step.
    m_state = state;
    sendStep();
}

// The block text brings its own line end; the other commands go without one.
void AM_Upgrade::sendStep() {
    if (m_step.command.empty()) {
        return;
    }
    m_step.sent = 1;
    m_owner->SendPcMessageToAnalogModule("$" + m_step.command, 0);
}

bool AM_Upgrade::matches() const {
    return contains(m_step.reply, m_step.expectedReply);
}

// Reached only with a "*" reply. The usual way is VE, DL, VE, BC, ES if the flash is not blank,
// FA, the blocks, RS and VE again; a head already in its loader answers the first VE with "DA" and
// skips DL.
void AM_Upgrade::advance() {
    switch (m_state) {
        case versionCheck:
            if (matches()) {
                take(switchToLoaderStep, switchToLoader);
            } else if (contains(m_step.reply, "DA")) {
                take(loaderCheckStep, loaderCheck);
            } else {
                fail();
            }
            break;
        case switchToLoader:
            matches() ? take(loaderCheckStep, loaderCheck) : fail();
            break;
        case loaderCheck:
            matches() ? take(blankCheckStep, blankCheck) : fail();
            break;
        case blankCheck:
            if (matches()) {
                take(firstAddressStep, firstAddressSet);
            } else {
                take(eraseCommand, "*", erase);
            }
            break;
        case erase:
            if (!matches()) {
                fail();
                break;
            }
            // The loader answers before its flash is ready for the address.
            Sleep(eraseMs);
            take(firstAddressStep, firstAddressSet);
            break;
        case firstAddressSet:
            if (!matches()) {
                fail();
                break;
            }
            m_blocks.reset();
            writeNextBlock(false);
            break;
        case writeBlock:
            writeNextBlock(true);
            break;
        case blockAddressSet:
            matches() ? sendBlock() : fail();
            break;
        case reset:
            // The head restarts its application before it can answer (the loader's two pauses of
            // 500 ms around taking the step).
            Sleep(2 * restartMs);
            take(versionCheckStep, finalCheck);
            break;
        case finalCheck:
            complete();
            break;
        default:
            fail();
            break;
    }
}

// A block is never written before the head has its address: after blank blocks (also at the
// start of the image) the address goes first and the block follows its reply.
void AM_Upgrade::writeNextBlock(bool pause) {
    m_blocks.next(m_image);
    // done is tested before skipped because blank blocks at the end of the image set both;
    // otherwise an address would be sent with no block to follow.
    if (m_blocks.done) {
        m_blocks.reset();
        take(resetStep, reset);
        return;
    }
    if (m_blocks.skipped) {
        // If block 0 was written, block 1 is blank and block 2 is not, next leaves address at
        // 0xA600 and blockAddress gives 0xA400. The block's text waits in m_blocks.text until the
        // address is confirmed.
        take(addressCommand(m_blocks.blockAddress()), hex(m_blocks.blockAddress()),
             blockAddressSet);
        return;
    }
    if (pause) {
        // The loader needs a moment between blocks to program the last one.
        Sleep(blockPauseMs);
    }
    sendBlock();
}

void AM_Upgrade::sendBlock() {
    take(m_blocks.text, "*", writeBlock);
}

void AM_Upgrade::complete() {
    DeviceCommand::Ve::Reply version;
    // The order matters: parseReply fills version, which the terms after it read. An "SA" reply
    // alone is not enough; the version must equal the number in the image's file name.
    bool upgraded = matches() && DeviceCommand::Ve::parseReply(m_step.reply, version) &&
                    !version.downloadMode && version.version == m_imageVersion;
    if (!upgraded) {
        // A head that does not run the image's version would be flashed again at every start.
        fail();
        return;
    }
    releaseImage();
    m_owner->upgradeCompleted();
}

void AM_Upgrade::fail() {
    m_state = failed;
    releaseImage();
    m_owner->upgradeFailed();
}

void AM_Upgrade::releaseImage() {
    // Swapping with an empty vector gives the 216 KB back; clear would keep the capacity.
    std::vector<std::uint8_t>().swap(m_image);
}

void AM_Upgrade::BlockWriter::next(const std::vector<std::uint8_t>& image) {
    skipped = false;
    while (index < static_cast<std::int32_t>(blockCount)) {
        const std::uint8_t* block = image.data() + static_cast<std::size_t>(index) * blockSize;
        bool blank =
            std::all_of(block, block + blockSize, [](std::uint8_t b) { return b == 0xFF; });
        // index and address move past blank blocks too, so address - 512 is the address of the
        // block just built, however many were skipped.
        address += blockSize;
        ++index;
        if (!blank) {
            text = blockText(block);
            return;
        }
        skipped = true;
    }
    done = true;
}

std::string AM_Upgrade::blockText(const std::uint8_t* block) {
    // Image bytes go in as they are, zeros and line ends included, so the text has to be handled
    // by its length and not as a C string.
    std::string text = "WY";
    text.reserve(2 + blockSize + 3);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < blockSize; i += 2) {
        // Bytes 34 12 form the word 0x1234 and are sent as 12 34. The 256 words add up to at most
        // 0xFFFF00, so sum cannot overflow; only its low 16 bits are sent, 0x10001 as 00 01.
        sum += static_cast<std::uint32_t>(block[i] | block[i + 1] << 8);
        text += static_cast<char>(block[i + 1]);
        text += static_cast<char>(block[i]);
    }
    text += static_cast<char>(sum >> 8 & 0xFF);
    text += static_cast<char>(sum & 0xFF);
    text += '\n';
    return text;
}

std::string AM_Upgrade::addressCommand(std::uint32_t address) {
    return "FA " + hex(address) + " " + hex(address);
}
