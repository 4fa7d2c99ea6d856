/*
 * Turns a command's stamp into no refusal or one of two error texts; on a served board the stamp
 * makes no difference.
 */
#include "meter/hostlink/HardwareLock.h"

#include "meter/core/ServedHardware.h"
#include "meter/hostlink/PcReplyTexts.h"

namespace In = FromPcCommsModule;

std::optional<std::string> HardwareLock::refusal(const In::Message& command) {
    if (command.onUnservedBoard == In::OnUnservedBoard::runs || isServedHardware()) {
        return std::nullopt;
    }
    return command.onUnservedBoard == In::OnUnservedBoard::refusedNotInHostMode
               ? PcReplyTexts::notInHostMode
               : PcReplyTexts::usbNotSupported;
}
