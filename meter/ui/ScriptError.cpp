/*
 * Passes a fault's text to std::runtime_error and, through report, to the debug output.
 */
#include "meter/ui/ScriptError.h"

#include "platform/kernel/Debug.h"

namespace Ui {

ScriptError::ScriptError(const char* message) : std::runtime_error(message) { report(message); }

void ScriptError::report(const char* message) { NKDbgPrintfW(L"ScriptError: %hs\r\n", message); }

}  // namespace Ui
