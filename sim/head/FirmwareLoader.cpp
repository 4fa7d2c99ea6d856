/*
 * Answers the loader's commands as text and keeps the written blocks in memory. execute hands a WY
 * command, as raw bytes, to writeBlock and compares the others as text. The two share the write
 * address, a blank mark and a validity mark: FA sets the address, an accepted block moves it on,
 * ES empties the image, and RS 8 derives validity from the blank mark.
 */
#include "sim/head/FirmwareLoader.h"

#include <cstdlib>

#include "platform/kernel/Format.h"

using platform::kernel::formatA;

namespace sim::head {

namespace {

std::string_view withoutLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

LoaderOutcome FirmwareLoader::execute(std::string_view command) {
    // Tested before any line end is stripped, because a block's data or sum may itself end in CR
    // or LF bytes.
    if (command.substr(0, 2) == "WY") {
        return writeBlock(command.substr(2));
    }
    std::string text(withoutLineEnd(command));
    LoaderOutcome outcome;
    if (text == "VE") {
        outcome.reply = formatA("*DA%d.%02d", m_version / 100, m_version % 100);
    } else if (text == "DL") {
        outcome.reply = "*";
    } else if (text == "BC") {
        outcome.reply = m_blank ? "*OK" : "*NOT BLANK";
    } else if (text.substr(0, 3) == "ES ") {
        m_image.clear();
        m_blank = true;
        m_applicationValid = false;
        outcome.reply = "*";
        outcome.delayMs = m_eraseMs;
    } else if (text.substr(0, 3) == "FA ") {
        char* end = nullptr;
        unsigned long address = std::strtoul(text.c_str() + 3, &end, 16);
        if (end == text.c_str() + 3) {
            outcome.reply = "?BAD ADDRESS";
        } else {
            m_address = static_cast<std::uint32_t>(address);
            outcome.reply = formatA("*%X", m_address);
        }
    } else if (text == "RS 8") {
        // An RS 8 straight after ES leaves the application invalid; one accepted block in between
        // makes it valid.
        m_applicationValid = !m_blank;
        outcome.reply = "*";
        outcome.restartApplication = true;
    } else {
        outcome.reply = "?BAD COMMAND";
    }
    return outcome;
}

LoaderOutcome FirmwareLoader::writeBlock(std::string_view data) {
    // The block brings its own line end, which is the last byte; the data may hold any byte.
    if (data.size() == blockSize + 3 && data.back() == '\n') {
        data.remove_suffix(1);
    }
    if (data.size() != blockSize + 2) {
        return {"?BAD LENGTH"};
    }
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < blockSize; i += 2) {
        sum += static_cast<std::uint32_t>(byte(i) << 8 | byte(i + 1));
    }
    // Only the low 16 bits count: words adding up to 0x10001 match a sent sum of 0x0001.
    if ((sum & 0xFFFF) != static_cast<std::uint32_t>(byte(blockSize) << 8 | byte(blockSize + 1))) {
        return {"?CHECKSUM ERROR"};
    }
    // Words arrive high byte first; the image keeps them little-endian.
    std::vector<std::uint8_t> block(blockSize);
    for (std::size_t i = 0; i < blockSize; i += 2) {
        block[i] = byte(i + 1);
        block[i + 1] = byte(i);
    }
    m_image[m_address] = std::move(block);
    // Moves on only for an accepted block, so a refused one can be sent again without a new FA.
    m_address += blockSize;
    m_blank = false;
    return {"*"};
}

}  // namespace sim::head
