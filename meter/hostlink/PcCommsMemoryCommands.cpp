// The host's low-level service commands: EEPROM words ("RK", "WK"), key presses ("SK"), the raw
// key word ("KP") and the display picture in slices ("DI").

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <boost/format.hpp>

#include "board/Bsp.h"
#include "meter/core/FatalPolicy.h"
#include "meter/hostlink/HostKeys.h"
#include "meter/hostlink/PcCommsManager.h"
#include "meter/hostlink/PcReplyTexts.h"
#include "meter/hostlink/ScreenCapture.h"
#include "platform/kernel/Debug.h"

using namespace FromPcCommsModule;
namespace Reply = ToPcCommsModule;

namespace {

constexpr std::uint64_t bytesPerWord = 2;

// Whether `count` words from word `address` lie inside the EEPROM.
bool wordsFit(std::uint64_t address, std::uint64_t count) {
    return bytesPerWord * address + bytesPerWord * count <= EEPROM_SIZE;
}

// Word `address`: the low byte at 2 * address, the high byte after it.
std::uint16_t readWord(std::uint32_t address) {
    BYTE low = 0;
    BYTE high = 0;
    BSP_ReadEEByte(address * 2, &low);
    BSP_ReadEEByte(address * 2 + 1, &high);
    return static_cast<std::uint16_t>(high * 256 + low);
}

void writeWord(std::uint32_t address, std::uint16_t word) {
    BSP_WriteEEByte(address * 2, static_cast<BYTE>(word & 0xFF));
    BSP_WriteEEByte(address * 2 + 1, static_cast<BYTE>(word >> 8));
}

// "* b9 b8 ... b0": the board's key bits 9 down to 0.
std::string keyBitsText(DWORD keyWord) {
    std::string text = "*";
    for (int bit = 9; bit >= 0; --bit) {
        text += (keyWord >> bit) & 1 ? " 1" : " 0";
    }
    return text;
}

std::string sizesText(std::int32_t size, std::int32_t compressedSize, std::int32_t headerSize) {
    return (boost::format(" %d %d %d %d") % size % compressedSize % headerSize %
            ScreenCapture::sliceSize)
        .str();
}

// Slices the host may ask for: the compressed size divided by the slice size, rounded up.
std::int64_t sliceCount(const ScreenCapture& capture) {
    return (std::int64_t{capture.compressedSize()} + ScreenCapture::sliceSize - 1) /
           ScreenCapture::sliceSize;
}

}  // namespace

void ScreenCaptureDeleter::operator()(ScreenCapture* capture) const {
    delete capture;
}

void PcCommsManager::handle(const RkCommand& command) {
    if (!wordsFit(command.address, command.count)) {
        reply(command.source, PcReplyTexts::paramError);
        return;
    }
    std::vector<std::uint16_t> words;
    for (std::uint32_t i = 0; i < command.count; ++i) {
        words.push_back(readWord(command.address + i));
    }
    sendNew<Reply::RkResponse>(command.source, static_cast<std::uint16_t>(command.address),
                               std::move(words));
}

void PcCommsManager::handle(const WkCommand& command) {
    if (!wordsFit(command.address, command.words.size())) {
        reply(command.source, PcReplyTexts::paramError);
        return;
    }
    for (std::size_t i = 0; i < command.words.size(); ++i) {
        writeWord(command.address + static_cast<std::uint32_t>(i), command.words[i]);
    }
    // Every word is written before any is checked: the EEPROM keeps what it took.
    for (std::size_t i = 0; i < command.words.size(); ++i) {
        if (readWord(command.address + static_cast<std::uint32_t>(i)) != command.words[i]) {
            reply(command.source, PcReplyTexts::verifyError);
            return;
        }
    }
    sendNew<Reply::WkResponse>(command.source);
}

void PcCommsManager::handle(const SkCommand& command) {
    const auto key = HostKeys::virtualKey(command.value);
    if (!key) {
        reply(command.source, PcReplyTexts::paramError);
        return;
    }
    // The key is on its way to the display thread before the host hears back; a frozen keypad
    // still answers, as the host has always seen it.
    HostKeys::simulateKey(*key);
    sendNew<Reply::HpResponse>(command.source);
}

void PcCommsManager::handle(const KpCommand& command) {
    sendNew<Reply::KpResponse>(command.source, keyBitsText(BSP_ReadKeys()));
}

void PcCommsManager::handle(const DiCommand& command) {
    const std::int32_t k = command.value;
    if (k == -1) {
        m_capture.reset();
        sendNew<Reply::DiResponse>(command.source, sizesText(0, 0, 0));
        return;
    }
    if (k == 0) {
        m_capture.reset();
        try {
            m_capture.reset(new ScreenCapture());
        } catch (const FatalStop&) {
            throw;
        } catch (const std::exception&) {
            NKDbgPrintfW(L"exception $DI Command\r\n");
            // The host still gets an answer, and its slices say the capture failed.
            m_capture.reset(new ScreenCapture(ScreenCapture::Failed{}));
        }
        if (!m_capture || !m_capture->isValid()) {
            reply(command.source, ScreenCapture::errorCapturingText);
            return;
        }
        sendNew<Reply::DiResponse>(
            command.source,
            sizesText(m_capture->size(), m_capture->compressedSize(), m_capture->headerSize()));
        return;
    }
    if (k < 0) {
        reply(command.source, PcReplyTexts::paramError);
        return;
    }
    if (!m_capture) {
        reply(command.source, PcReplyTexts::verifyError);
        return;
    }
    if (!m_capture->isValid()) {
        reply(command.source, ScreenCapture::errorCapturingText);
        return;
    }
    if (k > sliceCount(*m_capture)) {
        reply(command.source, PcReplyTexts::paramError);
        return;
    }
    sendNew<Reply::DiResponse>(command.source, m_capture->slice(k - 1));
}
