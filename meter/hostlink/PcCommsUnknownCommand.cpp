// Command names the host link does not know: head commands relayed to the head as they came, the
// five service words, and "?NOT RECOGNIZED" for the rest.

#include <algorithm>
#include <array>
#include <boost/format.hpp>
#include <cctype>
#include <cstdlib>
#include <locale>
#include <optional>
#include <string_view>

#include "meter/hostlink/PcCommsManager.h"
#include "meter/hostlink/PcReplyTexts.h"
#include "platform/kernel/Threads.h"

namespace In = FromPcCommsModule;

namespace {

// The head's own command names, compared on their first two letters ("AAPCAN" as "AA").
constexpr std::array<std::string_view, 65> headCommandPrefixes = {
    "AAPCAN", "AQ", "AR", "AW", "BI", "RV", "BQ", "CQ", "DC", "DP", "DQ", "DS", "EF",
    "EE",     "EP", "ER", "ES", "ET", "FO", "FQ", "FX", "GU", "GS", "HC", "HI", "HT",
    "IC",     "MA", "MS", "MF", "PL", "RA", "RB", "RN", "RO", "RQ", "RR", "SA", "SE",
    "SF",     "SI", "SM", "SO", "SP", "SR", "SS", "SX", "TB", "TQ", "UT", "VH", "VM",
    "WA",     "WB", "WD", "WE", "WI", "WL", "WN", "WR", "XX", "XY", "XZ", "ZH", "ZI",
};

// Index order matters: runServiceWord switches on it.
constexpr std::array<std::string_view, 5> serviceWords = {"REUSB", "AVMEM", "EXAPP", "NORES",
                                                          "RSPRN"};
// Each constant is a position in serviceWords: "AVMEM" stands at index 1, so availableMemoryWord
// is 1. Reordering the array means renumbering these.
constexpr std::size_t reconnectUsbWord = 0;
constexpr std::size_t availableMemoryWord = 1;
constexpr std::size_t exitApplicationWord = 2;
constexpr std::size_t noReplyWord = 3;
constexpr std::size_t rs232TestWord = 4;

constexpr DWORD exitDelayMs = 100;
const std::string rs232TestText = "*RS232 test\r\n";

std::string upperCase(std::string text) {
    for (char& c : text) {
        // std::toupper is undefined for negative values other than EOF, so a byte of 0x80 or above
        // has to pass through unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

bool isHeadCommand(const std::string& upperName) {
    // Only the first two letters count, so "AQ", "AQX" and "AAPCAN" all pass. A name shorter than
    // two letters matches no entry.
    const std::string_view prefix = std::string_view(upperName).substr(0, 2);
    return std::any_of(headCommandPrefixes.begin(), headCommandPrefixes.end(),
                       [&](std::string_view command) { return command.substr(0, 2) == prefix; });
}

std::optional<std::size_t> serviceWordIndex(const std::string& upperName) {
    const auto word = std::find(serviceWords.begin(), serviceWords.end(), upperName);
    if (word == serviceWords.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(word - serviceWords.begin());
}

}  // namespace

// The order of the tests decides where a command goes. With m_pcControl set, everything is relayed
// to the head, service words included, before isCommandAllowed is asked. Otherwise a refusal comes
// first, then the head's prefixes, then the service words.
void PcCommsManager::handle(const In::UnknownCommand& command) {
    // The name keeps the case it was received in, and the host's line end becomes a single LF:
    // "$aq1\r\n" arrives here as name "aq" with arguments "1" and goes on as "$aq1\n".
    const std::string relayed = "$" + command.name + command.arguments + "\n";
    if (m_pcControl) {
        m_out.sendPcMessageToAnalogModule(relayed, command.source);
        return;
    }
    if (!isCommandAllowed(command)) {
        reply(command.source, PcReplyTexts::usbNotSupported);
        return;
    }
    const std::string name = upperCase(command.name);
    // Head prefixes win over service words. No service word starts with a listed pair, and it must
    // stay so: an entry beginning with "RS" would send "RSPRN" to the head.
    if (isHeadCommand(name)) {
        m_out.sendPcMessageToAnalogModule(relayed, command.source);
        return;
    }
    if (const std::optional<std::size_t> word = serviceWordIndex(name)) {
        runServiceWord(*word, command.source);
        return;
    }
    reply(command.source, PcReplyTexts::notRecognized);
}

void PcCommsManager::runServiceWord(std::size_t index, std::uint32_t port) {
    switch (index) {
    case reconnectUsbWord:
        // Acknowledged before the reconnect, because the port waiting for the answer may be the
        // USB link itself.
        reply(port, PcReplyTexts::acknowledge);
        ReconnectUSB(port);
        break;
    case availableMemoryWord:
        reportAvailableMemory(port);
        break;
    case exitApplicationWord:
        exitApplication(port);
        break;
    // A known word, so it escapes the "?NOT RECOGNIZED" answer, but nothing is sent for it.
    case noReplyWord:
        break;
    case rs232TestWord:
        testRs232(port);
        break;
    default:
        break;
    }
}

void PcCommsManager::reportAvailableMemory(std::uint32_t port) {
    const std::uint32_t now = availableMemory();
    // Signed, so that memory gained since the start shows as a negative number: a start of 0xC0000
    // and 0x100000 now give -262144.
    const std::int32_t used = static_cast<std::int32_t>(m_startAvailableMemory - now);
    const double percent = static_cast<double>(now) / m_startAvailableMemory * 100.0;
    // The classic locale keeps the decimal point and leaves digits ungrouped whatever the global
    // locale is. A start of 0x100000 with 0xC0000 left prints Ref=262144 and 75.00.
    boost::format text("*AvMemStart=0x%X AvMemNow=0x%X Ref=%d %0.2f Precent \n",
                       std::locale::classic());
    reply(port, (text % m_startAvailableMemory % now % used % percent).str());
}

void PcCommsManager::exitApplication(std::uint32_t port) {
    reply(port, PcReplyTexts::acknowledge);
    // Gives the "PC" thread the time to write the reply; then the process ends at once, with no
    // orderly shutdown (the next start replaces the leftover port files).
    Sleep(exitDelayMs);
    std::_Exit(0);
}

// The RS232 port gets the test line whichever port asked; a request over USB gets it on USB as
// well.
void PcCommsManager::testRs232(std::uint32_t port) {
    if (port == PcPort::usb) {
        reply(PcPort::usb, rs232TestText);
    }
    reply(PcPort::rs232, rs232TestText);
}
