#pragma once
// The host's side of the wrong-hardware screen. On a board the program does not serve that screen
// is final, so the host may still identify and read the instrument (and service its board), but
// no command that changes a screen or starts work runs there: no measuring mode, zeroing, stream,
// remote control or keypad freeze, no key, no head power, relay or restart. Which command is which
// is a column of the host command table (PcFrameParser.cpp), stamped on each command as it is
// made. Main thread.

#include <optional>
#include <string>

#include "meter/hostlink/FromPcCommsModule.h"

namespace HardwareLock {

// The error reply that refuses `command` on this board, or none when the command may run.
std::optional<std::string> refusal(const FromPcCommsModule::Message& command);

}  // namespace HardwareLock
