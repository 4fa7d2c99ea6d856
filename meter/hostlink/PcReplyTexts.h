#pragma once
// The fixed reply texts of the host protocol, shared by the frame parser on the "PC" thread and
// the command manager on the main thread (read-only after start-up). "*" begins a success reply
// or a stream line, "?" an error reply; the module adds the line end.

#include <string>

namespace PcReplyTexts {
inline const std::string acknowledge = "*";
inline const std::string one = "*1";
inline const std::string zeroingInProgress = "*ZEROING IN PROGRESS";
inline const std::string zeroingNotStarted = "*ZEROING NOT STARTED";
inline const std::string zeroingAborted = "*ZEROING ABORTED";
inline const std::string zeroingCompleted = "*ZEROING COMPLETED";
inline const std::string zeroingFailed = "*ZEROING FAILED";
inline const std::string saved = "*SAVED";
inline const std::string unchanged = "*UNCHANGED";
inline const std::string event = "*EVENT";
inline const std::string paramError = "?PARAM ERROR";
inline const std::string noDollar = "?NO DOLLAR";
inline const std::string noTerminator = "?NO TERMINATOR";
inline const std::string unrecognisedCommandStart = "?UC '";
inline const std::string unrecognisedCommandEnd = "'";
inline const std::string countError = "?COUNT ERROR";
inline const std::string checksumError = "?CHECKSUM ERROR";
inline const std::string notInHostMode = "?NOT IN HOST MODE";
inline const std::string notRecognized = "?NOT RECOGNIZED";
inline const std::string usbNotSupported = "?USB IS NOT SUPPORTED";
inline const std::string analogModuleError = "?ANALOG MODULE ERROR";
inline const std::string verifyError = "?VERIFY ERROR";
inline const std::string zeroingInProgressError = "?ZEROING IN PROGRESS";
inline const std::string zeroingNotStartedError = "?ZEROING NOT STARTED";
inline const std::string notRecognizedState = "?NOT RECOGNIZED STATE";
}  // namespace PcReplyTexts
