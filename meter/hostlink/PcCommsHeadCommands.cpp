// The host commands about the measuring head: zeroing ("ZE", "ZA", "ZS", "ZQ"), the measuring mode
// ("MM" and the shortcuts "FP", "FE", "FB", "FS"), the head's "BQ" and the raw relay "AZ". In PC
// control mode the meter keeps out of the way and relays them to the head, whose answer the host
// receives later; otherwise the meter carries them out and answers at once.

#include <array>
#include <optional>
#include <string>

#include <boost/format.hpp>

#include "meter/hostlink/PcCommsManager.h"
#include "meter/hostlink/PcReplyTexts.h"

using namespace FromPcCommsModule;
namespace Reply = ToPcCommsModule;

namespace {

// The zeroing relays end where the text ends: the head takes a command without a line end.
const std::string zeroRelay = "$ZE";
const std::string zeroAbortRelay = "$ZA";
const std::string zeroSaveRelay = "$ZS";
const std::string zeroQueryRelay = "$ZQ";

// Zeroing states as the mediator reports them.
enum ZeroingState : std::int32_t {
    notStarted = 0,
    inProgress = 1,
    aborted = 2,
    completedSaved = 3,
    completedUnsaved = 4,
    failed = 5,
};

// Measuring modes that the shortcuts select.
constexpr std::int32_t powerMode = 2;
constexpr std::int32_t energyMode = 3;
constexpr std::int32_t exposureMode = 5;
constexpr std::int32_t photodiodeLowMode = 7;
constexpr std::int32_t photodiodeFastMode = 8;
constexpr std::int32_t typeEightPowerMode = 13;

// Head types for which "FP" chooses special modes.
constexpr std::int32_t photodiodeTypeSeven = 7;
constexpr std::int32_t photodiodeTypeEight = 8;

std::string numbered(const char* format, std::uint32_t value) {
    return (boost::format(format) % value).str();
}

// The mode of an "FS" screen number; none for the numbers no mode is defined for.
std::optional<std::int32_t> screenMode(std::uint32_t screen) {
    struct Row {
        std::uint32_t screen;
        std::int32_t mode;
    };
    static constexpr std::array<Row, 11> table = {{{0, 2},
                                                   {1, 3},
                                                   {2, 1},
                                                   {3, 1},
                                                   {4, 4},
                                                   {5, 5},
                                                   {6, 6},
                                                   {9, 9},
                                                   {10, 10},
                                                   {14, 14},
                                                   {16, 16}}};
    for (const Row& row : table) {
        if (row.screen == screen) {
            return row.mode;
        }
    }
    return std::nullopt;
}

const std::string& zeroingQueryText(std::int32_t state) {
    switch (state) {
        case notStarted:
            return PcReplyTexts::zeroingNotStarted;
        case inProgress:
            return PcReplyTexts::zeroingInProgress;
        case aborted:
            return PcReplyTexts::zeroingAborted;
        case completedSaved:
        case completedUnsaved:
            return PcReplyTexts::zeroingCompleted;
        case failed:
            return PcReplyTexts::zeroingFailed;
        default:
            return PcReplyTexts::notRecognizedState;
    }
}

const std::string& zeroingAbortText(std::int32_t state) {
    switch (state) {
        case notStarted:
            return PcReplyTexts::zeroingNotStarted;
        case completedSaved:
        case completedUnsaved:
            return PcReplyTexts::zeroingCompleted;
        default:
            // A zeroing that failed reads as aborted here, as the host has always seen it.
            return PcReplyTexts::zeroingAborted;
    }
}

const std::string& zeroingSaveText(std::int32_t state) {
    switch (state) {
        case notStarted:
            return PcReplyTexts::zeroingNotStartedError;
        case inProgress:
            return PcReplyTexts::zeroingInProgressError;
        case completedSaved:
            return PcReplyTexts::unchanged;
        case failed:
            return PcReplyTexts::zeroingFailed;
        default:
            return PcReplyTexts::zeroingAborted;
    }
}

}  // namespace

