#include "meter/hostlink/HardwareLock.h"

#include "meter/core/ServedHardware.h"
#include "meter/hostlink/PcReplyTexts.h"

namespace In = FromPcCommsModule;

namespace {

template <class... Commands>
bool isOneOf(const In::Message& command) {
    return (... || (dynamic_cast<const Commands*>(&command) != nullptr));
}

bool changesAScreenOrStartsWork(const In::Message& command) {
    // A board reset ends the program; it starts nothing.
    if (const auto* restart = dynamic_cast<const In::ReCommand*>(&command)) {
        return restart->value != 2;
    }
    return isOneOf<In::KfCommand, In::CsCommand, In::MmCommand, In::BqCommand, In::FsCommand,
                   In::FpCommand, In::FeCommand, In::FbCommand, In::ZeCommand, In::ZaCommand,
                   In::ZsCommand, In::SkCommand, In::MzCommand, In::AzCommand,
                   In::UnknownCommand>(command);
}

}  // namespace

std::optional<std::string> HardwareLock::refusal(const In::Message& command) {
    if (!changesAScreenOrStartsWork(command) || isServedHardware()) {
        return std::nullopt;
    }
    // The refusals of the host's permission check, "CS" with its own.
    return dynamic_cast<const In::CsCommand*>(&command) != nullptr ? PcReplyTexts::notInHostMode
                                                                   : PcReplyTexts::usbNotSupported;
}