bool PcCommsManager::handledAsHeadCommand(const Message& command, const std::string& relayText) {
    if (m_pcControl) {
        m_out.sendPcMessageToAnalogModule(relayText, command.source);
        return true;
    }
    if (!isCommandAllowed(command)) {
        reply(command.source, PcReplyTexts::usbNotSupported);
        return true;
    }
    return false;
}

void PcCommsManager::applyMeasuringMode(std::int32_t mode, std::uint32_t port) {
    // A real mode goes on to the head, whose answer the host receives as a relayed reply.
    if (const auto selected = m_out.setMeasuringModeFromHost(mode, port)) {
        reply(port, (boost::format("*%d") % *selected).str());
    }
}

void PcCommsManager::handle(const ZeCommand& command) {
    if (handledAsHeadCommand(command, zeroRelay)) {
        return;
    }
    if (m_out.startZeroingFromHost()) {
        sendNew<Reply::ZeResponse>(command.source);
    } else {
        reply(command.source, PcReplyTexts::zeroingInProgressError);
    }
}

void PcCommsManager::handle(const ZaCommand& command) {
    if (handledAsHeadCommand(command, zeroAbortRelay)) {
        return;
    }
    reply(command.source, zeroingAbortText(m_out.abortZeroingFromHost()));
}

void PcCommsManager::handle(const ZsCommand& command) {
    if (handledAsHeadCommand(command, zeroSaveRelay)) {
        return;
    }
    if (m_out.zeroingState() == completedUnsaved) {
        m_out.saveZeroingFromHost();
        if (m_out.zeroingState() == completedSaved) {
            reply(command.source, PcReplyTexts::saved);
            return;
        }
    }
    reply(command.source, zeroingSaveText(m_out.zeroingState()));
}

void PcCommsManager::handle(const ZqCommand& command) {
    if (handledAsHeadCommand(command, zeroQueryRelay)) {
        return;
    }
    reply(command.source, zeroingQueryText(m_out.zeroingState()));
}

void PcCommsManager::handle(const MmCommand& command) {
    if (handledAsHeadCommand(command, numbered("$MM %d\n", command.value))) {
        return;
    }
    applyMeasuringMode(static_cast<std::int32_t>(command.value), command.source);
}

void PcCommsManager::handle(const BqCommand& command) {
    const std::string text = numbered("$BQ %d\n", command.value);
    if (handledAsHeadCommand(command, text)) {
        return;
    }
    // The head's Quarn mode is the head's alone: it goes there in either mode.
    m_out.sendPcMessageToAnalogModule(text, command.source);
}

void PcCommsManager::handle(const FsCommand& command) {
    if (handledAsHeadCommand(command, numbered("$FS %d\n", command.value))) {
        return;
    }
    const auto mode = screenMode(command.value);
    if (!mode) {
        // The parser lets 7 and 8 through, but no screen of the meter answers to them.
        reply(command.source, PcReplyTexts::paramError);
        return;
    }
    applyMeasuringMode(*mode, command.source);
}

void PcCommsManager::handle(const FpCommand& command) {
    const std::string relay = command.text.empty() ? "$FP\n" : "$FP " + command.text + "\n";
    if (handledAsHeadCommand(command, relay)) {
        return;
    }
    std::int32_t mode = powerMode;
    const std::int32_t headType = m_out.headType();
    if (headType == photodiodeTypeEight) {
        mode = typeEightPowerMode;
    } else if (headType == photodiodeTypeSeven) {
        if (command.text == "l" || command.text == "L") {
            mode = photodiodeLowMode;
        } else if (command.text == "f" || command.text == "F") {
            mode = photodiodeFastMode;
        } else {
            mode = m_out.measuringMode();
        }
    }
    applyMeasuringMode(mode, command.source);
}

void PcCommsManager::handle(const FeCommand& command) {
    if (handledAsHeadCommand(command, "$FE\n")) {
        return;
    }
    applyMeasuringMode(energyMode, command.source);
}

void PcCommsManager::handle(const FbCommand& command) {
    if (handledAsHeadCommand(command, "$FB\n")) {
        return;
    }
    applyMeasuringMode(exposureMode, command.source);
}

void PcCommsManager::handle(const AzCommand& command) {
    // Raw bytes for the head, in either mode and without permission: the host speaks to the head.
    m_out.sendPcMessageToAnalogModule(command.text, command.source);
}
